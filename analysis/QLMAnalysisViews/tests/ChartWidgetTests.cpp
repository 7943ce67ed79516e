// The analysis charts as a person uses them: the quantile and confusion-
// matrix charts stream through their scroll bar, select and tell about the
// bucket under the mouse; every chart copies and prints itself without its
// scroll bar; and the analysis window shows all nine charts over the real
// calculation on scikit-learn's breast cancer set, photographed.

#include "BreastCancer.h"
#include "ChartFixtures.h"
#include "ChartControl/DataChart.h"
#include "PrintHelpers/PrintHelpers.h"
#include "QLMAnalysisViews/ChartsHelper.h"
#include "QLMAnalysisViews/ClipboardHelpers.h"
#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/PictureCharts.h"
#include "QLMAnalysisViews/StreamingCharts.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "RunFixtures.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "ViewsFixtures.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

using namespace QLMAnalysisViews;
using namespace analysis_test;
using viewstest::local;
using viewstest::placeOf;

namespace {

// Decile results of n buckets: bucket r has r positive cases of 8 records
// (capped at 8), so its positive share is r / 8.
QLMAnalysis::VariantGrid deciles(std::int32_t n)
{
    QLMAnalysis::VariantGrid g(1, n, 13);
    for (std::int32_t r = 1; r <= n; ++r) {
        const double positives = std::min(r, 8);
        g.at(r, 0) = qlm::Variant(static_cast<double>(r));
        g.at(r, 3) = qlm::Variant(positives);
        g.at(r, 4) = qlm::Variant(8 - positives);
        g.at(r, 5) = qlm::Variant(8.0);
        g.at(r, 7) = qlm::Variant(100 * positives / 8);
        g.at(r, 9) = qlm::Variant(100 - 100 * positives / 8);
    }
    return g;
}

QLMAnalysis::LongGrid perBucket(std::int32_t buckets, std::int32_t zeroBucket = -1)
{
    QLMAnalysis::LongGrid g(0, buckets, 4);
    for (std::int32_t b = 0; b < buckets; ++b)
        for (std::int32_t k = 0; k < 4; ++k) g.at(b, k) = b == zeroBucket ? 0 : k + 1;
    return g;
}

// Where the data chart draws the point (bar) of a series and row.
QString rowLabel(const ChartControl::DataChart& chart, int row) { return chart.Chart().rowLabelAt(row); }

// Printing goes to a PDF file (or fails, or is cancelled) and failures are collected.
struct Printing {
    Printing() { PrintHelpers::setFailureReporter([this](QWidget*, const QString&, const QString& t) { shown.push_back(t); }); }
    ~Printing()
    {
        PrintHelpers::resetFailureReporter();
        PrintHelpers::resetPrinterDialog();
    }
    void toPdf(const std::string& pdf, const std::function<void()>& whileOpen = {})
    {
        PrintHelpers::setPrinterDialog([pdf, whileOpen](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
            if (whileOpen) whileOpen();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            return true;
        });
    }
    void cancel()
    {
        PrintHelpers::setPrinterDialog([](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) { return false; });
    }
    std::vector<QString> shown;
};

// The page of a PDF as an image, rasterised by pdftoppm.
QImage rasterise(const std::string& pdf, const qlmtest::TempDir& dir)
{
    const std::string stem = dir.file("page");
    qlmtest::commandOutput("pdftoppm -r 150 -png -f 1 -l 1 '" + pdf + "' '" + stem + "' 2>/dev/null");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".png") return QImage(QString::fromStdString(entry.path().string()));
    return {};
}

// The smallest rectangle holding every pixel that is not white.
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 250) box = box.united(QRect(x, y, 1, 1));
    return box;
}

}  // namespace

