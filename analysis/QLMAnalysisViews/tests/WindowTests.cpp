// The analysis window driven as a person drives it, over the real calculation
// on scikit-learn's breast cancer set: it opens on the tab of the command,
// calculates at once, recalculates for another model or bucket count, and a
// Cancel during the progress leaves everything empty and idle.

#include "BreastCancer.h"
#include "ChartFixtures.h"
#include "PrintHelpers/PrintHelpers.h"
#include "QLMAnalysisViews/Views.h"
#include "QLMAnalysis/Services.h"
#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/PictureCharts.h"
#include "QLMAnalysisViews/ReportGrid.h"
#include "QLMAnalysisViews/StreamingCharts.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "QLMAnalysisViews/frmClassRepresentation.h"
#include "CoreInterfaces/Window.h"
#include "RunFixtures.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/Component.h"
#include "ViewsFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>
#include <functional>

using namespace QLMAnalysisViews;
using namespace analysis_test;

namespace {

// Each test gets a new configuration, message list and run, and builds its own frmDecile as a
// local variable. The window is therefore destroyed when the test body ends, before TearDown takes
// the message display and the configuration away from under it.
class AnalysisWindow : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs. The existence check comes
    // first because breastCancer() supplies the records for the run built at the end.
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kBreastCancer)) << "python3-sklearn ships the breast cancer set";
        SetConfiguration(std::make_shared<viewstest::FakeConfig>(viewstest::colourSettings()));
        messages = std::make_shared<viewstest::Messages>();
        TAL4Utilities::setMessageDisplay(messages);
        // The per-user state the window keeps, as a new user has it.
        TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "Buckets", "10");
        // These settings outlive a test: closing the window writes "Synchro", and one test leaves
        // it at "0". Writing both before every test makes the starting state the same in any test
        // order: 10 buckets and tab strips that move together.
        TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "Synchro", "1");
        run = std::make_unique<AnalysisRun>(logisticRun(breastCancer()), std::vector<std::int32_t>{1, -1, -2, -1, -1, -1, -1});
    }
    // The display and the configuration are set outside the fixture object, so they would stay in
    // force for the next test if they were not cleared here.
    void TearDown() override
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        SetConfiguration(nullptr);
    }

    // Shows the window and lets it run its first calculation.
    void open(frmDecile& window, std::int32_t command)
    {
        // Init only receives the run and the command. The calculation comes once the window is
        // shown and events are processed, which is why a test can still connect to the window's
        // signals between Init and show. Command 0 opens the first tab, the quantiles.
        window.Init(run->shared(), command);
        window.show();
        settle(window, 1);
    }
    // The count is the total of calculations started since the window was made, not the number
    // still to come: after open() has run the first, an F5 is followed by settle(window, 2). Where
    // nothing may start, the caller passes the count already reached.
    static void settle(frmDecile& window, int calculations)
    {
        // Goes on while too few calculations have started or one is still running, for at most 50
        // passes. Running out of passes is not reported here, so callers check
        // CalculationsStarted() or expectIdle() afterwards.
        for (int i = 0; i < 50 && (window.CalculationsStarted() < calculations || window.IsCalculating()); ++i)
            QApplication::processEvents();
        // One more pass delivers what the last one posted. It is also the only pass when the count
        // was already reached, and so gives an unwanted calculation a chance to show itself.
        QApplication::processEvents();
    }
    template <class T>
    static T* part(frmDecile& window, const char* name)
    {
        // Finds a control by type and object name, so renaming a control in the window breaks the
        // tests here. A fatal assertion cannot be used in a function that returns a value, so a
        // missing control is recorded by name and null is returned.
        auto* w = window.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types text over the bucket box's text and presses Enter.
    static void typeBuckets(frmDecile& window, const char* text)
    {
        // The whole text is selected first so that the typed keys replace it: "5" typed over "10"
        // gives "5", not "105".
        auto* buckets = part<QComboBox>(window, "cmbBuckets");
        buckets->lineEdit()->selectAll();
        QTest::keyClicks(buckets->lineEdit(), text);
        QTest::keyClick(buckets->lineEdit(), Qt::Key_Return);
    }
    // What idle means for the window: nothing calculating, "Ready" in the status bar, the progress
    // frame hidden, and the three choice boxes and Close enabled again. It has to hold after
    // success, failure and Cancel alike.
    static void expectIdle(frmDecile& window)
    {
        EXPECT_FALSE(window.IsCalculating());
        EXPECT_EQ(part<QStatusBar>(window, "sbStatus")->currentMessage(), QStringLiteral("Ready"));
        EXPECT_FALSE(part<QFrame>(window, "picProgress")->isVisible());
        for (const char* name : {"cmbModels", "cmbBuckets", "cmbDataset"})
            EXPECT_TRUE(part<QComboBox>(window, name)->isEnabled()) << name;
        EXPECT_TRUE(part<QPushButton>(window, "cmdClose")->isEnabled());
    }

    // A right click on the widget (a view's viewport) at pos, as the system
    // delivers it; answers the pop-up menu that opened.
    static QMenu* rightClick(QWidget* widget, QPoint pos)
    {
        // sendEvent returns only when the window's handler has returned, so the menu has to be
        // still open at that moment to be found as the active pop-up. The answer is null when no
        // menu opened.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
        QApplication::sendEvent(widget, &event);
        QApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // The fatal assertion leaves only this helper, not the calling test, which then goes on and
    // fails at its own expectations.
    static void choose(QMenu* menu, const char* item)
    {
        auto* action = menu->findChild<QAction*>(QString::fromUtf8(item));
        ASSERT_NE(action, nullptr) << item;
        // Clicking where the item is drawn takes the same path as the user's choice and closes the
        // menu, so a test that needs a second item has to open the menu again.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QApplication::processEvents();
    }
    static bool enabled(QMenu* menu, const char* item)
    {
        return menu->findChild<QAction*>(QString::fromUtf8(item))->isEnabled();
    }
    static std::string clipboard() { return QApplication::clipboard()->text().toStdString(); }
    // visualRect is in the viewport's coordinates, so the point is for clicks on view->viewport(),
    // not on the view. The cell has to be scrolled into view, or the point lies outside the
    // viewport.
    static QPoint cellCentre(QTableView* view, int row, int column)
    {
        return view->visualRect(view->model()->index(row, column)).center();
    }

    // Kept here as well as handed to the message display, so that a test can count, read and clear
    // what the window has shown.
    std::shared_ptr<viewstest::Messages> messages;
    // A pointer because the run is built in SetUp, after the data file has been found. It is
    // destroyed with the fixture, and so after the window that works on it.
    std::unique_ptr<AnalysisRun> run;
};

}  // namespace

