// After the main road, what a person does with an evolved model, on the
// shipped samples and on a real screen of 1366x768: the Model view in
// every language, its tree and zoom, the code saved from it compiled or
// run and compared with the engine's outputs on the training records; the
// History view's choosing, copying and printing; scoring new records from a
// text file and from a database. Every screen is photographed
// ("after-<test>-<step>") for a person to look at.

#include "WorkbenchFixture.h"

#include "EngineOutputs.h"
#include "LanguageRunners.h"

#include "TAL4BaseControl/browser/WebBrowserEx.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/code/ctlDrawing.h"
#include "TAL4BaseControl/data/ctlData.h"
#include "TAL4BaseControl/history/ctlHistory.h"
#include "TAL4BaseControl/code/frmChangeSeed.h"
#include "TAL4RunWiz/frmWizard.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4BaseControl/scoring/ctlScoring.h"
#include "DataParts/DataSelector.h"
#include "DataParts/DataTree.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/DataSourceItems.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "TAL4Utilities/ControlsShared.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "qlm/NumberForm.h"
#include "qlmtest/DatabaseServers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QScreen>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <functional>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>

namespace wb {
namespace {

// The training records' inputs, one row after another.
codegentest::Batch trainingInputs(const std::shared_ptr<TAL4objs::Run>& run)
{
    codegentest::Batch batch;
    auto set = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    if (!set) return batch;
    batch.columns = set->TerminalCount();
    for (std::int32_t r = 0; r < set->Rows(); ++r)
        for (std::int32_t c = 0; c < batch.columns; ++c) batch.grid.push_back(set->GetItem(c, r));
    return batch;
}

// The breast cancer sample's first records, the inputs only, one a line.
const std::size_t kScored = 40;
std::vector<std::vector<std::string>> cancerInputs(std::vector<std::string>* names = nullptr)
{
    std::istringstream in(qlmtest::readFile(qlmtest::sourceDir() / "data" / "samples" / "BreastCancer.csv"));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    for (bool header = true; std::getline(in, line) && rows.size() < kScored; header = false) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, ',');) fields.push_back(field);
        fields.pop_back();  // the class
        if (header) {
            if (names) *names = fields;
        } else {
            rows.push_back(fields);
        }
    }
    return rows;
}

// A private PostgreSQL server behind ODBC ("QlmPostgres") with those
// records as the table "cancer": made once, before the program's first
// ODBC call.
struct CancerDatabase {
    std::unique_ptr<qlmtest::OdbcConfig> odbc;
    std::unique_ptr<qlmtest::PostgresServer> postgres;
    std::string failure;
    static CancerDatabase& get()
    {
        static CancerDatabase d = [] {
            CancerDatabase made;
            made.odbc = std::make_unique<qlmtest::OdbcConfig>();
            made.postgres = std::make_unique<qlmtest::PostgresServer>();
            if (made.postgres->available()) {
                std::vector<std::string> names;
                const auto rows = cancerInputs(&names);
                std::string sql = "CREATE TABLE cancer (";
                for (std::size_t i = 0; i < names.size(); ++i) sql += (i ? ", " : "") + names[i] + " double precision";
                sql += ");\n";
                for (const auto& r : rows) {
                    sql += "INSERT INTO cancer VALUES (";
                    for (std::size_t i = 0; i < r.size(); ++i) sql += (i ? ", " : "") + r[i];
                    sql += ");\n";
                }
                try {
                    made.postgres->runScript(sql);
                    made.odbc->addServer(*made.postgres);
                } catch (const std::exception& e) {
                    made.failure = e.what();
                }
            } else {
                made.failure = made.postgres->skipReason();
            }
            made.odbc->write();
            return made;
        }();
        return d;
    }
};

std::vector<std::string> linesOf(const std::string& path)
{
    std::istringstream in(qlmtest::readFile(path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, separator);) fields.push_back(field);
    return fields;
}

using Runner = std::function<codegentest::Outputs(const codegentest::Batch&, const std::string&, std::string&)>;

struct Runnable {
    const char* language;  // as the language list names it
    Runner run;
};

const Runnable kRunnable[] = {
    {"C", codegentest::runC},           {"C++", codegentest::runCpp},   {"Python", codegentest::runPython},
    {"Javascript", codegentest::runJavascript}, {"R", codegentest::runR}, {"Fortran", codegentest::runFortran},
    {"Java", codegentest::runJava},     {"C#", codegentest::runCsharp}, {"Octave", codegentest::runOctave},
};

