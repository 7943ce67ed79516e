// The settings panel driven as a person drives it: typing into its fields,
// clicking its lists, boxes and buttons, and answering its questions.
#include "Fakes.h"
#include "TabLook.h"
#include "TestSettings.h"
#include "RunControl.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SettingsHelpers.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/settings/ctlSettings.h"

#include "RunFixture/RunFixture.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <cmath>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

using TAL4BaseControl::ctlSettings;
using TAL4BaseControl::SettingsPanelWidget;
namespace rh = TAL4BaseControl::RunHelper;

namespace {

using runcontrol_test::loadRun;
using Recorder = runcontrol_test::RecordingPrompt;

// The workspace's side of the panel's events, as far as the panel relies on it.
class Host : public TAL4BaseControl::IPanelEventHost {
public:
    // The argument array is also the way back to the panel: the host answers by overwriting an
    // element, so the sender must supply an array long enough for its event. Names without a
    // branch here are still recorded, which lets a test count them.
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray& args) override
    {
        events.push_back(event);
        if (event == "ShowMsgBox") {
            // The question text is read from element 0 and the button code goes into element 2.
            // With the default answer of 6 a test that sets nothing agrees to whatever is asked.
            questions.push_back(args[0].toText());
            args[2] = qlm::Variant(answer);
        } else if (event == "ConsistencyBroken") {
            // Dropping the models is the host's part of the event, so a test that sees HasModels()
            // turn false knows that the panel raised it. A run without models is left untouched.
            if (run && run->HasModels()) run->RunModels()->Clear();
        } else if (event == "TimeSeriesValuesChanged") {
            // The three numbers are embedding dimension, delay time and testing predictions, in
            // that order. Setting element 3 to true refuses the change, and the panel then goes
            // back to the stored values.
            seriesValues.push_back({args[0].toInt32(), args[1].toInt32(), args[2].toInt32()});
            args[3] = qlm::Variant(cancelSeries);
        }
    }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
    std::shared_ptr<TAL4objs::Run> run;
    std::vector<std::string> events;
    std::vector<std::string> questions;
    // 6 is Yes and 7 is No, the codes of the Windows message box.
    std::int32_t answer = 6;
    bool cancelSeries = false;
    std::vector<std::array<std::int32_t, 3>> seriesValues;
};

using fakes::ErrorRecorder;

// A time-series run: 100 records in the series, embedding 10, delay 1.
qlm::RunFixture timeSeries(int stored = 0, int testing = 0)
{
    // Builds the run behind the time-series tests. The stored parameters and the rows have to
    // agree: with 100 records, embedding 10 and delay 1, 100 - 10 = 90 training rows are left.
    qlm::RunFixture f;
    f.withEvolution(2, 30, 6, 3, 0)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 1)
        .set("data#UseTestSet", 1)
        .set("set_gen#tsEmbeddDim", 10)
        .set("set_gen#tsDelayTime", 1)
        .set("set_gen#tsTestSamples", stored)
        .set("set_gen#tsIsTesting", testing)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2));
    qlm::RunFixture::Rows rows, test;
    for (int i = 0; i < 90; ++i) {
        // Each row is a window on one sine curve, moved on by one step: ten inputs and, at j = 10,
        // the value that follows them as the target. Row 0 runs from sin(0) to sin(1.0).
        std::vector<double> row;
        for (int j = 0; j <= 10; ++j) row.push_back(std::sin(0.1 * (i + j)));
        rows.push_back(row);
    }
    // The number of rows matters: 45 / 10 = 4.5 is a tie, which lets the test of the Testing mode
    // tell rounding to even (4) from rounding up (5).
    for (int i = 0; i < 45; ++i) test.push_back({std::sin(0.1 * i), std::cos(0.1 * i)});
    f.trainingSet(rows).testingSet(test).set("data#test_Samples", 100);
    return f;
}

// Builds the run for the other categories: 0 is Function Finding, 1 Classification and 3 Logic
// Synthesis. With testing false the run has neither a testing set nor the flag that says it uses
// one.
qlm::RunFixture regression(int category = 0, bool testing = true)
{
    qlm::RunFixture f;
    f.withEvolution(category, 30, 6, 3, category == 1 || category == 3 ? 23 : 0)
        .set("set_ncs#NCuse", "0")
        .set("data#UseTestSet", testing ? 1 : 0)
        .set("set_ncs#NCnumconsts", 1)
        .set("set_ncs#NCtype", 0)
        .set("set_gen#ACIEnabled", "1")
        .set("set_gen#ACIGenerations", 50)
        .set("set_gen#ACICycles", 3)
        .set("set_gen#ACIMaxComplexity", 5)
        .set("set_ff#Threshold", 0.5)
        .set("set_ff#WithParsimony", "0")
        .set("set_ff#CFFTrainMaxFitness", 1000.0)
        .set("set_ff#CFFTestMaxFitness", 1000.0)
        .set("set_ff#CFFTimeout", 1000.0)
        .set("set_ff#CustomFitnessFunction", "")
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2));
    qlm::RunFixture::Rows rows, test;
    for (int i = 0; i < 20; ++i) {
        // The inputs cycle with periods 7 and 5, so no pair comes twice within the 20 rows. For i
        // = 1, a is 1.5, b is 4 and the target is 1.5 x 4 + 1.5 = 7.5. Classification alternates
        // the targets 0 and 1 instead.
        const double a = 0.5 + i % 7, b = 1.0 + (i * 3) % 5;
        rows.push_back({a, b, category == 1 ? double(i % 2) : a * b + a});
    }
    // These rows follow the same formula as the training rows: with a = 1 + i and b = 2, a x b + a
    // is 3a, which is 3 + 3i.
    for (int i = 0; i < 6; ++i) test.push_back({1.0 + i, 2.0, category == 1 ? double(i % 2) : 3.0 + 3.0 * i});
    f.trainingSet(rows);
    if (testing) f.testingSet(test);
    return f;
}