TEST(QuantileChart, StreamsFromThresholdPlusOneBucketsAndSelectsTheBucketUnderTheMouse)
{
    SetConfiguration(nullptr);  // the threshold is 30
    QuantileChart chart;
    chart.resize(700, 300);
    chart.show();
    chart.SetDataSource(deciles(30));
    chart.Refresh();
    QApplication::processEvents();
    EXPECT_FALSE(chart.IsStreaming());
    EXPECT_FALSE(chart.ScrollBar()->isVisible());
    EXPECT_EQ(chart.Chart()->Chart().RowCount(), 30);
    EXPECT_EQ(rowLabel(*chart.Chart(), 1), QStringLiteral(" 1"));

    chart.SetDataSource(deciles(31));
    chart.Refresh();
    QApplication::processEvents();
    ASSERT_TRUE(chart.IsStreaming());
    EXPECT_TRUE(chart.ScrollBar()->isVisible());
    EXPECT_EQ(chart.ScrollBar()->minimum(), 1);
    EXPECT_EQ(chart.ScrollBar()->maximum(), 2);
    EXPECT_EQ(rowLabel(*chart.Chart(), 30), QStringLiteral(" 30"));
    chart.ScrollBar()->setValue(2);
    EXPECT_EQ(rowLabel(*chart.Chart(), 1), QStringLiteral(" 2"));
    EXPECT_EQ(rowLabel(*chart.Chart(), 30), QStringLiteral(" 31"));

    // A click on the third bar while the window starts at bucket 11 selects bucket 13.
    chart.SetDataSource(deciles(60));
    chart.Refresh();
    chart.ShowPoint(10);
    EXPECT_EQ(chart.ScrollBar()->value(), 11);
    QApplication::processEvents();
    QSignalSpy selected(&chart, &QuantileChart::PointSelected);
    const QPoint third = placeOf(*chart.Chart(), 1, 3);
    ASSERT_GE(third.x(), 0);
    QTest::mouseClick(chart.Chart(), Qt::LeftButton, {}, third);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 13);
    // The tooltip over bucket 13's positives: 8 of 8, 100 %; over bucket 11's negatives.
    EXPECT_EQ(chart.ToolTipAt(third), QStringLiteral(" Positive Cases, ") + QString::fromStdString(local("100.0")) +
                                          QStringLiteral("% (8) "));
    SetConfiguration(nullptr);
    chart.SetDataSource([] {
        auto g = deciles(3);
        g.at(2, 7) = qlm::Variant(12.5);
        g.at(2, 3) = qlm::Variant(7.0);
        return g;
    }());
    chart.Refresh();
    QApplication::processEvents();
    const QPoint second = placeOf(*chart.Chart(), 1, 2);
    ASSERT_GE(second.x(), 0);
    EXPECT_EQ(chart.ToolTipAt(second),
              QStringLiteral(" Positive Cases, ") + QString::fromStdString(local("12.5")) + QStringLiteral("% (7) "));
    EXPECT_EQ(chart.ToolTipAt(QPoint(2, 2)), QString()) << "outside the points";

    // ShowPoint: the first window, the last window, nothing when all buckets show.
    chart.ShowPoint(5);
    EXPECT_EQ(chart.ScrollBar()->value(), 1);
    chart.SetDataSource(deciles(40));
    chart.Refresh();
    chart.ShowPoint(0);
    EXPECT_EQ(chart.ScrollBar()->value(), 1);
    chart.ShowPoint(500);
    EXPECT_EQ(chart.ScrollBar()->value(), 11);
    EXPECT_EQ(rowLabel(*chart.Chart(), 30), QStringLiteral(" 40"));

    // Every window can be reached, beyond 32767 buckets too.
    chart.SetDataSource(deciles(40000));
    chart.Refresh();
    EXPECT_EQ(chart.ScrollBar()->maximum(), 39971);
    chart.ShowPoint(39999);
    EXPECT_EQ(rowLabel(*chart.Chart(), 30), QStringLiteral(" 40000"));

    // After Reset: ten categories at 0 %.
    chart.Reset();
    EXPECT_EQ(chart.Chart()->Chart().RowCount(), 10);
    EXPECT_EQ(chart.Chart()->Chart().value(4, 1), 0);
    EXPECT_FALSE(chart.ScrollBar()->isVisible());
}

