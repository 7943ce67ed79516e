// defaults_bench [--seeds N] [--jobs N] [--cores 2-14] [--only a,b,...]
//                [--set key=value ...] [--functions "+ - * /"]
//
// What a user gets who keeps a new run's defaults. Each problem (DataSets.h:
// regression, binary and time-series sets that Debian's scikit-learn and
// statsmodels ship, and two logic problems) is written as data files, made
// into a run through the new-run wizard's own path (NewRunWiz::CreateRun on
// a form that is already finished: the template that fits the category and
// the inputs, the form's parameters, the records, the binary-data fitness)
// and evolved with the run panel's own controller (Evolve, the template's
// stop condition), once per seed (QUILLMAR_ENGINE_SEED = 1..N). The best
// model is then tested on the training and the testing part as the Results
// and Predictions views test it.
//
// Printed per problem, beside the classical model fitted in the same run on
// the same training part:
//   regression      1 - SSE/SST (least squares)
//   binary          area under the ROC curve and accuracy (maximum-likelihood
//                   logistic regression; the evolved model's accuracy after
//                   the log-odds fit of its output on the training part)
//   classification  accuracy (the same sets as classification runs)
//   time series     1 - SSE/SST of the fitted training values and of the
//                   held-out values forecast from the forecasts (AR(k), k
//                   the embedding dimension)
//   logic           the share of rows right (an exact solution gives 1)
// with the median and range over the seeds, and each run's seconds on one
// core (every run is a process of its own, pinned to one core, the engine
// on one thread; at most --jobs, 4 by default, at once).
//
// The testing part: every fourth record (the 4th, 8th, ...) of a data set;
// the last 10 values of a series (the testing values of the time-series
// template, forecast from the model's own forecasts); a logic problem's
// whole truth table. The goal printed: the median of the testing figure at
// least 0.95 x least squares' (5 % below a negative one), or within 0.02
// of logistic regression's AUC.
//
// --set and --functions change the new runs as the settings and function
// panels would (for measuring other defaults); without them the runs are
// exactly the templates'.
#include "Baselines.h"
#include "DataSets.h"
#include "RunSettings.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "RunFileFormat/ParameterKeys.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/engine/EvolveFFTSeries.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4RunWiz/NewRunWiz.h"
#include "TAL4RunWiz/WizardForm.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <QApplication>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using defaults::Kind;
using defaults::Problem;

struct Options {
    int seeds = 5;
    int jobs = 4;
    std::vector<int> cores;
    std::set<std::string> only;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string functions;
};

std::string fileName(const fs::path& folder, const Problem& p, const char* part)
{
    std::string name = p.name;
    std::replace(name.begin(), name.end(), '/', '-');
    return (folder / (name + part)).string();
}
std::string trainFile(const fs::path& folder, const Problem& p) { return fileName(folder, p, "-training.csv"); }
std::string testFile(const fs::path& folder, const Problem& p) { return fileName(folder, p, "-testing.csv"); }
std::string seriesFile(const fs::path& folder, const Problem& p) { return fileName(folder, p, "-series.txt"); }

// ---- the child: one run of one problem and one seed -------------------------------------

