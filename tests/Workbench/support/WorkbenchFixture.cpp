/*
 * Runs the whole workbench inside the test process and works it with synthetic mouse clicks and
 * key presses, as a user would. SetUp builds private folders and puts scripted message boxes and
 * file dialogs in place, start then opens the main window, and TearDown undoes both. The scripted
 * answers wait in queues, so a helper or test fills them before it triggers the command that asks.
 * A menu command that opens a modal window does not return until that window closes, so whatever
 * works the window is put on a timer first.
 */
#include "WorkbenchFixture.h"

#include "BreastCancer.h"
#include "CoreInterfaces/MessageBox.h"
#include "DataParts/DataSelector.h"
#include "RunFixture/RunFixture.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/functions/ctlFunctionList.h"
#include "TAL4RunWiz/frmWizard.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cstdlib>

namespace wb {

// ---- message boxes ------------------------------------------------------------------------

std::int32_t ClickingPrompt::Show(const std::string& text, std::int32_t style, const std::string& title)
{
    namespace box = CoreInterfaces::messagebox;
    // Recorded before anything else, so a test finds the text even of a box that was never put on
    // screen.
    shown.push_back({text, style, title});
    // A command that asks again after every answer would hang the test. From the 101st box on, the
    // test fails and Cancel is returned without showing a dialog.
    if (shown.size() > 100) {
        ADD_FAILURE() << "the workbench keeps asking: " << text;
        return CoreInterfaces::MessageBoxAnswer::Cancel;
    }
    QMessageBox dialog(QApplication::activeWindow());
    box::prepare(dialog, text, style, title.empty() ? std::string("Quillmar") : title);
    // Known only once prepare has set the dialog up. It must be read before events are processed,
    // while the last entry is still surely this box.
    shown.back().plainText = dialog.textFormat() == Qt::PlainText;
    dialog.show();
    QApplication::processEvents();
    // The queue holds one name for each box in the order they come; an empty name uses up its turn
    // without a picture, which keeps later names with their boxes.
    const std::string shot = shots.empty() ? std::string() : shots.front();
    if (!shots.empty()) shots.pop_front();
    if (!shot.empty()) qlmtest::screenshot(dialog, shot);
    // The low three bits of the style choose the set of buttons, and 0 is OK alone. Without a
    // scripted answer such a box gets OK and others get Yes.
    std::int32_t wanted = (style & 7) == 0 ? CoreInterfaces::MessageBoxAnswer::Ok : CoreInterfaces::MessageBoxAnswer::Yes;
    if (!answers.empty()) {
        wanted = answers.front();
        answers.pop_front();
    }
    // A real click on the matching button, so the dialog's own handling runs. If the box has no
    // button for the wanted answer nothing is clicked, and answerOf has to judge an unanswered
    // dialog.
    for (const auto& b : box::buttonsOf(style))
        if (b.answer == wanted)
            if (QAbstractButton* button = dialog.button(b.button)) QTest::mouseClick(button, Qt::LeftButton);
    return box::answerOf(dialog, style);
}

bool ClickingPrompt::showed(const std::string& part) const
{
    for (const auto& s : shown)
        if (s.text.find(part) != std::string::npos) return true;
    return false;
}

// The real dialog is used when a test asks for it. Otherwise the scripted outcome applies: false
// prints nothing, and true sets the copies and, when a file is named, sends the pages to a PDF
// instead of a printer.
bool ScriptedDialogs::Print(QWidget* parent, QPrinter& printer)
{
    if (realPrintDialog) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    if (!printing) return false;
    printer.setCopyCount(printCopies);
    if (!printFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printFile));
    }
    return true;
}

// Each call uses up one queued path; with none left the caller gets no path.
std::optional<std::string> ScriptedDialogs::OpenFile(QWidget*, const QString&, const QString&, const QString&)
{
    if (opens.empty()) return std::nullopt;
    auto v = opens.front();
    opens.pop_front();
    return v;
}

std::optional<std::string> ScriptedDialogs::SaveFile(QWidget*, const QString&, const QString&, const QString&)
{
    if (saves.empty()) return std::nullopt;
    auto v = saves.front();
    saves.pop_front();
    return v;
}

// ---- function lists ----------------------------------------------------------------------