TEST_F(AnalysisWindow, OpensOnTheCommandsTabAndCalculatesAtOnceAndEveryReportTabShowsItsRows)
{
    // The command decides the tab: 1133 opens index 4, and elsewhere in these tests 1130 opens
    // index 1 and 1136 index 7. Reports and charts share one numbering, so both strips have to
    // start on the same index.
    frmDecile window;
    open(window, 1133);  // Lift
    ASSERT_EQ(window.CalculationsStarted(), 1);
    // The text after << is evaluated only when the assertion fails, and then the list has an
    // element, so front() is not called on an empty list.
    ASSERT_TRUE(messages->shown.empty()) << messages->shown.front();
    expectIdle(window);
    auto* reports = part<QTabBar>(window, "ssReports");
    auto* charts = part<QTabWidget>(window, "ssCharts");
    EXPECT_EQ(reports->currentIndex(), 4);
    EXPECT_EQ(charts->currentIndex(), 4);
    EXPECT_EQ(window.LastBuckets(), 10);
    EXPECT_EQ(window.LastModelId(), 1);
    EXPECT_EQ(window.LastDataSet(), 1);
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Logistic Regression", "Buckets"), "10");
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Logistic Regression - ")));

    // Clicking each report tab shows that report; the chart tabs follow.
    const int rows[] = {10, 569, 569, 10, 10, 10, 569, 569};
    // The expected rows follow this order of tabs. Reports by bucket have 10 rows, one per bucket;
    // the ROC, cutoff, logistic fit and confusion matrix have 569, one per record. The names serve
    // only the failure texts and the pictures.
    const char* names[] = {"quantiles", "roc", "cutoff", "gains", "lift", "log_odds", "logistic_fit", "confusion_matrix"};
    for (int tab = 0; tab < 8; ++tab) {
        QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(tab).center());
        QApplication::processEvents();
        EXPECT_EQ(reports->currentIndex(), tab);
        EXPECT_EQ(charts->currentIndex(), tab) << "the tab strips are synchronised";
        EXPECT_EQ(window.Grid()->RecordCount(), rows[tab]) << names[tab];
        qlmtest::screenshot(window, std::string("analysis_window_") + names[tab]);
    }
    // The quantiles add up to the records.
    QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(0).center());
    // Column 5 holds the records of each bucket. As 569 does not divide evenly by 10, the buckets
    // differ in size, and the sum shows that the rounding neither loses nor repeats a record.
    // Whole numbers of this size are exact in a double, so plain equality is enough.
    double records = 0;
    for (int r = 0; r < window.Grid()->RecordCount(); ++r) records += window.Grid()->Value(r, 5).toDouble();
    EXPECT_EQ(records, 569);

    // Unsynchronised, the strips move apart; the box's state is kept when the window closes.
    QTest::mouseClick(part<QCheckBox>(window, "chkSynchro"), Qt::LeftButton);
    // Both strips stand on tab 0 here. The report strip goes to 2, and the chart strip must stay
    // at 0 now that the box is unchecked.
    QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(2).center());
    EXPECT_EQ(charts->currentIndex(), 0);
    QTest::mouseClick(part<QPushButton>(window, "cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Logistic Regression", "Synchro"), "0");
}

namespace {

// Every caption of a header drawn whole in its section.
void expectCaptionsWhole(const QHeaderView& header, const std::string& where)
{
    // The style leaves this margin on both sides of a caption, so the section has to hold the text
    // and twice the margin: with a margin of 4, a caption 60 pixels wide needs 68.
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int i = 0; i < header.count(); ++i) {
        const QString caption = header.model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_LE(header.fontMetrics().horizontalAdvance(caption) + 2 * margin, header.sectionSize(i))
            << where << ": the caption \"" << caption.toStdString() << "\" is cut";
    }
}

}  // namespace

// The eight tables' captions read whole at the window's own size and at
// 1100 x 750, in the flat table and grouped.
TEST_F(AnalysisWindow, EveryTablesCaptionsAreWholeAtTheWindowsSizeAndAt1100x750)
{
    frmDecile window;
    open(window, 1130);
    auto* reports = part<QTabBar>(window, "ssReports");
    auto* grid = part<QTableView>(window, "rcDecile");
    const char* names[] = {"quantiles", "roc", "cutoff", "gains", "lift", "log_odds", "logistic_fit", "confusion_matrix"};
    // The two sizes are fixed before the first pass, so the first is the size the window chose for
    // itself when shown, and the resize inside the loop does not change the list.
    for (const QSize size : {window.size(), QSize(1100, 750)}) {
        window.resize(size);
        QApplication::processEvents();
        // Read back from the window instead of taken from the requested size, because a minimum
        // size can keep a window larger than asked.
        const std::string at = std::to_string(window.width()) + "x" + std::to_string(window.height());
        for (int tab = 0; tab < 8; ++tab) {
            QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(tab).center());
            QApplication::processEvents();
            // A report without columns would give expectCaptionsWhole nothing to compare, and the
            // check would pass without having looked at a caption.
            ASSERT_GT(window.Grid()->Columns().size(), 0u);
            expectCaptionsWhole(*grid->horizontalHeader(), std::string(names[tab]) + " at " + at);
            if (tab == 0 || tab == 3) qlmtest::screenshot(window, std::string("analysis_captions_") + names[tab] + "_" + at);
        }
    }
    // The widths the reports gave stay theirs; only the view widens a caption's column.
    EXPECT_EQ(window.Grid()->Columns()[7].width, 100);

    // Grouped by a column, the tree's header shows the same whole captions.
    choose(rightClick(grid->viewport(), {20, 20}), "mnuTableCopy4");
    auto* groupBy = part<QComboBox>(window, "cmbGroupBy");
    // Entry 0 of the box stands for no grouping, so entry 1 groups by column 0.
    groupBy->setCurrentIndex(1);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // itself. Without it the box would change its text and the table would stay flat.
    emit groupBy->activated(1);
    QApplication::processEvents();
    ASSERT_TRUE(window.GroupedGrid()->isVisible());
    expectCaptionsWhole(*window.GroupedGrid()->header(), "grouped confusion matrix");
}