// Holds what a panel test needs: a temporary folder, a recorder for messages, and the run, host
// and panel that open() creates together. Tests act on the widgets and then compare three views:
// the text shown, the parameters in the run and the events the host recorded.
class SettingsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAL4BaseControl::Engines::setFolder("");
        prompt = std::make_shared<Recorder>();
        TAL4Utilities::setMessageDisplay(prompt);
        // This option decides whether an invalidating edit asks first. It is switched on before
        // each test because one of the tests stores "0" in the same place.
        TAL4Utilities::RegistryShared().RegSaveSetting("CheckedMenus", "1049", "1");
    }
    void TearDown() override
    {
        // The panel goes before the message display and the library are taken down, so its
        // destructor still finds them. Left to the fixture's own destruction, it would outlive
        // both, since members are destroyed after TearDown.
        panel.reset();
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
    }

    // Takes a fixture through a file and the loader, so the panel works on a run read from disk.
    // The returned widget belongs to the current panel; a second call replaces panel, host and
    // run, and the test must go on with the new reference.
    SettingsPanelWidget& open(const qlm::RunFixture& fixture)
    {
        // The counter gives each call its own file, so a second open() in one test does not
        // overwrite the first run's file.
        const std::string path = dir.file("run" + std::to_string(++files) + ".evx");
        fixture.write(path);
        run = loadRun(path);
        host = std::make_shared<Host>();
        host->run = run;
        panel = std::make_shared<ctlSettings>();
        // The host is attached before Init, so events raised while the panel fills its controls
        // are recorded as well.
        panel->SetPanelHost(host);
        panel->Init({qlm::Variant(run), qlm::Variant("")});
        auto& w = *panel->panel();
        w.resize(900, 600);
        w.show();
        // Focus changes and isVisible() need a window that is really on screen. EXPECT is used
        // since gtest's ASSERT macros return without a value and cannot stand in a function that
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        return w;
    }

    // Replaces a field's text by typing, as a person does.
    static void type(QWidget* field, const QString& text)
    {
        // Each key is a change of its own, so the panel's rules also run on the texts in between:
        // typing 250 passes through 2 and 25. A value must therefore be reachable digit by digit,
        // and a correction at an early digit affects what follows.
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
        if (auto* editor = qobject_cast<QPlainTextEdit*>(field)) editor->selectAll();
        // The first key replaces the selection, as it does for a person.
        if (text.isEmpty()) {
            // An empty string sends no keys at all, so without this branch the old text would stay
            // in the field.
            QTest::keyClick(field, Qt::Key_Delete);
            return;
        }
        // A line break is sent as the Return key, which suits the multi-line editor. Text meant
        // for a one-line field should contain none.
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(field, Qt::Key_Return);
            if (!lines[i].isEmpty()) QTest::keyClicks(field, lines[i]);
        }
    }
    // A click on the box itself (a stretched check box has room beside its text).
    static void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    static void choose(QComboBox* combo, const QString& text)
    {
        // findText returns -1 for a caption that is not in the list. The assertion then leaves
        // this helper only; the calling test runs on with the selection unchanged.
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        // Picking the entry that is already current emits no change signal, so a test that waits
        // for a reaction has to choose a different one.
        combo->setFocus();
        combo->setCurrentIndex(index);  // what picking the entry in the list does
    }

    // Reads through the same helper as the program, with an empty Variant as the default, so a
    // missing key does not stop the test here. Use kept() where the stored spelling itself
    // matters.
    std::string param(const std::string& key) const { return rh::GetRunParameter(key, *run, qlm::Variant()).toText(); }
    double number(const std::string& key) const { return rh::ToDouble(rh::GetRunParameter(key, *run, qlm::Variant())); }
    // The value as the run keeps it, read past the run-parameter helpers
    // (which read a comma-typed text as its number).
    std::string kept(const std::string& key) const { return run->Parameters()->GetValue(key).Value.toText(); }
    // A number as the user types and reads it: "." stands for the locale's decimal separator.
    static QString typed(const char* text) { return QString::fromStdString(tal4test::local(text)); }

    // Declared first and so destroyed last: the folder with the run files outlives the run, host
    // and panel below it.
    qlmtest::TempDir dir;
    int files = 0;
    std::shared_ptr<Recorder> prompt;
    std::shared_ptr<TAL4objs::Run> run;
    std::shared_ptr<Host> host;
    std::shared_ptr<ctlSettings> panel;
};

// Compares the freshly opened panel with the numbers in regression(). It also fixes which index of
// txtOpVals stands for which setting, which the other tests rely on.
TEST_F(SettingsPanel, FortyTwoControlsAreBoundAndShowTheirParameters)
{
    auto& w = open(regression());
    TAL4UtilitiesUI::ParamsShared binding;
    int bound = 0;
    // Counts the controls that the binding accepts as tied to a run parameter. A control added to
    // the panel with a valid key changes this number, and the expectation has to follow.
    for (QWidget* c : TAL4UtilitiesUI::ParamsShared::Controls(w))
        if (binding.IsValid(c)) ++bound;
    EXPECT_EQ(bound, 42);
    ASSERT_EQ(w.tcSettings->count(), 4);
    EXPECT_EQ(w.tcSettings->tabText(0), "General Settings");
    EXPECT_EQ(w.tcSettings->tabText(3), "Numerical Constants");
    // Index 1 is the head, 0 the genes and 2 the chromosomes. Indices 10 and 18 show the sizes of
    // the training and testing sets, 20 and 6 rows, and index 15 the maximum complexity of 5.
    EXPECT_EQ(w.txtOpVals[1]->text(), "6");
    EXPECT_EQ(w.txtOpVals[0]->text(), "3");
    EXPECT_EQ(w.txtOpVals[2]->text(), "30");
    EXPECT_EQ(w.txtOpVals[10]->text(), "20");
    EXPECT_EQ(w.txtOpVals[18]->text(), "6");
    EXPECT_EQ(w.txtOpVals[15]->text(), "5");
    EXPECT_TRUE(w.chkAGC->isChecked());
    EXPECT_EQ(w.cmbCategoria->currentText(), "Function Finding");
    EXPECT_EQ(w.cmbErrorType->currentText(), "Relative with SR");
    EXPECT_EQ(w.txtGeneOps[0]->text(), typed("0.044")) << "a stored number in the user's form";
    EXPECT_EQ(w.txtGeneOps[2]->text(), typed("0.3"));
    EXPECT_EQ(w.chromSize->text(), "39") << "3 genes of head 6 and tail 7";
    EXPECT_EQ(w.maxAr->text(), "2");
    EXPECT_EQ(panel->Status(), "0");
    EXPECT_EQ(panel->FeatureName(), "Settings");
    EXPECT_FALSE(panel->ModelRequired());
}

TEST_F(SettingsPanel, TypedValuesReachTheRunAtOnce)
{
    auto& w = open(regression());
    type(w.txtOpVals[1], "8");
    EXPECT_EQ(number("set_gen#Head"), 8);
    // A tail is head x (arity - 1) + 1. Head 8 with arity 2 gives tail 9, so 17 positions per gene
    // and 51 for three genes.
    EXPECT_EQ(w.chromSize->text(), "51");
    type(w.txtOpVals[2], "250");
    EXPECT_EQ(number("set_gen#Chromosomes"), 250);
    w.tcSettings->setCurrentIndex(2);
    type(w.txtGeneOps[3], typed("0.25"));
    EXPECT_EQ(kept("set_gop#TwoPointRec"), "0.25") << "stored in the fixed form whatever the user's locale";
    click(w.chkSaveHistory);
    // Compares the stored flag with the box as it now stands, so the check holds whichever way the
    // box was set before the click.
    EXPECT_EQ(rh::GetRunParameterLong("set_gen#SaveRunHistory", *run), w.chkSaveHistory->isChecked() ? 1 : 0);
    click(w.chkAGC);
    // Switching the box off disables the fields 13 to 15. One text, one label and one scroll bar
    // are looked at, a different kind of control for each index.
    EXPECT_FALSE(w.txtOpVals[13]->isEnabled());
    EXPECT_FALSE(w.lblOpVals[14]->isEnabled());
    EXPECT_FALSE(w.vsOpVals[15]->isEnabled());
    EXPECT_EQ(rh::GetRunParameterLong("set_gen#ACIEnabled", *run), 0);
    EXPECT_TRUE(run->IsDirty());
}

TEST_F(SettingsPanel, NumericFieldsKeepTheirRanges)
{
    auto& w = open(regression());
    struct Case {
        std::int16_t field;
        const char* typed;
        const char* shown;
    };
    // The cases run on one panel, and their order matters: the second leaves one gene, so head 256
    // with its tail of 257 takes 513 positions and fits under the limit of 2049. Field 10 stops at
    // the 20 training rows and field 18 at the 6 testing rows.
    for (const Case& c : {Case{0, "65", "64"}, Case{0, "0", "1"}, Case{1, "300", "256"}, Case{10, "0", "1"},
                          Case{10, "999", "20"}, Case{18, "999", "6"}, Case{15, "70", "64"}}) {
        type(w.txtOpVals[c.field], c.typed);
        EXPECT_EQ(w.txtOpVals[c.field]->text(), c.shown) << c.field << " " << c.typed;
    }
    // Letters never reach a whole-number field.
    type(w.txtOpVals[2], "4x5");
    EXPECT_EQ(w.txtOpVals[2]->text(), "45");
    // Empty becomes 0 (then the field's minimum).
    type(w.txtOpVals[8], "");
    EXPECT_EQ(w.txtOpVals[8]->text(), "0");
    // The up-down runs upside down: one step up raises the number.
    type(w.txtOpVals[1], "6");
    // The head had to come down from 256 before the genes go up: five genes of 513 positions would
    // be 2565, over the limit, and the panel would have lowered the genes again.
    type(w.txtOpVals[0], "5");
    // The number and the bar's value add up to 65, so 5 genes stand at 60. One step down on the
    // bar gives 59, which is 6 genes.
    EXPECT_EQ(w.vsOpVals[0]->value(), 60);
    w.vsOpVals[0]->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(w.txtOpVals[0]->text(), "6");
    EXPECT_EQ(number("set_gen#Genes"), 6);
}