class AfterRoad : public Workbench {
protected:
    static void SetUpTestSuite()
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) CancerDatabase::get();
    }
    void SetUp() override
    {
        Workbench::SetUp();
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "a look at a real screen";
    }
    void TearDown() override
    {
        TAL4BaseControl::ctlCode::setSaveDialog(nullptr);
        PrintHelpers::resetPrinterDialog();
        Workbench::TearDown();
    }
    void look(const std::string& step)
    {
        QApplication::processEvents();
        qlmtest::screenshot(*main().window(), shotName("after-" + step));
    }
    // Opens the run's sample, sized as a laptop's screen, and evolves it.
    std::shared_ptr<TAL4objs::Run> evolvedSample(const std::string& sample, const std::string& generations)
    {
        start(sampleRun(sample, sample));
        main().window()->resize(1366, 768);
        auto run = onlyRun();
        if (!run) return nullptr;
        if (!evolveFromRunPanel(run, generations) || !run->HasModels()) return nullptr;
        return run;
    }
    // Picks the entry of a drop-down list by the arrow keys, as a person does.
    // The Model view: every entry of the language list shown and
    // photographed ("<shots>-<n>-<language>"); the code that Save Code
    // writes in each language that runs here, with and without the data's
    // labels, gives the engine's outputs on every training record, and
    // Edit > Copy copies it as saved. The panel is left on its last language.
    void lookAtEveryLanguage(const std::shared_ptr<TAL4objs::Run>& run, const std::string& shots,
                             std::shared_ptr<TAL4BaseControl::ctlCode>& code)
    {
        chooseMenu(1091);
        code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(workspaceOf(run)->panel("Model"));
        ASSERT_NE(code, nullptr) << "the Model view";
        auto& w = *code->panel();
        EXPECT_GE(w.cmbLang->count(), 3);

        std::string proposed, target;
        TAL4BaseControl::ctlCode::setSaveDialog([&](QWidget*, const std::string&, const std::string& name) {
            proposed = name;
            return target;
        });
        const codegentest::Batch inputs = trainingInputs(run);
        const std::vector<double> expected = qlmtest::engineOutputs(run);
        ASSERT_EQ(expected.size(), inputs.rows());
        ASSERT_GT(expected.size(), 0u);

        for (int i = 0; i < w.cmbLang->count(); ++i) {
            pick(*w.cmbLang, i);
            const std::string language = w.cmbLang->itemText(i).toStdString();
            std::string step = language;
            for (char& c : step)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            look(shots + "-" + std::to_string(i) + "-" + step);
            if (i == 0) {
                EXPECT_TRUE(w.ctlTree->isVisible()) << "the tree";
                continue;
            }
            const QString shown = w.wbCode->isVisible() ? w.wbCode->toPlainText() : w.txtCode->toPlainText();
            EXPECT_FALSE(shown.trimmed().isEmpty()) << language;
            // No error page (a program may name exceptions such as Python's ValueError).
            EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("\\berror\\b"),
                                                           QRegularExpression::CaseInsensitiveOption)))
                << language << ":\n" << shown.toStdString();
            if (i == 1) continue;
            const Runnable* runnable = nullptr;
            for (const auto& r : kRunnable)
                if (language == r.language) runnable = &r;
            if (!runnable) continue;
            for (const bool labels : {false, true}) {
                if (w.chkUseFieldNames->isChecked() != labels) QTest::mouseClick(w.chkUseFieldNames, Qt::LeftButton);
                ASSERT_EQ(w.chkUseFieldNames->isChecked(), labels) << language;
                if (labels) look(shots + "-" + std::to_string(i) + "-" + step + "-labels");
                target = (docs_ / (step + (labels ? "-labels" : "") + ".code")).string();
                QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
                ASSERT_TRUE(fs::exists(target)) << language;
                // Java's file is named after its public class.
                EXPECT_EQ(proposed.rfind(language == "Java" ? "EvxModel.java" : "evxModel.", 0), 0u) << proposed;
                std::string program = qlmtest::readFile(target);
                // The labelled program is named after the dependent variable.
                if (labels) program = std::regex_replace(program, std::regex("evxModel[A-Za-z0-9_]*"), "evxModel");
                codegentest::Batch batch = inputs;
                batch.programs = {program};
                const fs::path folder = docs_ / ("run-" + step + (labels ? "-labels" : ""));
                fs::create_directories(folder);
                std::string error;
                const codegentest::Outputs got = runnable->run(batch, folder.string(), error);
                ASSERT_EQ(got.size(), 1u) << language << (labels ? " with labels" : "") << ": " << error << "\n" << program;
                ASSERT_EQ(got[0].size(), expected.size()) << language;
                for (std::size_t r = 0; r < expected.size(); ++r)
                    EXPECT_NEAR(got[0][r], expected[r], 1e-9 * std::max(1.0, std::fabs(expected[r])))
                        << language << (labels ? " with labels" : "") << ", record " << r + 1;
                // Edit > Copy copies the code on view: the saved code, with the
                // browser's spaces for its tabs.
                QApplication::clipboard()->clear();
                chooseMenu(57634);
                // The comment header's time is that of each translation.
                const QRegularExpression stamp(QStringLiteral(" on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
                EXPECT_EQ(QApplication::clipboard()->text().simplified().remove(stamp).toStdString(),
                          QString::fromStdString(qlmtest::readFile(target)).simplified().remove(stamp).toStdString())
                    << language;
            }
            if (w.chkUseFieldNames->isChecked()) QTest::mouseClick(w.chkUseFieldNames, Qt::LeftButton);
        }
    }
    // The breast cancer sample, evolved and saved by Run > Convert to
    // Logistic Regression as Logistic.evx, which is then the open run.
    void logisticSample(std::shared_ptr<TAL4objs::Run>& run)
    {
        ASSERT_NE(evolvedSample("BreastCancer.evx", "20"), nullptr);
        const std::string logistic = (docs_ / "Logistic.evx").string();
        dialogs_->saves.push_back(logistic);
        chooseMenu(1138);
        ASSERT_TRUE(fs::exists(logistic));
        if (onlyRun() == nullptr || onlyRun()->OriginalPath() != logistic) {
            chooseMenu(57602);
            ASSERT_NE(openThroughMenu(logistic), 0);
        }
        run = onlyRun();
        ASSERT_NE(run, nullptr);
    }
    static void pick(QComboBox& box, int at)
    {
        box.setFocus();
        while (box.currentIndex() < at) QTest::keyClick(&box, Qt::Key_Down);
        while (box.currentIndex() > at) QTest::keyClick(&box, Qt::Key_Up);
        QApplication::processEvents();
    }
};