TEST(ConfusionMatrix, CountsSharesStreamingAndTheBoxRedrawsFromTheTags)
{
    SetConfiguration(nullptr);
    TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "ConfMatrixPercent", "1");
    ConfusionMatrix matrix;
    matrix.resize(700, 320);
    matrix.show();
    ASSERT_TRUE(matrix.PercentBox()->isChecked()) << "ticked unless the user cleared it";

    // An all-zero matrix in percent reads 0.00% everywhere.
    matrix.SetConfusionMatrixData({0, 0, 0, 0}, perBucket(10), {0, 0, 0, 0}, perBucket(10), 1);
    const QString zero = QString::fromStdString(local("0.00")) + QLatin1Char('%');
    EXPECT_EQ(matrix.Caption("lblValues", 0), zero + QStringLiteral(" (TP)"));
    EXPECT_EQ(matrix.Caption("lblTotals", 2), zero + QStringLiteral(" (APC)"));
    EXPECT_EQ(matrix.Caption("lblTotals", 4), zero);
    EXPECT_EQ(matrix.Caption("lblTitle", 1), zero);

    // Counts and shares of a real matrix: TP 6, TN 2, FP 1, FN 1.
    matrix.SetConfusionMatrixData({6, 2, 1, 1}, perBucket(10), {5, 3, 0, 2}, perBucket(10), 1);
    EXPECT_EQ(matrix.Caption("lblValues", 0), QString::fromStdString(local("60.00")) + QStringLiteral("% (TP)"));
    EXPECT_EQ(matrix.Caption("lblTotals", 4), QString::fromStdString(local("100.00")) + QStringLiteral("%"));
    // After Reset the table shows zeros; the box redraws the last data from the tags, and remembers itself.
    matrix.Reset();
    EXPECT_EQ(matrix.Caption("lblValues", 0), zero + QStringLiteral(" (TP)"));
    QTest::mouseClick(matrix.PercentBox(), Qt::LeftButton);
    EXPECT_FALSE(matrix.PercentBox()->isChecked());
    EXPECT_EQ(matrix.Caption("lblValues", 0), QStringLiteral("6 (TP)"));
    EXPECT_EQ(matrix.Caption("lblTotals", 0), QStringLiteral("7 (PP)"));
    EXPECT_EQ(matrix.Caption("lblTitle", 0), QStringLiteral("8"));
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Logistic Regression", "ConfMatrixPercent"), "0");
    matrix.ShowItem(0);
    EXPECT_EQ(matrix.Caption("lblValues", 3), QStringLiteral("2 (FN)")) << "the ROC pair";

    // Streaming starts at threshold + 1 buckets, as in the quantile chart.
    matrix.SetMode(1);
    matrix.SetConfusionMatrixData({6, 2, 1, 1}, perBucket(30), {5, 3, 0, 2}, perBucket(30), 1);
    QApplication::processEvents();
    EXPECT_FALSE(matrix.IsStreaming());
    EXPECT_EQ(matrix.ChartData().RowCount(), 30);
    matrix.SetConfusionMatrixData({6, 2, 1, 1}, perBucket(31), {5, 3, 0, 2}, perBucket(31), 1);
    QApplication::processEvents();
    ASSERT_TRUE(matrix.IsStreaming());
    EXPECT_TRUE(matrix.ScrollBar()->isVisible());
    EXPECT_EQ(matrix.ScrollBar()->maximum(), 2);
    matrix.ScrollBar()->setValue(2);
    EXPECT_EQ(matrix.ChartData().at(30, 0).toText(), " 31");
    matrix.SetConfusionMatrixData({6, 2, 1, 1}, perBucket(40000), {5, 3, 0, 2}, perBucket(40000), 1);
    EXPECT_EQ(matrix.ScrollBar()->maximum(), 39971) << "no 16-bit cap";

    // A bucket without records has no shares and does not fail; the others add up to 100.
    matrix.SetConfusionMatrixData({6, 2, 1, 1}, perBucket(5, 2), {5, 3, 0, 2}, perBucket(5, 2), 1);
    const auto& rows = matrix.ChartData();
    ASSERT_EQ(rows.RowCount(), 5);
    EXPECT_TRUE(rows.at(3, 1).isEmpty());
    EXPECT_NEAR(rows.at(1, 1).toDouble() + rows.at(1, 2).toDouble() + rows.at(1, 3).toDouble() + rows.at(1, 4).toDouble(),
                100, 1e-9);
    EXPECT_TRUE(matrix.Chart()->Chart().isNull(3, 1));
    // The tooltip over bucket 1's false negatives: 4 of 10.
    QApplication::processEvents();
    const QPoint fn = placeOf(*matrix.Chart(), 4, 1);
    ASSERT_GE(fn.x(), 0);
    EXPECT_EQ(matrix.ToolTipAt(fn),
              QStringLiteral(" False Negatives, ") + QString::fromStdString(local("40.0")) + QStringLiteral("% (4)"));
    // Data before any arrays, and a variant beyond 0 and 1, do not fail.
    ConfusionMatrix fresh;
    EXPECT_FALSE(fresh.PercentBox()->isChecked()) << "the user's choice of counts";
    fresh.ShowItem(0);
    fresh.ShowItem(7);
    EXPECT_EQ(fresh.Caption("lblValues", 0), QStringLiteral("0 (TP)"));
}

