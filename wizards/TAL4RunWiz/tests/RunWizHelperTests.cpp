// The wizards' helpers, record checks and window rules without a wizard.
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/RunWizHelper.h"
#include "TAL4RunWiz/Utility.h"
#include "TAL4RunWiz/WindowLimits.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4Utilities/Prompt.h"
#include "TALInterfaces/DataSet.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace TAL4RunWiz;

// Takes the place of the message box. The three lists grow together, so entries with the same
// index belong to one box.
class Shown : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        texts.push_back(text);
        styles.push_back(style);
        titles.push_back(title);
        return 1;
    }
    std::vector<std::string> texts, titles;
    std::vector<std::int32_t> styles;
};

// Parses text into a set in memory. The default separator 1 goes with the tabs in the tests'
// texts, and without labels the set names its columns itself.
std::shared_ptr<TALInterfaces::IDataSet> setOf(std::string text, bool labels, std::int32_t separator = 1)
{
    auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
    set->ParseString(text, separator, labels, 1, 0);
    return set;
}

struct Stripped {
    const char* text;
    const char* expected;
};
void PrintTo(const Stripped& s, std::ostream* os) { *os << '"' << s.text << '"'; }
class StripBracketed : public ::testing::TestWithParam<Stripped> {};

TEST_P(StripBracketed, RemovesTheBracketedPart)
{
    std::string text = GetParam().text;
    RunWizHelper::StripBracketedText(text);
    EXPECT_EQ(text, GetParam().expected);
}

// The cut runs from the first opening bracket to the last closing one and takes the blank on
// either side with it: "a [b] c [d] e" loses " [b] c [d] " and becomes "ae". A closing bracket
// without an opening one changes nothing.
INSTANTIATE_TEST_SUITE_P(Texts, StripBracketed,
                         ::testing::Values(Stripped{"Invalid value [row 3] in the file.", "Invalid valuein the file."},
                                           Stripped{"The file is empty. [41007]", "The file is empty."},
                                           Stripped{"a [b] c [d] e", "ae"},
                                           Stripped{"no brackets", "no brackets"},
                                           Stripped{"closing only] here", "closing only] here"},
                                           Stripped{"[all]", ""}));

TEST(RunWizHelper, ShowMessageStripsAndShowsAnInformationBoxUnlessSilent)
{
    auto shown = std::make_shared<Shown>();
    TAL4Utilities::setMessageDisplay(shown);
    Library::setAppTitle("Quillmar Test");
    RunWizHelper::ShowMessage("The file is empty. [41007]", true);
    // Checked between the two calls, so the message recorded later can come from the second one
    // alone.
    EXPECT_TRUE(shown->texts.empty());
    RunWizHelper::ShowMessage("The file is empty. [41007]");
    // The global state is put back before the assertions, because a failing ASSERT leaves the
    // function at once and the next test would inherit the recorder and the title.
    TAL4Utilities::setMessageDisplay(nullptr);
    Library::reset();
    ASSERT_EQ(shown->texts.size(), 1u);
    EXPECT_EQ(shown->texts[0], "The file is empty.");
    // The mask picks the icon bits out of the style, so the buttons do not matter; 64 is the
    // information icon.
    EXPECT_EQ(shown->styles[0] & 0x70, 64);
    EXPECT_EQ(shown->titles[0], "Quillmar Test");
}

TEST(RunWizHelper, DigitKeyFilterPassesDigitsAndBackspaceOnly)
{
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(RunWizHelper::DigitKeyFilter(c), c);
    EXPECT_EQ(RunWizHelper::DigitKeyFilter(8), 8);
    // 0 is the answer for a refused key. Enter, 13, is refused too, although backspace, 8, passes.
    for (int c : {int('a'), int('.'), int(','), int('-'), int(' '), 13}) EXPECT_EQ(RunWizHelper::DigitKeyFilter(static_cast<std::int16_t>(c)), 0);
}

TEST(RunWizHelper, SelectComboItemDataSelectsTheFirstRowWithTheData)
{
    QComboBox combo;
    combo.addItem("Prediction", 0);
    combo.addItem("Testing", 1);
    combo.addItem("Testing again", 1);
    combo.setCurrentIndex(0);
    EXPECT_TRUE(RunWizHelper::SelectComboItemData(combo, 1));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_FALSE(RunWizHelper::SelectComboItemData(combo, 7));
    // A search without a match leaves the selection where it was.
    EXPECT_EQ(combo.currentIndex(), 1);
}

