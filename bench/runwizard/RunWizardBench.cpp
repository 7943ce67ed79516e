// A generated numeric CSV (a million rows of ten columns by default) loaded
// as the new-run wizard's text page loads it (the in-memory set's parse) and
// saved into a new run by the new-run wizard (template copy, parameters,
// the records copied into the run file, the file saved); beside it the
// data-set library's own import of the file into a run-file table. Then the
// same rows from an SQLite table through the wizard form's data tree (an
// ODBC data source of the bench's own), saved into a new run the same way.
// Yardsticks built for this machine do the same work in plain code. Every
// figure is the best of two runs; speeds are records per second.
//
//   runwizard_bench [--rows N] [--columns N] [--folder PATH] [--skip-database]
//
// Output lines are "name: seconds s, records/s" plus one "key=value" line
// per figure, for the runner script.

#include "../PrivateTemp.h"
#include "DataSetLite.h"
#include "InMemorySet.h"
#include "BestTime.h"
#include "Yardstick.h"
#include "wizardload/Yardstick.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "DataParts/DataTree.h"
#include "DataParts/Utility.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "TAL4RunWiz/NewRunWiz.h"
#include "TAL4RunWiz/WizardForm.h"
#include "TAL4RunWiz/frmWizard.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/ErrorsShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4objs/Run.h"
#include "Vellumdb/Vellumdb.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Each timed step runs this many times, so a step that makes a file has to remove the one from the
// pass before.
constexpr int kRepeat = 2;

// Random numbers under a labels row x1 ... xN.
void writeCsv(const std::string& path, long rows, int columns)
{
    // The fixed seed gives the same numbers on every run with the same standard library, so
    // figures of two builds are taken over the same file.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    // The format string carries the separator: a comma after each column but the last, which gets
    // the line end. Three columns give "x1,x2,x3".
    for (int c = 0; c < columns; ++c) std::fprintf(file, c + 1 < columns ? "x%d," : "x%d\n", c + 1);
    char cell[64];
    for (long r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The longest cell, "-1000.0000" with its separator, is 11 characters, so the buffer
            // is never cut short and n is the length to write.
            const int n = std::snprintf(cell, sizeof cell, c + 1 < columns ? "%.4f," : "%.4f\n", value(random));
            std::fwrite(cell, 1, static_cast<std::size_t>(n), file);
        }
    std::fclose(file);
}

// Speed is records over the best time: 1,000,000 records in 0.5 s print as 2000000.0. The flush
// sends each figure out at once even when the output goes to a pipe, where it would otherwise wait
// in the buffer through the next long step.
void report(const char* name, const char* key, double elapsed, long records)
{
    std::printf("%-44s %7.3f s  %10.0f records/s\n", name, elapsed, static_cast<double>(records) / elapsed);
    std::printf("%s=%.1f\n", key, static_cast<double>(records) / elapsed);
    std::fflush(stdout);
}

long peakMegabytes()
{
    // Linux gives ru_maxrss in kilobytes. It is the highest value since the process began, so the
    // yardsticks' memory counts in it as well as the wizard's.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Any box the wizards would show is a failure of the bench.
class Boxes : public CoreInterfaces::IPrompt {
public:
    // Keeps the text and answers 1 at once, so no prompt can hold up the bench. The kept texts
    // serve as the reason in error messages, and main fails at the end if there are any.
    std::int32_t Show(const std::string& text, std::int32_t, const std::string&) override
    {
        shown.push_back(text);
        return 1;
    }
    std::vector<std::string> shown;
};

// The wizard form's answers for a function-finding run over one training set.
class BenchForm : public TAL4RunWiz::FilledWizardForm {
public:
    explicit BenchForm(std::shared_ptr<TALInterfaces::IDataSet> set) : set_(std::move(set)) {}
    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index) override
    {
        // Only index 1, the training set, has data; GetTerminalCount answers 0 for the other
        // indexes to agree with this.
        return index == 1 ? set_ : nullptr;
    }
    std::string GetDataPath(std::int32_t) override { return {}; }
    std::int32_t CurrentCategory() override { return 0; }
    std::int32_t GetTerminalCount(std::int32_t index) override { return index == 1 ? set_->TerminalCount() : 0; }
    std::string RunName() override { return "Bench"; }
    std::string EmbeddingDimensionText() override { return "10"; }
    // These values have to agree with the other answers: category 0 as in CurrentCategory, the
    // name as in RunName, and no test set, since GetDatasSet has none to give.
    void WriteParameters(TALInterfaces::IDictionary& parameters) override
    {
        parameters.SetValueEx("set_gen#ProblemCategory", 2, qlm::Variant(0));
        parameters.SetValueEx("run_gen#RunName", 8, qlm::Variant(std::string("Bench")));
        parameters.SetValueEx("data#UseTestSet", 11, qlm::Variant(std::string("0")));
    }

private:
    std::shared_ptr<TALInterfaces::IDataSet> set_;
};

