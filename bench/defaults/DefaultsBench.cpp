// defaults_bench [--seeds N] [--jobs N] [--cores 2-14] [--only a,b,...]
//                [--defaults previous,new] [--peer-seeds N] [--peer-evaluations N]
//                [--set key=value ...] [--functions "+ - * /"]
//
// What a user gets who keeps a new run's defaults, beside what the previous
// defaults gave (bench/defaults/PreviousTemplates.xml, made by the same
// builder). Each problem (DataSets.h: regression, binary and time-series
// sets that Debian's scikit-learn and statsmodels ship, laws of the public
// symbolic-regression suites with and without noise, logic functions up to
// the 11-multiplexer) is written as data files, made
// into a run through the new-run wizard's own path (NewRunWiz::CreateRun on
// a form that is already finished: the template that fits the category and
// the inputs, the form's parameters, the records, the binary-data fitness)
// and evolved with the run panel's own controller (Evolve, the template's
// stop condition), once per seed (QUILLMAR_ENGINE_SEED = 1..N). The best
// model is then tested on the training and the testing part as the Results
// and Predictions views test it.
//
// Printed per problem, beside the classical models fitted in the same run on
// the same training part:
//   regression      1 - SSE/SST (least squares; quadratic least squares, the
//                   inputs, their squares and products, where the training
//                   part holds more records than terms); a law counts as
//                   solved when its testing figure exceeds 0.999
//   binary          area under the ROC curve and accuracy (maximum-likelihood
//                   logistic regression; the evolved model's accuracy after
//                   the log-odds fit of its output on the training part)
//   classification  accuracy (the same sets as classification runs)
//   time series     1 - SSE/SST of the fitted training values and of the
//                   held-out values forecast from the forecasts (AR(k), k
//                   the embedding dimension, and AR(p), p of at most k by
//                   Akaike's criterion)
//   logic           the share of rows right (an exact solution gives 1)
// with the median and the worst over the seeds, and each run's seconds on
// one core (every run is a process of its own, pinned to one core, the
// engine on one thread; at most --jobs, 4 by default, at once). On the laws
// and the logic problems DEAP's standard tree GP (deap_peer.py, Debian's
// python3-deap) runs too, on --peer-seeds seeds (3 by default), with the
// number of fitness evaluations the new defaults spend (chromosomes times
// generations, 500,000 unless --peer-evaluations says otherwise). --peer-log
// keeps the peer's results in a file and --peer-from reads them back (the
// peer then runs only the problems and seeds the file does not hold), so
// that the peer's long runs are made once for several tables; with
// --peer-seconds a peer's run also ends after the generation that passes
// that time (its evaluations are printed with its seconds).
//
// The testing part: every fourth record (the 4th, 8th, ...) of a data set;
// the last 10 values of a series (the testing values of the time-series
// template, forecast from the model's own forecasts); a logic problem's
// whole truth table. The goal printed: the median of the testing figure at
// least least squares' with no run below 0 where least squares exceeds
// 0.5, within 0.02 of logistic regression's AUC or accuracy, a law or a
// logic problem solved on as many seeds as the peer's.
//
// --set and --functions change the new runs as the settings and function
// panels would (for measuring other defaults); without them the runs are
// exactly the templates'. Where a category's previous templates are the new
// ones byte for byte, its previous runs are not made again: the engine's
// draws follow the seed alone, so they would be the new runs.
#include "../PrivateTemp.h"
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
#include <fstream>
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

// The defaults a run is made with, and the peer.
enum Config { Previous = 0, Current = 1, Peer = 2 };
const char* configName(int c) { return c == Previous ? "previous" : c == Current ? "new" : "DEAP"; }