TEST_F(AnalysisWindow, CancelDuringTheProgressLeavesEverythingEmptyAndIdleAndF5EnterAndClosingAreRefused)
{
    frmDecile window;
    // Init and show are called separately instead of through open(), so that the handler below is
    // connected before the calculation sends its first progress signal.
    window.Init(run->shared(), 1130);
    bool clicked = false, visibleAfterClose = false, progressShown = false;
    int startedDuring = -1;
    // This handler runs inside the calculation, so each key and click in it reaches the window
    // while it is busy. The results are noted in variables and checked once the calculation is
    // over.
    QObject::connect(&window, &frmDecile::progressShown, &window, [&](int row) {
        // Waits until progress has reached row 3 and acts once. The flag is set before anything
        // else because the keys and clicks below may let another progress signal through.
        if (clicked || row < 3) return;
        clicked = true;
        progressShown = part<QFrame>(window, "picProgress")->isVisible();
        QTest::keyClick(&window, Qt::Key_F5);
        QTest::keyClick(part<QComboBox>(window, "cmbBuckets")->lineEdit(), Qt::Key_Return);
        // Close and Escape are two ways to shut the dialog, and both have to be refused.
        // Visibility is read after the second, so one value covers both.
        window.close();
        QTest::keyClick(&window, Qt::Key_Escape);
        visibleAfterClose = window.isVisible();
        startedDuring = window.CalculationsStarted();
        qlmtest::screenshot(window, "analysis_window_progress");
        // Cancel comes last: once it is clicked the calculation ends, and the earlier keys would
        // no longer test a busy window.
        QTest::mouseClick(part<QPushButton>(window, "cmdStop"), Qt::LeftButton);
    });
    window.show();
    settle(window, 1);
    // If the handler never ran, the values it notes would still be their starting ones and say
    // nothing about the window, so the test stops here.
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(startedDuring, 1);
    // Still 1 after settling: the F5 and Enter pressed during the progress were dropped, not saved
    // up to start a calculation after the Cancel.
    EXPECT_EQ(window.CalculationsStarted(), 1);
    expectIdle(window);
    EXPECT_EQ(window.Grid()->RecordCount(), 0);
    for (const auto& report : window.Reports()) EXPECT_FALSE(report->HasData()) << report->Index();
    // Cancelling is the user's own choice, so no message may follow it.
    EXPECT_TRUE(messages->shown.empty());

    // F5 then calculates again, to the end.
    QTest::keyClick(&window, Qt::Key_F5);
    // The progress handler is still connected, but its flag is set, so this second calculation is
    // not cancelled and runs to its end.
    settle(window, 2);
    EXPECT_EQ(window.CalculationsStarted(), 2);
    EXPECT_EQ(window.Grid()->RecordCount(), 569);  // the ROC tab
    expectIdle(window);
}

TEST_F(AnalysisWindow, ABucketTextThatIsNoNumberStillRefreshesTheTabs)
{
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.CalculationsStarted(), 1);
    auto* reports = part<QTabBar>(window, "ssReports");
    auto* charts = part<QTabWidget>(window, "ssCharts");
    auto* synchro = part<QCheckBox>(window, "chkSynchro");
    // Tables and charts apart: synchronising off, another chart, on again.
    const int report = reports->currentIndex();
    // Two tabs on, wrapping round at the end, so the chart differs from the report: with the
    // report at 0 and eight charts this is 2.
    const int chart = (report + 2) % charts->count();
    QTest::mouseClick(synchro, Qt::LeftButton);
    ASSERT_FALSE(synchro->isChecked());
    // The box is unchecked at this point, so the click moves only the charts and the reports stay
    // where they were. That difference is what the later Enter has to remove.
    QTest::mouseClick(charts->tabBar(), Qt::LeftButton, {}, charts->tabBar()->tabRect(chart).center());
    ASSERT_EQ(charts->currentIndex(), chart);
    ASSERT_EQ(reports->currentIndex(), report);
    QTest::mouseClick(synchro, Qt::LeftButton);
    ASSERT_TRUE(synchro->isChecked());
    const int rows = window.Grid()->RecordCount();

    // An empty bucket box and Enter: no calculation, no message, and the
    // clean-up's tab handlers bring the chart to the table.
    auto* buckets = part<QComboBox>(window, "cmbBuckets");
    buckets->lineEdit()->selectAll();
    // Emptied with the keyboard, so the window sees the same edits as from a user, and Enter then
    // meets an empty text and not merely an unchanged one.
    QTest::keyClick(buckets->lineEdit(), Qt::Key_Backspace);
    ASSERT_TRUE(buckets->currentText().isEmpty());
    QTest::keyClick(buckets->lineEdit(), Qt::Key_Return);
    // The first calculation is already counted, so this does not wait for another; it only lets
    // the pending events through before the checks.
    settle(window, 1);
    EXPECT_EQ(window.CalculationsStarted(), 1);
    EXPECT_TRUE(messages->shown.empty());
    EXPECT_EQ(reports->currentIndex(), report);
    // The report decides where the two strips meet: the chart goes to the report's tab, not the
    // other way round.
    EXPECT_EQ(charts->currentIndex(), report);
    EXPECT_EQ(window.Grid()->RecordCount(), rows) << "the previous results stay";
    expectIdle(window);
}

// A bucket count with a decimal part is the whole number it rounds to
// (halves to even), as the calculation reads it; letters do nothing.
TEST_F(AnalysisWindow, ABucketCountWithADecimalPartIsItsWholeNumber)
{
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.CalculationsStarted(), 1);
    ASSERT_EQ(window.LastBuckets(), 10);
    // Typed numbers are read by the user's locale, so the separator comes from it: the first case
    // is "7.0" in one locale and "7,0" in another.
    const QString point = QLocale().decimalPoint();
    struct Case {
        QString text;
        int calculations, buckets, rows;
    };
    // The calculation counts are running totals after the one from open(). Halves go to the even
    // number: 6.5 gives 6 and 8.5 gives 8, where rounding up would give 7 and 9. "abc" keeps the
    // total of 4 and the 8 buckets of the case before, so the order of the cases matters.
    const Case cases[] = {
        {"7" + point + "0", 2, 7, 7},
        {"6" + point + "5", 3, 6, 6},
        {"8" + point + "5", 4, 8, 8},
        {"abc", 4, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The byte array made from the text lives until the end of this statement, so the pointer
        // into it stays valid for the whole call.
        typeBuckets(window, c.text.toUtf8().constData());
        settle(window, c.calculations);
        EXPECT_EQ(window.CalculationsStarted(), c.calculations);
        EXPECT_EQ(window.LastBuckets(), c.buckets);
        EXPECT_EQ(window.Grid()->RecordCount(), c.rows);
        EXPECT_TRUE(messages->shown.empty());
        expectIdle(window);
    }
}

