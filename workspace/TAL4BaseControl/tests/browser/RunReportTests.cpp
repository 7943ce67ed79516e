// The HTML run report of fixture runs of each category, the element steps of
// the run report panel, copying, printing to PDF, and the panel in the
// workspace.
#include "Fakes.h"

#include "PrintHelpers/PrintHelpers.h"
#include "RunFixture/RunFixture.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/browser/RunHTMLPage.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/browser/WebBrowserEx.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Run.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using TAL4BaseControl::HtmlElements;
using TAL4BaseControl::RunHTMLPage;
using TAL4BaseControl::WebBrowserEx;
using qlmtest::errorNumber;
using qlmtest::local;

namespace {

// The defaults give a category 0 run with a testing set and two models.
struct Shape {
    int category = 0;
    bool testing = true;
    int models = 2;  // the first is selected and tested, the second not tested
};

// A run of three inputs with the functions +, - and * and, in memory, models
// of the two-gene shape + * d0 d1 d0 d2 d1 / - d1 d0 d0 d1 d1 d0.
class ReportRun {
public:
    // The callback runs after the defaults are set and before the file is written, so a test can
    // override any setting and have it loaded with the run.
    explicit ReportRun(const Shape& shape, const std::function<void(qlm::RunFixture&)>& more = {})
    {
        qlm::RunFixture f;
        // The run has 30 chromosomes, a head of 3 and 2 genes. The last argument is 0 for
        // categories 0 and 2, and 5 for the others.
        f.withEvolution(shape.category, 30, 3, 2, shape.category == 0 || shape.category == 2 ? 0 : 5)
            .set("run_gen#Comments", "First line <b>\r\nsecond & last")
            .set("data#UseTestSet", shape.testing ? 1 : 0)
            .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
            .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
            .addFunction(qlm::RunFixture::builtIn(2, "*", 2));
        qlm::RunFixture::Rows rows;
        // Each row is three inputs and then the target. Row 3 is 3, 6, 1.5 with target 9 in
        // category 0; the other categories get the binary target i % 2, here 1.
        for (int i = 0; i < 10; ++i) rows.push_back({1.0 * i, 2.0 * i, 0.5 * i, shape.category == 0 ? 3.0 * i : i % 2});
        f.trainingSet(rows);
        if (shape.testing) f.testingSet({rows[0], rows[1], rows[2]});
        if (more) more(f);
        // The angle brackets in the file name reach the report's heading, which must show them
        // escaped.
        path = dir.file("Kepler <3rd>.evx");
        f.write(path);
        run = std::make_shared<TAL4objs::Run>();
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failed load throws
        // and ends the test there.
        if (!run->Load(path, true)) throw std::runtime_error("cannot load the run");
        run->setOriginalPath(path);
        for (int i = 0; i < shape.models; ++i) {
            auto model = run->RunModels()->CreateModel(run.get());
            // Codes from 0 up are the function ids added above, and a negative code c stands for
            // input d(-c - 1), so -3 is d2. The 14 codes are two genes of 7.
            model->SetModel({0, 2, -1, -2, -1, -3, -2, 1, -2, -1, -1, -2, -2, -1});
            // Only the leading symbols of each gene are used: + * d0 d1 d0 fills every argument
            // after 5 symbols, and - d1 d0 after 3. The rest of each gene is unused tail.
            model->SetGeneSizes({5, 3});
            // Generations and fitnesses differ from model to model, so a test can tell from a
            // figure which model a table belongs to.
            model->setGenerations(100 + i);
            model->setTrainingFitness(900.5 - i);
            model->setTrainingRSquare(0.75);
            model->setTrainingAccuracy(85.5);
            model->setTestingFitness(800.25);
            model->setTestingRSquare(0.5);
            model->setTestingAccuracy(80);
            model->setSelected(i == 0);
            model->StatsSet(1);
            // Only the first model gets the testing marks; the later ones keep their testing
            // figures but must be reported as not evaluated.
            if (i == 0) {
                model->SetTested(2);
                model->StatsSet(2);
            }
        }
        // The place counts from 1, so this makes the first model current, the one with fitness
        // 900.5.
        if (shape.models > 0) run->RunModels()->SetModelCurrent(1);
    }
    // A new page is built on each call, so changes a test makes to the run after construction
    // appear in the HTML.
    std::string html()
    {
        RunHTMLPage page;
        page.Init(run);
        return page.GetHTML();
    }