struct Options {
    int seeds = 5;
    int jobs = 4;
    std::vector<int> configs = {Previous, Current};
    int peerSeeds = 3;
    long peerEvaluations = 500000;
    std::string peerSeconds;        // the peer's time limit a run, if any
    std::string peerLog, peerFrom;  // the peer's results written to, or read from, a file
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
    double second = kNaN;   // testing: quadratic least squares, or AR(p)
    std::size_t order = 0;  // p of AR(p)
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
        // The quadratic model where the training part holds more records
        // than it has terms.
        defaults::Rows quadTrain, quadTest;
        for (const auto& r : trainX) quadTrain.push_back(defaults::quadraticTerms(r));
        for (const auto& r : testX) quadTest.push_back(defaults::quadraticTerms(r));
        if (!quadTrain.empty() && quadTrain[0].size() + 1 < quadTrain.size()) {
            try {
                const auto q = defaults::leastSquares(quadTrain, trainY, 1e-9);
                std::vector<double> out;
                for (const auto& r : quadTest) out.push_back(defaults::linear(q, r));
                b.second = defaults::explained(testY, out);
            } catch (const std::exception&) {
            }
        }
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
        b.order = defaults::akaikeOrder(fitted, k);
        const auto chosen = defaults::autoregression(fitted, b.order, ahead);
        b.second = defaults::explained(
            std::vector<double>(p.series.end() - static_cast<std::ptrdiff_t>(ahead), p.series.end()), chosen.forecast);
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
    int config = Current;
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

void start(Job& job, const std::vector<std::string>& arguments, const std::string& dataFolder)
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
        if (!dataFolder.empty()) ::setenv("DEFAULTS_BENCH_DATA_DIR", dataFolder.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& s : arguments) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        ::execv(job.config == Peer ? argv[0] : "/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    ::close(fds[1]);
    job.pid = pid;
    job.pipe = fds[0];
}

struct Summary {
    double median = kNaN, low = kNaN, high = kNaN;
    std::size_t count = 0;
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
    s.count = n;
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
        else if (a == "--jobs") o.jobs = std::clamp(std::stoi(next()), 1, 16);
        else if (a == "--peer-seeds") o.peerSeeds = std::max(0, std::stoi(next()));
        else if (a == "--peer-evaluations") o.peerEvaluations = std::max(1L, std::stol(next()));
        else if (a == "--peer-log") o.peerLog = next();
        else if (a == "--peer-seconds") o.peerSeconds = next();
        else if (a == "--peer-from") o.peerFrom = next();
        else if (a == "--defaults") {
            o.configs.clear();
            std::istringstream in(next());
            for (std::string s; std::getline(in, s, ',');) {
                if (s == "previous") o.configs.push_back(Previous);
                else if (s == "new") o.configs.push_back(Current);
                else if (s != "none") throw std::runtime_error("--defaults takes previous, new or none");
            }
        }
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

// A data folder whose run templates are the previous ones: every entry of
// the data folder linked, the templates folder a copy of links in which the
// previous templates stand in for the templates in force.
fs::path previousDataFolder(const fs::path& data, const fs::path& folder)
{
    const fs::path previous = folder / "previous-data";
    const fs::path built = DEFAULTS_BENCH_PREVIOUS_TEMPLATES;
    if (!fs::is_directory(built)) throw std::runtime_error("the previous templates are not built: " + built.string());
    fs::create_directories(previous / "templates");
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.path().filename() != "templates") fs::create_symlink(entry.path(), previous / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(data / "templates")) {
        const fs::path stand = built / entry.path().filename();
        fs::create_symlink(fs::exists(stand) ? stand : entry.path(), previous / "templates" / entry.path().filename());
    }
    return previous;
}

// The run templates a problem's runs are made from: those of its category.
const char* templatePrefix(const Problem& p)
{
    switch (p.kind) {
    case Kind::Classification: return "CL";
    case Kind::Series: return "TS";
    case Kind::Logic: return "LS";
    default: return "FF";
    }
}

bool sameBytes(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const auto size = fs::file_size(a, error);
    if (error || size != fs::file_size(b, error) || error) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string u(size, '\0'), v(size, '\0');
    x.read(u.data(), static_cast<std::streamsize>(size));
    y.read(v.data(), static_cast<std::streamsize>(size));
    return x && y && u == v;
}

// Whether every template of a category is the same file in both data
// folders: then a run of the previous defaults is, seed for seed, the run of
// the new ones (the engine's draws follow the seed alone), and is not made
// twice.
bool sameTemplates(const fs::path& data, const fs::path& previous, const std::string& prefix)
{
    bool any = false;
    for (const auto& entry : fs::directory_iterator(data / "templates")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix + "_", 0) != 0) continue;
        any = true;
        if (!sameBytes(entry.path(), previous / "templates" / name)) return false;
    }
    return any;
}

bool hasPeer(const Problem& p) { return (p.law && !p.noisy) || p.kind == Kind::Logic; }
bool solved(const Problem& p, double test) { return p.kind == Kind::Logic ? test >= 1.0 : test > 0.999; }

// "median [worst]" of one configuration's runs, or blanks.
struct Column {
    Summary test, train, seconds, evaluations;
    std::vector<double> tests;  // by seed, in seed order
    int failed = 0;
};

