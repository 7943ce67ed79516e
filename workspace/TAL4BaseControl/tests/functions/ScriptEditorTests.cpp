// The script editor and its test texts: a UDF run on every training record,
// a DDF run once, the checks of their results, Stop, the busy rules and the
// time-out, driven through the dialog's buttons and boxes.
#include "Fakes.h"
#include "RunControl.h"

#include "TAL4BaseControl/functions/ScriptStorage.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/functions/frmScript.h"

#include "RunFixture/RunFixture.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Run.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

using TAL4BaseControl::frmScript;
using TAL4BaseControl::ScriptStorage;
using TAL4objs::FunctionItem;

namespace {

using Answers = runcontrol_test::RecordingPrompt;

// The first 250 records of scikit-learn's Boston house prices (13 inputs,
// the median value last).
qlm::RunFixture::Rows boston(std::size_t count)
{
    // Without the data file the result is empty instead of an error, so a caller can test the size
    // and skip itself.
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/sklearn/datasets/data/boston_house_prices.csv"))
        return {};
    return runcontrol_test::bostonRows(count);
}

// The last number of each row is the target and the others are the inputs: {1.5, -2, 3, 10} gives
// terminals 1.5, -2 and 3. The timeout goes into the run's own settings, so a test of endless
// scripts can pass a smaller one.
qlm::RunFixture withData(const qlm::RunFixture::Rows& rows, double timeout = 1000)
{
    qlm::RunFixture f;
    f.withEvolution(0, 30, 6, 3, 0)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 1)
        .set("data#UseTestSet", 0)
        .set("set_ff#CFFTimeout", timeout)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2));
    f.trainingSet(rows);
    return f;
}

// ParameterList stays empty here; the script text still gets its "()" after the name. A test that
// needs another kind changes ItemType on the returned copy.
FunctionItem udf(const std::string& body)
{
    FunctionItem item;
    item.Name = item.symbol = "UDF0";
    item.ItemType = TAL4objs::ftUDF;
    item.Body = body;
    return item;
}

// Holds one run file per open() and one dialog at a time. The message display is shared by the
// whole process, so it is replaced for each test and set back afterwards.
class ScriptEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompt = std::make_shared<Answers>();
        TAL4Utilities::setMessageDisplay(prompt);
    }
    void TearDown() override
    {
        // The dialog goes while the recording prompt is still installed, so a message raised
        // during its destruction would still be recorded.
        dialog.reset();
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
    }
    std::shared_ptr<TAL4objs::Run> open(const qlm::RunFixture& f)
    {
        // The counter gives each run its own file name, so a second open() in the same test does
        // not overwrite the file of the first. A run that does not load throws, which ends the
        // test there.
        const std::string path = dir.file("run" + std::to_string(++files) + ".evx");
        f.write(path);
        auto run = std::make_shared<TAL4objs::Run>();
        if (!run->Load(path, true)) throw std::runtime_error("cannot load " + path);
        return run;
    }
    // Kind 1 opens the editor for a UDF and kind 2 for a DDF. The next call destroys this dialog,
    // so the returned reference is good only until then.
    frmScript& editor(const std::shared_ptr<TAL4objs::Run>& run, std::int32_t kind, const FunctionItem& item, bool isNew)
    {
        dialog = std::make_unique<frmScript>();
        dialog->Init(kind, run, item, isNew);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *dialog;
    }
    std::vector<std::string> output() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < dialog->lstOutput->count(); ++i) lines.push_back(dialog->lstOutput->item(i)->text().toStdString());
        return lines;
    }
    // Counts back from the newest line: with two lines, last(1) is the first of them and last(2)
    // is "". Too short an output therefore shows as a failed comparison and not as an access out
    // of range.
    std::string last(int fromEnd = 0) const
    {
        const auto lines = output();
        return lines.size() > static_cast<std::size_t>(fromEnd) ? lines[lines.size() - 1 - static_cast<std::size_t>(fromEnd)] : "";
    }
    // Button 0 saves, 1 cancels, 2 tests and 3 stops. The handler runs inside the click, so a
    // whole test run is over and its lines are listed when this returns.
    void click(int button) { QTest::mouseClick(dialog->cmdControl[static_cast<std::size_t>(button)], Qt::LeftButton); }

    qlmtest::TempDir dir;
    int files = 0;
    std::shared_ptr<Answers> prompt;
    std::unique_ptr<frmScript> dialog;
};