QTreeWidgetItem* rowOf(TAL4BaseControl::ctlFunctionList& list, const QString& symbol)
{
    // The symbol stands in column 2. The comparison is exact and covers top-level rows alone; a
    // symbol not in the list gives null.
    for (int i = 0; i < list.mFuncList->topLevelItemCount(); ++i)
        if (list.mFuncList->topLevelItem(i)->text(2) == symbol) return list.mFuncList->topLevelItem(i);
    return nullptr;
}

void tick(TAL4BaseControl::ctlFunctionList& list, QTreeWidgetItem* item)
{
    // The row has to be in view first, since the rectangle and the click below are in viewport
    // coordinates.
    list.mFuncList->scrollToItem(item);
    const QRect r = list.mFuncList->visualItemRect(item);
    // The click, 6 pixels inside the right edge of the first column, makes the row current, so
    // that the Space key which follows acts on this row.
    QTest::mouseClick(list.mFuncList->viewport(), Qt::LeftButton, {},
                      QPoint(list.mFuncList->header()->sectionSize(0) - 6, r.center().y()));
    QTest::keyClick(list.mFuncList, Qt::Key_Space);
}

// ---- the workbench --------------------------------------------------------------------------

namespace {

// Found from the running program and not from the current folder: a program at build/bin/test
// gives build/share and the data folder below it.
fs::path buildDataFolder()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return program.parent_path().parent_path() / "share" / "quillmar";
}

}  // namespace

void Workbench::SetUp()
{
    data_ = dir_.path() / "data";
    state_ = dir_.path() / "state";
    docs_ = dir_.path() / "docs";
    temp_ = dir_.path() / "tmp";
    fs::create_directories(state_);
    fs::create_directories(docs_);
    fs::create_directories(temp_);
    // data_ is not created above because the copy makes it. Tests work on this copy, so nothing
    // they change reaches the build's own data.
    fs::copy(buildDataFolder(), data_, fs::copy_options::recursive);
    ::setenv("QUILLMAR_DATA_DIR", data_.c_str(), 1);
    ::setenv("QUILLMAR_STATE_DIR", state_.c_str(), 1);
    ::setenv("TMPDIR", temp_.c_str(), 1);
    // Every evolution on the road starts from the same seed, so a test that
    // judges what was evolved sees on every machine what it saw here (the
    // engine's results do not depend on the thread count or vector width).
    // From the clock, about one start in 240 of the sample's 60 generations
    // ends on a model that misses Kepler's law at the distances scored.
    ::setenv("QUILLMAR_ENGINE_SEED", "20261217", 1);
    // User settings outlive a process, so those an earlier test left are cleared before the
    // workbench can read them.
    for (const char* application : {"Quillmar", "Quillmar 4.0"})
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"), QString::fromLatin1(application))
            .clear();
    // Must be in place before start. The same prompt object serves the shell and the utilities
    // library, so boxes from both land in one list in the order they appeared.
    auto& s = Shell::Services::instance();
    s.prompt = prompt_;
    s.dialogs = dialogs_;
    TAL4Utilities::setMessageDisplay(prompt_);
}

// The shutdown comes first, while the scripted prompt is still installed, so a question asked on
// closing is answered rather than left waiting. The environment goes last, after the code that ran
// under it.
void Workbench::TearDown()
{
    Shell::MainModule::Shutdown();
    QApplication::processEvents();
    TAL4Utilities::setMessageDisplay(nullptr);
    TAL4BaseControl::Library::reset();
    ::unsetenv("QUILLMAR_DATA_DIR");
    ::unsetenv("QUILLMAR_STATE_DIR");
    ::unsetenv("TMPDIR");
    ::unsetenv("QUILLMAR_ENGINE_SEED");
}

void Workbench::start(const std::string& path)
{
    Shell::MainModule::CommandLine line;
    line.path = path;
    ASSERT_EQ(Shell::MainModule::Main(line), 0);
    // A maximized window would not keep the size set next. The fixed size keeps click positions
    // and pictures comparable between runs.
    main().window()->setWindowState(Qt::WindowNoState);
    main().window()->resize(1100, 700);
    QApplication::processEvents();
}

std::shared_ptr<TAL4BaseControl::frmTree> Workbench::nav() const
{
    return std::dynamic_pointer_cast<TAL4BaseControl::frmTree>(TAL4BaseControl::Library::navigator());
}