// The wizard's form as a person leaves it: the files chosen on the data
// page (the separator and labels the page finds), the category, the name.
class BenchForm : public TAL4RunWiz::FilledWizardForm {
public:
    BenchForm(const Problem& p, const std::string& training, const std::string& testing)
        : problem_(p), training_(training), testing_(testing)
    {
        if (p.kind == Kind::Series) {
            // The series as read, and the records the wizard makes of it (the
            // embedding dimension and the testing values the form shows).
            sets_[1] = load(training_, 2);
            sets_[2] = load(training_, 2);
            sets_[2]->SetProperty(std::to_string(kEmbedding), "EmbeddingDimension");
            sets_[2]->SetProperty("1", "DelayTime");
            sets_[2]->SetProperty(std::to_string(kTesting), "TestingSamples");
            if (!sets_[2]->FormatDataAs(1)) throw std::runtime_error("the series of " + p.name + " does not reshape");
        } else {
            sets_[1] = load(training_, 1);
            if (!testing_.empty()) sets_[2] = load(testing_, 2);
        }
    }
    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index) override
    {
        return index == 1 || index == 2 ? sets_[index] : nullptr;
    }
    std::string GetDataPath(std::int32_t index) override
    {
        return index == 1 ? training_ : index == 2 && problem_.kind != Kind::Series ? testing_ : std::string();
    }
    std::int32_t CurrentCategory() override { return problem_.category; }
    std::int32_t GetTerminalCount(std::int32_t index) override { return sets_[index]->TerminalCount(); }
    std::string RunName() override { return problem_.name; }
    std::string EmbeddingDimensionText() override { return std::to_string(kEmbedding); }
    void WriteParameters(TALInterfaces::IDictionary& parameters) override
    {
        const bool series = problem_.kind == Kind::Series;
        parameters.SetValueEx("set_gen#ProblemCategory", 2, qlm::Variant(problem_.category));
        parameters.SetValueEx("run_gen#RunName", 8, qlm::Variant(problem_.name));
        parameters.SetValueEx("set_gen#tsIsTesting", 2, qlm::Variant(series ? 1 : 0));
        parameters.SetValueEx("set_gen#tsDelayTime", 3, qlm::Variant(1));
        parameters.SetValueEx("set_gen#tsEmbeddDim", 3, qlm::Variant(kEmbedding));
        parameters.SetValueEx("set_gen#tsTestSamples", 3, qlm::Variant(series ? kTesting : 0));
        parameters.SetValueEx("data#UseTestSet", 11, qlm::Variant(std::string(sets_[2] && !series ? "1" : "0")));
    }

    // The form's time-series defaults (the wizard's boxes start with the
    // template's embedding dimension and testing values).
    static constexpr std::int32_t kEmbedding = 10;
    static constexpr std::int32_t kTesting = 10;

private:
    std::shared_ptr<TALInterfaces::IDataSet> load(const std::string& path, std::int32_t setType)
    {
        auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
        // Commas; a series is one value a line.
        std::int32_t separator = problem_.kind == Kind::Series ? -1 : 2;
        std::string message;
        const bool labels = problem_.kind != Kind::Series;
        if (!set->IsValidDataSet(path, labels, separator, message))
            throw std::runtime_error("the data page refuses " + path + ": " + message);
        set->Parse(path, separator, labels, setType, 0);
        return set;
    }

    const Problem& problem_;
    std::string training_, testing_;
    std::shared_ptr<TALInterfaces::IDataSet> sets_[3];
};

// The function set holds exactly the functions of the list.
void selectFunctions(TAL4objs::Run& run, const std::string& list, std::int32_t category)
{
    std::istringstream in(list);
    std::set<std::string> wanted;
    for (std::string s; in >> s;) wanted.insert(s);
    runsettings::selectFunctions(run, wanted, category);
}

std::vector<double> g_outputs;
std::vector<int> g_flags;
void record(std::int32_t index, double value, std::int32_t errorFlag, std::int32_t* flag)
{
    const auto i = static_cast<std::size_t>(index);
    if (i >= g_outputs.size()) {
        g_outputs.resize(i + 1, kNaN);
        g_flags.resize(i + 1, 1);
    }
    g_outputs[i] = value;
    g_flags[i] = errorFlag;
    if (flag) *flag = 1;
}

