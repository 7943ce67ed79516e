#include "DataParts/ComboBoxAPI.h"
#include "DataParts/DataSelector.h"
#include "DataParts/Utility.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "Support.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/Error.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/TestSupport.h"
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace DataParts;
using DataPartsLib::SimpleTextFileEventArgs;

namespace {

// Empties the two settings sections the selector's history and start-up position come from, then
// syncs so that the removal reaches the stored settings before a selector reads them.
void forgetSettings()
{
    TAL4Utilities::SettingsStore store;
    for (const char* section : {"DS History_0", "DS Settings"})
        for (const auto& key : store.keys(section)) store.remove(section, key);
    store.sync();
}

// Files written from a data set that Debian ships, in the layouts users have.
class SelectorFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Wiped before as well as after, since a run that stopped early could leave history
        // entries that upset the counts checked below.
        forgetSettings();
        // Must come before the writes, which take labels and rows from this member.
        iris = qlmtest::debianDataSet("iris");
        comma = write("iris_comma.csv", ",", true, false);
        semicolon = write("iris_semicolon.csv", ";", false, false);
        tab = write("iris_tab.txt", "\t", true, true);
    }
    void TearDown() override
    {
        Utility::ResetErrorService();
        forgetSettings();
    }

    // Builds the text from the loaded data set and returns the full path of the file written. The
    // separator goes before each value except the first, so no line ends with one. With labels on,
    // blanksInLabels chooses between names such as "column 1 of iris" and the data set's own names
    // with blanks turned into underscores, which leaves no blank in the header to be mistaken for
    // a separator.
    std::string write(const char* name, const char* sep, bool labels, bool blanksInLabels)
    {
        std::ostringstream out;
        if (labels) {
            for (std::size_t c = 0; c < iris.columns.size(); ++c) {
                std::string label = blanksInLabels ? "column " + std::to_string(c + 1) + " of iris" : iris.columns[c];
                for (char& ch : label)
                    if (!blanksInLabels && ch == ' ') ch = '_';
                out << (c ? sep : "") << label;
            }
            out << "\n";
        }
        for (const auto& row : iris.rows) {
            for (std::size_t c = 0; c < row.size(); ++c) out << (c ? sep : "") << row[c];
            out << "\n";
        }
        const std::string path = dir.file(name);
        qlmtest::writeFile(path, out.str());
        return path;
    }

    // A host that answers FileSelected with the data set's size and records
    // what it saw.
    void host(DataSelector& selector, bool valid = true, std::int32_t rows = -1)
    {
        // The selector is the context object, so the connection ends with it. The lambda writes to
        // the fixture, which outlives the selectors that are local to a test body.
        QObject::connect(&selector, &DataSelector::FileSelected, &selector,
                         [this, valid, rows](QObject*, SimpleTextFileEventArgs& e) {
                             // Logged as path, blank, separator number, for example "FileSelected
                             // /dir/iris_semicolon.csv 3". The numbers are positions in the
                             // separator list: 0 Space, 1 Tab, 2 Comma, 3 Semicolon.
                             events.push_back("FileSelected " + e.Path() + " " + std::to_string(e.Separator()));
                             e.setColumns(static_cast<std::int32_t>(iris.columns.size()));
                             // Only a negative count falls back to the data set's own size; zero
                             // would be passed on as a real answer.
                             e.setRows(rows >= 0 ? rows : static_cast<std::int32_t>(iris.rows.size()));
                             if (!valid) e.setFileIsValid(false);
                         });
        // When the event carries no path, the entry is "ClearData " with its trailing blank, and
        // the tests compare against exactly that.
        QObject::connect(&selector, &DataSelector::ClearData, &selector,
                         [this](QObject*, SimpleTextFileEventArgs& e) { events.push_back("ClearData " + e.Path()); });
        QObject::connect(&selector, &DataSelector::AfterLoadPressed, &selector,
                         [this] { events.push_back("AfterLoadPressed"); });
    }

    // Replaces the file chooser with one that returns the given path at once, so that the click
    // runs the selector's browse handling without opening a dialog. An empty path plays the part
    // of a cancelled dialog.
    static void browse(DataSelector& selector, const std::string& path)
    {
        selector.setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        QTest::mouseClick(selector.cmdGetDbPath(), Qt::LeftButton);
    }

    // Caption 0 holds the file name, 1 the columns and 2 the rows. Filled captions end in a blank,
    // which expected values have to include.
    static std::string info(DataSelector& s, int i) { return s.lblFileInfo(i)->text().toStdString(); }
    static std::string grouped(qlonglong n) { return QLocale().toString(n).toStdString() + " "; }

    qlmtest::TempDir dir;
    qlmtest::DebianDataSet iris;
    std::string comma, semicolon, tab;
    std::vector<std::string> events;
};

}  // namespace