// ---- the test texts ----

TEST_F(ScriptEditor, CallTextsFillTerminalsInTheFixedNumberForm)
{
    const QLocale saved;
    // German writes a decimal comma, and "terminals[0]=0,1" would be valid script that stores 0.
    // The expected texts prove that the numbers do not follow the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    auto run = open(withData({{1.5, -2, 3, 10}, {0.1, 1e20, -0.25, 11}}));
    ScriptStorage s;
    s.Init(udf("{ return 1; }"), *run, 1);
    EXPECT_EQ(s.GetUDFScript(), "function UDF0(){ return 1; }");
    std::string call;
    ASSERT_TRUE(s.GetNextUdfCallPlusData(call));
    EXPECT_EQ(call, "terminals = new Array();terminals[0]=1.5;terminals[1]=-2;terminals[2]=3;UDF0();");
    ASSERT_TRUE(s.GetNextUdfCallPlusData(call));
    EXPECT_EQ(call, "terminals = new Array();terminals[0]=0.1;terminals[1]=1E+20;terminals[2]=-0.25;UDF0();");
    // Two records give two calls. After them the answer stays false however often it is asked, and
    // the string keeps the text of the last call.
    EXPECT_FALSE(s.GetNextUdfCallPlusData(call));
    EXPECT_FALSE(s.GetNextUdfCallPlusData(call));
    EXPECT_EQ(call, "terminals = new Array();terminals[0]=0.1;terminals[1]=1E+20;terminals[2]=-0.25;UDF0();");
    QLocale::setDefault(saved);
}

TEST_F(ScriptEditor, ScriptTextsAnswerOnlyForTheirKindAndNoSamplesGiveNoCalls)
{
    // The fixture does hold one row; the sample count of 0 alone decides that there are no calls.
    auto run = open(withData({{1, 2}}).set("data#train_Samples", 0));
    FunctionItem ddf = udf("{ return x0 * x1; }");
    ddf.ItemType = TAL4objs::ftDDF;
    ddf.ParameterList = "(x0,x1)";
    ScriptStorage s;
    s.Init(ddf, *run, 1);
    EXPECT_EQ(s.GetDDFScript(), "function UDF0(x0,x1){ return x0 * x1; }");
    EXPECT_EQ(fakes::errorOf([&] { (void)s.GetUDFScript(); }), 1000);
    std::string call = "unchanged";
    EXPECT_FALSE(s.GetNextUdfCallPlusData(call));
    EXPECT_EQ(call, "unchanged");
    FunctionItem native = ddf;
    native.ItemType = TAL4objs::ftNative;
    // Init accepts an item that is neither a UDF nor a DDF; the error comes when one of the two
    // script texts is asked for. A missing data set, below, already fails in Init.
    s.Init(native, *run, 1);
    EXPECT_EQ(fakes::errorOf([&] { (void)s.GetUDFScript(); }), 1000);
    EXPECT_EQ(fakes::errorOf([&] { (void)s.GetDDFScript(); }), 1000);
    // No testing set in this run.
    EXPECT_EQ(fakes::errorOf([&] { s.Init(native, *run, 2); }), 91);
}

// ---- the dialog ----