// The best model's output on set 1 or 2, as the Results view tests it.
std::vector<double> outputsOn(TAL4objs::Run& run, std::int32_t set, std::size_t records)
{
    auto model = run.RunModels()->CurrentModel();
    std::vector<std::int32_t> chromosome;
    std::vector<double> constants;
    model->GetModel(chromosome);
    const bool withConstants = TAL4BaseControl::Engines::usesRandomConstants(run.Algorithm());
    if (withConstants) model->GetRandomConstants(constants);
    if (constants.empty()) constants.push_back(0.0);
    g_outputs.assign(records, kNaN);
    g_flags.assign(records, 1);
    std::int32_t size = 0;
    double results[TAL3FF_RESULT_COUNT] = {};
    const std::string path = run.Path();
    const std::int32_t status =
        withConstants
            ? TAL4BaseControl::Engines::randTesting().TestingMainFF(record, set, 0, path.c_str(), &size, results,
                                                                   chromosome.data(), constants.data())
            : TAL4BaseControl::Engines::plainTesting().TestingMainFF(record, set, 0, path.c_str(), &size, results,
                                                                    chromosome.data());
    if (status != 0) throw std::runtime_error("testing the model gave status " + std::to_string(status));
    std::vector<double> out(records, kNaN);
    for (std::size_t i = 0; i < records && i < g_outputs.size(); ++i) out[i] = g_flags[i] ? kNaN : g_outputs[i];
    return out;
}

std::vector<double> targets(const std::vector<std::vector<double>>& rows)
{
    std::vector<double> t;
    for (const auto& r : rows) t.push_back(r.back());
    return t;
}

// The log-odds fit of a model's output on the training part: the
// probabilities of both parts.
void logOddsFit(const std::vector<double>& trainTarget, const std::vector<double>& trainOut,
                const std::vector<double>& testOut, std::vector<double>& trainP, std::vector<double>& testP)
{
    defaults::Rows x;
    std::vector<double> y;
    for (std::size_t i = 0; i < trainOut.size(); ++i)
        if (std::isfinite(trainOut[i])) {
            x.push_back({trainOut[i]});
            y.push_back(trainTarget[i]);
        }
    std::vector<double> beta = {0, 0};
    try {
        if (!x.empty()) beta = defaults::logistic(x, y);
    } catch (const std::exception&) {
    }
    for (double o : trainOut) trainP.push_back(std::isfinite(o) ? defaults::logit(beta, {o}) : kNaN);
    for (double o : testOut) testP.push_back(std::isfinite(o) ? defaults::logit(beta, {o}) : kNaN);
}

double hits(const std::vector<double>& target, const std::vector<double>& output)
{
    std::size_t right = 0;
    for (std::size_t i = 0; i < target.size(); ++i)
        if (std::isfinite(output[i]) && (output[i] > 0.5) == (target[i] > 0.5)) ++right;
    return static_cast<double>(right) / static_cast<double>(target.size());
}

class PrintedMessages : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t, const std::string&) override
    {
        std::fprintf(stderr, "defaults_bench: %s\n", text.c_str());
        return 1;
    }
};