TEST_F(AnalysisWindow, LegendRowsForALowAUCAnUndefinedExpOfTheSlopeAndAnInvalidatedModel)
{
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.CalculationsStarted(), 1);
    auto* charts = part<QTabWidget>(window, "ssCharts");
    // The legend of a chart tab: its captions, the values beside them and
    // whether each row shows.
    struct Row {
        QString caption, value;
        bool shown;
    };
    // Reads a chart tab's legend back from its form layout. Hidden rows are listed too, with shown
    // set to false, so a row keeps its index whether or not it is displayed. A tab without a form
    // is recorded as a failure and gives an empty list.
    const auto legend = [&](int tab) {
        std::vector<Row> rows;
        auto* form = charts->widget(tab)->findChild<QFormLayout*>();
        EXPECT_NE(form, nullptr) << tab;
        if (!form) return rows;
        for (int r = 0; r < form->rowCount(); ++r) {
            auto* caption = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
            auto* value = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::FieldRole)->widget());
            rows.push_back({caption ? caption->text() : QString(), value ? value->text() : QString(),
                            form->isRowVisible(r)});
        }
        return rows;
    };
    // The ROC points of the calculation, with an AUC below and above 0.5.
    QLMAnalysis::DoubleGrid roc(0, 3, 16);
    for (int r = 0; r < 3; ++r) {
        roc.at(r, 0) = r + 1;
        // Both columns run 0, 0.5, 1, a straight diagonal. The AUC in the legend is the value
        // passed to ShowROC, not one worked out from these points, so the same grid serves for 0.3
        // and 0.5.
        roc.at(r, 8) = r / 2.0;
        roc.at(r, 9) = r / 2.0;
    }
    charts->setCurrentIndex(1);
    window.ShowROC(roc, 0.3, 1);
    auto rows = legend(1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].caption, "AUC:");
    EXPECT_EQ(rows[0].value.toStdString(), Helper::FormatNumber8(0.3));
    EXPECT_EQ(rows[1].caption, "1 - AUC:");
    EXPECT_TRUE(rows[1].shown) << "an AUC below 0.5 shows its complement";
    EXPECT_EQ(rows[1].value.toStdString(), Helper::FormatNumber8(0.7));
    qlmtest::screenshot(window, "analysis_window_low_auc");
    // The limit itself: the row with the complement appears only strictly below 0.5. The row still
    // exists in the form, so it is its visibility that is checked.
    window.ShowROC(roc, 0.5, 1);
    EXPECT_FALSE(legend(1)[1].shown) << "0.5 is not below 0.5";

    // Exp(slope) that overflows reads "UNDEFINED"; a finite one its value.
    window.SetLogOddsStats(1000, 0, 0.5, false);
    // The slope of 1000 puts its exponential far beyond the largest double, which is passed at a
    // slope of about 710. A slope of 0 gives exactly 1, which is shown without decimals.
    rows = legend(5);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].caption, "Exp(slope):");
    EXPECT_EQ(rows[3].value, "UNDEFINED");
    window.SetLogOddsStats(0, 0, 0.5, false);
    EXPECT_EQ(legend(5)[3].value, "1");

    // An invalidated model is listed by its number with no R-square.
    auto* models = part<QComboBox>(window, "cmbModels");
    // The run's only model is not number 7, and the entry for 7 has to become the current one in
    // the box, not just be added to the list.
    window.InvalidateModelFitness(7, 1);
    EXPECT_EQ(models->currentText(), "Model 7 - RS: --");
}

TEST_F(AnalysisWindow, AnotherModelOrBucketCountRecalculatesAndTheSameChoiceDoesNothing)
{
    // The second model is added before the window is made, so the window finds two models when it
    // fills its box.
    auto second = run->run().RunModels()->CreateModel(&run->run());
    second->SetModel({0, -1, -2, -1, -1, -1, -1});  // radius + texture
    second->setTrainingRSquare(0.25);
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.CalculationsStarted(), 1);
    auto* models = part<QComboBox>(window, "cmbModels");
    ASSERT_EQ(models->count(), 2);
    // Which of the two models opens first is not assumed. It is noted here, and later only a
    // different one is expected.
    const int first = window.LastModelId();

    // The bucket box: typed letters do nothing; a typed number with Enter recalculates.
    typeBuckets(window, "ab");
    settle(window, 1);
    EXPECT_EQ(window.CalculationsStarted(), 1);
    EXPECT_TRUE(messages->shown.empty());
    typeBuckets(window, "5");
    settle(window, 2);
    EXPECT_EQ(window.CalculationsStarted(), 2);
    EXPECT_EQ(window.LastBuckets(), 5);
    EXPECT_EQ(window.Grid()->RecordCount(), 5);  // the quantiles

    // The other model, chosen with the keyboard, is calculated with the bucket count it proposes.
    models->setFocus();
    // The key depends on the current entry: at index 0 only Down leads to the other model, at
    // index 1 only Up. The wrong key would leave the choice as it is and start nothing.
    QTest::keyClick(models, models->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    settle(window, 3);
    EXPECT_EQ(window.CalculationsStarted(), 3);
    EXPECT_NE(window.LastModelId(), first);
    // The bucket count proposed for the other model need not be the 5 typed before, so only the
    // presence of rows is checked.
    EXPECT_GT(window.Grid()->RecordCount(), 0);
    expectIdle(window);
    qlmtest::screenshot(window, "analysis_window_other_model");

    // Choosing it again starts nothing.
    emit models->activated(models->currentIndex());
    // Qt sends activated even when the user picks the entry that is already current, and this
    // stands for that case. The window has to compare the model with the last one calculated, or
    // the total would become 4.
    settle(window, 3);
    EXPECT_EQ(window.CalculationsStarted(), 3);
}