    // Declared before the run, so it is destroyed after it and the directory outlives the loaded
    // run.
    qlmtest::TempDir dir;
    std::string path;
    std::shared_ptr<TAL4objs::Run> run;
};

class RunReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The keys of the workbench's configuration, and one that no run has.
        std::vector<std::string> keys = {"data#train_Path", "data#test_Path", "data#train_Samples", "data#test_Samples", "set_gen#Chromosomes", "set_gen#Head", "set_gen#Genes", "set_gen#tsTestSamples", "set_gen#ACIGenerations", "set_gen#ACIMaxComplexity", "set_ncs#NCnumconsts", "set_ncs#NClbound", "set_ncs#NCubound", "set_ff#SelectionRange", "set_ff#Precision", "set_ff#Threshold", "results_status#train_Outliers", "results_status#test_Outliers", "results_status#train_CalcErrors", "results_status#test_CalcErrors"};
        keys.push_back("no_such#key");
        // The key list is static state shared by all pages, so it is set before each test and
        // cleared again in TearDown.
        RunHTMLPage::setRunPageKeys(keys);
    }
    // The print hooks are global too. A test may install lambdas that capture its local variables
    // by reference, so they must be removed before the next test, even after a failed assertion.
    void TearDown() override
    {
        RunHTMLPage::setRunPageKeys(std::nullopt);
        PrintHelpers::resetPrinterDialog();
        PrintHelpers::resetFailureReporter();
    }
    static bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// The opening tag of a plain table figure. Expected cells are matched character for character, so
// the quotes and the attribute order matter.
const std::string F = "<font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' size='1'>";

}  // namespace

TEST_F(RunReport, TemplateByCategory)
{
    struct Case {
        int category;
        const char* onlyIn;
    } cases[] = {{0, "train_outliers"}, {1, "train_confmatrix"}, {2, "TimeSeriesTestingSamples"}, {3, "train_FF_calcerrors"}};
    for (const auto& c : cases) {
        ReportRun r({c.category, true, 1});
        const std::string html = r.html();
        EXPECT_TRUE(contains(html, c.onlyIn)) << c.category;
        // Categories 0 and 2 share RunFF.htm, which is also the fallback for an unknown category
        // such as 77.
        EXPECT_EQ(RunHTMLPage::TemplateName(c.category), c.category == 1 ? "RunCL.htm" : c.category == 3 ? "RunLS.htm" : "RunFF.htm");
    }
    EXPECT_EQ(RunHTMLPage::TemplateName(77), "RunFF.htm");
}

// The 0/1 rounding threshold belongs to classification and logic synthesis:
// the other categories show a dash for it, a time series too.
TEST_F(RunReport, TheRoundingThresholdIsShownOnlyWhereItRounds)
{
    for (const int category : {0, 1, 2}) {
        // The threshold is set in all three categories, so a dash can only come from the category
        // and not from a missing value.
        ReportRun r({category, true, 1}, [](qlm::RunFixture& f) { f.set("set_ff#Threshold", 0.25); });
        const std::string html = r.html();
        const std::string shown = category == 1 ? local("0.25") : "--";
        EXPECT_TRUE(contains(html, "<b>Rounding Threshold:</b></td><td>" + shown + "</td>"))
            << category << ": " << html.substr(html.find("Rounding Threshold:"), 60);
    }
}