TEST(ChartCopyAndPrint, CopyPutsTheChartsSizeOnTheClipboardAndPrintLeavesTheScrollBarOut)
{
    // A grey background, so the whole picture shows on a printed page.
    auto settings = viewstest::colourSettings();
    for (const char* c : {".R", ".G", ".B"}) settings[std::string("LogisticRegression.Charts.Background") + c] = "235";
    settings["LogisticRegression.Chart.Quantile.StreamingThreshold"] = "30";
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(settings));
    Printing printing;
    qlmtest::TempDir dir;

    ROCChart roc;
    roc.resize(520, 300);
    roc.show();
    QApplication::processEvents();
    QGuiApplication::clipboard()->clear();
    // The menu opens on the plot and on the free surface, not on a tick label.
    const QPointF plot = roc.LastDrawing().plot.center();
    QTest::mouseClick(&roc, Qt::RightButton, {}, plot.toPoint());
    EXPECT_TRUE(roc.ContextMenu()->isVisible());
    roc.ContextMenu()->hide();
    const QPointF label = roc.LastDrawing().xLabels[5].box.center();
    QTest::mouseClick(&roc, Qt::RightButton, {}, label.toPoint());
    EXPECT_FALSE(roc.ContextMenu()->isVisible());
    // Copy: the picture of the whole chart at its size.
    roc.ContextMenu()->actions().at(0)->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(520, 300));

    QuantileChart quantiles;
    quantiles.resize(640, 320);
    quantiles.show();
    quantiles.SetDataSource(deciles(45));
    quantiles.Refresh();
    QApplication::processEvents();
    ASSERT_TRUE(quantiles.ScrollBar()->isVisible());
    quantiles.MenuChosen(0);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(640, 320));
    EXPECT_TRUE(quantiles.ScrollBar()->isVisible()) << "the scroll bar comes back";
    // The menu opens on the chart, not on its legend.
    QTest::mouseClick(quantiles.LegendBox(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(quantiles.ContextMenu()->isVisible());
    QTest::mouseClick(quantiles.Chart(), Qt::RightButton, {}, QPoint(quantiles.Chart()->width() / 2, 40));
    EXPECT_TRUE(quantiles.ContextMenu()->isVisible());
    quantiles.ContextMenu()->hide();

    // Print to PDF: while the picture is taken the scroll bar is hidden and the chart fills the height.
    bool hidden = false;
    int chartHeight = 0;
    const std::string pdf = dir.file("quantiles.pdf");
    printing.toPdf(pdf, [&] {
        hidden = !quantiles.ScrollBar()->isVisible();
        chartHeight = quantiles.Chart()->height();
    });
    quantiles.ContextMenu()->actions().at(2)->trigger();
    EXPECT_TRUE(printing.shown.empty());
    EXPECT_TRUE(hidden);
    EXPECT_EQ(chartHeight, 320);
    EXPECT_TRUE(quantiles.ScrollBar()->isVisible());
    ASSERT_EQ(qlmtest::pdfPageCount(pdf), 1);
    const QImage page = rasterise(pdf, dir);
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString((qlmtest::outputDir() / "screenshots" / "analysis_chart_print_quantiles.png").string()));
    // The whole control is on the page in its proportions, its last rows the chart's background, not a scroll bar.
    const QRect ink = inkBox(page);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(static_cast<double>(ink.width()) / ink.height(), 640.0 / 320.0, 0.05);
    int background = 0, seen = 0;
    for (int y = ink.bottom() - ink.height() / 40; y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x, ++seen)
            background += std::abs(page.pixelColor(x, y).red() - 235) <= 6 && std::abs(page.pixelColor(x, y).blue() - 235) <= 6;
    EXPECT_GT(background, seen * 9 / 10);

    // A picture that cannot be taken (a control of no size) is reported and leaves the clipboard alone.
    QWidget nothing;
    nothing.resize(0, 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    ClipboardHelpers::CopyPicture(nothing);
    EXPECT_EQ(printing.shown.size(), 1u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    printing.shown.clear();

    // Cancel prints and says nothing; a printer that cannot be opened is reported.
    printing.cancel();
    roc.MenuChosen(2);
    EXPECT_TRUE(printing.shown.empty());
    printing.toPdf("/nonexistent-folder/chart.pdf");
    roc.MenuChosen(2);
    EXPECT_EQ(printing.shown.size(), 1u);
    ConfusionMatrix matrix;
    matrix.resize(600, 300);
    matrix.show();
    matrix.MenuChosen(2);
    EXPECT_EQ(printing.shown.size(), 2u);
    EXPECT_TRUE(matrix.PercentBox()->isVisible()) << "the percent box comes back";
    SetConfiguration(nullptr);
}

namespace {

class ChartsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kBreastCancer)) << "python3-sklearn ships the breast cancer set";
        SetConfiguration(std::make_shared<viewstest::FakeConfig>(viewstest::colourSettings()));
        TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "Buckets", "10");
        TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "Synchro", "1");
        // texture - radius: benign tumours (class 1) score higher.
        run = std::make_unique<AnalysisRun>(logisticRun(breastCancer()), std::vector<std::int32_t>{1, -2, -1, -1, -1, -1, -1});
    }
    void TearDown() override { SetConfiguration(nullptr); }
    std::unique_ptr<AnalysisRun> run;
};

}  // namespace