TEST_F(AnalysisWindow, TheControlCreatedByIdentifierShowsTheWindowModallyOnTheCommandsTabAndItsHelpPage)
{
    auto settings = viewstest::colourSettings();
    settings["App.Help.LogisticRegression"] = "help/guide/dialog-analysis.html";
    auto config = std::make_shared<viewstest::FakeConfig>(settings);
    // The control is made from its identifier and used only through its interfaces and member
    // names, as a caller without its class would. Both casts have to succeed before anything is
    // called.
    auto control = qlm::createObject("QLMAnalysisViews.LogisticRegression");
    auto consumer = std::dynamic_pointer_cast<CoreInterfaces::IConfigurationConsumer>(control);
    auto members = std::dynamic_pointer_cast<CoreInterfaces::IBaseSetter>(control);
    ASSERT_TRUE(consumer && members);
    // Init installs this configuration for the whole window library in place of the one from
    // SetUp, and TearDown clears it like the other.
    consumer->Init(config);
    EXPECT_EQ(Configuration(), config);

    // While the modal window runs, look at it as the user does, then close it.
    bool looked = false;
    QString helpText;
    QString helpAnchor;
    QString keyAnchor;
    QTimer poll;
    // ShowAnalysis does not return until the modal window closes, so everything done to that
    // window has to come from this timer, which the modal event loop keeps serving.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        frmDecile* window = nullptr;
        // The caller gets no pointer to the window, so it is looked up among the visible top-level
        // widgets. As long as it is absent or calculating, the handler returns and tries again at
        // the next tick.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmDecile*>(w); d && d->isVisible()) window = d;
        if (!window || window->CalculationsStarted() < 1 || window->IsCalculating()) return;
        // Stopped before anything else because the steps below process events, and another tick
        // would run this handler inside itself.
        poll.stop();
        looked = true;
        EXPECT_TRUE(window->isModal());
        EXPECT_EQ(part<QTabBar>(*window, "ssReports")->currentIndex(), 7);
        EXPECT_EQ(part<QTabWidget>(*window, "ssCharts")->currentIndex(), 7);
        EXPECT_EQ(window->Grid()->RecordCount(), 569);
        QTest::mouseClick(part<QPushButton>(*window, "cmdHelp"), Qt::LeftButton);
        QApplication::processEvents();
        if (auto* help = window->findChild<QDialog*>(QStringLiteral("HelpWindow"))) {
            helpText = help->findChild<QTextBrowser*>()->toPlainText();
            helpAnchor = help->findChild<QTextBrowser*>()->source().fragment();
            qlmtest::screenshot(*help, "analysis_help");
            help->close();
            // Deleted at once, so that the second search by the same object name finds the window
            // opened by F1 and not this one.
            delete help;
        }
        // F1 on another chart opens that chart's section.
        part<QTabWidget>(*window, "ssCharts")->setCurrentIndex(1);
        window->activateWindow();
        // The help window may have taken the activation. The F1 key is sent only once the analysis
        // window is the active one again, as keyboard shortcuts depend on the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F1);
        QApplication::processEvents();
        if (auto* help = window->findChild<QDialog*>(QStringLiteral("HelpWindow"))) {
            keyAnchor = help->findChild<QTextBrowser*>()->source().fragment();
            help->close();
            delete help;
        }
        // Closing the window ends the modal loop and lets the ShowAnalysis call below return.
        // Without it the test would not come to an end.
        QTest::mouseClick(part<QPushButton>(*window, "cmdClose"), Qt::LeftButton);
    });
    poll.start(20);
    // The arguments travel as one array in fixed order: the run, the command and the owner. The
    // empty last one means that no owner is given. The timer has to be running before this call,
    // which blocks.
    members->GetValue("ShowAnalysis", CoreInterfaces::CallKind::Method,
                      qlm::Variant(qlm::VariantArray{qlm::Variant(qlm::ObjectPtr(run->shared())), qlm::Variant(1136),
                                                     qlm::Variant()}));
    EXPECT_TRUE(looked);
    EXPECT_TRUE(helpText.contains(QStringLiteral("Logistic regression analysis"))) << helpText.toStdString();
    EXPECT_EQ(helpAnchor, QStringLiteral("confusion-matrix"));
    EXPECT_EQ(keyAnchor, QStringLiteral("roc"));
    EXPECT_TRUE(messages->shown.empty());

    // RemoveAnalysis by name drops the analysis the window stored in the run file.
    QLMAnalysis::Services services;
    // A stored threshold shows that the calculation wrote its analysis to the run. After
    // RemoveAnalysis, which takes the run's path and not the run object, the same question has to
    // find nothing.
    EXPECT_TRUE(services.OptimalModelThreshold(run->run()).has_value());
    members->GetValue("RemoveAnalysis", CoreInterfaces::CallKind::Method, qlm::Variant(run->path()));
    EXPECT_FALSE(services.OptimalModelThreshold(run->run()).has_value());
    EXPECT_FALSE(members->Exists("Calculate", CoreInterfaces::CallKind::Method));
}

namespace {

// The form a caller passes as the owner.
class OwnerForm : public qlm::Object, public CoreInterfaces::IWindow {
public:
    explicit OwnerForm(QWidget* window) : window_(window) {}
    QWidget* widget() const override { return window_; }

private:
    // Not owned: the widget has to outlive this object and each window opened with it as parent.
    QWidget* window_;
};

}  // namespace

TEST_F(AnalysisWindow, TheWindowAndTheClassDialogBelongToTheFormTheCallerPasses)
{
    auto control = qlm::createObject("QLMAnalysisViews.LogisticRegression");
    auto consumer = std::dynamic_pointer_cast<CoreInterfaces::IConfigurationConsumer>(control);
    auto members = std::dynamic_pointer_cast<CoreInterfaces::IBaseSetter>(control);
    ASSERT_TRUE(consumer && members);
    consumer->Init(std::make_shared<viewstest::FakeConfig>(viewstest::colourSettings()));
    // The owner is shown; another window is the active one.
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    owner.show();
    QWidget other;
    other.show();
    other.activateWindow();
    // activateWindow is only a request to the window system, so the active window is also set
    // directly. If the code took the active window as parent instead of the form passed in, the
    // result would be &other and the checks below would fail.
    QApplication::setActiveWindow(&other);
    const qlm::ObjectPtr form = std::make_shared<OwnerForm>(&owner);

    QWidget* windowParent = nullptr;
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmDecile*>(w); d && d->isVisible() && d->CalculationsStarted() >= 1 &&
                                                        !d->IsCalculating()) {
                poll.stop();
                looked = true;
                // The parent is read before the click on Close. Later only the pointer is
                // compared, so it does not matter whether the window still exists by then.
                windowParent = d->parentWidget();
                QTest::mouseClick(part<QPushButton>(*d, "cmdClose"), Qt::LeftButton);
                // Leaves the loop after the click because closing the window can destroy widgets
                // that are still in the list.
                return;
            }
    });
    poll.start(20);
    members->GetValue("ShowAnalysis", CoreInterfaces::CallKind::Method,
                      qlm::Variant(qlm::VariantArray{qlm::Variant(qlm::ObjectPtr(run->shared())), qlm::Variant(1136),
                                                     qlm::Variant(form)}));
    ASSERT_TRUE(looked);
    EXPECT_EQ(windowParent, &owner);

    QWidget* dialogParent = nullptr;
    // Queued before the blocking call below, so it fires in the class dialog's own event loop.
    // Escape then dismisses the dialog, which makes ChangeClasses return false.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmClassRepresentation*>(w); d && d->isVisible()) {
                dialogParent = d->parentWidget();
                QTest::keyClick(d, Qt::Key_Escape);
            }
    });
    EXPECT_FALSE(members
                     ->GetValue("ChangeClasses", CoreInterfaces::CallKind::Method,
                                qlm::Variant(qlm::VariantArray{qlm::Variant(run->path()), qlm::Variant(false),
                                                               qlm::Variant(form)}))
                     .toBool());
    EXPECT_EQ(dialogParent, &owner);
}

TEST_F(AnalysisWindow, ARunFileThatCannotBeOpenedIsShownAndTheWindowStaysUsable)
{
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.CalculationsStarted(), 1);
    // Moving the file away makes the next calculation fail at opening it. The attempt still counts
    // as started, so the total goes to 2, and exactly one message is expected.
    std::filesystem::rename(run->path(), run->path() + ".away");
    QTest::keyClick(&window, Qt::Key_F5);
    settle(window, 2);
    EXPECT_EQ(window.CalculationsStarted(), 2);
    EXPECT_EQ(messages->shown.size(), 1u);
    expectIdle(window);
    std::filesystem::rename(run->path() + ".away", run->path());
    QTest::keyClick(&window, Qt::Key_F5);
    settle(window, 3);
    // With the file back under its name, the same window calculates again without being reopened,
    // and the quantiles have their 10 rows.
    EXPECT_EQ(window.Grid()->RecordCount(), 10);
    expectIdle(window);
}