std::string cell(const Column& c)
{
    if (c.test.count == 0) return c.failed ? "failed" : "";
    return fmt(c.test.median) + " [" + fmt(c.test.low) + "]";
}

}  // namespace

int main(int argc, char** argv)
{
    benchtemp::usePrivateTemp("defaults-bench");
    try {
        const fs::path exe = fs::canonical("/proc/self/exe");
        const fs::path data = exe.parent_path().parent_path() / "share" / "quillmar";
        const char* chosenData = std::getenv("DEFAULTS_BENCH_DATA_DIR");
        ::setenv("QUILLMAR_DATA_DIR", chosenData && *chosenData ? chosenData : data.string().c_str(), 1);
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
        const auto with = [&](int config) {
            return std::find(options.configs.begin(), options.configs.end(), config) != options.configs.end();
        };
        const bool withPrevious = with(Previous);
        const std::string previousData = withPrevious ? previousDataFolder(data, folder).string() : std::string();

        // The peer's runs first: they are the longest, so the others fill in
        // around them.
        std::map<std::pair<std::size_t, int>, std::map<int, RunResult>> results;
        std::FILE* peerLog = options.peerLog.empty() ? nullptr : std::fopen(options.peerLog.c_str(), "a");
        if (!options.peerLog.empty() && !peerLog) throw std::runtime_error("cannot write " + options.peerLog);

        // The peer's results of another invocation (--peer-log), for the
        // same problems, seeds and evaluations: "PEER problem seed train
        // test seconds evaluations" a line; the peer runs only what the
        // file does not hold.
        if (!options.peerFrom.empty()) {
            std::ifstream in(options.peerFrom);
            if (!in) throw std::runtime_error("cannot read " + options.peerFrom);
            for (std::string line; std::getline(in, line);) {
                std::istringstream fieldsOf(line);
                std::string tag, name, train, test, seconds, evaluations;
                int seed = 0;
                if (!(fieldsOf >> tag >> name >> seed >> train >> test >> seconds >> evaluations) || tag != "PEER")
                    continue;
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i].name == name) {
                        RunResult r;
                        r.train = std::strtod(train.c_str(), nullptr);
                        r.test = std::strtod(test.c_str(), nullptr);
                        r.seconds = std::strtod(seconds.c_str(), nullptr);
                        r.generation = evaluations;
                        results[{i, Peer}][seed] = r;
                    }
            }
        }
        std::set<std::string> sharedPrefixes;
        if (withPrevious && with(Current))
            for (const char* prefix : {"FF", "CL", "TS", "LS"})
                if (sameTemplates(data, previousData, prefix)) sharedPrefixes.insert(prefix);
        const auto shared = [&](std::size_t i) { return sharedPrefixes.count(templatePrefix(list[i])) > 0; };

        std::vector<Job> queue;
        for (std::size_t i : chosen)
            if (hasPeer(list[i]))
                for (int s = 1; s <= options.peerSeeds; ++s)
                    if (!results[{i, Peer}].count(s)) queue.push_back(Job{i, s, Peer, 0, -1, 0, {}});
        for (int config : options.configs)
            for (std::size_t i : chosen)
                if (config != Previous || !shared(i))
                    for (int s = 1; s <= options.seeds; ++s) queue.push_back(Job{i, s, config, 0, -1, 0, {}});
        std::vector<Job> running;
        std::vector<int> freeCores(cores.begin(), cores.begin() + jobs);
        std::size_t next = 0;
        while (next < queue.size() || !running.empty()) {
            while (next < queue.size() && !freeCores.empty()) {
                Job job = queue[next++];
                job.core = freeCores.back();
                freeCores.pop_back();
                const Problem& p = list[job.problem];
                if (job.config == Peer) {
                    std::vector<std::string> arguments = {
                        "/usr/bin/python3",  DEFAULTS_BENCH_PEER, trainFile(folder, p), testFile(folder, p),
                        p.kind == Kind::Logic ? "logic" : "regression", std::to_string(options.peerEvaluations),
                        std::to_string(job.seed)};
                    if (!options.peerSeconds.empty()) arguments.push_back(options.peerSeconds);
                    start(job, arguments, "");
                } else
                    start(job, childArguments(argv[0], folder, job.problem, job.seed, options),
                          job.config == Previous ? previousData : data.string());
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
            const auto num = [](const std::string& s) { return std::strtod(s.c_str(), nullptr); };
            if (at == std::string::npos) {
                r.error = "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                std::fprintf(stderr, "%s %s seed %d: %s\n", list[job.problem].name.c_str(), configName(job.config),
                             job.seed, r.error.c_str());
            } else if (job.config == Peer) {
                std::istringstream in(job.output.substr(at + 7));
                std::string a, b, c;
                in >> a >> b >> c >> r.generation;
                r.train = num(a);
                r.test = num(b);
                r.seconds = num(c);
                if (peerLog) {
                    std::fprintf(peerLog, "PEER %s %d %s %s %s %s\n", list[job.problem].name.c_str(), job.seed,
                                 a.c_str(), b.c_str(), c.c_str(), r.generation.c_str());
                    std::fflush(peerLog);
                }
            } else {
                std::istringstream in(job.output.substr(at + 7));
                std::string a, b, c, d, e;
                in >> a >> b >> c >> d >> e >> r.generation >> r.status;
                r.train = num(a);
                r.test = num(b);
                r.trainAcc = num(c);
                r.testAcc = num(d);
                r.seconds = num(e);
            }
            std::fprintf(stderr, "  %-18s %-8s seed %2d: train %s test %s  %.1f s (%s %s)\n",
                         list[job.problem].name.c_str(), configName(job.config), job.seed, fmt(r.train).c_str(),
                         fmt(r.test).c_str(), r.seconds, job.config == Peer ? "evaluations" : "generation",
                         r.generation.c_str());
            results[{job.problem, job.config}][job.seed] = r;
        }
        fs::remove_all(folder);
        if (peerLog) std::fclose(peerLog);
        for (std::size_t i : chosen)
            if (shared(i)) results[{i, Previous}] = results[{i, Current}];

        const auto column = [&](std::size_t problem, int config, int seeds, bool accuracy) {
            Column c;
            std::vector<double> tr, te, sec, ev;
            for (const auto& [seed, r] : results[{problem, config}]) {
                if (seed > seeds) continue;
                if (!r.error.empty()) {
                    ++c.failed;
                    continue;
                }
                tr.push_back(accuracy ? r.trainAcc : r.train);
                te.push_back(accuracy ? r.testAcc : r.test);
                sec.push_back(r.seconds);
                ev.push_back(std::strtod(r.generation.c_str(), nullptr));
            }
            c.tests = te;
            c.evaluations = summary(ev);
            c.test = summary(te);
            c.train = summary(tr);
            c.seconds = summary(sec);
            return c;
        };

        std::printf("defaults benchmark: %d seeds a problem for the previous and the new defaults, %d for DEAP "
                    "(%ld evaluations), one core a run; testing figures, median [worst]\n",
                    options.seeds, options.peerSeeds, options.peerEvaluations);
        if (!sharedPrefixes.empty()) {
            std::printf("the previous templates of");
            for (const auto& prefix : sharedPrefixes) std::printf(" %s", prefix.c_str());
            std::printf(" are the new ones, byte for byte: their previous runs are the new runs, seed for seed\n");
        }
        if (!options.settings.empty() || !options.functions.empty()) {
            std::printf("changed in every run:");
            for (const auto& [k, v] : options.settings) std::printf(" %s=%s", k.c_str(), v.c_str());
            if (!options.functions.empty()) std::printf(" functions=\"%s\"", options.functions.c_str());
            std::printf("\n");
        }
        std::printf("%-18s %7s %-10s %8s %8s | %-17s %6s %6s | %-17s %6s %6s | %-17s %6s | %s\n", "problem", "records",
                    "measure", "base", "base 2", "previous", "train", "s", "new", "train", "s", "DEAP", "s", "goal");
        int lawsPrevious = 0, lawsNew = 0, lawsPeer = 0, lawsPrevious3 = 0, lawsNew3 = 0, lawRuns = 0, lawRuns3 = 0,
            peerRuns = 0;
        int realMet = 0, realSets = 0, negative = 0;
        for (std::size_t i : chosen) {
            const Problem& p = list[i];
            const Baseline b = baseline(p);
            const Column prev = column(i, Previous, options.seeds, false), now = column(i, Current, options.seeds, false),
                         peer = column(i, Peer, options.peerSeeds, false);
            std::string goal;
            const auto count = [&](const Column& c, int seeds) {
                int n = 0;
                for (std::size_t k = 0; k < c.tests.size() && static_cast<int>(k) < seeds; ++k)
                    if (solved(p, c.tests[k])) ++n;
                return n;
            };
            if ((p.law && !p.noisy) || p.kind == Kind::Logic) {
                const int a = count(prev, options.seeds), c = count(now, options.seeds), d = count(peer, options.peerSeeds);
                goal = "solved " + std::to_string(a) + " -> " + std::to_string(c) + " of " +
                       std::to_string(now.tests.size()) + "; on " + std::to_string(options.peerSeeds) + " seeds " +
                       std::to_string(count(now, options.peerSeeds)) + " vs DEAP " + std::to_string(d);
                if (peer.evaluations.count && peer.evaluations.median < static_cast<double>(options.peerEvaluations))
                    goal += " (DEAP stopped at a median " + std::to_string(static_cast<long>(peer.evaluations.median)) +
                            " evaluations)";
                if (p.law) {
                    lawsPrevious += a;
                    lawsNew += c;
                    lawsPeer += d;
                    lawsPrevious3 += count(prev, options.peerSeeds);
                    lawsNew3 += count(now, options.peerSeeds);
                    lawRuns += static_cast<int>(now.tests.size());
                    lawRuns3 += std::min<int>(options.peerSeeds, static_cast<int>(now.tests.size()));
                    peerRuns += static_cast<int>(peer.tests.size());
                }
            } else if (p.kind == Kind::Regression) {
                // At least least squares' median (5 % of it below a negative
                // one) and no run below 0 where least squares exceeds 0.5.
                const double need = b.test - 0.05 * std::fabs(b.test);
                const bool below = b.test > 0.5 && now.test.count && now.test.low < 0;
                goal = now.test.count == 0 ? "" : now.test.median >= need ? "met" : "short by " + fmt(need - now.test.median);
                if (below) goal += ", a run below 0";
                if (!p.law) {
                    ++realSets;
                    if (now.test.count && now.test.median >= need && !below) ++realMet;
                }
                if (below) ++negative;
            } else if (p.kind == Kind::Binary || p.kind == Kind::Classification) {
                const double need = b.test - 0.02;
                goal = now.test.count == 0 ? "" : now.test.median >= need ? "met" : "short by " + fmt(need - now.test.median);
            }
            const std::size_t records =
                p.kind == Kind::Series ? p.series.size()
                                       : p.training.size() + (p.kind == Kind::Logic ? 0 : p.testing.size());
            std::string base2 = fmt(b.second);
            if (p.kind == Kind::Series) base2 = fmt(b.second) + " p=" + std::to_string(b.order);
            std::printf("%-18s %7zu %-10s %8s %8s | %-17s %6s %6s | %-17s %6s %6s | %-17s %6s | %s\n", p.name.c_str(),
                        records, kindName(p.kind), fmt(b.test).c_str(), base2.c_str(), cell(prev).c_str(),
                        fmt(prev.train.median).c_str(), fmt(prev.seconds.median).c_str(), cell(now).c_str(),
                        fmt(now.train.median).c_str(), fmt(now.seconds.median).c_str(), cell(peer).c_str(),
                        fmt(peer.seconds.median).c_str(), goal.c_str());
            if (p.kind == Kind::Binary) {
                const Column pa = column(i, Previous, options.seeds, true), na = column(i, Current, options.seeds, true);
                const double need = b.testAcc - 0.02;
                std::printf("%-18s %7s %-10s %8s %8s | %-17s %6s %6s | %-17s %6s %6s | %-17s %6s | %s\n", "", "",
                            "accuracy", fmt(b.testAcc).c_str(), "", cell(pa).c_str(), fmt(pa.train.median).c_str(), "",
                            cell(na).c_str(), fmt(na.train.median).c_str(), "", "", "",
                            na.test.count == 0 ? ""
                            : na.test.median >= need ? "met"
                                                     : ("short by " + fmt(need - na.test.median)).c_str());
            }
        }
        std::printf("laws without noise solved (testing 1-SSE/SST > 0.999): previous %d, new %d of %d runs; on the "
                    "peer's seeds previous %d, new %d of %d, DEAP %d of %d\n",
                    lawsPrevious, lawsNew, lawRuns, lawsPrevious3, lawsNew3, lawRuns3, lawsPeer, peerRuns);
        std::printf("real regression sets meeting least squares' median with no run below 0: %d of %d; sets with a "
                    "run below 0 where least squares exceeds 0.5: %d\n",
                    realMet, realSets, negative);
        return 0;
    } catch (const qlm::Error& e) {
        std::fprintf(stderr, "defaults_bench: %s\n", e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "defaults_bench: %s\n", e.what());
    }
    return 1;
}
