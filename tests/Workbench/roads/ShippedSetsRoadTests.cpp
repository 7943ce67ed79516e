// New runs from data files as Debian ships them (statsmodels' engel and
// sunspots, scikit-learn's breast cancer), made as a person makes them:
// File > New, the wizard's category and training page, Finish, Save As,
// a few generations from the Run panel; then the Data view and the
// Results view show the file's records, value for value as Python's csv
// module reads them.

#include "WorkbenchFixture.h"

#include "DataParts/DataSelector.h"
#include "GridControl/RecordGrid.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/data/ctlData.h"
#include "TAL4BaseControl/results/ctlResults.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"
#include "TAL4RunWiz/frmWizard.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wb {
namespace {

// The tests read the installed data sets in place, so the record counts asserted below (235, 569,
// 309 and 100) hold for the files in these two folders.
const fs::path kStatsmodels = "/usr/lib/python3/dist-packages/statsmodels/datasets";
const fs::path kSklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data";

using Records = std::vector<std::vector<double>>;

// A value of read_data_file.py, read whatever the process's locale.
double numberOf(const std::string& text)
{
    // std::from_chars leaves its output untouched when the text holds no number, so such a field
    // comes back as NaN. NaN equals nothing, itself included, and a comparison with it therefore
    // counts as a difference.
    double value = std::nan("");
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The file's records as Python's csv module reads them (comma-separated,
// the first line skipped).
Records pythonRecords(const fs::path& file, const fs::path& folder)
{
    const fs::path script = qlmtest::sourceDir() / "wizards/TAL4RunWiz/tests/read_data_file.py";
    const fs::path out = folder / "reading.txt";
    // The shell splits the command at spaces; the single quotes keep each path together as one
    // argument.
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2 1 '" +
                                out.string() + "'";
    Records records;
    // A failing script gives no records at all. Callers check the record count straight after the
    // call, so the failure shows there and not as an empty expectation that matches anything.
    if (std::system(command.c_str()) != 0) return records;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<double> record;
        std::istringstream fields(line);
        // Each line of the script's output is one record, its fields parted by white space. A
        // blank line would become an empty record, which expectTargets could not take, as it reads
        // the last field of each.
        for (std::string field; fields >> field;) record.push_back(numberOf(field));
        records.push_back(std::move(record));
    }
    return records;
}

double numberIn(const QString& text)
{
    bool ok = false;
    // Blank cells and marks such as "--" fail to convert and become NaN, so they never match a
    // number from the file.
    const double value = QLocale::system().toDouble(text.trimmed(), &ok);  // shown in the user's form
    return ok ? value : std::nan("");
}

// Both grid getters bring their view up through the menu and return null if the workspace, the
// panel or its visibility is missing, so a test must check the pointer before using it. What they
// return belongs to the panel, not to the caller.
class ShippedSetsRoad : public Workbench {
protected:
    // View > Data: the training set's grid.
    QAbstractItemModel* dataGrid(const std::shared_ptr<TAL4objs::Run>& run)
    {
        auto base = workspaceOf(run);
        if (!base) return nullptr;
        // The menu command has to come before the visibility check below: the check is there to
        // prove that the command really brought the panel to the front.
        chooseMenu(1030);
        auto panel = std::dynamic_pointer_cast<TAL4BaseControl::ctlData>(base->panel("Data"));
        if (!panel || !panel->panel()->isVisible()) return nullptr;
        return panel->panel()->dgData->model();
    }

    // View > Results: the current model's grid of targets and model values.
    GridControl::RecordGrid* resultsGrid(const std::shared_ptr<TAL4objs::Run>& run)
    {
        auto base = workspaceOf(run);
        if (!base) return nullptr;
        chooseMenu(1042);
        auto results = std::dynamic_pointer_cast<TAL4BaseControl::ctlResults>(base->panel("Results"));
        if (!results || !results->panel()->isVisible()) return nullptr;
        return results->panel()->dgData;
    }

    // The grid shows every record of the file, each value as the file has it.
    void expectRecords(QAbstractItemModel& grid, const Records& expected, int firstColumn)
    {
        // A fatal assertion in a helper leaves only the helper, and the calling test goes on. Here
        // it keeps the loops from running over a grid with another number of rows than the file.
        ASSERT_EQ(grid.rowCount(), static_cast<int>(expected.size()));
        int differ = 0;
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < expected[r].size(); ++c) {
                // With firstColumn 1, the second field of the first record is looked up at grid
                // row 0, column 2.
                const QString text =
                    grid.data(grid.index(static_cast<int>(r), firstColumn + static_cast<int>(c))).toString();
                // The comparison is exact, with no tolerance. The counter moves only on a
                // mismatch, and only the first three are printed: with five wrong cells there are
                // three messages, and the check after the loops reports 5 instead of 0.
                if (numberIn(text) != expected[r][c] && differ++ < 3)
                    ADD_FAILURE() << "row " << r + 1 << ", column " << c + 1 << ": " << expected[r][c]
                                  << " in the file, \"" << text.toStdString() << "\" shown";
            }
        EXPECT_EQ(differ, 0);
    }

    // The Results grid's targets are the file's last column.
    void expectTargets(GridControl::RecordGrid& grid, const Records& expected)
    {
        // Row 0 of this grid holds the headings, so 235 records make 236 rows and record r,
        // counted from 0, stands in row r + 1.
        ASSERT_EQ(grid.Rows(), static_cast<int>(expected.size()) + 1);
        EXPECT_EQ(grid.TextMatrix(0, 1), "Target");
        int differ = 0;
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const QString text = QString::fromStdString(grid.TextMatrix(static_cast<int>(r) + 1, 1));
            if (numberIn(text) != expected[r].back() && differ++ < 3)
                ADD_FAILURE() << "record " << r + 1 << ": target " << expected[r].back() << ", \""
                              << text.toStdString() << "\" shown";
        }
        EXPECT_EQ(differ, 0);
    }
};