// Saves the set into a new run through the wizard; checks the run file.
void saveThroughWizard(const char* name, const char* key, const std::shared_ptr<TALInterfaces::IDataSet>& set,
                       const std::shared_ptr<CoreInterfaces::IErrorHandler>& errors, const Boxes& boxes, long rows)
{
    auto form = std::make_shared<BenchForm>(set);
    // The lambda shares ownership of the form, and the form of the set, so both passes get the
    // same form and the set stays alive as long as the factory is held.
    TAL4RunWiz::SetWizardFormFactory([form]() -> std::shared_ptr<TAL4RunWiz::IWizardForm> { return form; });
    std::string made;
    const double elapsed = benchtime::best(kRepeat, [&] {
        // Empty on the first pass. On the second it names the run just made, which is removed so
        // that only the last one is left for the check below.
        if (!made.empty()) fs::remove(made);
        auto wizard = std::make_shared<TAL4RunWiz::NewRunWiz>();
        wizard->SetErrorHandler(errors);
        // A refusal is reported with the text of the latest box, if one was shown, as that is
        // where the wizard's reason ends up.
        if (!wizard->Run(nullptr))
            throw std::runtime_error(std::string(name) + ": the wizard made no run" +
                                     (boxes.shown.empty() ? std::string() : ": " + boxes.shown.back()));
        made = wizard->TempRunPath();
    });
    TAL4RunWiz::SetWizardFormFactory(nullptr);
    report(name, key, elapsed, rows);
    {
        // The check is outside the timed part. Its block releases the run before the file is
        // removed below.
        auto run = std::make_shared<TAL4objs::Run>();
        if (!run->Load(made, true)) throw std::runtime_error("the new run does not load");
        auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
        if (!training || training->Rows() != rows) throw std::runtime_error("the new run lacks records");
    }
    fs::remove(made);
}

// Sets up an ODBC data source over the given SQLite file, with all configuration files in the
// bench's folder, and returns its name. The answer is empty when the driver library is in none of
// the known places, and main then skips the database part. The environment changes hold for the
// whole process, so this has to run before the data tree connects.
std::string databaseSource(const fs::path& folder, const std::string& database)
{
    const fs::path places[] = {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"};
    std::string driver;
    // The search does not stop at the first hit: if several places have the driver, the last one
    // in the list is used.
    for (const fs::path& place : places)
        if (fs::exists(place / "libsqlite3odbc.so")) driver = (place / "libsqlite3odbc.so").string();
    if (driver.empty()) return {};
    std::ofstream(folder / "odbcinst.ini") << "[SQLite3]\nDriver=" << driver << "\n";
    std::ofstream(folder / "odbc.ini") << "";
    std::ofstream(folder / "user-odbc.ini") << "[QlmBench]\nDriver=SQLite3\nDatabase=" << database << "\n";
    // ODBCSYSINI moves the lookup of odbcinst.ini and odbc.ini to this folder, and ODBCINI names
    // the user's file with the data source, so the machine's own ODBC setup is neither needed nor
    // changed.
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder / "user-odbc.ini").c_str(), 1);
    return "QlmBench";
}

}  // namespace