TEST_F(SelectorFiles, BrowsingDetectsTheLayoutAndShowsTheHostsCounts)
{
    // The file is held by pointer because the paths are fixture members filled in SetUp.
    struct Case {
        const std::string* file;
        bool labels;
        QString pointSeparator;  // where the decimal separator is the point
        QString commaSeparator;  // where it is the comma
    };
    const Case cases[] = {
        {&comma, true, "Comma", "Comma"},  // commas between values are the separator under either
        {&semicolon, false, "Semicolon", "Semicolon"},
        {&tab, true, "Tab", "Tab"},  // detected on the second line, not on the labels' blanks
    };
    // Each pass uses a new selector, but the stored history carries over from pass to pass; the
    // check after the loop relies on that.
    for (const auto& c : cases) {
        DataSelector selector;
        host(selector);
        selector.show();
        browse(selector, *c.file);
        SCOPED_TRACE(*c.file);
        EXPECT_EQ(selector.chkLabels()->isChecked(), c.labels);
        EXPECT_EQ(selector.cmbSep()->currentText(), dptest::underCommaLocale() ? c.commaSeparator : c.pointSeparator);
        EXPECT_EQ(info(selector, 0), std::filesystem::path(*c.file).filename().string() + " ");
        EXPECT_EQ(info(selector, 1), "5 ");
        EXPECT_EQ(info(selector, 2), "150 ");
        EXPECT_TRUE(selector.cmdLoad()->isEnabled());
        EXPECT_TRUE(selector.cmdClear()->isEnabled());
        EXPECT_EQ(selector.cmbPath()->currentText().toStdString(), *c.file);
        ASSERT_EQ(events.size(), 1u);
        // Searching backwards from position 0 makes this a prefix test: the result is 0 only if
        // the entry starts with the text. The separator number at the end is left out and is
        // checked through the connection instead.
        EXPECT_EQ(events[0].rfind("FileSelected " + *c.file, 0), 0u);
        // Without this the next pass would find two entries and fail its size check.
        events.clear();

        const auto connection = selector.Connection();
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->Connection(), *c.file);
        // The connection stores the separator as its index in the list, so reordering the list
        // would change the meaning of that number.
        EXPECT_EQ(connection->Separator(), selector.cmbSep()->currentIndex());
        EXPECT_EQ(connection->HasLabels(), c.labels);
    }
    // Newest first, each once.
    const auto history = TAL4Utilities::RegistryShared().GetList("x", "DS History_0");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->count(), 3u);
}

// The browse button's own Open dialog: "All Files" lists a data file whose
// name has no extension, and picking it there loads it like any other.
TEST_F(SelectorFiles, TheOpenDialogListsAndOpensAFileWithoutAnExtension)
{
    const std::string bare = dir.file("iris");
    std::filesystem::copy_file(comma, bare);
    DataSelector selector;
    host(selector);
    selector.show();
    // Arranged before the click, because the click is what opens the dialog; the results are read
    // once the click has returned.
    const auto seen = dptest::answerOpenDialog(QString::fromStdString(dir.path().string()), QStringLiteral("iris"),
                                               "DataParts_DataSelector_OpenDialog");
    QTest::mouseClick(selector.cmdGetDbPath(), Qt::LeftButton);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->filter, "All Files (*)");
    EXPECT_TRUE(seen->listed.contains("iris")) << seen->listed.join(", ").toStdString();
    EXPECT_TRUE(seen->listed.contains("iris_tab.txt"));
    ASSERT_FALSE(events.empty());
    // The blank after the path matters: "iris" alone is also the start of "iris_comma.csv", so
    // without it the wrong file could pass.
    EXPECT_EQ(events.front().rfind("FileSelected " + bare + " ", 0), 0u) << events.front();
    EXPECT_EQ(info(selector, 0), "iris ");
    EXPECT_TRUE(selector.chkLabels()->isChecked());
}