TEST_F(RunReport, FixedAndConfiguredPlaceholdersAreFilledAndEscaped)
{
    ReportRun r({0, true, 2});
    const std::string html = r.html();
    EXPECT_TRUE(contains(html, "<h2 style=\"color: #1A658D;\">Kepler &lt;3rd&gt;</h2>"));
    // The CRLF becomes a single <br>, while the user's own markup is escaped and stays visible as
    // text.
    EXPECT_TRUE(contains(html, "First line &lt;b&gt;<br>second &amp; last"));
    EXPECT_TRUE(contains(html, "<td>" + TAL4BaseControl::HtmlEscape(r.path) + "</td>"));
    EXPECT_TRUE(contains(html, "<td>Run/GeneSize</td>") == false);
    // Gene size is head plus tail. With a head of 3 and functions of at most two arguments the
    // tail is 3 * (2 - 1) + 1 = 4, which gives 7.
    EXPECT_TRUE(contains(html, "<b>Gene Size:</b></td><td>7</td>"));
    EXPECT_TRUE(contains(html, "<b>Tail Size:</b></td><td>4</td>"));
    EXPECT_TRUE(contains(html, "<b>Dc Size:</b></td><td>--</td>"));
    EXPECT_TRUE(contains(html, "<b>Number of Chromosomes:</b></td><td>30</td>"));
    EXPECT_TRUE(contains(html, "<b>Rounding Threshold:</b></td><td>--</td>"));
    EXPECT_TRUE(contains(html, "<TestSamplesTitle/>") == false);
    EXPECT_TRUE(contains(html, "<b>Testing Samples:</b></td><td>3</td>"));
    EXPECT_TRUE(contains(html, "Model/Settings/TrainFit") == false);
    EXPECT_TRUE(contains(html, local("900.5 (maximum 0)")));
    // Only the used symbols are counted. The first gene, + * d0 d1 d0, has d0 twice and d1 once;
    // the second, - d1 d0, adds one of each: d0(3), d1(2). The d2 lies in the unused tail and is
    // not listed.
    EXPECT_TRUE(contains(html, "<b>Used Variables:</b></td><td>d0(3), d1(2)</td>"))
        << html.substr(html.find("Used Variables:"), 80);
    // function rows: one per selected function
    EXPECT_TRUE(contains(html, "<tr><td width='70%'>" + F + "+</font></td><td width='10%' align='center'>" + F +
                                   "+</font></td><td width='10%' align='center'>" + F + "1</font></td>"));
}

TEST_F(RunReport, ModelHistoryMarksTheSelectedAndTheUntested)
{
    ReportRun r({0, true, 2});
    const std::string html = r.html();
    EXPECT_FALSE(contains(html, "<ModelHistory/>"));
    const auto red = html.find("To evaluate the accuracy on the testing set, test all the models in the History Panel.");
    const auto first = html.find("<table width='100%' border='1' align='center'");
    // If the message were missing, npos would make the order check below fail with a misleading
    // result, so this stops the test first.
    ASSERT_NE(red, std::string::npos);
    EXPECT_LT(red, first);
    // The selected model's table has the yellow background, and the other model's table has an
    // empty colour.
    EXPECT_TRUE(contains(html, "cellspacing=0 bgcolor='#FFFFDD'>"));
    EXPECT_TRUE(contains(html, "cellspacing=0 bgcolor=''>"));
    // The mark for an untested figure is written with two attribute orders, and the page must
    // contain both forms.
    EXPECT_TRUE(contains(html, "<td><font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' color='Red' size='1'>ne</font></td>"));
    EXPECT_TRUE(contains(html, "<td><font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' size='1' color='Red'>ne</font></td>"));
    EXPECT_TRUE(contains(html, "Training R-square</font></th>"));
    EXPECT_TRUE(contains(html, "<td style='white-space: nowrap'>" + F + local("800.25") + "</font></td>"));
}

// One figure reads alike in the run report, the Run view, the Results view
// and the History: the general form of the user's locale, without grouping,
// with a capital E. Run by CTest under de_DE.UTF-8 too, whose grouping dot
// the report once put into "1.843,25".
class LocaleFigures : public RunReport {};

TEST_F(LocaleFigures, TheReportAndTheRunViewWriteAFitnessAsTheResultsAndHistoryDo)
{
    // The values cover a number that a locale may group, one small enough for an exponent, one
    // with several groups, and 999.125, which has nothing to group.
    for (const double fitness : {1843.25, 0.0000125, 12345678.5, 999.125}) {
        SCOPED_TRACE(fitness);
        const std::string general = TAL4UtilitiesUI::DisplayNumbers::General(fitness);
        EXPECT_EQ(TAL4BaseControl::NumberText(fitness), general);
        ReportRun r({0, true, 2});
        // The fitness is changed on the current model after loading, so the report must read it
        // from the run in memory and not from the file.
        r.run->RunModels()->CurrentModel()->setTrainingFitness(fitness);
        const std::string html = r.html();
        EXPECT_TRUE(contains(html, F + general + "</font></td>")) << general;
        const std::string grouped = QLocale::system().toString(fitness, 'g', 15).toStdString();
        // Where the locale writes both forms alike there is nothing to tell apart, and the absence
        // check would contradict the one above.
        if (grouped != general) {
            EXPECT_FALSE(contains(html, grouped)) << grouped;
        }
    }
}