TEST_F(ShippedSetsRoad, EngelsFoodExpenditureAsARegressionRun)
{
    start();
    const fs::path file = kStatsmodels / "engel/engel.csv";
    // Python's reading is the yardstick, made apart from the program's own import, so a mistake in
    // the import cannot hide in the expected values.
    const Records expected = pythonRecords(file, docs_);
    ASSERT_EQ(expected.size(), 235u);
    const std::string path = (docs_ / "Engel.evx").string();
    const auto messages = newRunThroughWizard("Engel", 0, {file.string()}, path, "shipped-engel");
    // The streamed text is evaluated only when the assertion fails, that is, when there is a
    // message; front() is never called on an empty list.
    ASSERT_TRUE(messages.empty()) << messages.front();
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the workspace opened the new run";
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_TRUE(training);
    EXPECT_EQ(training->Rows(), 235);
    EXPECT_EQ(training->Columns(), 2);
    // The file quotes its names ("income","foodexp"): the names are what
    // the quotes enclose.
    EXPECT_EQ(training->GetLabel(0), "income");
    EXPECT_EQ(training->GetLabel(1), "foodexp");

    auto runner = evolveFromRunPanel(run, "20");
    ASSERT_NE(runner, nullptr);
    // A run can be left without models and without any prompt, so the list is tested before
    // front() is called on it.
    ASSERT_TRUE(run->HasModels()) << (prompt_->shown.empty() ? "" : prompt_->shown.front().text);

    QAbstractItemModel* grid = dataGrid(run);
    ASSERT_NE(grid, nullptr) << "View > Data shows the data panel";
    expectRecords(*grid, expected, 1);
    qlmtest::screenshot(*main().window(), shotName("shipped-engel-data"));
    GridControl::RecordGrid* results = resultsGrid(run);
    ASSERT_NE(results, nullptr) << "View > Results shows the results panel";
    expectTargets(*results, expected);
    qlmtest::screenshot(*main().window(), shotName("shipped-engel-results"));

    // The model as C with the labels: the input is a named constant that
    // compiles, not a quoted text.
    chooseMenu(1091);
    auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(workspaceOf(run)->panel("Model"));
    ASSERT_NE(code, nullptr);
    auto& w = *code->panel();
    // findText matches the whole text by default, so "C" does not stop at a longer name that
    // starts with it. It gives -1 when nothing matches, and the assertion below must catch that:
    // the Key_Up loop would wait for an index below 0 and never end.
    const int at = w.cmbLang->findText(QStringLiteral("C"));
    ASSERT_GE(at, 0);
    w.cmbLang->setFocus();
    while (w.cmbLang->currentIndex() < at) QTest::keyClick(w.cmbLang, Qt::Key_Down);
    while (w.cmbLang->currentIndex() > at) QTest::keyClick(w.cmbLang, Qt::Key_Up);
    ASSERT_TRUE(w.chkUseFieldNames->isEnabled());
    // A click toggles, so it is sent only when the box is off. It lands 8 pixels from the left
    // edge, at mid height, because a check box wider than its label ignores clicks beyond the
    // label, where the default centre may fall.
    if (!w.chkUseFieldNames->isChecked()) QTest::mouseClick(w.chkUseFieldNames, Qt::LeftButton, {}, QPoint(8, w.chkUseFieldNames->height() / 2));
    ASSERT_TRUE(w.chkUseFieldNames->isChecked());
    // The code is read only now, after the language and the labels option are set, since both
    // decide what the text contains.
    const QString text = w.wbCode->toPlainText();
    qlmtest::screenshot(*main().window(), shotName("shipped-engel-code-with-labels"));
    EXPECT_TRUE(text.contains(QStringLiteral("const int income = 0;"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("\"income\""))) << text.toStdString();
}

TEST_F(ShippedSetsRoad, BreastCancerAsAClassificationRunAndIrisRefusedForItsThreeClasses)
{
    start();
    const fs::path cancer = kSklearn / "breast_cancer.csv";
    const Records expected = pythonRecords(cancer, docs_);
    ASSERT_EQ(expected.size(), 569u);
    // Iris first: its third class stops the load with one message; then the
    // breast cancer set, whose classes are 0 and 1.
    const std::string path = (docs_ / "Cancer.evx").string();
    // The files are offered in list order within one pass of the wizard. Comparing the whole list
    // of messages proves two things: the first file was refused once, and the second raised
    // nothing.
    const auto messages = newRunThroughWizard("Breast cancer", 1, {(kSklearn / "iris.csv").string(), cancer.string()}, path,
                                 "shipped-cancer");
    EXPECT_EQ(messages, std::vector<std::string>{"The dependent variable is invalid. It must be either 0 or 1."});
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the workspace opened the new run";
    EXPECT_EQ(run->ProblemCategory(), 1);
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_TRUE(training);
    EXPECT_EQ(training->Rows(), 569);
    EXPECT_EQ(training->Columns(), 31);

    auto runner = evolveFromRunPanel(run, "10");
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(run->HasModels()) << (prompt_->shown.empty() ? "" : prompt_->shown.front().text);

    QAbstractItemModel* grid = dataGrid(run);
    ASSERT_NE(grid, nullptr);
    expectRecords(*grid, expected, 1);
    qlmtest::screenshot(*main().window(), shotName("shipped-cancer-data"));
    GridControl::RecordGrid* results = resultsGrid(run);
    ASSERT_NE(results, nullptr);
    expectTargets(*results, expected);
    qlmtest::screenshot(*main().window(), shotName("shipped-cancer-results"));
}

TEST_F(ShippedSetsRoad, SunspotsAsATimeSeriesRunFromItsActivityColumn)
{
    start();
    const fs::path shipped = kStatsmodels / "sunspots/sunspots.csv";
    const Records both = pythonRecords(shipped, docs_);
    ASSERT_EQ(both.size(), 309u);
    // The activity column alone, under its label, as a person cuts it out.
    const fs::path series = docs_ / "sunactivity.csv";
    {
        // The inner block closes both streams at its end, so the new file is completely written
        // before the wizard opens it.
        std::ifstream in(shipped);
        std::ofstream out(series);
        std::string line;
        std::getline(in, line);
        // The old heading has been read and dropped above. Each further line keeps what follows
        // its first comma, so "a,b" becomes "b"; in a line without a comma, npos + 1 wraps to 0
        // and the whole line stays.
        out << "SUNACTIVITY\n";
        while (std::getline(in, line)) out << line.substr(line.find(',') + 1) << "\n";
    }
    const std::string path = (docs_ / "Sunspots.evx").string();
    // The shipped file goes first to draw the refusal for its two columns; the one-column file
    // after it makes the run.
    const auto messages = newRunThroughWizard("Sunspots", 2, {shipped.string(), series.string()}, path, "shipped-sunspots");
    EXPECT_EQ(messages, std::vector<std::string>{"A time series must have exactly one column."});
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the workspace opened the new run";
    EXPECT_EQ(run->ProblemCategory(), 2);
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_TRUE(training);
    // Embedding dimension 10, delay 1: 299 records of ten lags and the value.
    ASSERT_EQ(training->Rows(), 299);
    ASSERT_EQ(training->Columns(), 11);
    Records expected;
    // A window of 11 values slides along the series one step at a time. Record 0 holds values 0 to
    // 10 and the last, record 298, holds 298 to 308, which makes 309 - 10 = 299 records. The final
    // value of each window is the target.
    for (std::size_t r = 0; r + 10 < both.size(); ++r) {
        std::vector<double> record;
        for (std::size_t k = 0; k <= 10; ++k) record.push_back(both[r + k][1]);
        expected.push_back(record);
    }
    // GetItem takes the column first and then the row, the reverse of the indexing of expected.
    for (std::int32_t r = 0; r < 299; ++r)
        for (std::int32_t c = 0; c < 11; ++c)
            ASSERT_EQ(training->GetItem(c, r), expected[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                << "record " << r + 1 << ", column " << c + 1;

    auto runner = evolveFromRunPanel(run, "10");
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(run->HasModels()) << (prompt_->shown.empty() ? "" : prompt_->shown.front().text);
    QAbstractItemModel* grid = dataGrid(run);
    ASSERT_NE(grid, nullptr);
    qlmtest::screenshot(*main().window(), shotName("shipped-sunspots-data"));
    expectRecords(*grid, expected, 1);
    // The Predictions view: every record's value, then one point past the
    // series.
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    // The view is opened from the run's tree node before its panel is checked, as isVisible holds
    // only for a panel that is in front.
    clickNode(runNode(run, 6));
    auto predictions = std::dynamic_pointer_cast<TAL4BaseControl::ctlTimeSeriesRes>(base->panel("Predictions"));
    ASSERT_NE(predictions, nullptr);
    ASSERT_TRUE(predictions->panel()->isVisible());
    GridControl::RecordGrid& results = *predictions->panel()->dgData;
    // One heading row, 299 records and one row for the predicted point make 301 rows, the last
    // being row 300. That point has no known target, hence the "--" checked below.
    ASSERT_EQ(results.Rows(), 1 + 299 + 1);
    for (int r = 1; r <= 299; ++r)
        ASSERT_EQ(numberIn(QString::fromStdString(results.TextMatrix(r, 1))), expected[static_cast<std::size_t>(r - 1)].back())
            << "record " << r;
    EXPECT_EQ(results.TextMatrix(300, 1), "--");
    qlmtest::screenshot(*main().window(), shotName("shipped-sunspots-predictions"));
}

// The Data view's Change Data Set on the engel run: the source kind (text
// file), then the wizard's training page with statsmodels' nile, as
// shipped; the run's training set and the grid are nile's records.
TEST_F(ShippedSetsRoad, ChangeDataSetReplacesEngelsRecordsByTheNilesFromTheDataView)
{
    start();
    const std::string path = (docs_ / "Engel.evx").string();
    ASSERT_TRUE(newRunThroughWizard("Engel", 0, {(kStatsmodels / "engel/engel.csv").string()}, path, "").empty());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    QAbstractItemModel* grid = dataGrid(run);
    // Getting the grid also opens the Data view, which the click on its Change Data Set button
    // further down relies on.
    ASSERT_NE(grid, nullptr);
    auto panel = std::dynamic_pointer_cast<TAL4BaseControl::ctlData>(workspaceOf(run)->panel("Data"));
    ASSERT_NE(panel, nullptr);

    const fs::path nile = kStatsmodels / "nile/nile.csv";
    const Records expected = pythonRecords(nile, docs_);
    ASSERT_EQ(expected.size(), 100u);
    bool picked = false;
    // The handler is set before the click that opens the dialog, because a modal dialog holds up
    // the code that opened it until it closes. For the same reason the wizard's handler is set
    // inside this one, before OK is clicked.
    whenModalShows([&](QWidget& kind) {
        auto* dialog = dynamic_cast<TAL4BaseControl::frmDataSourceType*>(&kind);
        ASSERT_NE(dialog, nullptr) << "Change Data Set asks for the kind of source first";
        whenModalShows([&](QWidget& modal) {
            auto* form = qobject_cast<TAL4RunWiz::frmWizard*>(&modal);
            ASSERT_NE(form, nullptr) << "then shows the wizard";
            DataParts::DataSelector* selector = form->dsText(1);
            const std::string file = nile.string();
            // The path is captured by value because the selector keeps the chooser, while the
            // local string ends with this callback.
            selector->setFileChooser([file](QWidget*) { return QString::fromStdString(file); });
            QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
            QApplication::processEvents();
            qlmtest::screenshot(*form, shotName("shipped-change-to-nile"));
            // If the file was not accepted, Finish is disabled and Cancel is clicked instead. The
            // wizard closes either way, and the test fails at the check of picked rather than
            // waiting on an open dialog.
            picked = form->cmdNav(TAL4RunWiz::frmWizard::navFinish)->isEnabled();
            QTest::mouseClick(form->cmdNav(picked ? TAL4RunWiz::frmWizard::navFinish : TAL4RunWiz::frmWizard::navCancel),
                              Qt::LeftButton);
        });
        QTest::mouseClick(dialog->optDataSourceType[0], Qt::LeftButton);
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(panel->panel()->cmdChangeSet, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(picked) << (prompt_->shown.empty() ? "" : prompt_->shown.front().text);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_TRUE(training);
    EXPECT_EQ(training->Rows(), 100);
    EXPECT_EQ(training->GetLabel(1), "volume");
    // The model is fetched again because the pointer from before the change may no longer be the
    // one the grid shows.
    grid = panel->panel()->dgData->model();
    expectRecords(*grid, expected, 1);
    qlmtest::screenshot(*main().window(), shotName("shipped-nile-data"));
}

}  // namespace
}  // namespace wb