TEST_F(SelectorFiles, CaptionsUseTheLocalesDigitGrouping)
{
    DataSelector selector;
    // The host reports 1234567 rows in place of the file's 150, to get a number long enough for
    // two grouping marks.
    host(selector, true, 1234567);
    browse(selector, comma);
    EXPECT_EQ(info(selector, 2), grouped(1234567));
    selector.SetCaptionValues(1, 1234);
    EXPECT_EQ(info(selector, 1), grouped(1234));
    // Compared with literal text too, since the helper above takes its grouping from QLocale and
    // could not reveal a wrong locale by itself.
    EXPECT_EQ(info(selector, 1), dptest::underCommaLocale() ? "1.234 " : "1,234 ");
    selector.SetRowsValue(0);
    // A count of zero is shown as a number and stays distinct from the " --" of a reset caption.
    EXPECT_EQ(info(selector, 2), "0 ");
}

// The selector has found the file readable, but the host has the last word: its refusal resets the
// captions, leaves Clear off and keeps the path out of the stored history, whose list then comes
// back null.
TEST_F(SelectorFiles, AFileTheHostRefusesLeavesTheCaptionsReset)
{
    DataSelector selector;
    host(selector, false);
    browse(selector, semicolon);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(info(selector, i), " --");
    EXPECT_FALSE(selector.cmdClear()->isEnabled());
    EXPECT_EQ(TAL4Utilities::RegistryShared().GetList("x", "DS History_0"), nullptr);
}

TEST_F(SelectorFiles, CancellingTheOpenDialogChangesNothing)
{
    DataSelector selector;
    host(selector);
    browse(selector, comma);
    // Drops the entry from the first browse, so that an empty list afterwards proves the cancelled
    // one raised nothing.
    events.clear();
    browse(selector, "");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(selector.cmbPath()->currentText().toStdString(), comma);
    EXPECT_EQ(info(selector, 1), "5 ");
}

// Five files go in and f0, the oldest, falls out, leaving f4, f3, f2, f1. Deleting f3 from disk
// and then picking it must remove that entry alone, from both the list and the settings.
TEST_F(SelectorFiles, HistoryKeepsFourAndDropsOnlyAFileThatHasGone)
{
    dptest::RecordedMessages messages;
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) files.push_back(write(("f" + std::to_string(i) + ".csv").c_str(), ";", false, false));
    {
        // This selector is confined to its own block so that the next one has to build its list
        // from the stored settings.
        DataSelector selector;
        for (const auto& f : files) browse(selector, f);
        ASSERT_EQ(selector.cmbPath()->count(), 4);
        EXPECT_EQ(selector.cmbPath()->itemText(0).toStdString(), files[4]);
    }
    std::filesystem::remove(files[3]);
    DataSelector selector;
    host(selector);
    ASSERT_EQ(selector.cmbPath()->itemText(1).toStdString(), files[3]);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the next line emits it by hand.
    selector.cmbPath()->setCurrentIndex(1);
    emit selector.cmbPath()->activated(1);
    ASSERT_EQ(messages.recorder->shown.size(), 1u);
    EXPECT_EQ(messages.recorder->shown[0], "File not found.");
    EXPECT_EQ(messages.recorder->styles[0], 48);
    EXPECT_EQ(messages.recorder->titles[0], "Quillmar");
    EXPECT_EQ(selector.cmbPath()->count(), 3);
    EXPECT_EQ(selector.cmbPath()->currentText(), "");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "ClearData ");
    // The others are kept in the user's settings too.
    const auto history = TAL4Utilities::RegistryShared().GetList("x", "DS History_0");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->count(), 3u);

    // Picking one that is there checks it; the buttons stay as they were.
    emit selector.cmbPath()->activated(0);
    // With f3 gone the list is f4, f2, f1, so position 0 is still f4.
    EXPECT_EQ(info(selector, 0), "f4.csv ");
    EXPECT_FALSE(selector.cmdLoad()->isEnabled());
    EXPECT_EQ(selector.cmbPath()->toolTip().toStdString(), files[4]);
}