// The Model view of Longley's sample: every entry of the language list is
// shown (the tree, Karva, each grammar's code); the code that Save Code
// writes, with and without the data's labels, runs in its language and
// gives the engine's outputs on every training record; Copy copies that
// code; the tree's zoom takes the listed and the typed values.
TEST_F(AfterRoad, TheModelViewInEveryLanguageAndItsSavedCodeGivesTheEnginesOutputs)
{
    auto run = evolvedSample("Longley.evx", "20");
    ASSERT_NE(run, nullptr);
    std::shared_ptr<TAL4BaseControl::ctlCode> code;
    lookAtEveryLanguage(run, "model", code);
    if (HasFatalFailure()) return;
    auto& w = *code->panel();
    std::string proposed, target;
    TAL4BaseControl::ctlCode::setSaveDialog([&](QWidget*, const std::string&, const std::string& name) {
        proposed = name;
        return target;
    });

    // The tree at the zooms of the list and at typed ones.
    pick(*w.cmbLang, 0);
    ASSERT_TRUE(w.ctlTree->isVisible());
    ASSERT_TRUE(w.cmbZoom->isEnabled());
    const int at200 = w.cmbZoom->findText(QStringLiteral("200%"));
    ASSERT_GE(at200, 0);
    w.cmbZoom->setFocus();
    while (w.cmbZoom->currentIndex() > at200) QTest::keyClick(w.cmbZoom, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(code->currentZoom(), 200);
    look("model-tree-200");
    struct Typed {
        const char* typed;
        int zoom;
        const char* shown;
    };
    for (const Typed& t : {Typed{"800", 500, "500%"}, Typed{"0", 1, "1%"}, Typed{"", 100, "100%"}, Typed{"85", 85, "85%"}}) {
        w.cmbZoom->lineEdit()->selectAll();
        QTest::keyClick(w.cmbZoom->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(w.cmbZoom->lineEdit(), QString::fromLatin1(t.typed));
        QTest::keyClick(w.cmbZoom->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(code->currentZoom(), t.zoom) << "typed " << t.typed;
        EXPECT_EQ(w.cmbZoom->currentText().toStdString(), t.shown) << "typed " << t.typed;
    }
    look("model-tree-85");
    // Save Image writes a picture of the tree.
    target = (docs_ / "tree.bmp").string();
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    EXPECT_EQ(proposed, "evxTree.bmp");
    EXPECT_TRUE(fs::exists(target) && fs::file_size(target) > 1000) << "the tree's picture";
}

// A run made by the wizard from statsmodels' engel.csv, whose labels row
// is quoted ("income","foodexp"): its code with "Use Labels" compiles and
// runs in every language as the code without them.
TEST_F(AfterRoad, CodeWithTheQuotedLabelsOfADebianFileRunsInEveryLanguage)
{
    start();
    main().window()->resize(1366, 768);
    const std::string path = (docs_ / "Engel.evx").string();
    ASSERT_TRUE(newRunThroughWizard("Engel", 0, {"/usr/lib/python3/dist-packages/statsmodels/datasets/engel/engel.csv"},
                                    path, "")
                    .empty());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(evolveFromRunPanel(run, "10"), nullptr);
    ASSERT_TRUE(run->HasModels());
    std::shared_ptr<TAL4BaseControl::ctlCode> code;
    lookAtEveryLanguage(run, "engel", code);
}

// The polynomial sample with a testing set of new points of a wider range,
// added from a text file in the Data view, evolved: Simplify goes on under
// parsimony pressure, Change Seed tests the model and keeps it, the History
// view tests the chosen model on the testing set, and its list is copied
// and printed as shown. (Adding or replacing a data set clears the models,
// so the set comes first.)
TEST_F(AfterRoad, TheHistoryTestsCopiesAndPrintsTheModelsOfARunWithANewTestingSet)
{
    start(sampleRun("Polynomial.evx", "Polynomial.evx"));
    main().window()->resize(1366, 768);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    // Data: a testing set of 41 points of [-2.49, 2.51].
    const std::string wider = (docs_ / "wider.csv").string();
    {
        std::ofstream out(wider, std::ios::binary);
        out << "x,y\n";
        for (int i = 0; i < 41; ++i) {
            const double x = -2.5 + i * 0.125 + 0.01;  // none at 0, where a model may divide by x
            out << qlm::number::toText(x) << "," << qlm::number::toText(x * x * x - 2 * x + 1) << "\n";
        }
    }
    chooseMenu(1030);
    auto data = std::dynamic_pointer_cast<TAL4BaseControl::ctlData>(workspaceOf(run)->panel("Data"));
    ASSERT_NE(data, nullptr);
    auto& dw = *data->panel();
    look("history-testing-before");
    // The run has no testing set: a click on the set's tab offers to add one.
    ASSERT_EQ(dw.tabStrip->count(), 1);
    bool picked = false;
    std::function<void(QWidget&)> onWizard = [&](QWidget& modal) {
        auto* form = qobject_cast<TAL4RunWiz::frmWizard*>(&modal);
        if (!form) return whenModalShows(onWizard);  // a message on the way
        {
            DataParts::DataSelector* selector = form->dsText(2);
            if (!selector || !selector->isVisible()) selector = form->dsText(1);
            selector->setFileChooser([wider](QWidget*) { return QString::fromStdString(wider); });
            QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
            QApplication::processEvents();
            qlmtest::screenshot(*form, shotName("after-history-change-testing-set"));
            picked = form->cmdNav(TAL4RunWiz::frmWizard::navFinish)->isEnabled();
            QTest::mouseClick(form->cmdNav(picked ? TAL4RunWiz::frmWizard::navFinish : TAL4RunWiz::frmWizard::navCancel),
                              Qt::LeftButton);
        }
    };
    std::function<void(QWidget&)> onKind = [&](QWidget& kind) {
        auto* dialog = dynamic_cast<TAL4BaseControl::frmDataSourceType*>(&kind);
        if (!dialog) return whenModalShows(onKind);  // the question first
        whenModalShows(onWizard);
        QTest::mouseClick(dialog->optDataSourceType[0], Qt::LeftButton);
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    };
    whenModalShows(onKind);
    prompt_->shown.clear();
    QTest::mouseClick(dw.tabStrip, Qt::LeftButton, {}, dw.tabStrip->tabRect(0).center());
    QApplication::processEvents();
    EXPECT_TRUE(prompt_->showed("does not have a testing set")) << "the offer to add one";
    ASSERT_TRUE(picked) << (prompt_->shown.empty() ? "" : prompt_->shown.back().text);
    EXPECT_EQ(dw.tabStrip->count(), 2) << "the testing set's tab";
    look("history-testing-after");
    auto testing = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(2));
    ASSERT_TRUE(testing);
    EXPECT_EQ(testing->Rows(), 41);

    ASSERT_NE(evolveFromRunPanel(run, "20"), nullptr);
    ASSERT_TRUE(run->HasModels());
    // Simplify on the Run panel: 20 generations more under parsimony pressure.
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(runner->panel()->cmdSimplify->isEnabled()) << "Simplify after an evolution";
    prompt_->shown.clear();
    QTest::mouseClick(runner->panel()->cmdSimplify, Qt::LeftButton);
    look("history-simplified");
    ASSERT_TRUE(run->HasModels());
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    TAL4BaseControl::InstallSeedEditors();
    const std::string before = run->RunModels()->CurrentModel()->ToKarva(TAL4objs::BreakGenes);
    QString tested;
    whenModalShows([&](QWidget& d) {
        auto* dialog = qobject_cast<TAL4BaseControl::frmChangeSeed*>(&d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry())) << "the editor on screen";
        QTest::mouseClick(dialog->cmdTest, Qt::LeftButton);
        tested = dialog->message();
        qlmtest::screenshot(*dialog, shotName("after-history-seed-tested"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    chooseMenu(1022);
    EXPECT_TRUE(tested.startsWith(QStringLiteral("Seed is correct. Fitness: "))) << tested.toStdString();
    EXPECT_EQ(run->RunModels()->CurrentModel()->ToKarva(TAL4objs::BreakGenes), before);

    // History: the first model chosen, tested on the new points.
    chooseMenu(1041);
    auto history = std::dynamic_pointer_cast<TAL4BaseControl::ctlHistory>(workspaceOf(run)->panel("History"));
    ASSERT_NE(history, nullptr);
    auto& hw = *history->panel();
    look("history-shown");
    ASSERT_TRUE(run->HasModels()) << "the models after a testing set was added";
    ASSERT_GT(hw.lstModels->topLevelItemCount(), 0);
    QTreeWidgetItem* first = hw.lstModels->topLevelItem(0);
    QTest::mouseClick(hw.lstModels->viewport(), Qt::LeftButton, {}, hw.lstModels->visualItemRect(first).center());
    ASSERT_TRUE(hw.cmdResAction[0]->isEnabled()) << "Test Current with a testing set";
    QTest::mouseClick(hw.cmdResAction[0], Qt::LeftButton);
    QApplication::processEvents();
    look("history-tested");
    first = hw.lstModels->topLevelItem(0);  // the list is filled again
    ASSERT_NE(first, nullptr);
    std::string row;
    for (int c = 0; c < hw.lstModels->columnCount(); ++c)
        row += hw.lstModels->headerItem()->text(c).toStdString() + "=" + first->text(c).toStdString() + " ";
    for (int c = 0; c < hw.lstModels->columnCount(); ++c) {
        EXPECT_NE(first->text(c).trimmed().toStdString(), "--") << "a figure missing after the test: " << row;
    }
    // Edit > Copy: the list as shown.
    QApplication::clipboard()->clear();
    chooseMenu(57634);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(first->text(1))) << copied.toStdString();
    EXPECT_EQ(copied.count(QLatin1Char('\n')) >= hw.lstModels->topLevelItemCount(), true) << copied.toStdString();
    // File > Print, to a PDF file.
    const fs::path pdf = qlmtest::outputDir() / "screenshots" / (shotName("after-history-printed") + ".pdf");
    fs::remove(pdf);
    dialogs_->printing = true;
    dialogs_->printFile = pdf.string();
    chooseMenu(57607);
    dialogs_->printing = false;
    dialogs_->printFile.clear();
    EXPECT_TRUE(fs::exists(pdf)) << "the history printed";
}

// The analysis window's property grid: the figure of the caption in the
// category, or "" when it shows none.
std::string property(QTreeWidget& grid, const QString& category, const QString& caption)
{
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        QTreeWidgetItem* c = grid.topLevelItem(i);
        if (c->text(0) != category) continue;
        for (int j = 0; j < c->childCount(); ++j)
            if (c->child(j)->text(0) == caption) return c->child(j)->text(1).toStdString();
    }
    return {};
}

std::string propertiesText(QTreeWidget& grid)
{
    std::string text;
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        QTreeWidgetItem* c = grid.topLevelItem(i);
        text += c->text(0).toStdString() + "\n";
        for (int j = 0; j < c->childCount(); ++j)
            text += "  " + c->child(j)->text(0).toStdString() + " = " + c->child(j)->text(1).toStdString() + "\n";
    }
    return text;
}

double numberIn(const std::string& text)
{
    const auto n = qlm::number::parse(text);
    return n ? *n : std::nan("");
}

// The breast cancer sample saved as a logistic regression: its Logistic Fit
// window's slope and intercept are what Scoring's logistic option scores
// with, from a text file and from a table of a PostgreSQL database alike:
// each record's probabilities and likely class follow from the model's
// output through the fit the window shows.
TEST_F(AfterRoad, ALogisticModelScoresAFileAndADatabaseWithTheFitItsAnalysisShows)
{
    std::shared_ptr<TAL4objs::Run> run;
    logisticSample(run);
    if (HasFatalFailure()) return;
    look("logistic-opened");

    // Run > Logistic Regression Analysis > Logistic Fit.
    std::string slopeText, interceptText, grid;
    const bool looked = analyse(1135, [&](QLMAnalysisViews::frmDecile& window) {
        qlmtest::screenshot(window, shotName("after-logistic-fit"));
        auto* properties = window.findChild<QTreeWidget*>(QStringLiteral("pgProperties"));
        grid = propertiesText(*properties);
        slopeText = property(*properties, QStringLiteral("Logistic Fit"), QStringLiteral("Slope"));
        interceptText = property(*properties, QStringLiteral("Logistic Fit"), QStringLiteral("Intercept"));
    });
    ASSERT_TRUE(looked) << "the Logistic Fit window";
    const double slope = numberIn(slopeText), intercept = numberIn(interceptText);
    ASSERT_TRUE(std::isfinite(slope) && std::isfinite(intercept)) << grid;

    chooseMenu(1046);
    auto scoring = std::dynamic_pointer_cast<TAL4BaseControl::ctlScoring>(workspaceOf(run)->panel("Scoring"));
    ASSERT_NE(scoring, nullptr);
    auto& w = *scoring->panel();
    // Output only, semicolons, the logistic option.
    pick(*w.cmbContent, 1);
    pick(*w.cmbSepOut, 3);
    look("scoring-shown");
    ASSERT_TRUE(w.chkLogistic->isEnabled()) << "category " << run->ProblemCategory() << ": "
                                            << w.chkLogistic->toolTip().toStdString();
    prompt_->shown.clear();
    if (!w.chkLogistic->isChecked()) {
        w.chkLogistic->setFocus();
        QTest::keyClick(w.chkLogistic, Qt::Key_Space);
    }
    ASSERT_TRUE(w.chkLogistic->isChecked()) << (prompt_->shown.empty() ? "" : prompt_->shown.back().text);

    // The records from a text file.
    const auto rows = cancerInputs();
    const std::string input = (docs_ / "new-cases.csv").string();
    {
        std::ofstream out(input, std::ios::binary);
        for (const auto& r : rows) {
            for (std::size_t i = 0; i < r.size(); ++i) out << (i ? "," : "") << r[i];
            out << "\n";
        }
    }
    QTest::mouseClick(w.tcMain->tabBar(), Qt::LeftButton, {}, w.tcMain->tabBar()->tabRect(1).center());
    ASSERT_EQ(w.tcMain->currentIndex(), 1);
    w.dsText->setFileChooser([input](QWidget*) { return QString::fromStdString(input); });
    QTest::mouseClick(w.dsText->cmdGetDbPath(), Qt::LeftButton);
    const std::string fromFile = (docs_ / "scored-file.txt").string();
    scoring->setFileChooser([&](QWidget*) { return fromFile; });
    QTest::mouseClick(w.cmdFileOutput, Qt::LeftButton);
    ASSERT_TRUE(w.cmdStart->isEnabled());
    prompt_->shown.clear();
    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    look("scoring-file-logistic");
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    // A file without a labels row gives no header line.
    const auto lines = linesOf(fromFile);
    ASSERT_EQ(lines.size(), rows.size()) << qlmtest::readFile(fromFile);
    int positives = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto f = fieldsOf(lines[i], ';');
        ASSERT_EQ(f.size(), 4u) << lines[i];
        const double output = numberIn(f[0]), p1 = numberIn(f[1]), p0 = numberIn(f[2]);
        const double fitted = 1.0 / (1.0 + std::exp(-(slope * output + intercept)));
        EXPECT_NEAR(p1, fitted, 1e-6) << lines[i] << " through the fit " << slopeText << ", " << interceptText;
        EXPECT_NEAR(p0, 1.0 - p1, 1e-12) << lines[i];
        EXPECT_EQ(f[3], p1 >= 0.5 ? "1" : "0") << lines[i];
        positives += f[3] == "1";
    }
    EXPECT_GT(positives, 0) << "some records of each class";
    EXPECT_LT(positives, static_cast<int>(rows.size())) << "some records of each class";
    EXPECT_EQ(w.txtLegend->text().toStdString(), "Showing 40 records; 40 evaluated and saved to file.");

    // The same records from a table of the database.
    auto& db = CancerDatabase::get();
    if (!db.failure.empty()) GTEST_SKIP() << "no database: " << db.failure;
    QTest::mouseClick(w.tcMain->tabBar(), Qt::LeftButton, {}, w.tcMain->tabBar()->tabRect(0).center());
    ASSERT_EQ(w.tcMain->currentIndex(), 0);
    DataParts::DataTree& tree = *w.dtTree;
    tree.setConnectionDialogRunner([&](QWidget*, const DataPartsLib::ConnectionInfo*) {
        auto c = std::make_shared<DataPartsLib::ConnectionInfo>();
        c->setDriver(TAL4Utilities::drvODBC);
        c->setConnection("QlmPostgres");
        c->setUserId(qlmtest::DatabaseServer::kUser);
        c->setPassword(qlmtest::DatabaseServer::kPassword);
        return c;
    });
    tree.executeCommand(DataParts::commands::AddSource);
    QTreeWidgetItem* table = nullptr;
    for (QTreeWidgetItemIterator it(tree.tvTree()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("cancer") &&
            (*it)->data(0, TAL4Utilities::roles::Image).toInt() == DataParts::images::Table)
            table = *it;
    ASSERT_NE(table, nullptr) << "the table in the tree";
    table->setExpanded(true);
    ASSERT_EQ(table->childCount(), 10);
    // The columns in the order of the model's inputs.
    std::vector<std::string> names;
    cancerInputs(&names);
    std::string listed;
    for (int i = 0; i < table->childCount(); ++i) listed += table->child(i)->text(0).toStdString() + " ";
    for (const std::string& name : names) {
        QTreeWidgetItem* column = nullptr;
        for (int i = 0; i < table->childCount(); ++i)
            if (table->child(i)->text(0).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                column = table->child(i);
        ASSERT_NE(column, nullptr) << name << " among " << listed;
        tree.tvTree()->scrollToItem(column);
        QTest::mouseClick(tree.tvTree()->viewport(), Qt::LeftButton, {}, tree.tvTree()->visualItemRect(column).center());
        tree.executeCommand(DataParts::commands::AddSelection);
    }
    const std::string fromTable = (docs_ / "scored-table.txt").string();
    scoring->setFileChooser([&](QWidget*) { return fromTable; });
    QTest::mouseClick(w.cmdFileOutput, Qt::LeftButton);
    ASSERT_TRUE(w.cmdStart->isEnabled());
    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    look("scoring-database-logistic");
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    auto tableLines = linesOf(fromTable);
    ASSERT_EQ(tableLines.size(), rows.size() + 1) << qlmtest::readFile(fromTable);
    EXPECT_EQ(tableLines[0], "Output;Probability 1;Probability 0;Class");
    tableLines.erase(tableLines.begin());
    EXPECT_EQ(tableLines, lines) << "the table's records score as the file's";
    EXPECT_EQ(w.txtLegend->text().toStdString(), "Showing 40 records; 40 evaluated and saved to file.");
}

// Every window of the logistic analysis of the breast cancer sample: each
// figure that two windows show (the same caption of the same category) is
// the same in both; the ROC's counts at its optimal threshold are the ROC
// confusion matrix's, the log odds' fit is the logistic fit's, and the
// general counts are the training set's.
TEST_F(AfterRoad, EveryWindowOfTheAnalysisShowsTheSameFiguresAsTheOthers)
{
    std::shared_ptr<TAL4objs::Run> run;
    logisticSample(run);
    if (HasFatalFailure()) return;
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_TRUE(training);
    int positives = 0;
    for (std::int32_t r = 0; r < training->Rows(); ++r) positives += training->GetItem(training->TerminalCount(), r) == 1;

    // category, caption: the figure and the window that showed it first
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> seen;
    std::string shown;
    for (const auto& entry : std::vector<std::pair<std::int32_t, std::string>>{
             {1128, "quantiles"}, {1130, "roc"}, {1131, "cutoff"}, {1132, "gains"}, {1133, "lift"},
             {1134, "log-odds"}, {1135, "logistic-fit"}, {1136, "confusion"}}) {
        // named, not bound: a lambda below captures them
        const std::int32_t command = entry.first;
        const std::string& name = entry.second;
        const bool looked = analyse(command, [&](QLMAnalysisViews::frmDecile& window) {
            qlmtest::screenshot(window, shotName("after-analysis-" + name));
            auto* grid = window.findChild<QTreeWidget*>(QStringLiteral("pgProperties"));
            shown += "== " + name + "\n" + propertiesText(*grid);
            for (int i = 0; i < grid->topLevelItemCount(); ++i) {
                QTreeWidgetItem* c = grid->topLevelItem(i);
                if (c->isHidden()) continue;
                for (int j = 0; j < c->childCount(); ++j) {
                    if (c->child(j)->isHidden()) continue;
                    const auto key = std::make_pair(c->text(0).toStdString(), c->child(j)->text(0).toStdString());
                    const std::string value = c->child(j)->text(1).toStdString();
                    auto [at, fresh] = seen.emplace(key, std::make_pair(value, name));
                    if (!fresh) {
                        EXPECT_EQ(value, at->second.first) << key.first << " / " << key.second << " in " << name
                                                           << " and in " << at->second.second;
                    }
                }
            }
        });
        EXPECT_TRUE(looked) << name;
    }
    qlmtest::writeFile(qlmtest::outputDir() / "screenshots" / (shotName("after-analysis-figures") + ".txt"), shown);
    auto figure = [&](const char* category, const char* caption) {
        const auto it = seen.find({category, caption});
        return it == seen.end() ? std::string("(none)") : it->second.first;
    };
    for (const char* count : {"TP", "TN", "FP", "FN"}) {
        EXPECT_EQ(figure("ROC", count), figure("ROC Confusion Matrix", count)) << count << "\n" << shown;
    }
    EXPECT_EQ(figure("ROC", "Optimal Model Threshold"), figure("ROC Confusion Matrix", "Optimal Model Threshold"));
    for (const char* f : {"Slope", "Intercept", "Exp(slope)"}) {
        EXPECT_EQ(figure("Log Odds", f), figure("Logistic Fit", f)) << f;
    }
    EXPECT_EQ(figure("Logistic Fit", "Logistic Cutoff Point"),
              figure("Logistic Confusion Matrix", "Logistic Cutoff Point"));
    EXPECT_EQ(figure("General", "Total Cases"), std::to_string(training->Rows())) << shown;
    EXPECT_EQ(figure("General", "Positive Cases").rfind(std::to_string(positives) + " ", 0), 0u)
        << figure("General", "Positive Cases") << " of " << positives;

    // Run > Change Class Representation: the dialog, then Cancel.
    bool recoding = false;
    whenModalShows([&](QWidget& dialog) {
        recoding = true;
        QApplication::processEvents();
        qlmtest::screenshot(dialog, shotName("after-analysis-classes"));
        EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
        if (auto* d = qobject_cast<QDialog*>(&dialog)) d->reject();
        else dialog.close();
    });
    chooseMenu(1139);
    EXPECT_TRUE(recoding);
}

}  // namespace
}  // namespace wb