int child(int argc, char** argv, const fs::path& folder, const Problem& p, int seed, const Options& options)
{
    ::setenv("QUILLMAR_ENGINE_SEED", std::to_string(seed).c_str(), 1);
    ::setenv("QUILLMAR_ENGINE_THREADS", "1", 1);
    QApplication app(argc, argv);
    TAL4Utilities::setMessageDisplay(std::make_shared<PrintedMessages>());
    auto configuration =
        qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
    configuration->Init((fs::path(std::getenv("QUILLMAR_DATA_DIR")) / "App.config").string());
    TAL4BaseControl::Library::setConfiguration(configuration);

    const bool series = p.kind == Kind::Series;
    BenchForm form(p, series ? seriesFile(folder, p) : trainFile(folder, p), series ? "" : testFile(folder, p));
    TAL4RunWiz::NewRunWiz wizard;
    if (!wizard.CreateRun(form)) throw std::runtime_error("the wizard made no run for " + p.name);
    auto run = std::make_shared<TAL4objs::Run>();
    if (!run->Load(wizard.TempRunPath(), true)) throw std::runtime_error("the new run does not load");
    if (!options.settings.empty() || !options.functions.empty()) {
        for (const auto& [key, value] : options.settings) runsettings::setParameter(*run, key, value);
        if (!options.functions.empty()) selectFunctions(*run, options.functions, p.category);
        if (!run->Save(run->Path(), TAL4objs::pwAll)) throw std::runtime_error("the changed run does not save");
    }

    TAL4BaseControl::RunController controller;
    controller.Init(run);
    const auto start = std::chrono::steady_clock::now();
    controller.Evolve();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::int32_t status = controller.lastStatus();
    if (!run->HasModels()) throw std::runtime_error("no model after Evolve (status " + std::to_string(status) + ")");
    const std::string generation = TAL4BaseControl::RunHelper::GetRunParameter("run_status#Generation", *run, qlm::Variant(std::string())).toText();

    double train = kNaN, test = kNaN, trainAcc = kNaN, testAcc = kNaN;
    if (series) {
        std::vector<double> predictions;
        std::vector<std::int32_t> valid;
        if (!TAL4BaseControl::EvolveFFTSeries::PredictTimeSeries(*run, BenchForm::kTesting, predictions, valid))
            throw std::runtime_error("the prediction failed");
        auto set = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
        auto extra = qlm::query<TALInterfaces::IExtraSet>(run->GetDataSet(1));
        const auto n = static_cast<std::size_t>(set->Rows());
        std::vector<double> fitT, fitO, aheadT, aheadO;
        for (std::size_t i = 0; i < n; ++i) {
            fitT.push_back(set->GetItem(set->Columns() - 1, static_cast<std::int32_t>(i)));
            fitO.push_back(valid[i] ? predictions[i] : kNaN);
        }
        for (std::int32_t i = 0; i < extra->ExtraRows() && i < BenchForm::kTesting; ++i) {
            aheadT.push_back(extra->GetExtraItem(0, i));
            const std::size_t at = n + static_cast<std::size_t>(i);
            aheadO.push_back(at < valid.size() && valid[at] ? predictions[at] : kNaN);
        }
        train = defaults::explained(fitT, fitO);
        test = defaults::explained(aheadT, aheadO);
    } else {
        const auto trainT = targets(p.training), testT = targets(p.testing);
        const auto trainO = outputsOn(*run, 1, trainT.size()), testO = outputsOn(*run, 2, testT.size());
        switch (p.kind) {
        case Kind::Regression:
            train = defaults::explained(trainT, trainO);
            test = defaults::explained(testT, testO);
            break;
        case Kind::Binary: {
            // The ROC of the probabilities the log-odds fit gives, as the
            // analysis window draws it (a model whose output falls as the
            // class rises ranks by its fitted probability all the same).
            std::vector<double> trainP, testP;
            logOddsFit(trainT, trainO, testO, trainP, testP);
            train = defaults::auc(trainT, trainP);
            test = defaults::auc(testT, testP);
            trainAcc = defaults::accuracy(trainT, trainP);
            testAcc = defaults::accuracy(testT, testP);
            break;
        }
        case Kind::Classification:
        case Kind::Logic:
            train = hits(trainT, trainO);
            test = hits(testT, testO);
            break;
        case Kind::Series: break;
        }
    }
    std::printf("RESULT %.17g %.17g %.17g %.17g %.6f %s %d\n", train, test, trainAcc, testAcc, seconds,
                generation.empty() ? "?" : generation.c_str(), status);
    std::fflush(stdout);
    run->Dispose(true);
    std::error_code ec;
    fs::remove(wizard.TempRunPath(), ec);
    return 0;
}

// ---- the parent: data files, baselines, the runs, the table -----------------------------

struct Baseline {
    double train = kNaN, test = kNaN, trainAcc = kNaN, testAcc = kNaN;
};

