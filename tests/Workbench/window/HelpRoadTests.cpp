// The user's guide as a person meets it: F1 in every view and dialog opens
// the page of that view or dialog, the start page's link opens the first
// steps, Help > Contents the contents; and every link of the help folder
// leads to a page (and an anchor) that is there.

#include "WorkbenchFixture.h"

#include "QLMAnalysisViews/frmClassRepresentation.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/functions/ctlFunctionList.h"
#include "TAL4BaseControl/functions/ctlFunctions.h"
#include "TAL4RunWiz/frmWizard.h"
#include "TAL4objs/Run.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <map>
#include <set>

namespace wb {
namespace {

struct Opened {
    QString title;   // the page's title, as the help window shows it
    QString anchor;  // the section it opened at
};

class HelpRoad : public Workbench {
protected:
    // Presses F1 where the keyboard focus is in `window`, as a person does,
    // and reads the help window that opens (then closes it); an empty title
    // when none opens. With a name, the help window is photographed.
    Opened pressF1(QWidget& window, const std::string& shot = {})
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == &window
                              ? QApplication::focusWidget()
                              : &window;
        QTest::keyClick(target, Qt::Key_F1);
        return readHelp(shot);
    }
    Opened readHelp(const std::string& shot = {})
    {
        QApplication::processEvents();
        Opened opened;
        for (QWidget* w : QApplication::allWidgets()) {
            auto* help = qobject_cast<QDialog*>(w);
            if (!help || help->objectName() != QLatin1String("HelpWindow") || !help->isVisible()) continue;
            auto* browser = help->findChild<QTextBrowser*>();
            opened = {browser->documentTitle(), browser->source().fragment()};
            if (!shot.empty()) {
                help->resize(760, 600);
                QApplication::processEvents();
                qlmtest::screenshot(*help, shotName("help-" + shot));
            }
            delete help;
            break;
        }
        return opened;
    }
    // Opens the dialog through its command and presses F1 in it once it shows; then closes it.
    Opened f1InDialog(std::int32_t command)
    {
        Opened opened;
        bool seen = false;
        whenModalShows([&](QWidget& dialog) {
            seen = true;
            opened = pressF1(dialog);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        chooseMenu(command);
        EXPECT_TRUE(seen) << command;
        return opened;
    }
};

TEST_F(HelpRoad, F1InEveryViewAndDialogOpensThePageThatNamesIt)
{
    ASSERT_TRUE(fs::exists("/usr/lib/python3/dist-packages/sklearn/datasets/data/breast_cancer.csv"))
        << "python3-sklearn ships the breast cancer set";
    start(twoClassRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    QWidget& window = *main().window();

    // Each view from its node of the navigator: F1 right after the click,
    // then with the focus inside the view.
    struct View {
        int node;
        const char* feature;
        const char* title;
    };
    for (const View v : {View{0, "RunReport", "The run report"}, View{1, "Data", "The Data view"},
                         View{2, "Settings", "The Settings view"}, View{3, "Functions", "The Function Set view"},
                         View{4, "Run", "The Run view"}, View{5, "History", "The History view"},
                         View{6, "Results", "The Results view"}, View{7, "Model", "The Model view"},
                         View{8, "Scoring", "The Scoring view"}}) {
        SCOPED_TRACE(v.feature);
        clickNode(runNode(run, v.node));
        ASSERT_EQ(base->ActivePanel()->FeatureName(), v.feature);
        EXPECT_EQ(pressF1(window, v.node == 4 ? "run-view" : "").title, QString::fromLatin1(v.title));
        QWidget* view = qlm::query<CoreInterfaces::IWindow>(base->panel(v.feature))->widget();
        // The focus in a part of the view (the run view's stop condition).
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* part = v.node == 4 ? view->findChild<QWidget*>(QStringLiteral("cmbStopCondition")) : nullptr;
        for (QWidget* w : view->findChildren<QWidget*>())
            if (!part && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) part = w;
        if (part) part->setFocus(Qt::MouseFocusReason);
        if (v.node == 4) {
            EXPECT_TRUE(view->isAncestorOf(QApplication::focusWidget()))
                << "the stop condition takes the focus, not "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        }
        if (view->isAncestorOf(QApplication::focusWidget())) {
            EXPECT_EQ(pressF1(window).title, QString::fromLatin1(v.title)) << "with the focus in the view";
        }
    }

    // The start page, and its link to the first steps.
    clickNode(tree().root());
    EXPECT_EQ(pressF1(window).title, QStringLiteral("The start page"));
    QTextBrowser* start = startPage();
    ASSERT_NE(start, nullptr);
    clickLink(*start, QStringLiteral("First steps"));
    EXPECT_EQ(readHelp("first-steps").title, QStringLiteral("First steps"));

    // The dialogs of the menus.
    clickNode(runNode(run, 4));
    EXPECT_EQ(f1InDialog(1021).title, QStringLiteral("Author and comments"));
    EXPECT_EQ(f1InDialog(1022).title, QStringLiteral("Change Seed"));
    EXPECT_EQ(f1InDialog(1086).title, QStringLiteral("About Quillmar"));
    EXPECT_EQ(f1InDialog(1139).title, QStringLiteral("Change class representation"));

    // The script editor, from the Function Set view's user-defined functions.
    clickNode(runNode(run, 3));
    auto functions = std::dynamic_pointer_cast<TAL4BaseControl::ctlFunctions>(base->panel("Functions"));
    ASSERT_NE(functions, nullptr);
    auto& f = *functions->panel();
    f.tcFunctionSetType->setCurrentIndex(1);
    if (!f.chkUseUdfFunctions->isChecked())
        QTest::mouseClick(f.chkUseUdfFunctions, Qt::LeftButton, {}, QPoint(8, f.chkUseUdfFunctions->height() / 2));
    ASSERT_TRUE(f.ctlUdfFuncs->mAddBt->isEnabled());
    Opened script;
    whenModalShows([&](QWidget& dialog) {
        script = pressF1(dialog);
        if (auto* d = qobject_cast<QDialog*>(&dialog)) d->reject();
    });
    QTest::mouseClick(f.ctlUdfFuncs->mAddBt, Qt::LeftButton);
    EXPECT_EQ(script.title, QStringLiteral("The script editor"));

    // The New Run wizard, page by page.
    std::vector<QString> wizardPages;
    whenModalShows([&](QWidget& dialog) {
        auto* wizard = qobject_cast<TAL4RunWiz::frmWizard*>(&dialog);
        ASSERT_NE(wizard, nullptr);
        wizardPages.push_back(pressF1(dialog).title);
        QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navNext), Qt::LeftButton);
        QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navHelp), Qt::LeftButton);
        wizardPages.push_back(readHelp().title);
        QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navCancel), Qt::LeftButton);
    });
    chooseMenu(57600);
    EXPECT_EQ(wizardPages,
              (std::vector<QString>{QStringLiteral("The New Run wizard"), QStringLiteral("New Run wizard: training data")}));

    // The Data view's Change Data Set asks for the type of source first.
    clickNode(runNode(run, 1));
    Opened sourceType;
    whenModalShows([&](QWidget& dialog) {
        sourceType = pressF1(dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    auto* change = qlm::query<CoreInterfaces::IWindow>(base->panel("Data"))->widget()->findChild<QPushButton*>(
        QStringLiteral("cmdChangeSet"));
    ASSERT_NE(change, nullptr);
    QTest::mouseClick(change, Qt::LeftButton);
    EXPECT_EQ(sourceType.title, QStringLiteral("Choosing the type of data source"));

    // The analysis window opens its page at the section of the chart in front;
    // the Help button does the same.
    Opened analysis, button;
    EXPECT_TRUE(analyse(1130, [&](QLMAnalysisViews::frmDecile& w) {
        analysis = pressF1(w, "analysis-roc");
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdHelp")), Qt::LeftButton);
        button = readHelp();
    }));
    EXPECT_EQ(analysis.title, QStringLiteral("Logistic regression analysis"));
    EXPECT_EQ(analysis.anchor, QStringLiteral("roc"));
    EXPECT_EQ(button.title, analysis.title);
    EXPECT_EQ(button.anchor, analysis.anchor);

    // Help > Contents: the guide's contents, whatever is in front.
    chooseMenu(1047);
    EXPECT_EQ(readHelp("contents").title, QStringLiteral("Quillmar help"));
}

TEST_F(HelpRoad, F1InTheResultsOfATimeSeriesRunOpensThePredictionsPage)
{
    ASSERT_NE(sunspotsPredictions("3"), nullptr);
    EXPECT_EQ(pressF1(*main().window()).title, QStringLiteral("The Predictions view"));
}

// ---- the links of the help folder ----------------------------------------------------------

TEST(HelpLinks, EveryLinkOfTheGuideLeadsToAPageAndAnAnchorThatAreThere)
{
    const fs::path help = fs::weakly_canonical(qlmtest::sourceDir() / "data" / "help");
    std::map<fs::path, std::string> pages;
    for (const auto& entry : fs::recursive_directory_iterator(help))
        if (entry.path().extension() == ".html") pages[fs::weakly_canonical(entry.path())] = qlmtest::readFile(entry.path());
    ASSERT_TRUE(pages.count(help / "index.html"));
    const auto anchorsOf = [](const std::string& html) {
        std::set<std::string> anchors;
        static const QRegularExpression name(QStringLiteral(R"re((?:name|id)\s*=\s*"([^"]+)")re"));
        for (const auto& m : name.globalMatch(QString::fromStdString(html))) anchors.insert(m.captured(1).toStdString());
        return anchors;
    };
    static const QRegularExpression link(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"));
    std::set<fs::path> linked;
    int links = 0;
    for (const auto& [page, html] : pages) {
        EXPECT_NE(html.find("<title>"), std::string::npos) << page << " has a title";
        for (const auto& m : link.globalMatch(QString::fromStdString(html))) {
            const std::string href = m.captured(1).toStdString();
            SCOPED_TRACE(page.string() + ": " + href);
            ++links;
            ASSERT_FALSE(href.empty());
            ASSERT_EQ(href.find(':'), std::string::npos) << "the guide links only its own pages";
            const auto hash = href.find('#');
            const std::string file = href.substr(0, hash);
            const fs::path target = file.empty() ? page : fs::weakly_canonical(page.parent_path() / file);
            ASSERT_TRUE(fs::is_regular_file(target)) << "no file " << target;
            EXPECT_EQ(target.lexically_relative(help).begin()->string().rfind("..", 0), std::string::npos)
                << "outside the help folder";
            linked.insert(target);
            if (hash != std::string::npos) {
                ASSERT_TRUE(pages.count(target)) << "an anchor of a page that is no page";
                EXPECT_TRUE(anchorsOf(pages.at(target)).count(href.substr(hash + 1))) << "no anchor";
            }
        }
    }
    ASSERT_GT(links, 0) << "the links are read";
    // Every page is reached from some other page.
    for (const auto& [page, html] : pages) {
        if (page != help / "index.html") {
            EXPECT_TRUE(linked.count(page)) << page << " is linked from no page";
        }
    }
}

}  // namespace
}  // namespace wb