TEST_F(ScriptEditor, ANewUdfStartsFromItsTemplateAndRunsOnEveryTrainingRecord)
{
    const auto rows = boston(250);
    if (rows.size() < 250) GTEST_SKIP() << "python3-sklearn's data files are not installed";
    auto run = open(withData(rows));
    // The body is left empty and the item is opened as new, so the text found in the code box has
    // to come from the editor.
    FunctionItem item;
    item.Name = item.symbol = "UDF0";
    item.ItemType = TAL4objs::ftUDF;
    frmScript& d = editor(run, 1, item, true);
    EXPECT_EQ(d.windowTitle(), "Edit UDF0");
    EXPECT_EQ(d.txtFunctionHeader->text(), "function UDF0()");
    EXPECT_EQ(d.txtArity->text(), "0");
    EXPECT_FALSE(d.txtArity->isEnabled());
    EXPECT_TRUE(d.txtCode->toPlainText().startsWith("{"));
    // The value of a house per room.
    d.txtCode->setPlainText("{\n\treturn terminals[13 - 1] / terminals[5];\n}");
    QTest::keyClicks(d.txtTitle, "LSTAT per room");
    click(2);
    // An assertion, because the lines after it index the output directly.
    ASSERT_GE(output().size(), 4u);
    EXPECT_EQ(output()[0], "Testing script...");
    EXPECT_EQ(output()[1], "Running against the Training Set...");
    // terminals[12] is LSTAT and terminals[5] the number of rooms, so the first record gives 4.98
    // / 6.575 = 0.757414448669202. Samples are counted from 1 and padded to seven digits.
    EXPECT_EQ(output()[2], "Sample 0000001 - Result: 0.757414448669202");
    EXPECT_EQ(last(1), "Evaluated 250 samples without errors.");
    EXPECT_EQ(last(), "The function is valid.");
    // A passed test alone does not count as saved; only the Save button sets this.
    EXPECT_FALSE(d.SavePressed());
    qlmtest::screenshot(d, "script-editor-udf-" + QGuiApplication::platformName().toStdString());
    click(0);
    EXPECT_TRUE(d.SavePressed());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.FunctionItm().ShortDefinition, "LSTAT per room");
    EXPECT_EQ(d.FunctionItm().ParameterList, "()");
}

TEST_F(ScriptEditor, FailingResultsStopAtTheirSample)
{
    // Only the third record has the input 0. With 1 / terminals[0] the samples give 0.5, 0.25 and
    // then infinity, so the run ends at sample 3 and the fourth is not reached. 0 / 0 is NaN and
    // has its own message, while bodies that do not use the input already fail at sample 1.
    auto run = open(withData({{2, 1}, {4, 1}, {0, 1}, {5, 1}}));
    struct Case {
        const char* body;
        std::vector<std::string> tail;
    } cases[] = {
        {"{ return 1 / terminals[0]; }", {"Division by zero or infinite result. - Sample 3", "Invalid function."}},
        {"{ return -1 / terminals[0]; }", {"Division by zero or infinite result. - Sample 3", "Invalid function."}},
        {"{ return terminals[0] / terminals[0]; }", {"Undefined result. - Sample 3", "Invalid function."}},
        {"{ return 'abc'; }", {"The function must return a numeric value. - Sample 1", "Invalid function."}},
        {"{ var x = 1; }", {"The function must return a value. - Sample 1", "Invalid function."}},
    };
    for (const Case& c : cases) {
        frmScript& d = editor(run, 1, udf(c.body), false);
        click(2);
        EXPECT_EQ(last(1), c.tail[0]) << c.body;
        EXPECT_EQ(last(), c.tail[1]) << c.body;
        click(0);  // Save runs the same test and stays open
        EXPECT_TRUE(d.isVisible()) << c.body;
        EXPECT_FALSE(d.SavePressed());
    }
}