// The test gets a copy in its documents folder, so saving the run leaves the sample as it was. A
// file already there under that name is replaced.
std::string Workbench::sampleRun(const std::string& name, const std::string& sample)
{
    const fs::path target = docs_ / name;
    fs::copy_file(data_ / "samples" / sample, target, fs::copy_options::overwrite_existing);
    return target.string();
}

std::string Workbench::fixtureRun(const std::string& name, bool withModel)
{
    qlm::RunFixture f;
    f.withEvolution(0, 20, 4, 2, 5)
        .set("set_ff#WithParsimony", "0")
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", 0);
    for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
    qlm::RunFixture::Rows rows;
    // Twenty records of one input and y = x * x + x: i = 5 gives x = 0.5 and y = 0.25 + 0.5 =
    // 0.75. The four arithmetic functions above can express it exactly.
    for (int i = 1; i <= 20; ++i) rows.push_back({i / 10.0, i * i / 100.0 + i / 10.0});
    f.trainingSet(rows);
    if (withModel) f.selectedModel(500, 0);
    const fs::path target = docs_ / name;
    f.write(target.string());
    return target.string();
}

// Opens the menu that holds the command and clicks its entry, after checking that a user could
// choose it. If the command shows a modal window, the click returns only when that window has
// closed. A failed check ends this method but not the calling test.
void Workbench::chooseMenu(std::int32_t commandId)
{
    auto* control = main().commandBars()->activeMenuBar()->findControl(commandId);
    ASSERT_NE(control, nullptr) << commandId;
    QMenu* menu = control->parent().menu();
    ASSERT_NE(menu, nullptr);
    QAction* action = control->action();
    ASSERT_TRUE(action->isEnabled()) << "the command " << commandId << " is off";
    ASSERT_TRUE(action->isVisible()) << "the command " << commandId << " is hidden";
    menu->popup(main().window()->mapToGlobal(QPoint(40, 40)));
    // The entry's position can be relied on only once the menu is laid out and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QApplication::processEvents();
}

// The path is queued first because the command asks for it while it runs. Returns the window
// handle of the document added last, or 0 if the number of documents did not change.
std::int32_t Workbench::openThroughMenu(const std::string& path)
{
    dialogs_->opens.push_back(path);
    const auto before = main().documents().Documents().Count();
    chooseMenu(57601);
    if (main().documents().Documents().Count() == before) return 0;
    return main().documents().Documents().items().back()->Window()->hWnd();
}

void Workbench::clickNode(QTreeWidgetItem* node)
{
    ASSERT_NE(node, nullptr);
    auto& view = tree();
    view.scrollToItem(node);
    const QRect rect = view.visualItemRect(node);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
}

// Position 0 is the run's main node and 1 its first child, so 4 is child(3). A run not in the
// tree, or a position past the last child, gives null.
QTreeWidgetItem* Workbench::runNode(const std::shared_ptr<TAL4objs::Run>& run, int position) const
{
    QTreeWidgetItem* main = tree().nodeByKey(run->HashCode() + ":RUNMAIN");
    if (!main || position == 0) return main;
    return position <= main->childCount() ? main->child(position - 1) : nullptr;
}

// Null both when no run is open and when there are several, so a test cannot go on with the wrong
// one.
std::shared_ptr<TAL4objs::Run> Workbench::onlyRun() const
{
    const auto& records = nav()->TreeRuns().NewEnum();
    return records.size() == 1 ? records.front()->Run() : nullptr;
}

std::shared_ptr<TAL4BaseControl::Base> Workbench::workspaceOf(const std::shared_ptr<TAL4objs::Run>& run) const
{
    return nav()->GetRunBase(run);
}

// The folders and the environment stay as they are, so the second session finds what the first one
// saved. Runs and panels obtained before belong to the closed session; go on with the run returned
// here.
std::shared_ptr<TAL4objs::Run> Workbench::restartWith(const std::string& path)
{
    Shell::MainModule::Shutdown();
    QApplication::processEvents();
    start(path);
    return onlyRun();
}

