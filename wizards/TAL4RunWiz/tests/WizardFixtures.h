#pragma once
// What the wizard tests share: data files derived from Debian's data sets,
// a form of the tests' own behind the wizards' form interface, and
// recording prompts and error handlers.

#include "TAL4RunWiz/WizardForm.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/DataSet.h"
#include "qlmtest/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace runwiztest {

inline constexpr const char* kLongley = "/usr/lib/python3/dist-packages/statsmodels/datasets/longley/longley.csv";
inline constexpr const char* kBreastCancer = "/usr/lib/python3/dist-packages/sklearn/datasets/data/breast_cancer.csv";
inline constexpr const char* kSunspots = "/usr/lib/python3/dist-packages/statsmodels/datasets/sunspots/sunspots.csv";

// statsmodels' longley as a comma-separated file with a labels row: the six
// regressors, then TOTEMP (16 records).
std::string writeLongley(const qlmtest::TempDir& dir, const std::string& name = "longley.csv");
// scikit-learn's breast cancer: the 30 measures and the class 0/1 (569
// records), without labels; `copies` repeats the records.
std::string writeBreastCancer(const qlmtest::TempDir& dir, const std::string& name = "cancer.csv", int copies = 1);
// The first `count` values of statsmodels' sunspots, one a line.
std::string writeSunspots(const qlmtest::TempDir& dir, int count, const std::string& name = "sunspots.txt");

// An in-memory set parsed from a file.
std::shared_ptr<TALInterfaces::IDataSet> loadSet(const std::string& path, std::int32_t separator, bool labels,
                                                 std::int32_t setType);
// A series reshaped as the form reshapes it (E, D, T).
std::shared_ptr<TALInterfaces::IDataSet> reshapedSeries(const std::string& path, std::int32_t embedding,
                                                        std::int32_t delay, std::int32_t testing);

// The tests' own form: what the user chose, and what the wizards did to it.
class TestForm : public TAL4RunWiz::IWizardForm {
public:
    bool finishes = true;
    std::int32_t category = 0;
    std::string runName = "Test run";
    std::string embedding = "10";
    std::string delay = "1";
    std::string testing = "10";
    bool useTestingSet = false;
    std::shared_ptr<TALInterfaces::IDataSet> sets[3];
    std::string paths[3];
    // Run while the form is "shown" (the user's doing).
    std::function<void()> whileShown;

    std::vector<std::string> calls;

    void WizardErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler>) override { calls.push_back("WizardErrorHandler"); }
    void SetDataSourceType(std::int32_t t) override { calls.push_back("SetDataSourceType " + std::to_string(t)); }
    void FormMode(std::int32_t m) override { calls.push_back("FormMode " + std::to_string(m)); }
    void ChooseCategory(std::int32_t c) override { calls.push_back("ChooseCategory " + std::to_string(c)); }
    void SetupChangeMode(std::int32_t s, std::int32_t c, bool a) override
    {
        calls.push_back("SetupChangeMode " + std::to_string(s) + " " + std::to_string(c) + (a ? " adding" : ""));
    }
    void LoadTimeSeriesSettings(TAL4objs::Run&) override { calls.push_back("LoadTimeSeriesSettings"); }
    void CentreOver(QWidget&) override { calls.push_back("CentreOver"); }
    bool ShowModal() override
    {
        calls.push_back("ShowModal");
        if (whileShown) whileShown();
        return finishes;
    }
    bool Finished() const override { return finishes; }
    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index) override { return sets[index]; }
    std::string GetDataPath(std::int32_t index) override { return paths[index]; }
    std::int32_t CurrentCategory() override { return category; }
    std::int32_t GetTerminalCount(std::int32_t index) override { return sets[index]->TerminalCount(); }
    std::string RunName() override { return runName; }
    std::string EmbeddingDimensionText() override { return embedding; }
    // The form's bound controls: category, name, the time-series boxes, the
    // testing-set box.
    void WriteParameters(TALInterfaces::IDictionary& parameters) override;
    QWidget* Window() override { return nullptr; }
};

// Makes the wizards use this TestForm while the scope lasts.
class FormScope {
public:
    explicit FormScope(std::shared_ptr<TestForm> form);
    ~FormScope();
};

// Messages the library would show, by text and style.
class Prompts : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string&) override
    {
        texts.push_back(text);
        styles.push_back(style);
        return answer;
    }
    std::vector<std::string> texts;
    std::vector<std::int32_t> styles;
    std::int32_t answer = 6;  // Yes
};

class Errors : public qlm::Object, public CoreInterfaces::IErrorHandler {
public:
    struct Report {
        std::int32_t number;
        std::string source, description, context;
    };
    bool Handle(std::int32_t n, const std::string& s, const std::string& d, const std::string& c, bool) override
    {
        reports.push_back({n, s, d, c});
        return true;
    }
    std::string ErrorListPath() const override { return {}; }
    void ErrorListPath(const std::string&) override {}
    std::string MessageTitle() const override { return {}; }
    void MessageTitle(const std::string&) override {}
    std::string LogPath() const override { return {}; }
    void LogPath(const std::string&) override {}
    std::vector<Report> reports;
};

// While it lasts, no file of this process may grow past `bytes` (writes
// beyond fail with EFBIG, as on a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long soft_ = 0;
    void (*handler_)(int) = nullptr;
};

// The files this process made in the library's private temporary folder
// (their names hold the process id).
std::vector<std::string> temporaryFiles();

}  // namespace runwiztest