TEST_F(ChartsWindow, EveryChartTabShowsTheBreastCancerAnalysis)
{
    frmDecile window;
    window.Init(run->shared(), 1130);
    window.show();
    for (int i = 0; i < 50 && (window.CalculationsStarted() < 1 || window.IsCalculating()); ++i) QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(window.CalculationsStarted(), 1);
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("ssCharts"));
    ASSERT_NE(tabs, nullptr);
    auto shoot = [&](int tab, const char* name) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        qlmtest::screenshot(*tabs->widget(tab), std::string("analysis_chart_") + name);
    };

    shoot(0, "quantiles");
    EXPECT_EQ(window.QuantileChartControl()->Chart()->Chart().RowCount(), 10);
    auto radios = tabs->widget(0)->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    QTest::mouseClick(radios[1], Qt::LeftButton);  // "Regression"
    EXPECT_TRUE(window.TrendChartControl()->isVisible());
    EXPECT_FALSE(window.QuantileChartControl()->isVisible());
    EXPECT_EQ(window.TrendChartControl()->LastDrawing().plotDots.size(), 10u);
    shoot(0, "trend_line");

    // ROC: above the diagonal, its AUC in the legend.
    shoot(1, "roc");
    const auto& roc = window.ROCChartControl()->LastDrawing();
    ASSERT_FALSE(roc.invalidData);
    EXPECT_NE(window.ROCChartControl()->AUCText(), QStringLiteral("--"));
    EXPECT_EQ(roc.legend.stats.at(0).second, window.ROCChartControl()->AUCText());
    EXPECT_GT(QLocale::system().toDouble(window.ROCChartControl()->AUCText()), 0.5);
    int above = 0, curve = 0;
    for (const auto& line : roc.plotLines) {
        if (line.dotted) continue;
        ++curve;
        // In the unit square drawn downwards: a true-positive rate over the false-positive rate.
        const double fpr = line.to.x() / 0.995, tpr = 1 - line.to.y() / 0.997;
        above += tpr >= fpr - 1e-9;
    }
    EXPECT_GT(curve, 40);
    EXPECT_GT(above, curve * 9 / 10);

    shoot(2, "cutoff");
    EXPECT_FALSE(window.CutoffChartControl()->LastDrawing().invalidData);
    EXPECT_EQ(window.CutoffChartControl()->LastDrawing().plotLines.size(), 1u + 4u * 500) << "the optimum and 4 x 500";
    auto* omt = window.findChild<QCheckBox*>(QStringLiteral("ckCutoffNormalized"));
    ASSERT_NE(omt, nullptr);
    QTest::mouseClick(omt, Qt::LeftButton);
    EXPECT_EQ(window.CutoffChartControl()->LastDrawing().plotLines.size(), 4u * 500) << "\"Show OMT\" cleared";
    QTest::mouseClick(omt, Qt::LeftButton);
    EXPECT_EQ(window.CutoffChartControl()->LastDrawing().plotLines.size(), 1u + 4u * 500);

    // Gains: between the diagonal and the ideal curve.
    shoot(3, "gains");
    const auto& gains = window.GainsChartControl()->LastDrawing();
    ASSERT_FALSE(gains.invalidData);
    ASSERT_EQ(gains.plotDots.size(), 11u);
    const double positives = 100.0 * 357 / 569;
    for (const auto& dot : gains.plotDots) {
        EXPECT_GE(dot.at.y(), dot.at.x() - 1e-9) << dot.at.x();
        EXPECT_LE(dot.at.y(), std::min(100.0, dot.at.x() * 100 / positives) + 1e-9) << dot.at.x();
    }

    shoot(4, "lift");
    EXPECT_FALSE(window.LiftChartControl()->LastDrawing().invalidData);
    shoot(5, "log_odds");
    EXPECT_FALSE(window.SlopeChartControl()->LastDrawing().invalidData);
    EXPECT_NE(window.SlopeChartControl()->Equation(), QStringLiteral("y = ax + b"));

    // Logistic fit: the dummy points, thinned to the configured 100 + 1, are
    // the ones the window keeps; they go and come with the box.
    shoot(6, "logistic_fit");
    auto* points = window.findChild<QCheckBox*>(QStringLiteral("chkShowPoints"));
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(window.DummyPoints().RowCount(), 101);
    EXPECT_EQ(window.LogisticFitChartControl()->LastDrawing().plotDots.size(), 101u);
    QTest::mouseClick(points, Qt::LeftButton);
    EXPECT_TRUE(window.LogisticFitChartControl()->LastDrawing().plotDots.empty());
    shoot(6, "logistic_fit_without_points");
    QTest::mouseClick(points, Qt::LeftButton);
    EXPECT_EQ(window.LogisticFitChartControl()->LastDrawing().plotDots.size(), 101u);

    shoot(7, "confusion_matrix");
    auto matrixRadios = tabs->widget(7)->findChildren<QRadioButton*>();
    ASSERT_EQ(matrixRadios.size(), 4);
    // "ROC" shows the matrix at the optimal ROC threshold, "Logistic" the logistic one again.
    auto* matrix = window.ConfusionMatrixControl();
    const QString logistic = matrix->Caption("lblValues", 0);
    QRadioButton* rocOption = nullptr;
    QRadioButton* logisticOption = nullptr;
    for (auto* radio : matrixRadios) {
        if (radio->text() == QStringLiteral("ROC")) rocOption = radio;
        if (radio->text() == QStringLiteral("Logistic")) logisticOption = radio;
    }
    ASSERT_TRUE(rocOption && logisticOption);
    QTest::mouseClick(rocOption, Qt::LeftButton);
    EXPECT_NE(matrix->Caption("lblValues", 0), logistic);
    QTest::mouseClick(logisticOption, Qt::LeftButton);
    EXPECT_EQ(matrix->Caption("lblValues", 0), logistic);
    QTest::mouseClick(matrixRadios[1], Qt::LeftButton);  // "Distribution"
    EXPECT_EQ(window.ConfusionMatrixControl()->Mode(), 1);
    EXPECT_EQ(window.ConfusionMatrixControl()->ChartData().RowCount(), 10);
    shoot(7, "confusion_matrix_distribution");
}