// One combination of settings, and whether any record is left to train on.
struct Series {
    std::int32_t length, embedding, delay, testing;
    bool valid;
};
void PrintTo(const Series& s, std::ostream* os)
{
    *os << s.length << " values, E " << s.embedding << ", D " << s.delay << ", T " << s.testing;
}
class TimeSeriesSettings : public ::testing::TestWithParam<Series> {};

TEST_P(TimeSeriesSettings, LeaveAtLeastOneRecord)
{
    const Series s = GetParam();
    EXPECT_EQ(RunWizHelper::IsValidTimeSeriesSettings(s.length, s.embedding, s.delay, s.testing), s.valid);
}

// The figures follow length / delay - embedding - testing, rounded half to even, and 1 is the
// least that passes. 100 / 1 - 89 - 10 = 1 is valid, and 43 / 2 - 10 - 10 = 1.5 becomes 2. A delay
// of 0 or below is refused.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSeriesSettings,
                         ::testing::Values(Series{100, 89, 1, 10, true}, Series{100, 90, 1, 10, false},
                                           Series{43, 10, 2, 10, true},   // 1.5 rounds to 2
                                           Series{41, 10, 2, 10, false},  // 0.5 rounds to 0
                                           Series{100, 10, 0, 10, false}, Series{100, 10, -1, 10, false},
                                           Series{100, 5, 1, 10, true}));

TEST(RunWizHelper, JoinLabelsEncodesBlanksInsideLabels)
{
    auto set = setOf("1\t2\t3\n4\t5\t6\n", false);
    // Columns without labels are called d0, d1 and so on, and the last one D.V.
    EXPECT_EQ(RunWizHelper::JoinLabels(*set), "d0 d1 D.V.");
    // The literal is in two pieces because "E" is a hexadecimal digit and would otherwise become
    // part of the \x05 escape. Blanks separate the labels, so a blank inside a label travels as
    // that character.
    std::string labels = "Total\x05" "Employed GNP Year";
    set->SetLabels(labels);
    EXPECT_EQ(set->GetLabel(0), "Total Employed");
    EXPECT_EQ(RunWizHelper::JoinLabels(*set), "Total\x05" "Employed GNP Year");
    // Each blank is replaced on its own, so two in a row stay two.
    EXPECT_EQ(RunWizHelper::EncodeLabelSpaces("a b  c"), "a\x05" "b\x05\x05" "c");
}

TEST(RunWizHelper, GetRunParameterValueIsEmptyForAMissingKey)
{
    auto run = qlm::createObjectAs<TAL4objs::Run>("TAL4objs.Run");
    run->Parameters()->SetValueEx("set_gen#Head", 3, qlm::Variant(7));
    EXPECT_EQ(RunWizHelper::GetRunParameterValue(*run, "set_gen#Head").toInt32(), 7);
    // A missing key gives an empty variant and no error, which a caller can tell from a stored 0.
    EXPECT_TRUE(RunWizHelper::GetRunParameterValue(*run, "set_gen#Genes").isEmpty());
}

class BooleanFile : public ::testing::Test {
protected:
    std::string write(const std::string& text)
    {
        // The counter gives each file its own name, so a test can write several without
        // overwriting the earlier ones.
        const std::string path = dir.file("data" + std::to_string(++count) + ".txt");
        qlmtest::writeFile(path, text);
        return path;
    }
    qlmtest::TempDir dir;
    int count = 0;
};

TEST_F(BooleanFile, WordsBecomeDigitsInANewTemporaryFile)
{
    const std::string path = write("A;B;Out\nTrue;False;TRUE\nfalse;true;False\n");
    std::string output;
    bool labels = false;
    ASSERT_TRUE(RunWizHelper::ConvertBooleanFile(path, 3, output, labels));
    EXPECT_NE(output, path);
    EXPECT_TRUE(labels);
    // The whole text is turned to lower case, labels included, before the words become 1 and 0.
    // The line feeds of the input stay, and one more line ending, \r\n, closes the file.
    EXPECT_EQ(qlmtest::readFile(output), "a;b;out\n1;0;1\n0;1;0\n\r\n");
    // The new file is not in the fixture's folder, so the test removes it itself.
    std::filesystem::remove(output);
    // Without labels the first field is a number.
    const std::string bare = write("true;false\nfalse;true\n");
    // The first call left this true.
    labels = false;
    ASSERT_TRUE(RunWizHelper::ConvertBooleanFile(bare, 3, output, labels));
    EXPECT_FALSE(labels);
    std::filesystem::remove(output);
}