// Prepares the environment, then runs the measured steps in an order they depend on: the CSV file
// feeds the yardsticks and both imports, and the SQLite table written by a yardstick is later the
// source for the data tree. A wrong row count or a failed step throws, which ends the measuring
// with exit status 1.
int main(int argc, char** argv)
{
    benchtemp::usePrivateTemp("runwizard-bench");
    long rows = 1000000;
    int columns = 10;
    fs::path folder;
    bool database = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) rows = std::atol(argv[++i]);
        else if (arg == "--columns" && i + 1 < argc) columns = std::atoi(argv[++i]);
        else if (arg == "--folder" && i + 1 < argc) folder = argv[++i];
        else if (arg == "--skip-database") database = false;
    }
    // Only a folder made here is deleted at the end; one given with --folder stays, with the CSV
    // file and the SQLite table in it.
    bool ownFolder = false;
    if (folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "quillmar-runwizard-bench-XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the six X in place, so it
        // needs the string's own writable buffer.
        if (!mkdtemp(pattern.data())) return 1;
        folder = pattern;
        ownFolder = true;
    }
    // The bench's own settings folder, and no window on the screen.
    fs::create_directories(folder / "state");
    setenv("QUILLMAR_STATE_DIR", (folder / "state").c_str(), 1);
    // Has to be set before the QApplication is constructed, which chooses its platform then. A
    // value already in the environment is kept, so the form can still be shown on a real screen.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // Fixes the decimal point and grouping whatever the machine's locale, to match the numbers
    // written to the CSV file.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto boxes = std::make_shared<Boxes>();
    // The same object serves as the general message display and as the error handler's prompt, so
    // texts from either way are gathered in one list.
    TAL4Utilities::setMessageDisplay(boxes);
    auto errors = std::make_shared<TAL4Utilities::ErrorsShared>();
    errors->SetPrompt(boxes);

    int status = 0;
    try {
        const std::string csv = (folder / "bench.csv").string();
        writeCsv(csv, rows, columns);
        const double megabytes = static_cast<double>(fs::file_size(csv)) / 1e6;
        std::printf("file: %ld rows x %d columns, %.1f MB\nrecords=%ld\n", rows, columns, megabytes, rows);

        // The yardsticks: parse, write a table, read it back.
        std::vector<double> values;
        double elapsed = benchtime::best(kRepeat, [&] { values = yardstick::csvDoubles(csv); });
        // Both factors are widened before the product: 1,000,000 rows of 10 columns must give
        // 10,000,000 values, labels row left out.
        if (values.size() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns))
            throw std::runtime_error("yardstick: wrong size");
        report("yardstick: parse the CSV (from_chars)", "yard_parse", elapsed, rows);
        const std::string sqlite = (folder / "bench.db").string();
        elapsed = benchtime::best(kRepeat, [&] {
            // Removing a file that is not there is no error, so the first pass needs no special
            // case.
            fs::remove(sqlite);
            runwizardyard::writeTable(sqlite, values, columns);
        });
        report("yardstick: write an SQLite table", "yard_write", elapsed, rows);
        elapsed = benchtime::best(kRepeat, [&] { values = yardstick::sqliteDoubles(sqlite, "SELECT * FROM data"); });
        report("yardstick: read the SQLite table", "yard_read", elapsed, rows);
        values = {};

        // The wizard's text page: the in-memory set's parse.
        std::shared_ptr<TAL4DataManager::InMemorySet> set;
        elapsed = benchtime::best(kRepeat, [&] {
            // The new, still empty set takes the place of the earlier one before the parse, so the
            // bench does not hold two loaded sets at once.
            set = std::make_shared<TAL4DataManager::InMemorySet>();
            set->Parse(csv, 2, true, 1, 0);
        });
        report("wizard: load the CSV (in-memory set)", "wizard_load", elapsed, rows);
        // The labels row must not be counted as a record, so Rows() has to equal the rows written.
        if (set->Rows() != rows || set->Columns() != columns) throw std::runtime_error("wrong size");
        saveThroughWizard("wizard: save into a new run (CSV)", "wizard_save", set, errors, *boxes, rows);
        set.reset();

        // The data-set library's own import into a run-file table.
        {
            const std::string runPath = (folder / "import.evx").string();
            elapsed = benchtime::best(kRepeat, [&] {
                fs::remove(runPath);
                auto connection = Vellumdb::createConnection();
                if (!connection->Create(runPath)) throw std::runtime_error("cannot create " + runPath);
                auto lite = std::make_shared<TAL4DataManager::DataSetLite>();
                // The set works inside the run file through this connection, so the connection has
                // to be created first and stay open until the set is released.
                lite->Init({qlm::Variant(std::dynamic_pointer_cast<qlm::Object>(connection)), qlm::Variant(1)});
                lite->Parse(csv, 2, true, 1, 0);
                if (lite->Rows() != rows) throw std::runtime_error("wrong run-file size");
                // Releases the bench's hold on the set before the connection it was given is
                // closed.
                lite.reset();
                connection->Close();
            });
            report("library: import the CSV into a run file", "library_import", elapsed, rows);
            fs::remove(runPath);
        }

        // SQLite through the wizard form's data tree.
        const std::string source = database ? databaseSource(folder, sqlite) : std::string();
        if (source.empty()) {
            std::printf("database: skipped%s\n", database ? " (no SQLite ODBC driver)" : "");
        } else {
            DataParts::Utility::ResetErrorService();
            TAL4Utilities::RegistryShared settings;
            // Saved before the form is constructed, so that they are in place when it starts. The
            // category is the one BenchForm answers.
            settings.RegSaveSetting("WizardTemplate", "IntroductionScreen", "");
            settings.RegSaveSetting("WizardTemplate", "RunCategory", "0");
            settings.RegSaveSetting("WizardTemplate", "DataSourceType", "1");
            auto wizardForm = std::make_unique<TAL4RunWiz::frmWizard>();
            wizardForm->WizardErrorHandler(errors);
            wizardForm->show();
            // No event loop is running here, so posted events, such as those from showing the form
            // or a click, are handled only at these calls.
            QApplication::processEvents();
            wizardForm->cmdNav(TAL4RunWiz::frmWizard::navNext)->click();
            QApplication::processEvents();
            auto connection = std::make_shared<DataPartsLib::ConnectionInfo>();
            connection->setDriver(TAL4Utilities::drvODBC);
            connection->setConnection(source);
            DataParts::DataTree* tree = wizardForm->dtTree(1);
            // Stands in for the connection dialog: it hands back the prepared connection at once,
            // so AddSource needs no user.
            tree->setConnectionDialogRunner([connection](QWidget*, const DataPartsLib::ConnectionInfo*) { return connection; });
            tree->executeCommand(DataParts::commands::AddSource);
            QApplication::processEvents();
            // Adding the source is already done and not timed. Events are processed inside the
            // timed part, so work that the command leaves to the event queue counts too.
            elapsed = benchtime::best(kRepeat, [&] {
                tree->executeCommand(DataParts::commands::ShowData);
                QApplication::processEvents();
            });
            // A failed load need not throw, so the set is checked for being there, being ready and
            // having every row; the latest box text gives the reason.
            auto loaded = wizardForm->GetDatasSet(1);
            if (!loaded || !loaded->IsReady() || loaded->Rows() != rows)
                throw std::runtime_error("the data tree loaded no set" +
                                         (boxes->shown.empty() ? std::string() : ": " + boxes->shown.back()));
            report("wizard: load the SQLite table (data tree)", "tree_load", elapsed, rows);
            // The form stays alive until the set it supplied has been saved.
            saveThroughWizard("wizard: save into a new run (SQLite)", "tree_save", loaded, errors, *boxes, rows);
            wizardForm.reset();
        }
        // Fails the bench even when every count was right, since a box may tell of trouble that
        // the checks above do not see.
        if (!boxes->shown.empty()) throw std::runtime_error("a box showed: " + boxes->shown.front());
        std::printf("peak memory: %ld MB\npeak_mb=%ld\n", peakMegabytes(), peakMegabytes());
    } catch (const qlm::Error& error) {
        // This handler comes first so that the error's description() is printed.
        std::fprintf(stderr, "runwizard_bench: %s\n", error.description().c_str());
        status = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "runwizard_bench: %s\n", error.what());
        status = 1;
    }
    TAL4Utilities::setMessageDisplay(nullptr);
    // Reached after a failure too, since the handlers above only set the status.
    if (ownFolder) fs::remove_all(folder);
    return status;
}