TEST_F(SelectorFiles, StartUpTakesTheStoredHistoryPositionWithCaptionsReset)
{
    // The history is newest first, so adding tab and then comma puts comma at 0 and tab at 1; the
    // stored index "1" therefore means tab. All of this has to be in place before the constructor
    // runs, as that is where it is read.
    Utility::AddToDataSourceHistory(tab, 0);
    Utility::AddToDataSourceHistory(comma, 0);
    TAL4Utilities::RegistryShared().RegSaveSetting("DS Settings", "Text Path Index", "1");
    DataSelector selector;
    EXPECT_EQ(selector.cmbPath()->currentText().toStdString(), tab);
    // The pick comes before the separator list is filled, which selects the blank.
    EXPECT_EQ(selector.cmbSep()->currentText(), "Space");
    EXPECT_TRUE(selector.chkLabels()->isChecked());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(info(selector, i), " --");
    EXPECT_FALSE(selector.cmdLoad()->isEnabled());
    EXPECT_FALSE(selector.cmdClear()->isEnabled());
}

// As on the wizard's training page, which never enables the selector
// itself: a typed path turns Load on, and Load reads that file, its
// separator found as for a browsed one; an emptied path turns it off.
TEST_F(SelectorFiles, ATypedPathEnablesLoadAndLoadsThatFile)
{
    DataSelector selector;
    host(selector);
    ASSERT_FALSE(selector.cmdLoad()->isEnabled());
    QTest::keyClicks(selector.cmbPath()->lineEdit(), QString::fromStdString(semicolon));
    EXPECT_TRUE(selector.cmdLoad()->isEnabled()) << "typed";
    events.clear();
    QTest::mouseClick(selector.cmdLoad(), Qt::LeftButton);
    ASSERT_EQ(events.size(), 2u);
    // Separator 3 is Semicolon, so the layout was detected from the typed file and not left at the
    // blank, which would give 0.
    EXPECT_EQ(events[0], "FileSelected " + semicolon + " 3");
    EXPECT_EQ(events[1], "AfterLoadPressed");
    EXPECT_TRUE(selector.ShowLoadedData()) << "the loaded records show unless the user unticks it";

    selector.cmbPath()->lineEdit()->selectAll();
    QTest::keyClick(selector.cmbPath()->lineEdit(), Qt::Key_Delete);
    EXPECT_FALSE(selector.cmdLoad()->isEnabled()) << "no path, nothing to load";
}

TEST_F(SelectorFiles, LoadRaisesAfterLoadPressedWhateverTheCheckAndClearEmpties)
{
    DataSelector selector;
    host(selector);
    browse(selector, semicolon);
    events.clear();
    QTest::mouseClick(selector.cmdLoad(), Qt::LeftButton);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "FileSelected " + semicolon + " 3");
    EXPECT_EQ(events[1], "AfterLoadPressed");

    events.clear();
    QTest::mouseClick(selector.cmdClear(), Qt::LeftButton);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "ClearData ");
    EXPECT_EQ(selector.cmbPath()->currentText(), "");
    EXPECT_EQ(selector.cmbPath()->count(), 1) << "the history stays";
    EXPECT_EQ(selector.cmbSep()->currentText(), "Space");
    // Clear leaves the captions empty, whereas a refused file or a fresh start shows " --".
    for (int i = 0; i < 3; ++i) EXPECT_EQ(info(selector, i), "");
    EXPECT_FALSE(selector.cmdLoad()->isEnabled());
    EXPECT_EQ(selector.Connection(), nullptr);

    // A typed path that names no file resets the selection, then the event comes.
    selector.setEnabled(true);
    events.clear();
    QTest::keyClicks(selector.cmbPath()->lineEdit(), QString::fromStdString(dir.file("gone.csv")));
    QTest::mouseClick(selector.cmdLoad(), Qt::LeftButton);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "ClearData ");
    EXPECT_EQ(events[1], "AfterLoadPressed");
    // This reset empties the list as well, unlike Clear, which kept its one entry.
    EXPECT_EQ(selector.cmbPath()->count(), 0);
}