TEST_F(RunReport, AModelTableKeepsEachFigureOnOneLine)
{
    // A fitness of fifteen digits in a report narrower than its tables:
    // the figure is not broken at its decimal point into two lines.
    ReportRun r({0, true, 2});
    r.run->RunModels()->CurrentModel()->setTrainingFitness(0.00129376835913253);
    const QString figure = QLocale::system().toString(0.00129376835913253, 'g', 15);
    QTextDocument document;
    document.setHtml(QString::fromStdString(r.html()));
    // A width of 200 is far too narrow for the tables, which forces line breaks wherever the text
    // allows them.
    document.setTextWidth(200);
    (void)document.size();  // lays the whole document out
    // The last of the figure's places is the model table's Training Fitness.
    QTextCursor found;
    // Each search starts from the previous match, and the loop keeps the last one before the null
    // cursor that ends the search.
    for (QTextCursor next = document.find(figure); !next.isNull(); next = document.find(figure, next)) found = next;
    ASSERT_FALSE(found.isNull());
    const QTextBlock block = found.block();
    const QTextLayout* layout = block.layout();
    ASSERT_NE(layout, nullptr);
    // Cursor positions count from the start of the document but the layout's from the start of its
    // block, so the block position is subtracted. The selection end lies one past the last
    // character, hence the - 1 below.
    const int first = found.selectionStart() - block.position();
    const int last = found.selectionEnd() - 1 - block.position();
    EXPECT_EQ(layout->lineForTextPosition(first).lineNumber(), layout->lineForTextPosition(last).lineNumber());
}

TEST_F(RunReport, WithoutTestingSetOrModels)
{
    {
        ReportRun r({1, false, 1});
        const std::string html = r.html();
        EXPECT_TRUE(contains(html, "Training Accuracy</font></th>"));
        // Without a testing set the testing figures are dashes, not the "ne" of a model that could
        // still be tested.
        EXPECT_TRUE(contains(html, "<td>" + F + "--</font></td>"));  // no testing fitness
        EXPECT_FALSE(contains(html, ">ne<"));
        EXPECT_TRUE(contains(html, "<b>R-square:</b> " + local("0.75")));
        // The error is 100 minus the training accuracy of 85.5, written with two decimals and the
        // locale's decimal point: 14.50%.
        EXPECT_TRUE(contains(html, "<b>Classification Error:</b> 14" + QLocale::system().decimalPoint().toStdString() + "50%"));
    }
    {
        ReportRun r({0, true, 0});
        const std::string html = r.html();
        // With no models the history placeholder is left in the HTML as it stands, and the fitness
        // is a dash.
        EXPECT_TRUE(contains(html, "<ModelHistory/>"));
        EXPECT_TRUE(contains(html, "<td width=\"35%\"><b>Fitness:</b></td><td>-- (maximum 0)</td>"));
    }
}

TEST_F(RunReport, CalcErrorsDashTheTrainingFigures)
{
    // The model still holds a fitness and an R-square of 0.75. A nonzero count of training
    // calculation errors is enough to replace them with dashes.
    ReportRun r({1, true, 1}, [](qlm::RunFixture& f) { f.set("results_status#train_CalcErrors", 2); });
    const std::string html = r.html();
    EXPECT_TRUE(contains(html, "<td>-- (maximum 0)</td>"));
    EXPECT_TRUE(contains(html, "<b>Classification Error:</b> --</p></div>\n<div id=\"train_FF") == false);
    EXPECT_TRUE(contains(html, "<b>R-square:</b> --"));
}

TEST_F(RunReport, ParameterTexts)
{
    // Numbers are shown without rounding noise, so 1.0000000000000002 reads 1 and 1e-17 reads 0.
    // The texts 1.#INF and -1.#IND, as the Microsoft C runtime prints non-finite values, read
    // UNDEFINED. An empty value is a dash, and other text is escaped.
    struct Case {
        const char* value;
        const char* text;
    } cases[] = {{"1.0000000000000002", "1"}, {"-0.99999999999999999", "-1"}, {"1e-17", "0"}, {"1.#INF", "UNDEFINED"},
                 {"-1.#IND", "UNDEFINED"}, {"", "--"}, {"a<b", "a&lt;b"}, {"42", "42"}};
    for (const auto& c : cases) EXPECT_EQ(RunHTMLPage::ParameterText(c.value), c.text) << c.value;
    ReportRun r({0, true, 1});
    EXPECT_TRUE(contains(r.html(), "<td>no_such#key</td>") == false);
}