TEST_F(BooleanFile, FilesWithDigitsOrWithoutBothWordsAreLeftAlone)
{
    // In turn: a digit in a label, a digit among the values, no "false" at all, and digits alone.
    // Each refusal hands back the input path as the output, so the caller can go on with the
    // original file.
    for (const char* text : {"A1;B\ntrue;false\n", "x;y\ntrue;0\n", "a;b\ntrue;true\n", "1;2\n3;4\n"}) {
        const std::string path = write(text);
        std::string output;
        bool labels = false;
        EXPECT_FALSE(RunWizHelper::ConvertBooleanFile(path, 3, output, labels)) << text;
        EXPECT_EQ(output, path);
    }
    std::string output;
    bool labels = false;
    // A file that does not exist counts as not converted; nothing is thrown.
    EXPECT_FALSE(RunWizHelper::ConvertBooleanFile(dir.file("missing.txt"), 3, output, labels));
}

TEST_F(BooleanFile, ASeparatorThatDoesNotOccurIsAnInvalidArgument)
{
    const std::string path = write("true;false\n");
    std::string output;
    bool labels = false;
    try {
        // 3 stands for the semicolon in the tests above. With 2 the file has no separator to find,
        // and that is an error, not a plain false.
        RunWizHelper::ConvertBooleanFile(path, 2, output, labels);
        FAIL() << "no error";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 5);
    }
}

TEST(Utility, BinaryRecordChecks)
{
    auto set = setOf("0\t1\t1\n1\t0.5\t0\n2\t1\t0.25\n", false);
    // The 3 is the number of columns and the last argument the record. This check looks at the
    // last column alone: record 1 passes with its 0 despite the 0.5 before it, while record 2
    // fails with 0.25.
    EXPECT_TRUE(Utility::IsZeroOrOne(*set, 3, 0));
    EXPECT_TRUE(Utility::IsZeroOrOne(*set, 3, 1));
    EXPECT_FALSE(Utility::IsZeroOrOne(*set, 3, 2));
    EXPECT_TRUE(Utility::AllZeroOrOne(*set, 3, 0));
    // Here the whole record counts, so the 0.5 makes record 1 fail.
    EXPECT_FALSE(Utility::AllZeroOrOne(*set, 3, 1));
    // With no columns to look at, the answer is true, even for a record that holds 2 and 0.25.
    EXPECT_TRUE(Utility::AllZeroOrOne(*set, 0, 2));
}

TEST(WindowLimits, TheWizardKeepsItsMinimumAndTheScreenAsMaximum)
{
    QWidget form;
    form.resize(900, 700);
    HookWindow(form);
    EXPECT_EQ(form.minimumSize(), QSize(712, 538));
    const QSize screen = form.screen() ? form.screen()->size() : QGuiApplication::primaryScreen()->size();
    // On a screen narrower than 712 the minimum wins, so the maximum never falls below it.
    EXPECT_EQ(form.maximumWidth(), std::max(screen.width(), 712));
    form.resize(300, 200);
    // Qt clamps a resize to the limits set on the widget, so asking for 300 by 200 gives the
    // minimum.
    EXPECT_EQ(form.size(), QSize(712, 538));
    form.resize(screen.width() + 500, screen.height() + 500);
    EXPECT_LE(form.width(), std::max(screen.width(), 712));
}

TEST(WindowLimits, SplitterPositionsAreClamped)
{
    // A wide form: below 4500 becomes 4500, the preview takes the rest.
    SplitterLayout wide = SizeControls(15000, 1000);
    EXPECT_EQ(wide.position, 4500);
    // The preview starts 140 right of the bar, and its width is the form's less the bar's position
    // and 350.
    EXPECT_EQ(wide.browserLeft, 4640);
    EXPECT_EQ(wide.browserWidth, 15000 - 4500 - 350);
    // Far right: the preview keeps 5150.
    SplitterLayout right = SizeControls(15000, 14000);
    // The upper bound is the width less 5150 and 350: 15000 - 5500 = 9500. At a width of 9000 it
    // is 3500, which lies under the usual minimum of 4500 and is taken all the same.
    EXPECT_EQ(right.position, 9500);
    EXPECT_EQ(right.browserWidth, 5150);
    // A narrow form: its upper bound wins over the lower one.
    EXPECT_EQ(SizeControls(9000, 1000).position, 3500);
    // Dragging shows the bar between 250 and the width minus 250.
    EXPECT_EQ(DragPosition(4500, -6000, 15000), 250);
    // The second argument is added to the starting position: 4500 + 20000 = 24500 is cut to 15000
    // - 250, while 4500 + 100 lies within the bounds and stays 4600.
    EXPECT_EQ(DragPosition(4500, 20000, 15000), 14750);
    EXPECT_EQ(DragPosition(4500, 100, 15000), 4600);
}

}  // namespace