// Load checks the file again with the separator and the labels box as the
// user set them; a path typed over the chosen one is laid out first.
TEST_F(SelectorFiles, LoadKeepsTheUsersSeparatorAndLabelsForTheChosenFile)
{
    DataSelector selector;
    host(selector);
    selector.show();
    browse(selector, semicolon);
    ASSERT_EQ(selector.cmbSep()->currentText(), "Semicolon");
    ASSERT_FALSE(selector.chkLabels()->isChecked());
    selector.cmbSep()->setFocus();
    // One step up moves from index 3 to 2. The choice is deliberately wrong for this file: if Load
    // detected the layout again, the event below would end in 3 and the labels box would be
    // unticked.
    QTest::keyClick(selector.cmbSep(), Qt::Key_Up);  // Comma
    selector.chkLabels()->setFocus();
    QTest::keyClick(selector.chkLabels(), Qt::Key_Space);
    events.clear();
    QTest::mouseClick(selector.cmdLoad(), Qt::LeftButton);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "FileSelected " + semicolon + " 2");
    EXPECT_EQ(selector.cmbSep()->currentText(), "Comma");
    EXPECT_TRUE(selector.chkLabels()->isChecked());
    const auto connection = selector.Connection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->Separator(), 2);
    EXPECT_TRUE(connection->HasLabels());

    // Another file typed into the path box: its own layout.
    selector.cmbPath()->lineEdit()->selectAll();
    QTest::keyClicks(selector.cmbPath()->lineEdit(), QString::fromStdString(tab));
    events.clear();
    QTest::mouseClick(selector.cmdLoad(), Qt::LeftButton);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "FileSelected " + tab + " 1");
    EXPECT_EQ(selector.cmbSep()->currentText(), "Tab");
    EXPECT_TRUE(selector.chkLabels()->isChecked());
}

TEST_F(SelectorFiles, TimeSeriesModeKeepsTheBlank)
{
    DataSelector selector;
    // Shown first because isVisible is false for any child of a hidden window, which would let the
    // checks below pass without testing the mode.
    selector.show();
    // Set before browsing, so that the semicolons in the file get no chance to select another
    // separator; only Space is left in the list.
    selector.setIsTimeSeries(true);
    browse(selector, semicolon);
    EXPECT_EQ(selector.cmbSep()->count(), 1);
    EXPECT_EQ(selector.cmbSep()->currentText(), "Space");
    EXPECT_FALSE(selector.cmbSep()->isVisible());
    EXPECT_FALSE(selector.chkLabels()->isVisible());
    EXPECT_FALSE(selector.cmbDataMatrixFormat()->isVisible());
    EXPECT_FALSE(selector.lblDatabase(1)->isVisible());
    ASSERT_NE(selector.Connection(), nullptr);
    EXPECT_EQ(selector.Connection()->Separator(), 0);
    // Enabling the whole selector must not bring back the two boxes this mode has switched off.
    selector.setEnabled(true);
    EXPECT_FALSE(selector.cmbSep()->isEnabled());
    EXPECT_FALSE(selector.cmbDataMatrixFormat()->isEnabled());
    selector.setIsTimeSeries(false);
    EXPECT_EQ(selector.cmbSep()->count(), 5);
    EXPECT_TRUE(selector.cmbSep()->isVisible());
}

// Sets values that differ from a new selector's (Tab, second matrix format, loaded data hidden),
// so that a field lost on the way shows up as a difference. Restoring must not raise FileSelected
// or ClearData, and saving again must give the identical text.
TEST_F(SelectorFiles, StateRoundTripsWithoutEvents)
{
    DataSelector first;
    browse(first, tab);
    first.cmbDataMatrixFormat()->setCurrentIndex(1);
    QTest::mouseClick(first.chkShowLoadedData(), Qt::LeftButton);  // off: it starts ticked
    ASSERT_FALSE(first.ShowLoadedData());
    const std::string state = first.ToString();
    EXPECT_NE(state.find("<Separator>1</Separator>"), std::string::npos) << state;
    EXPECT_EQ(first.DataType(), 2);

    DataSelector second;
    host(second);
    second.FromString(state);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(second.cmbPath()->currentText().toStdString(), tab);
    EXPECT_EQ(second.cmbSep()->currentText(), "Tab");
    EXPECT_EQ(second.cmbDataMatrixFormat()->currentIndex(), 1);
    EXPECT_TRUE(second.chkLabels()->isChecked());
    EXPECT_FALSE(second.ShowLoadedData());
    EXPECT_EQ(second.ToString(), state);

    second.setDataField(5);
    EXPECT_EQ(second.DataField(), 101);
}