TEST(AnalysisChartsConfiguration, TheShippedConfigurationHoldsEveryItemTheChartsRead)
{
    // Only the program's own items: a chart that asked for a missing colour would raise here.
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(viewstest::analysisSettings()));
    ROCChart roc;
    LogisticFitChart fit;
    GainsChart gains;
    LiftChart lift;
    CutoffChart cutoff;
    SlopeChart slope;
    TrendlineChart trend;
    QuantileChart quantiles;
    ConfusionMatrix matrix;
    EXPECT_EQ(roc.ROCColor, ChartsHelper::GetConfigColor("LogisticRegression.ROC.Chart.ROC"));
    EXPECT_EQ(roc.chartBackColor(), 0xFFFFFFu) << "a light theme";
    EXPECT_EQ(quantiles.StreamingThreshold(), 30);
    EXPECT_EQ(matrix.StreamingThreshold(), 30);
    // The data charts skip a colour they cannot read; every one of theirs is read.
    for (int s = 1; s <= 2; ++s)
        EXPECT_FALSE(quantiles.Chart()->Chart().Plot().SeriesCollection(s).SeriesPen.Color.Automatic) << s;
    for (int s = 1; s <= 4; ++s)
        EXPECT_FALSE(matrix.Chart()->Chart().Plot().SeriesCollection(s).SeriesPen.Color.Automatic) << s;
    EXPECT_FALSE(matrix.Chart()->Chart().Backdrop().FillColor.Automatic);
    const auto& settings = *Configuration()->AppSettings();
    EXPECT_GT(settings.item("LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints").toInt32(), 0);
    SetConfiguration(nullptr);
}