TEST_F(ScriptEditor, ScriptErrorsNameTheirLineAndATimeOutIsOne)
{
    auto run = open(withData({{2, 1}, {4, 1}}, 300));
    editor(run, 1, udf("{\n  return (;\n}"), false);
    click(2);
    EXPECT_TRUE(QString::fromStdString(last(1)).startsWith("Error 1002 at line 2: ")) << last(1);
    EXPECT_TRUE(QString::fromStdString(last(1)).endsWith(" - Sample 1")) << last(1);
    EXPECT_EQ(last(), "Invalid function.");
    // Only the time-out of 300 set above ends this loop. It is reported in the same form as a
    // script error, and the line is left open because the loop may be interrupted at more than one
    // place.
    editor(run, 1, udf("{\n  while (true) {}\n}"), false);
    click(2);
    EXPECT_TRUE(QString::fromStdString(last(1)).startsWith("Error 5900 at line ")) << last(1);
    EXPECT_EQ(last(), "Invalid function.");
    // An item that is no UDF fails at once.
    FunctionItem wrong = udf("{ return 1; }");
    wrong.ItemType = TAL4objs::ftDDF;
    // The dialog is opened for a UDF while the item says DDF, so the refusal comes when the test
    // asks for the script, and it is listed like a failure of sample 1.
    editor(run, 1, wrong, false);
    click(2);
    EXPECT_EQ(output().back(), "Invalid function.");
    EXPECT_EQ(last(1), "The script is not an UDF - Sample 1");
}

TEST_F(ScriptEditor, StopEndsTheLoopAfterTheCurrentSampleAndTheEditorStaysBusyUntilThen)
{
    qlm::RunFixture::Rows rows;
    for (int i = 0; i < 400; ++i) rows.push_back({double(i), 1.0});
    auto run = open(withData(rows));
    frmScript& d = editor(run, 1, udf("{ return terminals[0] * 2; }"), false);
    bool stopped = false;
    std::vector<bool> enabledAfterStop;
    // Starts as true, so the check below fails if the watcher did not get to try closing the
    // dialog.
    bool closedWhileBusy = true;
    QTimer watcher;
    // A timer without delay fires whenever events are handled. Since click(2) returns only after
    // the run, the watcher can act only if the loop handles events between its samples.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Two heading lines and 40 results make 42 lines, which is where the 40 evaluated samples
        // below come from. The exact count holds only if events are handled after each sample.
        if (stopped || d.lstOutput->count() < 2 + 40) return;
        stopped = true;
        QTest::mouseClick(d.cmdControl[3], Qt::LeftButton);
        // Stop only asks: nothing else can start and the dialog stays.
        for (int b : {0, 1, 2}) enabledAfterStop.push_back(d.cmdControl[static_cast<std::size_t>(b)]->isEnabled());
        d.close();
        closedWhileBusy = !d.isVisible();
        // Escape is another way out of a dialog and is tried apart from close(); either one
        // succeeding sets the flag.
        QTest::keyClick(&d, Qt::Key_Escape);
        closedWhileBusy = closedWhileBusy || !d.isVisible();
    });
    watcher.start();
    click(2);
    watcher.stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(enabledAfterStop, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(closedWhileBusy);
    EXPECT_EQ(last(1), "Evaluated 40 samples without errors.");
    EXPECT_EQ(last(), "The test was stopped.");
    EXPECT_FALSE(d.busy());
    EXPECT_TRUE(d.cmdControl[2]->isEnabled());

    // A stopped Save does not close the dialog.
    stopped = false;
    // With the flag cleared, the same watcher presses Stop again, this time during the test that
    // Save runs first.
    watcher.start();
    click(0);
    watcher.stop();
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.SavePressed());
}

