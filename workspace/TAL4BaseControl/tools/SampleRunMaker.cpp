// Makes the sample runs of the start page, one or more for each problem
// category, on the road a person takes with the new-run wizard: the data
// file is read as the wizard's data page reads it, the wizard builds the run
// from the template that fits the category and the number of inputs, and
// then the few settings that make each sample pleasant to evolve (its stop
// condition, its functions, a note on where the data comes from) are
// changed through the run object model, as the settings panel would.
// The samples keep the shape they were tuned with (no random constants,
// three genes) whatever the templates' defaults for new runs become.
//
//   SampleRunMaker <data folder> <samples folder>
//
// The data folder holds the run templates; the samples folder holds the
// data files (data/samples, mirrored into the build tree) and receives the
// generated ones and the run files. Every run file is written beside its
// final name and renamed into place, so a failed build never leaves half a
// run behind.

#include "RunFileFormat/ParameterKeys.h"
#include "RunSettings.h"
#include "TAL4RunWiz/NewRunWiz.h"
#include "TAL4RunWiz/WizardForm.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- generated data files ---------------------------------------------------------------

// y = x^3 - 2x + 1 on 60 evenly spaced points of [-2, 2], with normal noise
// of standard deviation 0.1 (a fixed seed and a Box-Muller draw of our own,
// so that every build writes the same file).
std::string noisyPolynomial()
{
    std::mt19937 random(20240517u);
    const auto uniform = [&] { return (static_cast<double>(random()) + 0.5) / 4294967296.0; };
    std::string text = "x,y\n";
    for (int i = 0; i < 60; ++i) {
        const double x = -2.0 + 4.0 * i / 59.0;
        const double noise = 0.1 * std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform());
        char line[64];
        std::snprintf(line, sizeof line, "%.4f,%.4f\n", x, x * x * x - 2.0 * x + 1.0 + noise);
        text += line;
    }
    return text;
}

// The whole truth table of the multiplexer with `address` address lines:
// the address lines a0.. (a0 the most significant), then the data lines
// d0.., then the output, the data line the address selects.
std::string multiplexer(int address)
{
    const int data = 1 << address;
    const int inputs = address + data;
    std::string text;
    for (int a = 0; a < address; ++a) text += "a" + std::to_string(a) + ",";
    for (int d = 0; d < data; ++d) text += "d" + std::to_string(d) + ",";
    text += "out\n";
    for (int row = 0; row < (1 << inputs); ++row) {
        int selected = 0;
        for (int i = 0; i < inputs; ++i) {
            const int bit = (row >> (inputs - 1 - i)) & 1;
            if (i < address) selected = selected * 2 + bit;
            text += bit ? "1," : "0,";
        }
        text += ((row >> (data - 1 - selected)) & 1) ? "1\n" : "0\n";
    }
    return text;
}

// ---- the wizard's form, filled as a person fills it -------------------------------------

struct Sample {
    std::string file;      // the run file, in the samples folder
    std::string name;      // the run's name
    std::int32_t category; // 0 FF, 1 CL, 2 TS, 3 LS
    std::string data;      // the data file, in the samples folder
    std::int32_t separator;
    bool labels;
    std::function<std::string()> generate;  // writes the data file when set
    std::string comments;
    std::vector<std::string> functions;     // the functions selected; empty: the template's
    std::map<std::string, std::string> settings;
};