Baseline baseline(const Problem& p)
{
    Baseline b;
    const auto split = [](const std::vector<std::vector<double>>& rows, defaults::Rows& x, std::vector<double>& y) {
        for (const auto& r : rows) {
            x.emplace_back(r.begin(), r.end() - 1);
            y.push_back(r.back());
        }
    };
    defaults::Rows trainX, testX;
    std::vector<double> trainY, testY;
    split(p.training, trainX, trainY);
    split(p.testing, testX, testY);
    // The model's outputs on both parts.
    std::vector<double> a, c;
    const auto apply = [&](auto&& model) {
        for (const auto& r : trainX) a.push_back(model(r));
        for (const auto& r : testX) c.push_back(model(r));
    };
    switch (p.kind) {
    case Kind::Regression: {
        const auto beta = defaults::leastSquares(trainX, trainY);
        apply([&](const std::vector<double>& r) { return defaults::linear(beta, r); });
        b.train = defaults::explained(trainY, a);
        b.test = defaults::explained(testY, c);
        break;
    }
    case Kind::Binary:
    case Kind::Classification: {
        const auto beta = defaults::logistic(trainX, trainY);
        apply([&](const std::vector<double>& r) { return defaults::logit(beta, r); });
        b.train = defaults::auc(trainY, a);
        b.test = defaults::auc(testY, c);
        b.trainAcc = defaults::accuracy(trainY, a);
        b.testAcc = defaults::accuracy(testY, c);
        if (p.kind == Kind::Classification) {
            b.train = b.trainAcc;
            b.test = b.testAcc;
        }
        break;
    }
    case Kind::Series: {
        const std::size_t k = BenchForm::kEmbedding, ahead = BenchForm::kTesting;
        const std::vector<double> fitted(p.series.begin(), p.series.end() - static_cast<std::ptrdiff_t>(ahead));
        const auto fit = defaults::autoregression(fitted, k, ahead);
        b.train = defaults::explained(fit.targets, fit.outputs);
        b.test = defaults::explained(std::vector<double>(p.series.end() - static_cast<std::ptrdiff_t>(ahead), p.series.end()),
                                     fit.forecast);
        break;
    }
    case Kind::Logic: b.train = b.test = 1.0; break;
    }
    return b;
}

struct RunResult {
    double train = kNaN, test = kNaN, trainAcc = kNaN, testAcc = kNaN, seconds = kNaN;
    std::string generation, status, error;
};

struct Job {
    std::size_t problem;
    int seed;
    pid_t pid = 0;
    int pipe = -1;
    int core = 0;
    std::string output;
};

std::vector<std::string> childArguments(const char* self, const fs::path& folder, std::size_t problem, int seed,
                                        const Options& o)
{
    std::vector<std::string> a = {self, "--child", folder.string(), std::to_string(problem), std::to_string(seed)};
    for (const auto& [k, v] : o.settings) {
        a.push_back("--set");
        a.push_back(k + "=" + v);
    }
    if (!o.functions.empty()) {
        a.push_back("--functions");
        a.push_back(o.functions);
    }
    return a;
}

void start(Job& job, const std::vector<std::string>& arguments)
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("no fork");
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(job.core, &set);
        ::sched_setaffinity(0, sizeof set, &set);
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const auto& s : arguments) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    ::close(fds[1]);
    job.pid = pid;
    job.pipe = fds[0];
}

struct Summary {
    double median = kNaN, low = kNaN, high = kNaN;
};
// Median and range; a run without a figure (an undefined model) counts as
// the lowest.
Summary summary(std::vector<double> v)
{
    Summary s;
    if (v.empty()) return s;
    for (double& x : v)
        if (!std::isfinite(x)) x = -HUGE_VAL;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

std::string fmt(double v)
{
    if (std::isnan(v)) return "-";
    if (std::isinf(v)) return "undef";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}
std::string fmt(const Summary& s)
{
    return fmt(s.median) + " [" + fmt(s.low) + ", " + fmt(s.high) + "]";
}

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Regression: return "1-SSE/SST";
    case Kind::Binary: return "AUC";
    case Kind::Classification: return "accuracy";
    case Kind::Series: return "1-SSE/SST";
    case Kind::Logic: return "rows right";
    }
    return "";
}

std::vector<int> coreList(const std::string& text)
{
    std::vector<int> cores;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        const auto dash = part.find('-');
        const int a = std::stoi(part.substr(0, dash));
        const int b = dash == std::string::npos ? a : std::stoi(part.substr(dash + 1));
        for (int c = a; c <= b; ++c) cores.push_back(c);
    }
    return cores;
}