// A result that is not null says only that the Run panel was found and Evolve clicked. Whether
// models came of it is for the caller to ask with HasModels.
std::shared_ptr<TAL4BaseControl::ctlRun> Workbench::evolveFromRunPanel(const std::shared_ptr<TAL4objs::Run>& run,
                                                                       const std::string& generations)
{
    auto base = workspaceOf(run);
    if (!base) return nullptr;
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    if (!runner) return nullptr;
    clickNode(runNode(run, 4));
    auto* panel = runner->panel();
    panel->cmbStopCondition->setFocus();
    // Home picks the first stop condition whatever was chosen before, so the number typed next is
    // always taken under the same condition.
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, QString::fromStdString(generations));
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    return runner;
}

std::vector<std::string> Workbench::newRunThroughWizard(const std::string& name, int category,
                                                        const std::vector<std::string>& files,
                                                        const std::string& target, const std::string& shots)
{
    bool walked = false;
    std::vector<std::string> messages;
    // Set up before the menu command below, which does not return while the wizard is open. The
    // references to locals stay valid because the wizard runs inside that call.
    whenModalShows([&](QWidget& modal) {
        auto* form = qobject_cast<TAL4RunWiz::frmWizard*>(&modal);
        ASSERT_NE(form, nullptr) << "File New shows the wizard";
        walked = true;
        form->txtRunName()->setFocus();
        form->txtRunName()->selectAll();
        // Typing replaces the selected text, but an empty name types nothing; Backspace clears the
        // field in that case too.
        QTest::keyClick(form->txtRunName(), Qt::Key_Backspace);
        QTest::keyClicks(form->txtRunName(), QString::fromStdString(name));
        QComboBox* combo = form->cmbCategoria();
        combo->setFocus();
        while (combo->currentIndex() < category) QTest::keyClick(combo, Qt::Key_Down);
        if (!shots.empty()) qlmtest::screenshot(*form, shotName(shots + "-page0"));
        QTest::mouseClick(form->cmdNav(TAL4RunWiz::frmWizard::navNext), Qt::LeftButton);
        ASSERT_EQ(form->CurrentPage(), 1);
        DataParts::DataSelector* selector = form->dsText(1);
        for (const std::string& data : files) {
            // Marks where this file's messages begin, so that boxes shown earlier are not returned
            // as complaints about the data.
            const auto before = prompt_->shown.size();
            // The path is captured by value, since the selector keeps the chooser after this turn
            // of the loop.
            selector->setFileChooser([data](QWidget*) { return QString::fromStdString(data); });
            QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
            QApplication::processEvents();
            for (auto k = before; k < prompt_->shown.size(); ++k) messages.push_back(prompt_->shown[k].text);
        }
        if (!shots.empty()) qlmtest::screenshot(*form, shotName(shots + "-page1"));
        // When the data was refused and Finish is off, Cancel closes the wizard instead. Either
        // way the modal loop ends and the menu command can return.
        if (form->cmdNav(TAL4RunWiz::frmWizard::navFinish)->isEnabled())
            QTest::mouseClick(form->cmdNav(TAL4RunWiz::frmWizard::navFinish), Qt::LeftButton);
        else
            QTest::mouseClick(form->cmdNav(TAL4RunWiz::frmWizard::navCancel), Qt::LeftButton);
    });
    dialogs_->saves.push_back(target);
    chooseMenu(57600);
    QApplication::processEvents();
    EXPECT_TRUE(walked);
    return messages;
}

// 300 training and 100 testing records (radius, texture, class), two
// models: the radius less the texture, and the radius alone.
std::shared_ptr<TAL4objs::Run> Workbench::sunspotsPredictions(const std::string& generations)
{
    start(sampleRun("Sunspots.evx", "Sunspots.evx"));
    auto run = onlyRun();
    if (!run || !evolveFromRunPanel(run, generations) || !run->HasModels()) return nullptr;
    clickNode(runNode(run, 6));
    auto base = workspaceOf(run);
    // The click alone does not prove that the view opened, so the active panel is checked; a
    // failure at any step gives null.
    if (!base || !base->ActivePanel() || base->ActivePanel()->FeatureName() != "Predictions") return nullptr;
    return run;
}