// A calculation that cannot be made says why, in the user's words: the
// testing set of a run that has none, a model of one constant output, more
// buckets than records without calculation errors.
TEST_F(AnalysisWindow, ACalculationThatCannotBeMadeSaysWhy)
{
    // Gives an empty text when nothing was shown, because back() on an empty list is undefined. A
    // missing message then appears as a failed comparison.
    const auto lastMessage = [&] { return messages->shown.empty() ? std::string() : messages->shown.back(); };
    {
        frmDecile window;
        open(window, 0);
        ASSERT_TRUE(messages->shown.empty()) << messages->shown.front();
        auto* sets = part<QComboBox>(window, "cmbDataset");
        sets->setFocus();
        QTest::keyClick(sets, Qt::Key_Down);  // "Testing Set"
        settle(window, 2);
        ASSERT_EQ(messages->shown.size(), 1u);
        EXPECT_EQ(lastMessage(), "This run has no testing set.");
        expectIdle(window);
        qlmtest::screenshot(window, "analysis_window_no_testing_set");
    }
    {
        // d0 - d0: every record scores 0.
        AnalysisRun constant(logisticRun(breastCancer()), {1, -1, -1, -1, -1, -1, -1});
        messages->shown.clear();
        frmDecile window;
        window.Init(constant.shared(), 0);
        window.show();
        settle(window, 1);
        ASSERT_FALSE(messages->shown.empty());
        // rfind from position 0 finds the text only at the very start, so 0 means that the message
        // begins with it. The reason that follows is checked by a part of its wording.
        EXPECT_EQ(lastMessage().rfind("Quantile calculation failed.\n", 0), 0u) << lastMessage();
        EXPECT_NE(lastMessage().find("no solution"), std::string::npos) << lastMessage();
        expectIdle(window);
    }
    {
        // d0 / d1 over 32 records, 18 of them with d1 = 0: 14 analysed.
        auto rows = breastCancer();
        rows.resize(32);
        // Setting d1 to 0 in the first 18 of the 32 records makes d0 / d1 a division by zero
        // there, which leaves 32 - 18 = 14 records that count.
        for (std::size_t i = 0; i < 18; ++i) rows[i][1] = 0;
        AnalysisRun divided(logisticRun(rows), modelD0OverD1());
        messages->shown.clear();
        frmDecile window;
        window.Init(divided.shared(), 0);
        window.show();
        settle(window, 1);
        // The first calculation uses the saved bucket count and is not what this case is about.
        // Its messages are dropped so that only the one for 16 buckets is looked at.
        messages->shown.clear();
        typeBuckets(window, "16");
        settle(window, 2);
        // LastBuckets is the count that was asked for, even though the calculation with it failed.
        EXPECT_EQ(window.LastBuckets(), 16);
        ASSERT_FALSE(messages->shown.empty());
        EXPECT_EQ(lastMessage(), "Quantile calculation failed.\n16 buckets need at least 16 records without "
                                 "calculation errors; the model has 14 on this data set. Choose fewer buckets.");
        expectIdle(window);
    }
}

TEST_F(AnalysisWindow, TheTableMenuCopiesAllDataAColumnAndTheSelectedRows)
{
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.Grid()->RecordCount(), 10);
    auto* grid = part<QTableView>(window, "rcDecile");
    // A right click alone selects no row, so the two items that depend on a selection are still
    // disabled here while Copy All Data is available.
    auto* menu = rightClick(grid->viewport(), cellCentre(grid, 2, 1));
    ASSERT_EQ(menu, window.TableMenu());
    EXPECT_FALSE(enabled(menu, "mnuTableCopy1")) << "no row is selected";
    EXPECT_FALSE(enabled(menu, "mnuTableCopy2"));
    EXPECT_TRUE(enabled(menu, "mnuTableCopy0"));
    std::vector<QString> items;
    for (auto* action : menu->actions()) items.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (std::vector<QString>{QStringLiteral("Copy &All Data"), QStringLiteral("Copy &Selected Column"),
                                           QStringLiteral("&Copy Selected Rows"), QStringLiteral("-"),
                                           QStringLiteral("Show Group Box")}));
    // Copy All Data gives what the report copies.
    choose(menu, "mnuTableCopy0");
    // The cast to a reference throws if the first report is not a table, which ends the test
    // instead of passing on a null pointer.
    const auto& report = dynamic_cast<const TableReport&>(*window.Reports()[0]);
    ASSERT_TRUE(report.AllDataText());
    EXPECT_EQ(clipboard(), *report.AllDataText());

    // Rows 2 and 4 chosen with the mouse: the column of the cell and the two rows.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 5));
    // Control adds row 4 to the selection and keeps row 2. The right click that follows lands on a
    // selected cell and must leave both rows selected.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(grid, 4, 5));
    menu = rightClick(grid->viewport(), cellCentre(grid, 4, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(enabled(menu, "mnuTableCopy1"));
    EXPECT_TRUE(enabled(menu, "mnuTableCopy2"));
    qlmtest::screenshot(*menu, "analysis_table_menu");
    choose(menu, "mnuTableCopy1");
    EXPECT_EQ(clipboard(), *report.ColumnText(5));
    // Eleven lines need only ten line breaks between them, so this also shows that no break
    // follows the last row.
    EXPECT_EQ(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), 10) << "caption line and ten rows";
    menu = rightClick(grid->viewport(), cellCentre(grid, 4, 5));
    ASSERT_NE(menu, nullptr);
    choose(menu, "mnuTableCopy2");
    // The expected text is built from the grid's display texts: tabs between columns, a line break
    // between rows, none at the end and no caption line, unlike the copy of a column.
    std::string rows;
    for (int row : {2, 4}) {
        if (!rows.empty()) rows += "\r\n";
        for (std::size_t c = 0; c < window.Grid()->Columns().size(); ++c)
            rows += (c ? "\t" : "") + window.Grid()->DisplayText(row, static_cast<int>(c));
    }
    EXPECT_EQ(clipboard(), rows);
}