class SampleForm : public TAL4RunWiz::FilledWizardForm {
public:
    SampleForm(const Sample& sample, const std::string& dataPath) : sample_(sample), path_(dataPath)
    {
        const std::int32_t setType = sample.category == 2 ? 2 : 1;
        sets_[1] = load(setType);
        if (sample.category == 2) {
            // The series as read is kept beside the records the wizard makes
            // of it: the embedding dimension of lags, one step apart, the
            // last values kept for testing.
            sets_[2] = load(2);
            sets_[2]->SetProperty(embedding(), "EmbeddingDimension");
            sets_[2]->SetProperty("1", "DelayTime");
            sets_[2]->SetProperty(testing(), "TestingSamples");
            if (!sets_[2]->FormatDataAs(1)) throw std::runtime_error("the series of " + sample.data + " does not reshape");
        }
    }

    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index) override
    {
        return index == 1 || index == 2 ? sets_[index] : nullptr;
    }
    std::string GetDataPath(std::int32_t index) override { return index == 1 ? path_ : std::string(); }
    std::int32_t CurrentCategory() override { return sample_.category; }
    std::int32_t GetTerminalCount(std::int32_t index) override { return sets_[index]->TerminalCount(); }
    std::string RunName() override { return sample_.name; }
    std::string EmbeddingDimensionText() override { return embedding(); }
    void WriteParameters(TALInterfaces::IDictionary& parameters) override
    {
        const bool series = sample_.category == 2;
        parameters.SetValueEx("set_gen#ProblemCategory", 2, qlm::Variant(sample_.category));
        parameters.SetValueEx("run_gen#RunName", 8, qlm::Variant(sample_.name));
        parameters.SetValueEx("set_gen#tsIsTesting", 2, qlm::Variant(series ? 1 : 0));
        parameters.SetValueEx("set_gen#tsDelayTime", 3, qlm::Variant(1));
        parameters.SetValueEx("set_gen#tsEmbeddDim", 3, qlm::Variant(std::stoi(embedding())));
        parameters.SetValueEx("set_gen#tsTestSamples", 3, qlm::Variant(std::stoi(testing())));
        parameters.SetValueEx("data#UseTestSet", 11, qlm::Variant(std::string("0")));
    }

private:
    std::shared_ptr<TALInterfaces::IDataSet> load(std::int32_t setType)
    {
        auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
        set->Parse(path_, sample_.separator, sample_.labels, setType, 0);
        return set;
    }
    static std::string embedding() { return "10"; }
    std::string testing() const { return sample_.category == 2 ? "10" : "0"; }

    const Sample& sample_;
    std::string path_;
    std::shared_ptr<TALInterfaces::IDataSet> sets_[3];
};

// ---- the sample's own settings ----------------------------------------------------------

using runsettings::setParameter;

// The sample's functions: the set holds exactly these.
void selectFunctions(TAL4objs::Run& run, const Sample& sample)
{
    if (sample.functions.empty()) return;
    runsettings::selectFunctions(run, {sample.functions.begin(), sample.functions.end()}, sample.category);
}

void makeSample(const Sample& sample, const fs::path& folder)
{
    const fs::path data = folder / sample.data;
    if (sample.generate) {
        std::ofstream out(data, std::ios::binary | std::ios::trunc);
        out << sample.generate();
        if (!out) throw std::runtime_error("cannot write " + data.string());
    }
    SampleForm form(sample, data.string());
    TAL4RunWiz::NewRunWiz wizard;
    if (!wizard.CreateRun(form)) throw std::runtime_error("the wizard made no run for " + sample.file);
    const std::string made = wizard.TempRunPath();
    const fs::path target = folder / sample.file;
    const std::string partial = target.string() + ".part";
    try {
        // The run object model saves into the file it loaded.
        fs::copy_file(made, partial, fs::copy_options::overwrite_existing);
        TAL4objs::Run run;
        if (!run.Load(partial, true)) throw std::runtime_error("the new run " + sample.file + " does not load");
        setParameter(run, "run_gen#Author", "Quillmar");
        setParameter(run, "run_gen#Comments", sample.comments);
        // The samples keep the settings they were made with, whatever the
        // templates' defaults become: no constants, a head of 8 in three
        // genes; logic synthesis by the number of hits, genes linked by And.
        if (sample.category != 3) {
            setParameter(run, "set_ncs#NCuse", "0");
            setParameter(run, "set_gen#Head", "8");
            setParameter(run, "set_gen#Genes", "3");
            setParameter(run, "set_gen#ACIMaxComplexity", "3");
        } else {
            setParameter(run, "set_ff#ErrorType", "23");
            setParameter(run, "set_gen#LinkingFunction", "10001");
        }
        for (const auto& [key, value] : sample.settings) setParameter(run, key, value);
        selectFunctions(run, sample);
        if (!run.Save(partial, TAL4objs::pwAll)) throw std::runtime_error("the sample run " + sample.file + " does not save");
        run.Dispose(true);
        fs::rename(partial, target);
        fs::remove(made);
    } catch (...) {
        std::error_code ec;
        fs::remove(partial, ec);
        fs::remove(made, ec);
        throw;
    }
}