std::string Workbench::twoClassRun(bool withTestingSet)
{
    const auto rows = breastCancer();
    qlm::RunFixture f;
    f.withEvolution(0, 30, 3, 1, 26).set("set_ff#WithParsimony", "0").set("set_ncs#NCuse", "0");
    // The templates' threshold of classification, which a conversion replaces.
    f.set("set_ncs#NCnumconsts", 0).set("data#UseTestSet", withTestingSet ? 1 : 0).set("set_ff#Threshold", 0.25);
    for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
    // Records 0 to 299 train and 300 to 399 test, so the two sets share no record.
    f.trainingSet({rows.begin(), rows.begin() + 300});
    if (withTestingSet) f.testingSet({rows.begin() + 300, rows.begin() + 400});
    const std::string path = (docs_ / "Cancer.evx").string();
    f.write(path);
    TAL4objs::Run run;
    if (!run.Load(path, true)) ADD_FAILURE() << "the run does not load";
    // A code of 0 or more is a function's index and a negative one an input. The first model reads
    // 1, -1, -2: the "-" added under index 1, applied to the first and second inputs. The second
    // starts with -1, so it is the first input alone and the rest goes unused.
    for (const auto& codes : {std::vector<std::int32_t>{1, -1, -2, -1, -1, -1, -1},
                              std::vector<std::int32_t>{-1, -1, -1, -1, -1, -1, -1}}) {
        auto model = run.RunModels()->CreateModel(&run);
        model->SetModel(codes);
        model->setTrainingRSquare(0.25);
    }
    // The model created last is the current one, so a test that opens this file starts on the
    // second.
    EXPECT_EQ(run.RunModels()->CurrentModel()->Id(), 2);
    EXPECT_TRUE(run.Save(path, 6));
    run.Disconnect(qlm::Variant());
    return path;
}

QTextBrowser* Workbench::startPage()
{
    // Recognized by its text, because other text browsers may exist in the window at the same
    // time. Null when the page is not showing.
    for (auto* browser : main().window()->findChildren<QTextBrowser*>())
        if (browser->isVisible() && browser->toPlainText().contains(QStringLiteral("Logic Synthesis"))) return browser;
    return nullptr;
}

void Workbench::clickLink(QTextBrowser& browser, const QString& text)
{
    const QTextCursor found = browser.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(browser.document());
    // Aims at the middle of the first match, away from its edges: a match from 10 to 20 is clicked
    // at 15.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    browser.ensureCursorVisible();
    const QRect at = browser.cursorRect(middle);
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at.center());
    QApplication::processEvents();
}

// The menu command blocks while the analysis window is open, so a timer polls for the window from
// inside its event loop. Returns false if the command came back without look having been called.
bool Workbench::analyse(std::int32_t command, const std::function<void(QLMAnalysisViews::frmDecile&)>& look)
{
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<QLMAnalysisViews::frmDecile*>(QApplication::activeModalWidget());
        // At least one calculation must have started and none be running; a window that has just
        // opened is also idle, but has no results yet.
        if (looked || !window || window->CalculationsStarted() < 1 || window->IsCalculating()) return;
        // Set before events are processed, so that a further tick cannot call look a second time.
        looked = true;
        poll.stop();
        QApplication::processEvents();
        look(*window);
        // Closing the window ends its modal loop and lets chooseMenu return.
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdClose")), Qt::LeftButton);
    });
    poll.start(20);
    chooseMenu(command);
    return looked;
}

void Workbench::whenModalShows(std::function<void(QWidget&)> act)
{
    // On the heap because this method returns at once, before the window exists. The action is
    // called once, for the first modal window to appear.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before act runs, since act handles events itself and another tick would
            // start it again. The deletion is deferred because this code is running in the timer's
            // own signal.
            timer->stop();
            timer->deleteLater();
            act(*modal);
        }
    });
    timer->start();
}

// Lists the run files and clones still in the temporary folder, at any depth, so a test can tell
// what a session left behind. A folder that cannot be opened gives an empty list.
std::vector<std::string> Workbench::workingFiles() const
{
    std::vector<std::string> files;
    std::error_code ec;
    // In the session folder of the private temporary folder.
    for (const auto& entry : fs::recursive_directory_iterator(temp_, ec))
        if (entry.path().extension() == ".evx" || entry.path().extension() == ".clone")
            files.push_back(entry.path().string());
    return files;
}

// The platform name keeps pictures from different display back ends apart: "results" under
// offscreen becomes "workbench-results-offscreen".
std::string Workbench::shotName(const std::string& base) const
{
    return "workbench-" + base + "-" + QGuiApplication::platformName().toStdString();
}

}  // namespace wb