// A field for real numbers has to let unfinished text stand. Were "1e" or "-" corrected at once, a
// negative number or one with an exponent could never be typed.
TEST_F(SettingsPanel, ThresholdAcceptsNumbersInTheMaking)
{
    auto& w = open(regression(1));
    w.tcSettings->setCurrentIndex(1);
    ASSERT_TRUE(w.txtOpVals[9]->isEnabled()) << "Number of Hits in a classification run";
    for (const char* partial : {"1e", "1e-", "-"}) {
        type(w.txtOpVals[9], partial);
        EXPECT_EQ(w.txtOpVals[9]->text(), partial);
    }
    type(w.txtOpVals[9], typed("0.75"));
    EXPECT_EQ(kept("set_ff#Threshold"), "0.75");
}

// The chromosome may take 2049 positions. When a longer head breaks that limit, the genes give way
// first and the head stays as typed, without a message.
TEST_F(SettingsPanel, AHeadTooLongForTheLimitLowersTheGenes)
{
    auto& w = open(regression());
    type(w.txtOpVals[0], "20");
    // The first digits, 1 and 10, still leave room for 20 genes (20 x 21 = 420); the third makes a
    // gene 100 + 101 = 201 positions long and brings the reduction.
    type(w.txtOpVals[1], "100");
    // 20 genes of 201 exceed 2049: 2049 / 201 = 10 genes, 2010 positions.
    EXPECT_EQ(w.txtOpVals[0]->text(), "10");
    EXPECT_EQ(w.chromSize->text(), "2010");
    EXPECT_EQ(number("set_gen#Genes"), 10);
    // The maximum complexity was stored as 5 and is expected to have risen to at least the 10
    // genes that remain.
    EXPECT_GE(number("set_gen#ACIMaxComplexity"), 10);
    EXPECT_TRUE(prompt->shown.empty());

    // The chromosome arithmetic of the Part: head 10, 100 genes, arity 2.
    std::int32_t genes = 100, head = 10;
    // The first two arguments are changed in place. A gene of head 10 and arity 2 takes 21
    // positions; 2049 / 21 leaves 97 whole genes, and 97 x 21 = 2037.
    rh::ReduceHeadAndGenes(genes, head, 2, 1, 0);
    EXPECT_EQ(genes, 97);
    EXPECT_EQ(rh::ChromosomeLength(genes, head, 2, 0), 2037);
    // Here the gene has two stretches of tail length, as a gene with random constants does: 10 + 2
    // x 11 = 32.
    EXPECT_EQ(rh::GeneLength(10, 2, 2), 32);
}

TEST_F(SettingsPanel, AHeadThatAloneExceedsTheLimitIsReducedWithAMessage)
{
    qlm::RunFixture f = regression();
    // A function of ten arguments makes the tail grow nine times as fast as the head, so a gene of
    // head h takes 10h + 1 positions and one gene alone can pass the limit.
    f.addFunction(qlm::RunFixture::builtIn(9, "F10", 10));
    auto& w = open(f);
    EXPECT_EQ(w.maxAr->text(), "10");
    type(w.txtOpVals[1], "250");
    // One gene of head 250 and tail 2241 is longer than 2049 positions.
    const int head = w.txtOpVals[1]->text().toInt();
    // The reduced head is read from the field and not fixed here; the test asks that it is
    // smaller, that one gene is left, and that the message names the same number. At 10h + 1
    // positions, 204 is the largest head that fits.
    EXPECT_LT(head, 250);
    EXPECT_EQ(w.txtOpVals[0]->text(), "1");
    EXPECT_LE(w.chromSize->text().toInt(), 2049);
    // Stops the test when nothing was shown, since back() on an empty vector is undefined.
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_NE(prompt->shown.back().find("head size is now " + std::to_string(head)), std::string::npos)
        << prompt->shown.back();
}

TEST_F(SettingsPanel, CategoriesOfferTheirListsAndFields)
{
    auto& w = open(regression(1));
    ASSERT_EQ(w.cmbCategoria->count(), 3);
    EXPECT_EQ(w.cmbCategoria->itemText(2), "Logic Synthesis");
    EXPECT_EQ(w.cmbErrorType->count(), 16);
    EXPECT_EQ(w.cmbErrorType->itemText(0), "Number of Hits");
    // The item data holds the code written to the run, not the position in the list. Custom is the
    // last entry at index 15, yet its code is 13.
    EXPECT_EQ(w.cmbErrorType->itemData(15).toInt(), 13);
    choose(w.cmbErrorType, "MSE");
    // The same caption has a different code in each category: MSE is stored as 16 for
    // Classification and as 5 for Function Finding further down. Code must go by the stored number
    // together with the category, never by the caption alone.
    EXPECT_EQ(number("set_ff#ErrorType"), 16);
    EXPECT_EQ(host->count("FitnessFunctionChanged"), 1);

    choose(w.cmbCategoria, "Logic Synthesis");
    // A change of category refills both lists and writes the new selection to the run at once.
    // Logic Synthesis has its own ten linking functions, whose codes begin at 10001.
    EXPECT_EQ(w.cmbLinkFunction->count(), 10);
    EXPECT_EQ(w.cmbLinkFunction->itemData(0).toInt(), 10001);
    EXPECT_EQ(w.cmbErrorType->currentText(), "Number of Hits");
    for (std::int16_t i : {3, 4, 7, 8, 9}) EXPECT_FALSE(w.txtOpVals[i]->isEnabled()) << i;
    EXPECT_EQ(number("set_gen#ProblemCategory"), 3);
    EXPECT_EQ(number("set_gen#LinkingFunction"), 10001);

    choose(w.cmbCategoria, "Function Finding");
    EXPECT_EQ(w.cmbErrorType->count(), 19);
    EXPECT_EQ(w.cmbErrorType->itemText(0), "Relative with SR");
    EXPECT_TRUE(w.txtOpVals[7]->isEnabled());
    EXPECT_TRUE(w.txtOpVals[8]->isEnabled());
    choose(w.cmbErrorType, "MSE");
    EXPECT_EQ(number("set_ff#ErrorType"), 5);
    choose(w.cmbErrorType, "R-square");
    // R-square uses none of these three fields, whereas Relative with SR, chosen a moment before,
    // enabled 7 and 8.
    for (std::int16_t i : {7, 8, 9}) EXPECT_FALSE(w.txtOpVals[i]->isEnabled()) << i;
    EXPECT_TRUE(host->questions.empty()) << "a category change asks nothing";
}

// Choosing Custom clears the parsimony box as well as disabling it. Going back to another function
// only enables it again, so the user's tick is lost and has to be set anew.
TEST_F(SettingsPanel, CustomTakesParsimonyAwayAndTheOthersGiveItBack)
{
    auto& w = open(regression());
    w.tcSettings->setCurrentIndex(1);
    click(w.chkWithParsimony);
    EXPECT_EQ(rh::GetRunParameterLong("set_ff#WithParsimony", *run), 1);
    choose(w.cmbErrorType, "Custom");
    EXPECT_FALSE(w.chkWithParsimony->isEnabled());
    EXPECT_FALSE(w.chkWithParsimony->isChecked());
    EXPECT_TRUE(w.txtCustomFitnessFunction->isEnabled());
    // Command 1 is Copy, as its caption in the copy test shows; it is offered here while the
    // custom function is selected.
    EXPECT_TRUE(panel->Supports(1));
    choose(w.cmbErrorType, "RMSE");
    EXPECT_TRUE(w.chkWithParsimony->isEnabled());
    EXPECT_FALSE(w.chkWithParsimony->isChecked());
    EXPECT_FALSE(w.txtCustomFitnessFunction->isEnabled());
    EXPECT_FALSE(panel->Supports(1));
}