TEST_F(ScriptEditor, TheDdfArityStaysWithinOneToFourAndTheHeadFollows)
{
    auto run = open(withData({{1, 2}}));
    FunctionItem item;
    item.Name = item.symbol = "DDF3";
    frmScript& d = editor(run, 2, item, true);
    EXPECT_TRUE(d.txtArity->isEnabled());
    // A DDF is tested with a single run, so there is no loop to stop.
    EXPECT_FALSE(d.cmdControl[3]->isVisible());
    // A digit outside the range is replaced by the nearest limit, 7 by 4 and 0 by 1, and the
    // header lists that many parameters. The box is cleared between the entries so that each digit
    // is judged alone.
    QTest::keyClicks(d.txtArity, "7");
    EXPECT_EQ(d.txtArity->text(), "4");
    EXPECT_EQ(d.txtFunctionHeader->text(), "function DDF3(x0,x1,x2,x3)");
    d.txtArity->clear();
    QTest::keyClicks(d.txtArity, "0");
    EXPECT_EQ(d.txtArity->text(), "1");
    EXPECT_EQ(d.txtFunctionHeader->text(), "function DDF3(x0)");
    d.txtArity->clear();
    QTest::keyClicks(d.txtArity, "x3");  // letters are dropped
    EXPECT_EQ(d.txtArity->text(), "3");
    EXPECT_EQ(d.txtFunctionHeader->text(), "function DDF3(x0,x1,x2)");

    d.txtCode->setPlainText("{ return x0 * x1 - x2; }");
    click(2);
    EXPECT_EQ(output(), (std::vector<std::string>{"Testing DDF...", "The DDF is valid."}));
    qlmtest::screenshot(d, "script-editor-ddf-" + QGuiApplication::platformName().toStdString());
    // The divisor is 0 only when x1 is 2, so the expected message also fixes the value that the
    // test passes for x1.
    d.txtCode->setPlainText("{ return x0 / (x1 - 2); }");
    click(2);
    // The whole list is compared, which shows that each test starts with an empty output.
    EXPECT_EQ(output(), (std::vector<std::string>{"Testing DDF...", "Division by zero or infinite result.", "Invalid DDF."}));
    d.txtArity->clear();
    click(2);
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_EQ(prompt->shown.back(), "Arity is invalid. Please provide a value between 1 and 4");
    // An empty arity is refused with a message, so a valid one has to be typed before Save can go
    // through.
    QTest::keyClicks(d.txtArity, "2");
    d.txtCode->setPlainText("{ return x0 + x1; }");
    click(0);
    EXPECT_TRUE(d.SavePressed());
    EXPECT_EQ(d.FunctionItm().ItemType, TAL4objs::ftDDF);
    EXPECT_EQ(d.FunctionItm().Arity, 2);
    EXPECT_EQ(d.FunctionItm().ParameterList, "(x0,x1)");
}

TEST_F(ScriptEditor, TabsInTheBodyStopAtTwentyFortyAndEightyDialogUnits)
{
    auto run = open(withData({{1, 2}}));
    FunctionItem item;
    item.Name = item.symbol = "DDF1";
    frmScript& d = editor(run, 2, item, true);
    // A dialog unit is a quarter of the dialog font's average character.
    const double unit = QFontMetricsF(d.font()).horizontalAdvance(
                            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                        52.0 / 4.0;
    d.txtCode->clear();
    d.txtCode->setFocus();
    QTest::keyClick(d.txtCode, Qt::Key_Tab);
    QTest::keyClick(d.txtCode, Qt::Key_Tab);
    QTest::keyClick(d.txtCode, Qt::Key_Tab);
    QTest::keyClick(d.txtCode, Qt::Key_Tab);
    ASSERT_EQ(d.txtCode->toPlainText(), "\t\t\t\t") << "Tab goes into the body";
    QTextCursor cursor(d.txtCode->document());
    // The first position includes the margin of the text box, so it is subtracted from each
    // measured stop.
    const int start = d.txtCode->cursorRect(cursor).left();
    // The fourth value shows that stops go on at steps of 40 units behind the last one given.
    const double expected[] = {20, 40, 80, 120};
    for (int i = 0; i < 4; ++i) {
        // Position i + 1 lies right behind tab number i + 1, so its left edge is where that tab
        // ended. The tolerance covers the rounding to whole pixels.
        cursor.setPosition(i + 1);
        EXPECT_NEAR(d.txtCode->cursorRect(cursor).left() - start, expected[i] * unit, 1.5) << "stop " << i + 1;
    }
}

TEST_F(ScriptEditor, CancelClosesWithoutSaving)
{
    auto run = open(withData({{1, 2}}));
    frmScript& d = editor(run, 1, udf("{ return 1; }"), false);
    // The body of an existing item is shown as it is, without the template a new one gets.
    EXPECT_EQ(d.Code(), "{ return 1; }");
    click(1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.SavePressed());
}

}  // namespace