Options parse(int argc, char** argv, int first)
{
    Options o;
    o.cores = coreList("2-14");
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--seeds") o.seeds = std::max(1, std::stoi(next()));
        else if (a == "--jobs") o.jobs = std::clamp(std::stoi(next()), 1, 4);
        else if (a == "--cores") o.cores = coreList(next());
        else if (a == "--only") {
            std::istringstream in(next());
            for (std::string s; std::getline(in, s, ',');) o.only.insert(s);
        } else if (a == "--set") {
            const std::string kv = next();
            const auto eq = kv.find('=');
            if (eq == std::string::npos) throw std::runtime_error("--set takes key=value");
            o.settings.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--functions") o.functions = next();
        else throw std::runtime_error("unknown argument " + a);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const fs::path exe = fs::canonical("/proc/self/exe");
        const fs::path data = exe.parent_path().parent_path() / "share" / "quillmar";
        ::setenv("QUILLMAR_DATA_DIR", data.string().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const auto list = defaults::problems();

        if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
            const fs::path folder = argv[2];
            const auto index = static_cast<std::size_t>(std::stoul(argv[3]));
            const Options options = parse(argc, argv, 5);
            // The child's per-user folders are its own.
            ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
            return child(argc, argv, folder, list.at(index), std::stoi(argv[4]), options);
        }

        const Options options = parse(argc, argv, 1);
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> cores;
        for (int c : options.cores)
            if (c >= 0 && c < CPU_SETSIZE && CPU_ISSET(c, &allowed)) cores.push_back(c);
        if (cores.empty()) throw std::runtime_error("none of the cores asked for is allowed");
        const int jobs = std::min<int>(options.jobs, static_cast<int>(cores.size()));

        const fs::path folder = fs::temp_directory_path() / ("defaults_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Problem& p = list[i];
            if (!options.only.empty() && !options.only.count(p.name)) continue;
            chosen.push_back(i);
            if (p.kind == Kind::Series) defaults::writeSeries(seriesFile(folder, p), p.series);
            else {
                defaults::writeCsv(trainFile(folder, p), p.labels, p.training);
                defaults::writeCsv(testFile(folder, p), p.labels, p.testing);
            }
        }

        std::vector<Job> queue;
        for (std::size_t i : chosen)
            for (int s = 1; s <= options.seeds; ++s) queue.push_back(Job{i, s, 0, -1, 0, {}});
        std::map<std::size_t, std::vector<RunResult>> results;
        std::vector<Job> running;
        std::vector<int> freeCores(cores.begin(), cores.begin() + jobs);
        std::size_t next = 0;
        while (next < queue.size() || !running.empty()) {
            while (next < queue.size() && !freeCores.empty()) {
                Job job = queue[next++];
                job.core = freeCores.back();
                freeCores.pop_back();
                start(job, childArguments(argv[0], folder, job.problem, job.seed, options));
                running.push_back(job);
            }
            // Wait for whichever run ends first.
            int status = 0;
            const pid_t done = ::waitpid(-1, &status, WNOHANG);
            if (done <= 0) {
                // Drain the pipes so a run never blocks on a full one.
                for (auto& job : running) {
                    fd_set readable;
                    FD_ZERO(&readable);
                    FD_SET(job.pipe, &readable);
                    timeval none{0, 0};
                    if (::select(job.pipe + 1, &readable, nullptr, nullptr, &none) > 0) {
                        char buffer[4096];
                        const ssize_t n = ::read(job.pipe, buffer, sizeof buffer);
                        if (n > 0) job.output.append(buffer, static_cast<std::size_t>(n));
                    }
                }
                ::usleep(20000);
                continue;
            }
            auto it = std::find_if(running.begin(), running.end(), [&](const Job& j) { return j.pid == done; });
            if (it == running.end()) continue;
            // The process is reaped: read what is left and keep the result.
            Job job = *it;
            running.erase(it);
            freeCores.push_back(job.core);
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(job.pipe, buffer, sizeof buffer)) > 0) job.output.append(buffer, static_cast<std::size_t>(n));
            ::close(job.pipe);
            RunResult r;
            const auto at = job.output.find("RESULT ");
            if (at == std::string::npos) {
                r.error = "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                std::fprintf(stderr, "%s seed %d: %s\n", list[job.problem].name.c_str(), job.seed, r.error.c_str());
            } else {
                job.pid = 0;
                job.pipe = -1;
                std::istringstream in(job.output.substr(at + 7));
                std::string a, b, c, d, e;
                in >> a >> b >> c >> d >> e >> r.generation >> r.status;
                const auto num = [](const std::string& s) { return std::strtod(s.c_str(), nullptr); };
                r.train = num(a);
                r.test = num(b);
                r.trainAcc = num(c);
                r.testAcc = num(d);
                r.seconds = num(e);
            }
            std::fprintf(stderr, "  %-16s seed %d: train %s test %s  %.1f s (generation %s, status %s)\n",
                         list[job.problem].name.c_str(), job.seed, fmt(r.train).c_str(), fmt(r.test).c_str(),
                         r.seconds, r.generation.c_str(), r.status.c_str());
            results[job.problem].push_back(r);
        }
        fs::remove_all(folder);

        std::printf("defaults benchmark: new runs with the templates' defaults, %d seeds each, one core per run\n",
                    options.seeds);
        if (!options.settings.empty() || !options.functions.empty()) {
            std::printf("changed:");
            for (const auto& [k, v] : options.settings) std::printf(" %s=%s", k.c_str(), v.c_str());
            if (!options.functions.empty()) std::printf(" functions=\"%s\"", options.functions.c_str());
            std::printf("\n");
        }
        std::printf("%-16s %9s %-10s %15s %15s %26s %26s %22s %s\n", "problem", "records", "measure", "baseline train",
                    "baseline test", "evolved train med [range]", "evolved test med [range]", "seconds med [range]",
                    "goal");
        for (std::size_t i : chosen) {
            const Problem& p = list[i];
            const Baseline b = baseline(p);
            std::vector<double> tr, te, tra, tea, sec;
            int failed = 0;
            for (const auto& r : results[i]) {
                if (!r.error.empty()) {
                    ++failed;
                    continue;
                }
                tr.push_back(r.train);
                te.push_back(r.test);
                tra.push_back(r.trainAcc);
                tea.push_back(r.testAcc);
                sec.push_back(r.seconds);
            }
            const Summary st = summary(te);
            std::string goal = "";
            if (p.kind == Kind::Regression) {
                // 0.95 of the figure, or 5 % of it below a negative one.
                const double need = b.test - 0.05 * std::fabs(b.test);
                goal = st.median >= need ? "met" : "short by " + fmt(need - st.median);
            } else if (p.kind == Kind::Binary) {
                const double need = b.test - 0.02;
                goal = st.median >= need ? "met" : "short by " + fmt(need - st.median);
            }
            const std::size_t records = p.kind == Kind::Series ? p.series.size() : p.training.size() + (p.kind == Kind::Logic ? 0 : p.testing.size());
            std::printf("%-16s %9zu %-10s %15s %15s %26s %26s %22s %s%s\n", p.name.c_str(), records, kindName(p.kind),
                        fmt(b.train).c_str(), fmt(b.test).c_str(), fmt(summary(tr)).c_str(), fmt(st).c_str(),
                        fmt(summary(sec)).c_str(), goal.c_str(),
                        failed ? (" (" + std::to_string(failed) + " runs failed)").c_str() : "");
            if (p.kind == Kind::Binary)
                std::printf("%-16s %9s %-10s %15s %15s %26s %26s\n", "", "", "accuracy", fmt(b.trainAcc).c_str(),
                            fmt(b.testAcc).c_str(), fmt(summary(tra)).c_str(), fmt(summary(tea)).c_str());
        }
        return 0;
    } catch (const qlm::Error& e) {
        std::fprintf(stderr, "defaults_bench: %s\n", e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "defaults_bench: %s\n", e.what());
    }
    return 1;
}