TEST_F(SettingsPanel, InvalidatingEditsAskFirstAndNoPutsTheValueBack)
{
    auto& w = open(regression().selectedModel(900, 800));
    // The question depends on there being models to lose, so the fixture's selected model must
    // have survived the loading before the edits mean anything.
    ASSERT_TRUE(run->HasModels());
    host->answer = 7;  // No
    type(w.txtOpVals[1], "9");
    ASSERT_FALSE(host->questions.empty());
    EXPECT_EQ(host->questions.front(),
              "If you change the Head Size all the\nModels in the Run History will be invalidated.\n\n"
              "Are you sure you want to proceed?");
    // After No, the field, the run and the models must all be as before; a field left at 9 would
    // no longer agree with the stored 6.
    EXPECT_EQ(w.txtOpVals[1]->text(), "6");
    EXPECT_EQ(number("set_gen#Head"), 6);
    EXPECT_TRUE(run->HasModels());
    EXPECT_EQ(host->count("ConsistencyBroken"), 0);

    // The linking function asks too, and No selects the stored one again.
    choose(w.cmbLinkFunction, "Multiplication");
    EXPECT_EQ(w.cmbLinkFunction->currentText(), "Addition");
    EXPECT_TRUE(run->HasModels());

    // A precision change asks nothing and keeps the models.
    host->questions.clear();
    w.tcSettings->setCurrentIndex(1);
    // Emptying the recorded questions beforehand makes the next check count this edit alone. The
    // precision changes how models are scored, not how they are built, so the panel raises
    // FitnessFunctionChanged and keeps them.
    type(w.txtOpVals[8], typed("0.5"));
    EXPECT_TRUE(host->questions.empty());
    EXPECT_TRUE(run->HasModels());
    EXPECT_GE(host->count("FitnessFunctionChanged"), 1);

    // Yes drops the models.
    host->answer = 6;
    w.tcSettings->setCurrentIndex(0);
    type(w.txtOpVals[0], "4");
    // The count covers the whole test, so 1 also shows that neither the refused edits nor the
    // change of precision raised the event.
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);
    EXPECT_FALSE(run->HasModels());
    EXPECT_EQ(number("set_gen#Genes"), 4);
}

TEST_F(SettingsPanel, WithTheOptionOffNothingIsAsked)
{
    TAL4Utilities::RegistryShared().RegSaveSetting("CheckedMenus", "1049", "0");
    auto& w = open(regression().selectedModel(900, 800));
    // The host would refuse if it were asked. That the new head is stored all the same shows that
    // no question stood in the way.
    host->answer = 7;
    type(w.txtOpVals[1], "9");
    EXPECT_TRUE(host->questions.empty());
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);
    EXPECT_FALSE(run->HasModels());
    EXPECT_EQ(number("set_gen#Head"), 9);
}

// The page stays disabled until the box is ticked. Ticking it changes the structure of the genes,
// so it counts as an invalidating edit and asks first.
TEST_F(SettingsPanel, RandomConstantsPageFollowsTheBox)
{
    auto& w = open(regression().selectedModel(900, 800));
    w.tcSettings->setCurrentIndex(3);
    EXPECT_TRUE(w.cmdDefaults->isVisible());
    EXPECT_FALSE(w.cmdDefaults->isEnabled());
    EXPECT_FALSE(w.txtNCncs->isEnabled());
    host->answer = 7;
    click(w.chkUseNCs);
    EXPECT_FALSE(w.chkUseNCs->isChecked()) << "No leaves the box as it was";
    EXPECT_TRUE(run->HasModels());
    host->answer = 6;
    click(w.chkUseNCs);
    EXPECT_TRUE(w.chkUseNCs->isChecked());
    EXPECT_FALSE(run->HasModels());
    EXPECT_TRUE(w.txtNCncs->isEnabled());
    EXPECT_TRUE(w.cmdDefaults->isEnabled());
    EXPECT_EQ(rh::GetRunParameterLong("set_ncs#NCuse", *run), 1);
    // Head 6, arity 2: 6 + 2 x 7 = 20 per gene.
    EXPECT_EQ(w.chromSize->text(), "60");

    // The number of constants is held between 1 and 100, and an empty text becomes the minimum,
    // not 0.
    for (auto [typed, shown] : {std::pair{"150", "100"}, std::pair{"0", "1"}, std::pair{"", "1"}}) {
        type(w.txtNCncs, typed);
        EXPECT_EQ(w.txtNCncs->text(), shown) << typed;
    }
    // Integer bounds are held to 32 bits, so a larger number stops at 2^31 - 1.
    type(w.txtNCVals[0], "3000000000");
    EXPECT_EQ(w.txtNCVals[0]->text(), "2147483647");
    choose(w.cmbNCType, "Floating-Point");
    type(w.txtNCVals[0], typed("2.5"));
    type(w.txtNCVals[1], typed("3.5"));
    EXPECT_EQ(w.txtNCVals[0]->text(), typed("2.5"));
    EXPECT_EQ(kept("set_ncs#NClbound"), "2.5");
    // Going from floating point to integer rounds the bounds already entered, with halves going to
    // the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. The run is updated along with the
    // fields.
    choose(w.cmbNCType, "Integer");
    EXPECT_EQ(w.txtNCVals[0]->text(), "2");
    EXPECT_EQ(w.txtNCVals[1]->text(), "4");
    EXPECT_DOUBLE_EQ(number("set_ncs#NCubound"), 4);
    type(w.txtNCGeneOps[0], typed("1.5"));
    // This field is cut to 1 while it still has the focus, unlike the rates on the operators page,
    // which wait until the focus leaves.
    EXPECT_EQ(w.txtNCGeneOps[0]->text(), "1");
    // Pasting puts the whole text in at once, so the lower limit is tested on a complete negative
    // number and not key by key.
    QApplication::clipboard()->setText("-3");
    w.txtNCGeneOps[1]->setFocus();
    w.txtNCGeneOps[1]->selectAll();
    QTest::keyClick(w.txtNCGeneOps[1], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.txtNCGeneOps[1]->text(), "0");
    QTest::mouseClick(w.cmdDefaults, Qt::LeftButton);
    EXPECT_EQ(w.txtNCGeneOps[0]->text(), typed("0.01"));
    EXPECT_DOUBLE_EQ(number("set_ncs#NCdcMutation"), 0.044);
}