TEST_F(AnalysisWindow, TheGroupBoxGroupsTheRowsByThePickedColumnAndHidingItUngroups)
{
    frmDecile window;
    open(window, 1136);  // the confusion matrix: a type per record
    ASSERT_EQ(window.Grid()->RecordCount(), 569);
    auto* grid = part<QTableView>(window, "rcDecile");
    auto* box = part<QFrame>(window, "grpGroupBox");
    EXPECT_FALSE(box->isVisible());
    choose(rightClick(grid->viewport(), {20, 20}), "mnuTableCopy4");
    EXPECT_TRUE(box->isVisible());
    auto* groupBy = part<QComboBox>(window, "cmbGroupBy");
    // The column is found by its caption, so the test holds if the order of the report's columns
    // changes. -1 marks that it is missing.
    int typeColumn = -1;
    for (std::size_t c = 0; c < window.Grid()->Columns().size(); ++c)
        if (window.Grid()->Columns()[c].caption == "Type") typeColumn = static_cast<int>(c);
    ASSERT_GE(typeColumn, 0);
    // One entry more than there are columns, for the first one that means no grouping. Column n is
    // therefore chosen with entry n + 1.
    ASSERT_EQ(groupBy->count(), static_cast<int>(window.Grid()->Columns().size()) + 1);
    groupBy->setFocus();
    groupBy->setCurrentIndex(typeColumn + 1);
    emit groupBy->activated(typeColumn + 1);
    QApplication::processEvents();
    auto* grouped = window.GroupedGrid();
    ASSERT_TRUE(grouped->isVisible());
    EXPECT_FALSE(grid->isVisible());
    auto* groups = grouped->groups();
    // A confusion matrix knows four outcomes at most, and an outcome without records forms no
    // group. The exact number depends on the model, hence a range.
    ASSERT_GE(groups->GroupCount(), 2);
    ASSERT_LE(groups->GroupCount(), 4);
    std::size_t rows = 0;
    for (int g = 0; g < groups->GroupCount(); ++g) {
        const auto& members = groups->GroupRows(g);
        rows += members.size();
        // The group's value is cut out of its caption: "Type: A (3)" becomes "A (3)" after the
        // first ": ", and "A" before " (". Each member row has to show exactly that value in the
        // grid.
        for (int row : members)
            EXPECT_EQ(QString::fromStdString(window.Grid()->DisplayText(row, typeColumn)),
                      groups->GroupCaption(g).section(QStringLiteral(": "), 1).section(QStringLiteral(" ("), 0, 0));
        // Inside a group the rows keep the order of the flat table.
        EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
    }
    EXPECT_EQ(rows, 569u);
    EXPECT_TRUE(groups->GroupCaption(0).startsWith(QStringLiteral("Type: "))) << groups->GroupCaption(0).toStdString();
    qlmtest::screenshot(window, "analysis_window_grouped");

    // The copy of selected rows works on the grouped rows too.
    const auto first = groups->index(0, 0, groups->index(0, 0));
    grouped->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto* menu = rightClick(grouped->viewport(), grouped->visualRect(first).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(enabled(menu, "mnuTableCopy2"));
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("mnuTableCopy4"))->isChecked());
    choose(menu, "mnuTableCopy2");
    // The text before the first tab is the first column of the copied row. GroupRows gives the
    // row's number in the flat grid, so the copy can be compared with the grid's own text.
    EXPECT_EQ(clipboard().substr(0, clipboard().find('\t')),
              window.Grid()->DisplayText(groups->GroupRows(0).front(), 0));

    // A new calculation keeps the grouping by the same column.
    QTest::keyClick(&window, Qt::Key_F5);
    settle(window, 2);
    EXPECT_TRUE(grouped->isVisible());
    // GroupColumn is the column's number in the flat grid, without the 1 added in the box, and -1
    // when nothing is grouped.
    EXPECT_EQ(groups->GroupColumn(), typeColumn);

    // Hidden again: no grouping, the flat rows.
    choose(rightClick(grouped->viewport(), {20, 20}), "mnuTableCopy4");
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(groups->GroupColumn(), -1);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(groupBy->currentIndex(), 0);
}

TEST_F(AnalysisWindow, ThePropertyMenuCopiesAndPrintsTheStatistics)
{
    frmDecile window;
    open(window, 0);
    auto* tree = part<QTreeWidget>(window, "pgProperties");
    auto* menu = rightClick(tree->viewport(), {30, 30});
    ASSERT_EQ(menu, window.PropertiesMenu());
    qlmtest::screenshot(*menu, "analysis_properties_menu");
    choose(menu, "mnuProperties0");
    EXPECT_EQ(clipboard(), window.Properties()->ToString());
    EXPECT_NE(clipboard().find("Current Model"), std::string::npos);

    qlmtest::TempDir dir;
    const std::string pdf = dir.file("statistics.pdf");
    // Takes the place of the printer dialog: it directs the output to a PDF file and returns true,
    // as a user who accepts would. The path is captured by value, so the function does not depend
    // on the local variable.
    PrintHelpers::setPrinterDialog([pdf](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    choose(rightClick(tree->viewport(), {30, 30}), "mnuProperties2");
    // Put back before the assertions, because a fatal one leaves the test at once and later tests
    // would then print to this file.
    PrintHelpers::resetPrinterDialog();
    ASSERT_GE(qlmtest::pdfPageCount(pdf), 1);
    // The "-" sends the extracted text to standard output, where it is read back. The check needs
    // the pdftotext tool on the machine.
    const std::string text = qlmtest::commandOutput("pdftotext '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(text.find("Current Model"), std::string::npos);
    EXPECT_NE(text.find("Quantiles"), std::string::npos);
}

TEST_F(AnalysisWindow, TheConfusionMatrixChoicesSelectTheirStatistics)
{
    frmDecile window;
    open(window, 1136);
    auto* tree = part<QTreeWidget>(window, "pgProperties");
    auto* logistic = part<QRadioButton>(window, "optConfMatrixType1");
    auto* roc = part<QRadioButton>(window, "optConfMatrixType0");
    EXPECT_TRUE(logistic->isChecked());
    EXPECT_TRUE(part<QRadioButton>(window, "optMatrix0")->isChecked());
    // The value matches the digit at the end of the radio button's name: 1 for the logistic
    // matrix, which is the choice at the start, and 0 for the ROC matrix.
    EXPECT_EQ(window.ConfMatrixItem(), 1);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Logistic Confusion Matrix"));
    qlmtest::screenshot(window, "analysis_window_conf_matrix_options");
    // A radio button reacts only on its circle and caption, so the click goes near the left edge.
    // The centre of a wide button with a short caption would miss both.
    QTest::mouseClick(roc, Qt::LeftButton, {}, QPoint(8, roc->height() / 2));
    EXPECT_EQ(window.ConfMatrixItem(), 0);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("ROC Confusion Matrix"));
    QTest::mouseClick(logistic, Qt::LeftButton, {}, QPoint(8, logistic->height() / 2));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Logistic Confusion Matrix"));
}

TEST_F(AnalysisWindow, TheDummyPointCountComesFromTheConfigurationAndAMissingCountIsAConfigurationFault)
{
    // The dots the logistic-fit chart draws once its tab is in front.
    auto fitDots = [](frmDecile& window) {
        // The chart draws when its tab is in front, so the tab is chosen and the events processed
        // before the last drawing is read.
        part<QTabWidget>(window, "ssCharts")->setCurrentIndex(6);
        QApplication::processEvents();
        return window.LogisticFitChartControl()->LastDrawing().plotDots.size();
    };
    {
        frmDecile window;
        open(window, 1135);
        EXPECT_TRUE(messages->shown.empty());
        EXPECT_EQ(window.DummyPoints().RowCount(), 101) << "569 records thinned to the configured 100 + 1";
        EXPECT_EQ(window.DummyPoints().ColumnCount(), 3);
        EXPECT_EQ(fitDots(window), 101u);
    }
    {
        // None wanted: no dots, and nothing to tell.
        auto settings = viewstest::colourSettings();
        // An explicit 0 is a valid wish for no dots and gives no message, unlike a missing,
        // unreadable or negative count further down.
        settings["LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints"] = "0";
        SetConfiguration(std::make_shared<viewstest::FakeConfig>(settings));
        frmDecile window;
        open(window, 1135);
        EXPECT_TRUE(messages->shown.empty());
        EXPECT_TRUE(window.DummyPoints().empty());
        EXPECT_EQ(fitDots(window), 0u);
    }
    for (const char* value : {"", "many", "-3"}) {
        SCOPED_TRACE(value);
        auto settings = viewstest::colourSettings();
        // The empty text in the list stands for a missing item: the key is removed, not set to an
        // empty value.
        if (*value) settings["LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints"] = value;
        else settings.erase("LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints");
        SetConfiguration(std::make_shared<viewstest::FakeConfig>(settings));
        messages->shown.clear();
        frmDecile window;
        open(window, 1135);
        // Told once, as the configuration's fault; the calculation is whole.
        ASSERT_EQ(messages->shown.size(), 1u);
        EXPECT_NE(messages->shown[0].find("LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints"), std::string::npos);
        EXPECT_EQ(messages->shown[0].find("calculation error"), std::string::npos) << messages->shown[0];
        EXPECT_EQ(window.Grid()->RecordCount(), 569);
        // The wrong count costs only the dots. Every report still has its data, so the fault does
        // not stop the calculation or empty the other tabs.
        for (const auto& report : window.Reports()) EXPECT_TRUE(report->HasData()) << report->Index();
        EXPECT_TRUE(window.DummyPoints().empty());
        EXPECT_EQ(fitDots(window), 0u) << "the fitted line alone";
        QTest::keyClick(&window, Qt::Key_F5);
        settle(window, 2);
        // Told once per window: the list is cleared for each value and each new window reports the
        // fault again, but a second calculation in the same window stays silent.
        EXPECT_EQ(messages->shown.size(), 1u) << "not again for the next calculation";
    }
}

TEST_F(AnalysisWindow, TheQuantileRowsAndTheQuantileChartPointFollowEachOther)
{
    frmDecile window;
    open(window, 0);
    auto* grid = part<QTableView>(window, "rcDecile");
    QSignalSpy shown(&window, &frmDecile::quantileRowSelected);
    // The chart counts buckets from 1 and the grid counts rows from 0, so point 4 selects row 3.
    // In the other direction the signal carries the grid's row number, 6 for the row clicked
    // below.
    window.QuantilePointSelected(4);
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows()[0].row(), 3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 6, 2));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().at(0).toInt(), 6);
    // Only while the quantiles show.
    auto* reports = part<QTabBar>(window, "ssReports");
    QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(1).center());
    // Counted after the change of tab, so that a signal from the change itself is not mistaken for
    // one from the two actions that follow.
    const auto before = shown.size();
    window.QuantilePointSelected(2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 5, 2));
    EXPECT_EQ(shown.size(), before);
    // The table still selects rows as usual on the ROC tab. Had the chart's point 2 been followed
    // there, it would have chosen row 1.
    EXPECT_EQ(grid->selectionModel()->selectedRows()[0].row(), 5);
}