// Covers three kinds of bad input: a wrong root element, a missing element and text that is not
// XML. The first is tried twice, since the same error is thrown or shown as a message depending on
// whether error handling has been set up.
TEST_F(SelectorFiles, BadStatesAreReported)
{
    DataSelector selector;
    // Without a service the error goes to the caller.
    try {
        selector.FromString("<DataTree><Path/></DataTree>");
        // Reached only if nothing was thrown, which would otherwise go unnoticed.
        ADD_FAILURE();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 13);
    }
    dptest::RecordedMessages messages;
    selector.SetErrorHandler(nullptr);
    selector.FromString("<DataTree><Path/></DataTree>");
    ASSERT_EQ(messages.recorder->shown.size(), 1u);
    EXPECT_EQ(messages.recorder->shown[0], "The saved state of the text data selector could not be read.");

    // Well-formed, one element short: reported, nothing applied.
    selector.FromString("<DataSelector><Path>/x</Path><Separator>2</Separator><Format>0</Format><HasLabels>1</HasLabels></DataSelector>");
    // The count rises from 1 to 2 for this report and has to stay at 2 after the next call.
    EXPECT_EQ(messages.recorder->shown.size(), 2u);
    EXPECT_EQ(selector.cmbPath()->currentText(), "");
    // Not XML at all: nothing changes, nothing is said.
    selector.FromString("<DataSelector oops");
    EXPECT_EQ(messages.recorder->shown.size(), 2u);
}

TEST_F(SelectorFiles, PathListWidensWhenItDrops)
{
    const std::string longName = write("a_rather_long_file_name_for_the_path_history_list.csv", ";", false, false);
    DataSelector selector;
    // Kept narrow so that the full path is wider than the box and the drop-down has to grow beyond
    // it.
    selector.resize(300, 200);
    selector.show();
    browse(selector, longName);
    selector.cmbPath()->showPopup();
    const int average = ComboBoxAPI::GetAverageCharWidth(*selector.window());
    // The length is that of the whole path, directory included. Two characters of slack are
    // allowed: a path of 80 characters needs at least 78 average widths.
    EXPECT_GE(selector.cmbPath()->view()->minimumWidth(), (static_cast<int>(longName.size()) - 2) * average);
    selector.cmbPath()->hidePopup();
}

TEST_F(SelectorFiles, Screenshot)
{
    DataSelector selector;
    host(selector);
    selector.resize(520, 230);
    selector.show();
    browse(selector, tab);
    // Stops the test if the window never appears, so that no picture is taken of an unexposed
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
    qlmtest::screenshot(selector, dptest::shotName("DataParts_DataSelector"));
}

// Opening a named pipe for reading normally blocks until something opens it for writing, so a
// selector that simply read the entry would hang. It has to look at the kind of file first, report
// it and leave no connection.
TEST_F(SelectorFiles, AHistoryEntryThatBecameAPipeSaysSoAndIsNotRead)
{
    dptest::RecordedMessages messages;
    const std::string path = write("later-a-pipe.csv", ",", false, false);
    {
        DataSelector selector;
        browse(selector, path);
    }
    // The regular file has to go first, because mkfifo fails on a path that already exists.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    DataSelector selector;
    host(selector);
    ASSERT_EQ(selector.cmbPath()->itemText(0).toStdString(), path);
    {
        // Limits the pick to five seconds, so that a blocking read ends in a named failure and not
        // a stuck run. The block ends the guard before the checks that follow.
        qlmtest::HangWatchdog guard(std::chrono::seconds(5), "picking a pipe from the history");
        emit selector.cmbPath()->activated(0);
    }
    ASSERT_EQ(messages.recorder->shown.size(), 1u);
    EXPECT_EQ(messages.recorder->shown[0],
              "\"" + path + "\" is a named pipe, not a regular file: only a regular file can be loaded.");
    EXPECT_EQ(selector.Connection(), nullptr);
}