TEST_F(RunReport, FitnessCodesDashTheirUnusedSettings)
{
    // Code 0 uses both settings, code 1 dashes the selection range only, and code 5 dashes the
    // precision as well.
    struct Case {
        int code;
        bool selectionDash, precisionDash;
    } cases[] = {{0, false, false}, {1, true, false}, {5, true, true}};
    for (const auto& c : cases) {
        ReportRun r({0, true, 1}, [&](qlm::RunFixture& f) { f.set("set_ff#ErrorType", c.code); });
        const std::string html = r.html();
        EXPECT_EQ(contains(html, "<b>Selection Range:</b></td><td>--</td>"), c.selectionDash) << c.code;
        EXPECT_EQ(contains(html, "<b>Precision:</b></td><td>--</td>"), c.precisionDash) << c.code;
    }
}

TEST_F(RunReport, MissingTemplateIsAnErrorAndNoFileIsMade)
{
    ReportRun r({1, true, 1});
    qlmtest::TempDir empty;
    // The data directory is pointed at an empty folder, so Init finds no template and must raise
    // error 53.
    setenv("QUILLMAR_DATA_DIR", empty.path().c_str(), 1);
    RunHTMLPage page;
    EXPECT_EQ(errorNumber([&] { page.Init(r.run); }), 53);
    // The variable belongs to the whole process and must be removed, or later tests would look for
    // their templates in the empty folder.
    unsetenv("QUILLMAR_DATA_DIR");
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "RunCL.htm"));
    std::string description;
    // A failed Init leaves the page uninitialised, so asking for its HTML raises an error of its
    // own instead of returning an empty report.
    EXPECT_EQ(errorNumber([&] { page.GetHTML(); }, &description), 40101);
    EXPECT_EQ(description, "Object uninitialised");
}

// ---- the panel ---------------------------------------------------------------------

namespace {

// The widget is shown before Init, since tests take screenshots of it and copying is refused while
// it is hidden. The run is passed as a base Object inside the variant array.
std::shared_ptr<WebBrowserEx> showReport(const std::shared_ptr<TAL4objs::Run>& run)
{
    auto panel = std::make_shared<WebBrowserEx>();
    panel->widget()->resize(900, 1100);
    panel->widget()->show();
    panel->Init(qlm::VariantArray{qlm::Variant(std::static_pointer_cast<qlm::Object>(run))});
    return panel;
}

}  // namespace

TEST_F(RunReport, PanelShowsAndHidesElementsByCategory)
{
    // Each case names elements that must be visible and elements that must be hidden, by their id
    // in the page. Ids that matter to neither list are left unchecked.
    struct Case {
        Shape shape;
        std::vector<std::string> shown, hidden;
        std::string trainingTitle;
    } cases[] = {
        {{0, true, 2}, {"TestingResults", "TestingFilePathTitle", "TestingFilePath", "train_ff", "test_ff", "ModelHistory"},
         {"TS", "ComplexIncrease", "NCs", "train_warn", "test_warn"}, "Training File:"},
        {{0, false, 1}, {"TrainingResults", "ProgramStructure"}, {"TestingResults", "TestingFilePathTitle", "TestingFilePath", "TS"},
         "Training File:"},
        {{2, false, 1}, {"TS"}, {"TestingResults", "TestingFilePathTitle", "TestingFilePath", "TimeSeriesTestingSamples"},
         "Time Series:"},
        {{1, true, 0}, {"TestingFilePath"}, {"TestingResults", "TrainingResults", "ModelHistoryTitle", "ModelHistory", "ProgramStructure"},
         "Training File:"},
        {{3, true, 1}, {"train_confmatrix"}, {"train_FF_calcerrors", "test_FF_calcerrors"}, "Training File:"},
    };
    for (const auto& c : cases) {
        ReportRun r(c.shape);
        auto panel = showReport(r.run);
        HtmlElements page(panel->documentHtml());
        for (const auto& id : c.shown) EXPECT_TRUE(page.Shown(id)) << c.shape.category << " " << id;
        for (const auto& id : c.hidden) EXPECT_FALSE(page.Shown(id)) << c.shape.category << " " << id;
        EXPECT_TRUE(contains(page.Html(), "<span id=\"TrainingFilePathTitle\">" + c.trainingTitle + "</span>"));
        const QString shown = panel->browser()->toPlainText();
        EXPECT_TRUE(shown.contains(QString::fromStdString(c.trainingTitle)));
        // The rendered text must agree with the element state: the heading "Testing Results"
        // appears exactly when its id is not in the hidden list.
        EXPECT_EQ(shown.contains(QStringLiteral("Testing Results")),
                  std::find(c.hidden.begin(), c.hidden.end(), "TestingResults") == c.hidden.end());
        EXPECT_EQ(panel->currentPageKey(), r.path);
        const std::string name = "run-report-category-" + std::to_string(c.shape.category) +
                                 (c.shape.testing ? "-testing" : "") + "-models-" + std::to_string(c.shape.models);
        qlmtest::screenshot(*panel->widget(), name);
        // The report can be taller than the panel, so a second screenshot is taken from the
        // bottom.
        panel->browser()->verticalScrollBar()->setValue(panel->browser()->verticalScrollBar()->maximum());
        qlmtest::screenshot(*panel->widget(), name + "-end");
    }
}