// There are two rules for a rate: what a keystroke may add is decided at once, while the upper
// limit of 1 is applied when the field loses the focus.
TEST_F(SettingsPanel, OperatorRatesAreClampedWhenTheFocusLeaves)
{
    auto& w = open(regression());
    w.tcSettings->setCurrentIndex(2);
    EXPECT_TRUE(w.cmdDefaults->isVisible());
    type(w.txtGeneOps[0], typed("1.5"));
    EXPECT_EQ(w.txtGeneOps[0]->text(), typed("1.5")) << "kept while it has the focus";
    w.txtGeneOps[1]->setFocus();
    // The focus has to leave the field for the upper limit to act; until then 1.5 stays readable
    // as the user typed it.
    QTest::keyClick(w.txtGeneOps[0], Qt::Key_Tab);
    EXPECT_EQ(w.txtGeneOps[0]->text(), "1");
    EXPECT_DOUBLE_EQ(number("set_gop#Mutation"), 1);
    type(w.txtGeneOps[2], typed("-0.5"));
    EXPECT_EQ(w.txtGeneOps[2]->text(), typed("0.5")) << "no minus sign by typing";
    type(w.txtGeneOps[4], "2e0");
    // The threshold field lets "1e" stand as a number in the making, but a rate does not, so an
    // exponent cannot be typed here.
    EXPECT_EQ(w.txtGeneOps[4]->text(), "00") << "a rate is a number at every keystroke";
    type(w.txtGeneOps[3], "");
    EXPECT_EQ(w.txtGeneOps[3]->text(), "0");
    // A pasted minus sign gets no further than the change rule.
    QApplication::clipboard()->setText(typed("-0.5"));
    w.txtGeneOps[5]->setFocus();
    w.txtGeneOps[5]->selectAll();
    QTest::keyClick(w.txtGeneOps[5], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.txtGeneOps[5]->text(), "0");
    EXPECT_DOUBLE_EQ(number("set_gop#GeneTransp"), 0);
    QApplication::clipboard()->setText(typed("0.25"));
    w.txtGeneOps[5]->selectAll();
    QTest::keyClick(w.txtGeneOps[5], Qt::Key_V, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(number("set_gop#GeneTransp"), 0.25);
    // The defaults replace the extreme values left by the edits above, in the fields and in the
    // run alike.
    QTest::mouseClick(w.cmdDefaults, Qt::LeftButton);
    const char* defaults[8] = {"0.044", "0.1", "0.3", "0.3", "0.1", "0.1", "0.1", "0.1"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w.txtGeneOps[static_cast<std::size_t>(i)]->text(), typed(defaults[i]));
    EXPECT_DOUBLE_EQ(number("set_gop#OnePointRec"), 0.3);
    w.tcSettings->setCurrentIndex(0);
    // The button serves the pages that have defaults to restore; the general page has none, so it
    // disappears there.
    EXPECT_FALSE(w.cmdDefaults->isVisible());
}

TEST_F(SettingsPanel, CustomFitnessTestShowsTheExactMessages)
{
    auto& w = open(regression());
    w.tcSettings->setCurrentIndex(1);
    choose(w.cmbErrorType, "Custom");
    // One press of the test button and the verdict it leaves in the error box. The box is read
    // right after the click, so the panel must finish the test before the click returns.
    const auto test = [&] {
        QTest::mouseClick(w.cmdTestFunction, Qt::LeftButton);
        return w.txtErrors->toPlainText().toStdString();
    };
    type(w.txtCustomFitnessFunction, "   ");
    EXPECT_EQ(test(), "Function is empty.");
    type(w.txtCustomFitnessFunction, "return aParameters[0] + aOutputTarget.length;");
    EXPECT_EQ(param("set_ff#CustomFitnessFunction"), "return aParameters[0] + aOutputTarget.length;");
    // The two maxima are tested one after the other: first the training maximum is made wrong,
    // then it is mended and the testing maximum is emptied, so each message can have one cause
    // only.
    type(w.txtOpVals[11], "0");
    EXPECT_EQ(test(), "Max. Training Fitness is invalid; must be greater than zero.");
    type(w.txtOpVals[11], typed("0.5"));
    type(w.txtOpVals[17], "");
    EXPECT_EQ(w.txtOpVals[17]->text(), "0");
    EXPECT_EQ(test(), "Max. Testing Fitness is invalid; must be greater than zero.");
    type(w.txtOpVals[17], "10");
    type(w.txtOpVals[12], "");
    EXPECT_EQ(test(), "Correct function.");
    type(w.txtCustomFitnessFunction, "return (;");
    const std::string syntax = test();
    EXPECT_EQ(syntax.rfind("Error 1002 at line 6: ", 0), 0u) << syntax;
    EXPECT_EQ(test(), syntax) << "a second test replaces the text";
    // The checks of the result are the test's own: worded by their
    // description, as the script editor words them, with no engine line.
    // Only blanks make an empty body: tabs and line breaks are compiled.
    const std::pair<const char*, const char*> results[] = {
        {"var x = 1;", "The function must return a value."},
        {"return '';", "The function must return a value."},
        {"\t\t", "The function must return a value."},
        {"  \n  ", "The function must return a value."},
        {"return 'a';", "The function must return a numeric value."},
        {"return 0/0;", "Undefined result."},
        {"return 1/0;", "Division by zero or infinite result."},
    };
    for (const auto& [body, message] : results) {
        type(w.txtCustomFitnessFunction, body);
        EXPECT_EQ(test(), message) << body;
    }
    // The loop never ends by itself. The engine's time limit has to break it off, otherwise the
    // click would not return and the test would hang.
    type(w.txtCustomFitnessFunction, "while (true) {}");
    const std::string timeout = test();
    EXPECT_EQ(timeout.rfind("Error 5900 at line", 0), 0u) << timeout;
}

TEST_F(SettingsPanel, WithoutATestingSetTheTestingMaximumIsHiddenAndNotChecked)
{
    auto& w = open(regression(0, false));
    w.tcSettings->setCurrentIndex(1);
    choose(w.cmbErrorType, "Custom");
    // isVisibleTo asks whether the field would show within the panel, so it reports the field's
    // own hidden state and not that of the window.
    EXPECT_FALSE(w.txtOpVals[17]->isVisibleTo(&w));
    EXPECT_FALSE(w.txtOpVals[18]->isEnabled());
    EXPECT_FALSE(w.cmdSamplesReset[2]->isEnabled());
    type(w.txtCustomFitnessFunction, "return 1;");
    QTest::mouseClick(w.cmdTestFunction, Qt::LeftButton);
    EXPECT_EQ(w.txtErrors->toPlainText(), "Correct function.");
}

// Checks a stored run without any panel. Each case breaks a single thing, and the recorder tells
// which message came, so the wording is tied to its cause.
TEST(CustomFitnessChecks, ValidateNamesTheFirstFailure)
{
    qlmtest::TempDir dir;
    auto shown = std::make_shared<Recorder>();
    TAL4Utilities::setMessageDisplay(shown);
    struct Case {
        const char* body;
        double train;
        double test;
        bool removeBody;
        const char* message;  // "" for a pass
    };
    const Case cases[] = {
        {"return 1;", 10, 10, false, ""},
        {"", 10, 10, false, "Invalid or empty Custom Fitness Function."},
        {"", 10, 10, true, "Invalid or empty Custom Fitness Function."},
        {"return 1;", 0, 10, false, "Invalid Max. Training Fitness (must be numeric and greater than zero)."},
        {"return 1;", -1, 10, false, "Invalid Max. Training Fitness (must be numeric and greater than zero)."},
        {"return 1;", 0.5, 0, false, "Invalid Max. Testing Fitness (must be numeric and greater than zero)."},
        {"return (;", 10, 10, false, "The custom fitness code does not compile."},
        // Code that compiles but never ends is a time-out, not a compile error.
        {"while (true) {} return 1;", 10, 10, false,
         "The custom fitness code did not finish within the time-out of 1000 ms.\r\n"
         "Please check the code or raise the Timeout."},
    };
    int n = 0;
    for (const Case& c : cases) {
        qlm::RunFixture f = regression();
        // 13 selects the custom function. Without it the validation would return true before
        // looking at the body or the maxima, as the last part of this test shows.
        f.set("set_ff#ErrorType", 13)
            .set("set_ff#CFFTrainMaxFitness", c.train)
            .set("set_ff#CFFTestMaxFitness", c.test)
            .set("set_ff#CustomFitnessFunction", c.body);
        // A missing key and an empty text are different states of the run file; both have to end
        // in the same message.
        if (c.removeBody) f.remove("set_ff#CustomFitnessFunction");
        const std::string path = dir.file("c" + std::to_string(++n) + ".evx");
        f.write(path);
        auto run = loadRun(path);
        // The recorder is shared by the cases, so it is emptied before each call. The size of 1
        // below then means exactly one message for this case.
        shown->shown.clear();
        const bool ok = TAL4BaseControl::FitnessFunctionHelpers::ValidateCustomFitness(*run);
        EXPECT_EQ(ok, std::string(c.message).empty()) << n;
        if (*c.message) {
            ASSERT_EQ(shown->shown.size(), 1u) << n;
            EXPECT_EQ(shown->shown[0], c.message) << n;
        }
    }
    // Another fitness function passes without any check.
    qlm::RunFixture f = regression();
    f.set("set_ff#CFFTrainMaxFitness", 0.0);
    f.write(dir.file("other.evx"));
    EXPECT_TRUE(TAL4BaseControl::FitnessFunctionHelpers::ValidateCustomFitness(*loadRun(dir.file("other.evx"))));
    // The message display is global and this test has no fixture to put it back, so it must be
    // cleared here.
    TAL4Utilities::setMessageDisplay(nullptr);
}

// The four variable lines are part of the contract with users' scripts: the names are what a
// custom function may use, and the number of lines shifts the line numbers in error messages.
TEST(CustomFitnessChecks, WrapsTheBodyAndCountsTheLargerClass)
{
    EXPECT_EQ(TAL4BaseControl::FitnessFunctionHelpers::WrapCustomFitness("return 1;"),
              "function CustomFitness(qlmtTarget, qlmtOutput, qlmtParams, qlmtModelInfo){\r\n"
              "var aOutputTarget = qlmtTarget.toArray(); \r\n"
              "var aOutputModel = qlmtOutput.toArray(); \r\n"
              "var aParameters = qlmtParams.toArray(); \r\n"
              "var aModelInfo = qlmtModelInfo.toArray(); \r\n"
              "return 1;}");
    qlmtest::TempDir dir;
    // Element 4 of aParameters is the size of the larger class: with 1, 0, 0, 1, 0 there are three
    // zeros and two ones, so 3. A column that holds a single class gives 0.
    for (auto [targets, expected] :
         {std::pair{std::vector<double>{1, 0, 0, 1, 0}, 3}, std::pair{std::vector<double>{1, 1, 1, 1, 1}, 0}}) {
        qlm::RunFixture f = regression(1);
        qlm::RunFixture::Rows rows;
        for (double t : targets) rows.push_back({1.0, t});
        // The script itself does the checking: it throws when element 4 is not the expected
        // number, so a wrong count comes back as a failed compile check with the found value in
        // the message.
        f.trainingSet(rows)
            .set("set_ff#CustomFitnessFunction", "if (aParameters[4] != " + std::to_string(expected) +
                                                     ") throw new Error('p4 ' + aParameters[4]); return 1;");
        f.write(dir.file("cl.evx"));
        auto run = loadRun(dir.file("cl.evx"));
        std::string message;
        EXPECT_TRUE(TAL4BaseControl::FitnessFunctionHelpers::CompileCustomFitness(*run, message)) << message;
    }
}

TEST(TimeSeriesChecks, TheCountOfCasesDecides)
{
    qlmtest::TempDir dir;
    qlm::RunFixture f = regression();
    f.set("data#test_Samples", 100);
    f.write(dir.file("ts.evx"));
    auto run = loadRun(dir.file("ts.evx"));
    namespace ts = TAL4BaseControl::TimeSeriesHelpers;
    struct Case {
        int embedding, delay, predictions;
        bool valid;
    };
    // What must stay above zero is 100 / delay - embedding - predictions. For 10, 1, 89 it is 1
    // and for 90 it is 0. For 20, 3, 13 it is 33.33 - 33 = 0.33, which passes here because the
    // fraction counts. A delay of 0 or below is refused.
    for (const Case& c : {Case{10, 1, 89, true}, Case{10, 1, 90, false}, Case{20, 3, 13, true}, Case{5, 0, 1, false},
                          Case{5, -1, 1, false}}) {
        EXPECT_EQ(ts::IsTimeSeriesInputValid(*run, c.embedding, c.delay, c.predictions), c.valid)
            << c.embedding << " " << c.delay << " " << c.predictions;
    }
    EXPECT_EQ(ts::TimeSeriesErrorMessage(4), "Invalid Delay Time.");
    EXPECT_EQ(ts::TimeSeriesErrorMessage(7), "Invalid Time Series settings.");
    EXPECT_TRUE(ts::IsTimeSeriesPrediction(*run)) << "a function-finding run";
    // The host's check takes the whole part: 100 / 3 - 13 - 20 = 0.33 is no case.
    auto shown = std::make_shared<Recorder>();
    TAL4Utilities::setMessageDisplay(shown);
    EXPECT_FALSE(ts::ValidateTimeSeriesSettings(*run, 20, 3, 13));
    ASSERT_EQ(shown->shown.size(), 1u);
    EXPECT_EQ(shown->shown[0], "The number of Testing is not valid. Please use a lower value.");
    TAL4Utilities::setMessageDisplay(nullptr);
}

TEST(SettingsControlHelperTexts, SubjectsAndNames)
{
    namespace sc = TAL4BaseControl::SettingsControlHelper;
    EXPECT_EQ(sc::ChangePromptSubject(3), "the Embedding Dimension");
    EXPECT_EQ(sc::ChangePromptSubject(16), "the number of Testing Predictions");
    EXPECT_EQ(sc::ChangePromptSubject(2), "");
    // The settings that spoil existing models are genes, head, embedding dimension, delay time and
    // testing predictions. An index added here also needs its text in ChangePromptSubject, or the
    // question would name nothing.
    for (int i = 0; i <= 18; ++i) EXPECT_EQ(sc::InvalidatesModels(i), i == 0 || i == 1 || i == 3 || i == 4 || i == 16);
}

// Restore serves two cases: coming back to a panel that was only hidden, where its own run is
// kept, and filling a panel after Clear, where the run passed in is taken.
TEST_F(SettingsPanel, RestoreAfterHidingAndClearingTakesTheGivenRun)
{
    auto& w = open(regression());
    w.tcSettings->setCurrentIndex(2);
    EXPECT_EQ(panel->Status(), "2");
    // Switching to the panel with the custom fitness function.
    qlm::Variant unused;
    qlm::ObjectPtr given = run;
    // This state does more than choose a page: it opens the fitness page and selects Custom,
    // although the run held another function, and the selection is written to the run.
    std::string status = "11";
    panel->Restore(unused, given, status);
    EXPECT_EQ(w.tcSettings->currentIndex(), 1);
    EXPECT_EQ(w.cmbErrorType->currentText(), "Custom");
    EXPECT_EQ(number("set_ff#ErrorType"), 13);

    // After Clear the next Restore builds the panel again for the run it is given.
    panel->Clear();
    // Clear drops both the pages and the run. The absence of pages is what makes the next Restore
    // build the panel again.
    EXPECT_EQ(w.tcSettings->count(), 0);
    EXPECT_EQ(panel->run(), nullptr);
    const std::string other = dir.file("other.evx");
    regression(1).write(other);
    auto second = loadRun(other);
    given = second;
    status.clear();
    panel->Restore(unused, given, status);
    EXPECT_EQ(panel->run(), second);
    EXPECT_EQ(w.tcSettings->count(), 4);
    EXPECT_EQ(w.tcSettings->currentIndex(), 0);
    EXPECT_EQ(w.cmbCategoria->currentText(), "Classification");

    // While the tabs exist another run does not replace the kept one.
    given = run;
    // The argument is passed over here because the pages still exist. To show a different run, the
    // caller has to call Clear first.
    panel->Restore(unused, given, status);
    EXPECT_EQ(panel->run(), second);
}

// Takes a screenshot of each page with typical content and then compares the look of the tab bar
// with the configured settings.
TEST_F(SettingsPanel, TheFourTabsLookRight)
{
    // The application's own settings apply as long as this object lives. It is created before the
    // panel so that the panel is built with them.
    const tal4test::UsingSettings shipped(tal4test::Settings::fromFile(tal4test::appConfigPath()));
    auto& w = open(regression(0).selectedModel(900, 800));
    const std::string platform = QGuiApplication::platformName().toStdString();
    const char* names[4] = {"general", "fitness", "operators", "constants"};
    for (int i = 0; i < 4; ++i) {
        w.tcSettings->setCurrentIndex(i);
        if (i == 1) {
            choose(w.cmbErrorType, "Custom");
            type(w.txtCustomFitnessFunction, "var sum = 0;\nfor (var i = 0; i < aOutputTarget.length; i++)\n"
                                             "  sum += Math.abs(aOutputTarget[i] - aOutputModel[i]);\n"
                                             "return 1000 / (1 + sum);");
            QTest::mouseClick(w.cmdTestFunction, Qt::LeftButton);
            EXPECT_EQ(w.txtErrors->toPlainText(), "Correct function.");
        }
        // The run has a model, so this click brings up the question; the host's default answer of
        // Yes lets it through.
        if (i == 3) click(w.chkUseNCs);
        // Gives the event loop time to paint the changed page before the picture is taken.
        QTest::qWait(20);
        qlmtest::screenshot(w, std::string("settings-") + names[i] + "-" + platform);
    }
    // The configured look: the selected tab bold, appearance 2 passed through.
    EXPECT_GT(tabtest::selectedInkRatio(*w.tcSettings->tabBar(), 2), 1.15);
    EXPECT_EQ(w.tcSettings->property("Appearance"), QVariant(2));
}

// Asks the workspace for the panel by name and checks the type it gets, so the name and the class
// must stay tied together.
TEST(SettingsPanelInWorkspace, TheWorkspaceHostsTheSettingsPanel)
{
    auto workspace = std::make_shared<TAL4BaseControl::Base>();
    auto object = workspace->panel("Settings");
    EXPECT_NE(std::dynamic_pointer_cast<ctlSettings>(object), nullptr);
}

}  // namespace