TEST_F(AnalysisWindow, AClickOnAQuantileBarSelectsItsRowAndASelectedRowBringsItsBarIntoTheChart)
{
    // 50 buckets: more than the chart's window of 30, so it streams.
    TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "Buckets", "50");
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.LastBuckets(), 50);
    auto* chart = window.QuantileChartControl();
    auto* grid = part<QTableView>(window, "rcDecile");
    ASSERT_TRUE(chart->IsStreaming());
    // The scroll bar holds the first bucket in view. The last full window of 30 shows buckets 21
    // to 50, hence 50 - 30 + 1 = 21.
    ASSERT_EQ(chart->ScrollBar()->maximum(), 21);
    // Gives -1 when no row or more than one is selected, so a comparison with a row number also
    // proves that it is the only one.
    auto selectedRow = [&] {
        const auto rows = grid->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    };

    // The window scrolled to bucket 11, a click on its third bar: bucket 13,
    // row 12; the chart stays where it was.
    chart->ScrollBar()->setValue(11);
    QApplication::processEvents();
    const QPoint third = viewstest::placeOf(*chart->Chart(), 1, 3);
    ASSERT_GE(third.x(), 0);
    QTest::mouseClick(chart->Chart(), Qt::LeftButton, {}, third);
    QApplication::processEvents();
    EXPECT_EQ(selectedRow(), 12);
    // Selecting the row from the chart must not scroll the chart in turn. If it did, bucket 13
    // would move to the front and the bar would slip away from under the mouse.
    EXPECT_EQ(chart->ScrollBar()->value(), 11);
    qlmtest::screenshot(window, "analysis_window_quantile_link");

    // A row clicked in the grid brings its bucket to the front of the window;
    // the last buckets show in the last window.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 4, 2));
    // Row 4 is bucket 5, and that becomes the first bucket in view. Positions in the chart's
    // window count from 1, so its label stands at position 1.
    EXPECT_EQ(chart->ScrollBar()->value(), 5);
    EXPECT_EQ(chart->Chart()->Chart().rowLabelAt(1), QStringLiteral(" 5"));
    // Row 45 can lie below the visible part of the table, and a click on its cell needs it in
    // view.
    grid->scrollTo(grid->model()->index(45, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 45, 2));
    EXPECT_EQ(selectedRow(), 45);
    // Row 45 is bucket 46, but the bar stops at 21. The window then shows buckets 21 to 50, so
    // position 30 carries the label for 50.
    EXPECT_EQ(chart->ScrollBar()->value(), 21);
    EXPECT_EQ(chart->Chart()->Chart().rowLabelAt(30), QStringLiteral(" 50"));
}

TEST_F(AnalysisWindow, AChartInFrontWhenTheCalculationEndsShowsItsStatisticsInItsLegend)
{
    // Opened on the ROC, gains and lift tabs: the chart drawn while in front
    // has the calculation's statistics in its legend, not the empty "--".
    struct Case {
        std::int32_t command;
        const char* name;
        // The three chart controls are reached by different methods, so each case brings a
        // function that returns its chart as the common PictureChart.
        std::function<const PictureChart*(const frmDecile&)> chart;
    };
    const Case cases[] = {
        {1130, "roc", [](const frmDecile& w) -> const PictureChart* { return w.ROCChartControl(); }},
        {1132, "gains", [](const frmDecile& w) -> const PictureChart* { return w.GainsChartControl(); }},
        {1133, "lift", [](const frmDecile& w) -> const PictureChart* { return w.LiftChartControl(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmDecile window;
        open(window, c.command);
        const auto& stats = c.chart(window)->LastDrawing().legend.stats;
        // With an empty list the loop below would check nothing and the case would pass.
        ASSERT_FALSE(stats.empty());
        for (const auto& [caption, value] : stats) EXPECT_NE(value.toStdString(), "--") << caption.toStdString();
    }
}