TEST(VerticalLabel, DrawsItsTextUpwardsCentredAndNothingForAnEmptyText)
{
    VerticalLabel label;
    label.resize(22, 200);
    label.SetBackColor(0xFFFFFF);
    label.SetText(QStringLiteral("% Positive Cases"));
    const QImage picture = label.grab().toImage();
    const QRect ink = inkBox(picture);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), ink.width() * 3) << "the text runs up the control";
    EXPECT_NEAR(ink.center().y(), 100, 12) << "centred on its height";
    EXPECT_LT(ink.left(), 6) << "from its left edge";
    label.SetText(QString());
    EXPECT_TRUE(inkBox(label.grab().toImage()).isEmpty());
}

TEST(PictureChart, DataItCannotDrawShowsInvalidDataOverTheAxes)
{
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(viewstest::analysisSettings()));
    GainsChart gains;
    gains.resize(520, 300);
    gains.show();
    gains.SetDataSource(QLMAnalysis::VariantGrid(0, 4, 9));  // the gains table has 14 columns
    gains.Refresh();
    QApplication::processEvents();
    EXPECT_TRUE(gains.LastDrawing().invalidData);
    EXPECT_TRUE(gains.LastDrawing().plotLines.empty());
    EXPECT_EQ(gains.LastDrawing().xLabels.size(), 11u);
    qlmtest::screenshot(gains, "analysis_chart_invalid_data");
    // A control smaller than its margins shows its background only.
    gains.setMinimumSize(0, 0);
    gains.resize(60, 50);
    QApplication::processEvents();
    EXPECT_TRUE(gains.LastDrawing().empty);
    SetConfiguration(nullptr);
}