namespace {

// Edits to the time-series fields are gathered by a timer and reported in one event, so a user who
// changes several fields causes one rebuild and not one for each key.
TEST_F(SettingsPanel, TimeSeriesChangesWaitASecondAndComeOnce)
{
    auto& w = open(timeSeries());
    EXPECT_EQ(w.cmbCategoria->count(), 1);
    EXPECT_EQ(w.cmbCategoria->currentText(), "Time Series");
    EXPECT_EQ(w.lblOpVals[18]->text(), "Records in Time Series:");
    EXPECT_FALSE(w.txtOpVals[10]->isEnabled());
    EXPECT_FALSE(w.cmdSamplesReset[1]->isEnabled());
    EXPECT_TRUE(w.txtOpVals[3]->isVisibleTo(&w));
    EXPECT_FALSE(w.txtOpVals[16]->isEnabled()) << "prediction mode";
    EXPECT_EQ(w.cmbErrorType->count(), 19);

    type(w.txtOpVals[3], "12");
    type(w.txtOpVals[4], "2");
    EXPECT_TRUE(panel->timeSeriesTimer().isActive());
    // Nothing may have been reported yet: the timer is running, and both edits are still waiting
    // for it.
    EXPECT_TRUE(host->seriesValues.empty());
    // The macro keeps the event loop turning, without which the timer could not fire, and gives up
    // after three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!host->seriesValues.empty(), 3000);
    ASSERT_EQ(host->seriesValues.size(), 1u);
    // Both edits arrive together. The third number is 0 because the run is in prediction mode,
    // which has no testing predictions.
    EXPECT_EQ(host->seriesValues[0], (std::array<std::int32_t, 3>{12, 2, 0}));
    EXPECT_EQ(number("set_gen#tsEmbeddDim"), 12);
    EXPECT_EQ(number("set_gen#tsDelayTime"), 2);
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);