TEST_F(RunReport, UntestedStatisticsCarryTheWarning)
{
    ReportRun r({2, false, 1}, [](qlm::RunFixture& f) { f.set("set_gen#tsIsTesting", 1); });
    // The fixture marks the first model's testing statistics as set; this takes the mark away
    // again, so the panel has to show the warning.
    r.run->RunModels()->CurrentModel()->StatsNotSet(2);
    auto panel = showReport(r.run);
    HtmlElements page(panel->documentHtml());
    EXPECT_FALSE(page.Shown("train_warn"));
    EXPECT_FALSE(page.Shown("test_ff"));
    EXPECT_FALSE(page.Shown("test_outliers"));
    EXPECT_TRUE(panel->browser()->toPlainText().contains(
        "To see the values of all statistical functions, test the model in the Predictions Panel."));
}

TEST_F(RunReport, CopyGivesTheTextAndIsRefusedWhenHidden)
{
    ReportRun r({0, true, 1});
    auto panel = showReport(r.run);
    EXPECT_TRUE(panel->Supports(1));
    EXPECT_EQ(panel->GetCaption(1), "&Copy Report");
    // The clipboard is filled beforehand, so a Copy that does nothing would leave "before" and
    // fail the checks below.
    QApplication::clipboard()->setText("before");
    panel->Copy();
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.contains("Kepler <3rd>")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("Training Results"));
    panel->widget()->hide();
    EXPECT_FALSE(panel->Supports(1));
    // Hiding the panel takes away copying but not printing.
    EXPECT_TRUE(panel->CanPrint());
    QApplication::clipboard()->setText("kept");
    panel->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(RunReport, PrintedPdfHasHeaderAndFooterOnEveryPage)
{
    // Six model tables make the report longer than one page, which the header and footer checks
    // need.
    ReportRun r({0, true, 6});
    auto panel = showReport(r.run);
    qlmtest::TempDir out;
    const std::string pdf = out.file("report.pdf");
    // This stands in for the dialog: it sends the output to a PDF file, and returning true accepts
    // the print.
    PrintHelpers::setPrinterDialog([&](QPrinter& p, QWidget*, PrintHelpers::PrinterChoice&) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    bool failed = false;
    // A failure is recorded in a flag, so the test can stop before it looks for the PDF.
    PrintHelpers::setFailureReporter([&](QWidget*, const QString&, const QString&) { failed = true; });
    panel->PrintContents();
    ASSERT_FALSE(failed);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    QProcess info;
    info.start("pdfinfo", {QString::fromStdString(pdf)});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    // Without a match the captured text is empty and converts to 0, so unreadable pdfinfo output
    // fails the page count check below.
    const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(meta).captured(1).toInt();
    ASSERT_GE(pages, 2) << meta.toStdString();
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (int p = 1; p <= pages; ++p) {
        QProcess text;
        // The same number as first and last page extracts one page at a time, and the final "-"
        // sends the text to standard output.
        text.start("pdftotext", {"-layout", "-f", QString::number(p), "-l", QString::number(p), QString::fromStdString(pdf), "-"});
        ASSERT_TRUE(text.waitForFinished(20000));
        QStringList lines;
        // Blank lines and the form feed that ends a page are dropped, so the last entry is the
        // last printed line, the footer's date.
        for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split('\n'))
            if (!line.trimmed().remove(QChar('\f')).isEmpty()) lines << line.trimmed();
        ASSERT_GE(lines.size(), 3) << p;
        // The header and the footer are lines of their own on every page (a
        // text line cut by the page edge may come before the header in the
        // extracted text).
        EXPECT_TRUE(lines.mid(0, 3).contains("Quillmar")) << p;
        EXPECT_EQ(lines.back(), date) << p;
    }
    QProcess render;
    render.start("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", QString::fromStdString(pdf),
                              QString::fromStdString(out.file("page"))});
    ASSERT_TRUE(render.waitForFinished(20000));
    EXPECT_EQ(render.exitCode(), 0);
    bool rendered = false;
    const auto shots = qlmtest::screenshot(*panel->widget(), "run-report-before-print").parent_path();
    // pdftoppm adds the page number and extension to the given prefix, so the image is found by
    // its extension. It is then copied next to the screenshots, because the temporary directory
    // does not last.
    for (const auto& e : std::filesystem::directory_iterator(out.path()))
        if (e.path().extension() == ".png") {
            rendered = true;
            std::filesystem::copy_file(e.path(), shots / "run-report-printed-page-1.png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    EXPECT_TRUE(rendered);
}

TEST_F(RunReport, RestoreWithSomethingElseThanARunRaises40001)
{
    ReportRun r({0, true, 1});
    auto panel = showReport(r.run);
    qlm::Variant unused;
    std::string text;
    // The hub is a valid object but not a run, so Restore has to check the type and not merely for
    // null.
    qlm::ObjectPtr notARun = std::make_shared<fakes::RecordingHub>();
    EXPECT_EQ(errorNumber([&] { panel->Restore(unused, notARun, text); }), 40001);
    qlm::ObjectPtr run = r.run;
    // The value 0 means that nothing was raised: the same call succeeds once the object is a run.
    EXPECT_EQ(errorNumber([&] { panel->Restore(unused, run, text); }), 0);
    EXPECT_EQ(panel->FeatureName(), "RunReport");
}

TEST_F(RunReport, TheWorkspaceHostsTheReportPanel)
{
    TAL4BaseControl::Base base;
    // The cast gives null if the workspace has no such panel or hosts another type under that
    // name, and the assertion below stops the test.
    auto panel = std::dynamic_pointer_cast<WebBrowserEx>(base.panel("RunReport"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->widget()->parentWidget(), base.widget());
}

// The page holds at most kShownModels model tables, the first ones in the
// collection's order and the selected model when it comes later, and says
// how many of the run's models it shows; a run of no more models shows them
// all and says nothing of it.
TEST_F(RunReport, ALargeRunShowsItsFirstModelsAndTheSelectedOne)
{
    const std::size_t cap = RunHTMLPage::kShownModels;
    const std::string table = "<table width='100%' border='1' align='center'";
    // Counts the occurrences of a text, moving the search one character past each match.
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    // The selected index counts from 0. Exactly cap models all fit. With cap + 1 and the first
    // selected, one table is dropped. With the selected model at cap + 40 its table is added to
    // the first cap, giving cap + 1.
    struct Case {
        std::size_t models, selected, tables;
        bool note;
    } cases[] = {
        {cap, cap - 1, cap, false},
        {cap + 1, 0, cap, true},
        {cap + 50, cap + 40, cap + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.models);
        ReportRun r({0, true, static_cast<int>(c.models)});
        const auto models = r.run->RunModels()->NewEnum();
        // The flag is written on each model, which also clears the first one that the fixture had
        // selected; exactly one highlighted table must remain.
        for (std::size_t i = 0; i < models.size(); ++i) models[i]->setSelected(i == c.selected);
        const std::string html = r.html();
        EXPECT_EQ(count(html, table), c.tables);
        EXPECT_EQ(count(html, "bgcolor='#FFFFDD'"), 1u);
        // the selected model's generation, 100 + its place, is in its table
        EXPECT_TRUE(contains(html, F + std::to_string(100 + c.selected) + "</font></td>"));
        const std::string note = "The report shows " + std::to_string(c.tables) + " of the run's " +
                                 std::to_string(c.models) + " models; the History Panel lists them all.";
        // In the first case the sentence is built all the same, and the page must not contain it.
        EXPECT_EQ(contains(html, note), c.note) << note;
    }
}