std::vector<Sample> samples()
{
    const std::vector<std::string> arithmetic = {"+", "-", "*", "/"};
    auto with = [](std::vector<std::string> list, std::initializer_list<const char*> more) {
        for (const char* s : more) list.emplace_back(s);
        return list;
    };
    return {
        {"Kepler.evx", "Kepler", 0, "Kepler.txt", 1, false, {},
         "Kepler's third law: the orbital period of a planet (years) from its mean distance to the Sun "
         "(astronomical units).",
         with(arithmetic, {"Sqrt"}),
         // A fitness on the relative error (the periods span three orders of
         // magnitude), and evolution until the fit explains the data.
         {{"set_gen#Chromosomes", "50"}, {"set_gen#Head", "6"}, {"set_ff#WithParsimony", "0"},
          {"run_status#EvolveUntil", "2"}, {"run_status#StopValue", "0.99999"}}},
        {"Polynomial.evx", "Noisy polynomial", 0, "Polynomial.csv", 2, true, noisyPolynomial,
         "y = x^3 - 2x + 1 on 60 points of [-2, 2] with normal noise (standard deviation 0.1), made for this "
         "sample.",
         with(arithmetic, {"X2", "X3"}),
         // A fixed number of generations: with this noise an R-square goal near
         // the best reachable may never be met, and 150 generations stay within
         // the run view's dynamics chart (200 columns), so the whole run shows.
         {{"set_gen#Chromosomes", "50"}, {"run_status#EvolveUntil", "0"}, {"run_status#StopValue", "150"}}},
        {"Longley.evx", "Longley employment", 0, "Longley.csv", 2, true, {},
         "Longley's macroeconomic data (1947-1962): total employment from the GNP deflator, GNP, unemployment, "
         "armed forces, population and year. Public domain.",
         {},
         {{"set_gen#Chromosomes", "50"}, {"run_status#EvolveUntil", "0"}, {"run_status#StopValue", "2000"}}},
        {"BreastCancer.evx", "Breast cancer diagnosis", 1, "BreastCancer.csv", 2, true, {},
         "Wisconsin diagnostic breast cancer: whether a tumour is benign (1) or malignant (0) from ten mean "
         "measures of its cell nuclei (W. H. Wolberg, W. N. Street, O. L. Mangasarian; CC BY 4.0).",
         {},
         {{"set_gen#Chromosomes", "30"}, {"run_status#EvolveUntil", "0"}, {"run_status#StopValue", "300"}}},
        {"Sunspots.evx", "Yearly sunspots", 2, "Sunspots.txt", -1, false, {},
         "The yearly sunspot numbers of 1700-2008, predicted from the ten years before; the last ten years are "
         "kept for testing. Public domain.",
         {},
         {{"set_gen#Chromosomes", "50"}, {"run_status#EvolveUntil", "0"}, {"run_status#StopValue", "500"}}},
        {"Multiplexer6.evx", "6-multiplexer", 3, "Multiplexer6.csv", 2, true, [] { return multiplexer(2); },
         "The 6-multiplexer: two address lines choose one of four data lines. Its whole truth table, made for "
         "this sample.",
         {"Not", "And", "Or", "If"},
         {{"set_gen#Chromosomes", "50"}, {"run_status#EvolveUntil", "3"}, {"run_status#StopValue", "1000"}}},
        {"Multiplexer11.evx", "11-multiplexer", 3, "Multiplexer11.csv", 2, true, [] { return multiplexer(3); },
         "The 11-multiplexer: three address lines choose one of eight data lines. Its whole truth table, made "
         "for this sample.",
         {"Not", "And", "Or", "If"},
         {{"set_gen#Chromosomes", "50"}, {"run_status#EvolveUntil", "0"}, {"run_status#StopValue", "1000"}}},
    };
}

// The wizard's messages go to the build's error output, never to a box.
class PrintedMessages : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t, const std::string&) override
    {
        std::fprintf(stderr, "SampleRunMaker: %s\n", text.c_str());
        return 1;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: SampleRunMaker <data folder> <samples folder>\n");
        return 2;
    }
    ::setenv("QUILLMAR_DATA_DIR", argv[1], 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    TAL4Utilities::setMessageDisplay(std::make_shared<PrintedMessages>());
    const fs::path folder = argv[2];
    try {
        fs::create_directories(folder);
        for (const Sample& sample : samples()) makeSample(sample, folder);
    } catch (const qlm::Error& error) {
        std::fprintf(stderr, "SampleRunMaker: %s\n", error.description().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "SampleRunMaker: %s\n", error.what());
        return 1;
    }
    return 0;
}