    // The host refuses: the stored values come back.
    host->cancelSeries = true;
    type(w.txtOpVals[3], "20");
    // Calls the timer's work directly, so this half of the test does not have to wait.
    panel->fireTimeSeriesUpdate();
    EXPECT_EQ(w.txtOpVals[3]->text(), "12");
}

// The order of the checks matters: the value is tested first, then the user is asked. Otherwise
// someone could agree to lose the models for a value that is then turned down.
TEST_F(SettingsPanel, AnInvalidTimeSeriesValueIsRefusedBeforeAnyQuestion)
{
    auto& w = open(timeSeries().selectedModel(500, 400));
    ASSERT_TRUE(run->HasModels());
    // An embedding of 0 builds no case at all.
    type(w.txtOpVals[3], "0");
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_EQ(prompt->shown.back(), "Invalid Embedding Dimension.");
    EXPECT_TRUE(host->questions.empty()) << "nothing to ask about a value that is refused";
    EXPECT_TRUE(run->HasModels());
    EXPECT_EQ(w.txtOpVals[3]->text(), "10");
    // A delay of 0 is refused as well.
    prompt->shown.clear();
    type(w.txtOpVals[4], "0");
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_EQ(prompt->shown.back(), "Invalid Delay Time.");
    EXPECT_EQ(w.txtOpVals[4]->text(), "1");
    EXPECT_TRUE(run->HasModels());
    // A refused value must not leave the timer running, or an event would follow for a change that
    // never took place.
    EXPECT_FALSE(panel->timeSeriesTimer().isActive());
}

// A change of mode is reported at once, without the timer that the typed fields wait for.
TEST_F(SettingsPanel, SwitchingToTestingProposesATenthOfTheRecords)
{
    auto& w = open(timeSeries());
    choose(w.cmbTimeSeriesMode, "Testing");
    ASSERT_FALSE(host->seriesValues.empty());
    EXPECT_EQ(host->seriesValues.back()[2], 4) << "45 rows / 10 = 4.5, halves to even";
    EXPECT_EQ(number("set_gen#tsIsTesting"), 1);
    EXPECT_TRUE(w.txtOpVals[16]->isEnabled());
    choose(w.cmbTimeSeriesMode, "Prediction");
    // Prediction mode has no testing samples, so the proposed number is set back to 0 in the field
    // and in the run.
    EXPECT_EQ(w.txtOpVals[16]->text(), "0");
    EXPECT_EQ(number("set_gen#tsTestSamples"), 0);
}

TEST_F(SettingsPanel, AFailingWriteIsReportedAndTheControlShowsTheRun)
{
    auto handler = std::make_shared<ErrorRecorder>();
    TAL4BaseControl::Library::setErrorHandler(handler);
    auto& w = open(regression());
    // A control whose key cannot be read makes every write of the panel fail.
    auto* broken = new QRadioButton(w.picGeneral);
    // The other keys join section and name with "#"; this one has none, so the binding fails on it
    // when the panel writes its controls.
    broken->setProperty("Tag", "set_gen;3");
    type(w.txtOpVals[2], "77");
    // Typing 77 is two changes and may report more than one error, so just the first is compared.
    ASSERT_FALSE(handler->handled.empty());
    EXPECT_EQ(handler->handled.front(), "Curvewright_ctlSettings_MarkChanged 9");
    EXPECT_EQ(number("set_gen#Chromosomes"), 30);
    EXPECT_EQ(w.txtOpVals[2]->text(), "30") << "the control shows what the run holds";
    // Deleting the button also takes it out of its parent, so the panel no longer meets it and the
    // next edit is written normally.
    delete broken;
    type(w.txtOpVals[2], "77");
    EXPECT_EQ(number("set_gen#Chromosomes"), 77);
}

}  // namespace

namespace {

// The fitness of given outputs through the real engine, on scikit-learn's
// Linnerud data (sit-ups against a line through the chin-ups).
TEST(FitnessOfGivenOutputs, TheEngineScoresAndTheRSquareFollows)
{
    // Compares the engine's results with an R-square worked out here from the same numbers, so the
    // two ways of computing check each other.
    TAL4BaseControl::Engines::setFolder("");
    const std::string file = "/usr/lib/python3/dist-packages/sklearn/datasets/data/linnerud_exercise.csv";
    std::istringstream in(qlmtest::readFile(file));
    std::string line;
    std::getline(in, line);  // "Chins Situps Jumps"
    std::vector<double> chins, situps;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double c = 0, u = 0, jumps = 0;
        // Lines without three numbers are skipped, which covers a blank line at the end; the count
        // of 20 below catches a file that could not be read as expected.
        if (!(fields >> c >> u >> jumps)) continue;
        chins.push_back(c);
        situps.push_back(u);
    }
    ASSERT_EQ(situps.size(), 20u);
    // A line through the chin-ups as the model's output.
    const double slope = 6.0;
    std::vector<double> outputs;
    for (double g : chins) outputs.push_back(80.0 + slope * g);

    qlmtest::TempDir dir;
    qlm::RunFixture f = regression();
    f.set("set_ff#ErrorType", 6).selectedModel(500, 400);  // RMSE
    f.write(dir.file("linnerud.evx"));
    auto run = loadRun(dir.file("linnerud.evx"));
    ASSERT_TRUE(run->HasModels());
    namespace ff = TAL4BaseControl::FitnessFunctionHelpers;
    const auto n = static_cast<std::int32_t>(situps.size());
    std::vector<std::int32_t> flags(situps.size(), 1);
    std::vector<double> results(ff::kResultsSize, 0.0);
    std::vector<double> targets = situps;
    ASSERT_TRUE(ff::CalculatePredictionFitness(*run, n, targets, outputs, flags, results));
    EXPECT_GT(results[1], 0.0);
    // Element 1 is the fitness and must not exceed element 3. Element 2 holds the R-square that is
    // checked next.
    EXPECT_LE(results[1], results[3]);
    // R-square of the two series, computed here independently.
    double mt = 0, mo = 0;
    for (int i = 0; i < n; ++i) {
        mt += targets[static_cast<std::size_t>(i)] / n;
        mo += outputs[static_cast<std::size_t>(i)] / n;
    }
    double sto = 0, stt = 0, soo = 0;
    for (int i = 0; i < n; ++i) {
        const double a = targets[static_cast<std::size_t>(i)] - mt, b = outputs[static_cast<std::size_t>(i)] - mo;
        sto += a * b;
        stt += a * a;
        soo += b * b;
    }
    // This is the squared correlation: the square of the summed products divided by the product of
    // the two sums of squares. It does not depend on the line's slope or offset, so the outputs
    // need not fit the data well.
    EXPECT_NEAR(results[2], sto * sto / (stt * soo), 1e-9);

    // A constant output has no R-square.
    std::vector<double> flat(situps.size(), 60.0);
    std::vector<double> again(ff::kResultsSize, 0.0);
    ASSERT_TRUE(ff::CalculatePredictionFitness(*run, n, targets, flat, flags, again));
    // With constant outputs the sum of their squared deviations is 0 and the quotient is
    // undefined; -1 marks this, a value no R-square can take.
    EXPECT_EQ(again[2], -1);

    // An id the engine does not know: False, element 2 left alone.
    run->Parameters()->SetValueEx("set_ff#ErrorType", 2, qlm::Variant(99));
    // Filled with 7 so that an element written during a refused call would show.
    std::vector<double> refused(ff::kResultsSize, 7.0);
    EXPECT_FALSE(ff::CalculatePredictionFitness(*run, n, targets, outputs, flags, refused));
    EXPECT_EQ(refused[2], 7.0);
}

TEST(FitnessOfGivenOutputs, ParsimonyMapsEveryCodeButTheCustomOne)
{
    qlmtest::TempDir dir;
    namespace ff = TAL4BaseControl::FitnessFunctionHelpers;
    struct Case {
        int code, parsimony, expected;
    };
    int n = 0;
    // Parsimony changes the code sent to the engine: 0 becomes 34 and 14 becomes 47. The distance
    // is not constant, so the mapping has to be looked up. Custom keeps 13, and without parsimony
    // even the unknown 99 passes through.
    for (const Case& c : {Case{13, 1, 13}, Case{0, 1, 34}, Case{14, 1, 47}, Case{6, 0, 6}, Case{99, 0, 99}}) {
        qlm::RunFixture f = regression();
        f.set("set_ff#ErrorType", c.code).set("set_ff#WithParsimony", c.parsimony ? "1" : "0");
        const std::string path = dir.file("p" + std::to_string(++n) + ".evx");
        f.write(path);
        EXPECT_EQ(ff::GetFitnessFunctionCode(*loadRun(path)), c.expected) << c.code;
    }
    // The comparison is case-sensitive: d0, d1 and D0 are three values, and the second d0 adds
    // nothing.
    EXPECT_EQ(ff::CountDistinct({"d0", "d1", "d0", "D0"}), 3);
}

}  // namespace

namespace {

TEST_F(SettingsPanel, CopyTakesTheSelectionOrTheWholeFunction)
{
    auto& w = open(regression());
    // The known text on the clipboard shows whether Copy left it alone.
    QApplication::clipboard()->setText("before");
    panel->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "nothing to copy on the general page";
    w.tcSettings->setCurrentIndex(1);
    choose(w.cmbErrorType, "Custom");
    type(w.txtCustomFitnessFunction, "return 42;");
    EXPECT_EQ(panel->GetCaption(1), "Copy");
    panel->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "return 42;");
    // After typing, the cursor stands at the end, so three steps to the left with Shift select the
    // last three characters, "42;".
    QTest::keyClick(w.txtCustomFitnessFunction, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(w.txtCustomFitnessFunction, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(w.txtCustomFitnessFunction, Qt::Key_Left, Qt::ShiftModifier);
    panel->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "42;");
}

// A logic-synthesis run saved before the template linked its genes by And
// holds addition: its settings show addition, and opening them changes
// neither the run nor its model; the logical functions stay on offer.
TEST_F(SettingsPanel, AnOldLogicRunLinkedByAdditionShowsAdditionAndKeepsIt)
{
    auto& w = open(regression(3).selectedModel(900, 800));
    ASSERT_TRUE(run->HasModels());
    EXPECT_EQ(w.cmbCategoria->currentText(), "Logic Synthesis");
    EXPECT_EQ(w.cmbLinkFunction->currentText(), "Addition");
    // The ten logical functions plus addition, which is added because this run still uses it.
    EXPECT_EQ(w.cmbLinkFunction->count(), 11);
    EXPECT_EQ(w.cmbLinkFunction->itemText(0), "And");
    EXPECT_EQ(param("set_gen#LinkingFunction"), "0");
    EXPECT_EQ(run->RunModels()->CurrentModel()->LinkingFunction(), 0);
    EXPECT_TRUE(host->questions.empty());
    qlmtest::screenshot(w, "settings-old-logic-run-addition");
    // Another setting changed writes the settings shown: addition still.
    type(w.txtOpVals[2], "40");
    EXPECT_EQ(number("set_gen#Chromosomes"), 40);
    EXPECT_EQ(param("set_gen#LinkingFunction"), "0");
    EXPECT_EQ(run->RunModels()->CurrentModel()->LinkingFunction(), 0);
    // The number of chromosomes does not invalidate models, so they survive an edit that writes
    // the settings back to the run.
    EXPECT_TRUE(run->HasModels());

    // And, once the user picks it, after the question for the models.
    host->answer = 7;  // No
    choose(w.cmbLinkFunction, "And");
    // One question in the whole test so far: neither opening the run nor the change of chromosomes
    // asked anything.
    EXPECT_EQ(host->questions.size(), 1u);
    EXPECT_EQ(w.cmbLinkFunction->currentText(), "Addition");
    EXPECT_EQ(param("set_gen#LinkingFunction"), "0");
    host->answer = 6;
    choose(w.cmbLinkFunction, "And");
    EXPECT_FALSE(run->HasModels());
    EXPECT_EQ(param("set_gen#LinkingFunction"), "10001");

    // A run made since shows And, with the ten logical functions alone.
    auto& fresh = open(regression(3).set("set_gen#LinkingFunction", 10001));
    EXPECT_EQ(fresh.cmbLinkFunction->currentText(), "And");
    EXPECT_EQ(fresh.cmbLinkFunction->count(), 10);
}

// In Logic Synthesis a constant is 0 or 1, so the type is fixed to Integer, a bound is a single
// digit and there are at most two constants.
TEST_F(SettingsPanel, LogicSynthesisConstantsAreBits)
{
    auto& w = open(regression(3));
    EXPECT_EQ(w.cmbCategoria->currentText(), "Logic Synthesis");
    EXPECT_EQ(w.cmbLinkFunction->itemText(0), "And");
    w.tcSettings->setCurrentIndex(3);
    click(w.chkUseNCs);
    ASSERT_TRUE(w.chkUseNCs->isChecked());
    EXPECT_EQ(w.cmbNCType->currentText(), "Integer");
    EXPECT_FALSE(w.cmbNCType->isEnabled());
    EXPECT_EQ(w.txtNCVals[1]->maxLength(), 1);
    type(w.txtNCVals[1], "7");
    EXPECT_EQ(w.txtNCVals[1]->text(), "1") << "only 0 and 1 pass";
    type(w.txtNCVals[1], "0");
    EXPECT_EQ(w.txtNCVals[1]->text(), "0");
    EXPECT_EQ(number("set_ncs#NCubound"), 0);
    type(w.txtNCncs, "3");
    EXPECT_EQ(w.txtNCncs->text(), "2");
    EXPECT_EQ(number("set_ncs#NCnumconsts"), 2);
}

}  // namespace
