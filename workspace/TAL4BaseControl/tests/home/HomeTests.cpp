// The start page: its HTML from the template, the shipped configuration's
// samples and the real recent-files list; keyword links clicked through the
// browser become the shell's hub requests; outside links go to the user's
// browser; the page never leaves the local pages.
#include "Fakes.h"
#include "TestSettings.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/home/HomePage.h"
#include "TAL4BaseControl/home/ctlHome.h"
#include "qlm/Component.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>

using TAL4BaseControl::ctlHome;
using qlmtest::errorNumber;

namespace {

// Fixture that runs a visible ctlHome against substitutes: requests land in hub, applied states in
// states, and addresses meant for the user's browser in opened. Each test gets a temporary data
// folder and an emptied recent-files list. A test changes settings through configure, drives the
// page through Init, ShowHome, BeforeNavigate or key presses, then compares PageHtml or shown with
// what the substitutes recorded.
class HomePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        configure({});
        states = std::make_shared<fakes::RecordingStates>();
        TAL4BaseControl::Library::setStateManager(states);
        mru = qlm::createObjectAs<CoreInterfaces::IMRUManager>("CoreObjects.BaseMRU");
        mru->Init(8);
        // The list is the user's, kept between tests: start each one empty.
        std::vector<std::string> names;
        // The names are gathered first and removed in a second loop, so no entry disappears while
        // GetNext is still walking the list.
        std::string name, value;
        mru->Reset();
        while (mru->GetNext(name, value)) names.push_back(name);
        for (const auto& n : names) mru->Remove(n);
        // The lambda holds this fixture's address, so TearDown must replace it before the fixture
        // is destroyed.
        TAL4BaseControl::HomePages::setBrowserOpener([this](const QUrl& url) { opened.push_back(url.toString().toStdString()); });
        home = std::make_shared<ctlHome>();
        home->SetHub(hub);
        home->widget()->resize(900, 620);
        home->widget()->show();
    }
    // The opener, configuration, state manager and environment variable are set outside the
    // fixture object and would outlive it. Each one is cleared here so that the next test doesn't
    // start with this one's.
    void TearDown() override
    {
        TAL4BaseControl::HomePages::setBrowserOpener({});
        TAL4BaseControl::Library::setConfiguration(nullptr);
        TAL4BaseControl::Library::setStateManager(nullptr);
        unsetenv("QUILLMAR_DATA_DIR");
    }
    // A data folder like the workbench's (its files linked) whose
    // configuration is the shipped one with some settings changed (an empty
    // value removes the setting).
    void configure(const std::map<std::string, std::string>& changes)
    {
        namespace fs = std::filesystem;
        // DataPath is asked for with the variable cleared. Otherwise a second call in the same
        // test would take the folder made by the first call as the shipped one.
        unsetenv("QUILLMAR_DATA_DIR");
        const fs::path shipped = TAL4BaseControl::Utility::LocationsHelper().DataPath();
        // Each call gets a folder of its own: SetUp makes data1 and a test's first own call data2.
        // Reusing a folder would make create_symlink throw on links that are already there.
        const fs::path folder = dir.path() / ("data" + std::to_string(++configs));
        fs::create_directories(folder);
        // App.config is left out of the linking because save_file below would write through the
        // link into the file it points to.
        for (const auto& entry : fs::directory_iterator(shipped))
            if (entry.path().filename() != "App.config") fs::create_symlink(entry.path(), folder / entry.path().filename());
        pugi::xml_document doc;
        // Fatal assertions return from the current function, which is why this one returns void.
        // They end configure only, not the test that called it.
        ASSERT_TRUE(doc.load_file(tal4test::appConfigPath().c_str()));
        auto settings = doc.child("configuration").child("appSettings");
        for (const auto& [key, value] : changes) {
            auto add = settings.find_child_by_attribute("add", "key", key.c_str());
            // Removing a setting that isn't there does nothing: pugixml hands back an empty node
            // and remove_child refuses it.
            if (value.empty()) {
                settings.remove_child(add);
                continue;
            }
            if (!add) (add = settings.append_child("add")).append_attribute("key") = key.c_str();
            // Setting an attribute that doesn't exist has no effect in pugixml, so a missing value
            // attribute is appended before it is assigned.
            if (!add.attribute("value")) add.append_attribute("value");
            add.attribute("value") = value.c_str();
        }
        ASSERT_TRUE(doc.save_file((folder / "App.config").c_str()));
        // The changed file has to be saved and the variable has to point to its folder before the
        // new settings object is initialised below. The page uses the result at its next build;
        // one already shown stays as it is.
        setenv("QUILLMAR_DATA_DIR", folder.c_str(), 1);
        auto config = qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
        config->Init("");
        TAL4BaseControl::Library::setConfiguration(config);
    }
    // The text as rendered, without markup and with entities decoded: Kepler&#39;s in the HTML
    // reads Kepler's here.
    QString shown() const { return home->browser()->toPlainText(); }
    // Clicks the page's n-th link from the keyboard: Tab to it, then Return.
    void activateLink(int n)
    {
        // Focus and a cursor at the start make the count begin at the top of the page. Each Tab
        // then goes on one link, so n = 3 presses Tab three times and Return follows the third
        // link.
        home->browser()->setFocus();
        home->browser()->moveCursor(QTextCursor::Start);
        for (int i = 0; i < n; ++i) QTest::keyClick(home->browser(), Qt::Key_Tab);
        QTest::keyClick(home->browser(), Qt::Key_Return);
    }

    qlmtest::TempDir dir;
    std::shared_ptr<fakes::RecordingHub> hub = std::make_shared<fakes::RecordingHub>();
    std::shared_ptr<fakes::RecordingStates> states;
    std::shared_ptr<CoreInterfaces::IMRUManager> mru;
    std::shared_ptr<ctlHome> home;
    std::vector<std::string> opened;
    // Number of data folders made so far; configure raises it before use to name the next one.
    int configs = 0;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(HomePage, BuildsFromTheTemplateSamplesAndRecentRuns)
{
    // The names hold characters with a meaning in addresses or HTML. In the link, the space
    // becomes %20 and the hash %23, since a bare hash would be read as a separator; in the visible
    // text, the angle brackets become entities.
    mru->Add("a b#1.evx", "/tmp/My Runs/a b#1.evx");
    mru->Add("x<y>.evx", "/tmp/x<y>.evx");
    home->Init(mru);
    const std::string html = home->PageHtml();
    const std::string samples = TAL4BaseControl::Utility::ApplicationFolder("samples");
    EXPECT_TRUE(contains(html, "<strong>Recent runs</strong><br><li>"));
    EXPECT_TRUE(contains(html, "href='#MRU#/tmp/My%20Runs/a%20b%231.evx'"));
    EXPECT_TRUE(contains(html, "x&lt;y&gt;"));
    EXPECT_FALSE(contains(html, "<x<y>"));
    // The whole block is compared in one piece, which also fixes the order of the samples, the
    // full path behind each link and the escaped apostrophes.
    EXPECT_TRUE(contains(html, "<h3>Function Finding</h3><h4><a href='#MRU#" + samples + "Kepler.evx'>Kepler&#39;s third law</a><br>"
                               "<a href='#MRU#" + samples + "Polynomial.evx'>A noisy polynomial</a><br>"
                               "<a href='#MRU#" + samples + "Longley.evx'>Longley&#39;s employment data</a><br></h4>"));
    EXPECT_TRUE(contains(html, "<h3>Classification</h3><h4><a href='#MRU#" + samples +
                                   "BreastCancer.evx'>Breast cancer diagnosis</a><br></h4>"));
    EXPECT_FALSE(contains(html, "<UPGRADE/>"));  // no address configured: no link
    // A placeholder still in the page would mean that a sample category of the template had not
    // been filled.
    EXPECT_FALSE(contains(html, "<SAMPLES."));
    EXPECT_TRUE(contains(html, "quillmar.gif"));
    // A category without samples keeps its heading over an empty block.
    configure({{"Home.SampleRun.CL.Count", "0"}});
    home->ShowHome();
    EXPECT_TRUE(contains(home->PageHtml(), "<h3>Classification</h3><h4></h4>"));
    // Building the page also applies the Default state; only the latest entry matters here, since
    // Init and ShowHome have both run by now.
    EXPECT_EQ(states->applied.back(), "Default");
    EXPECT_TRUE(shown().contains("Recent runs"));
    EXPECT_TRUE(shown().contains("Kepler's third law"));
    qlmtest::screenshot(*home->widget(), "start-page");
}

TEST_F(HomePage, EmptyRecentListAndTheMakersLink)
{
    // The address must be configured before Init, which builds the page. The template's link
    // appears only when there is an address, as the previous test shows from the other side.
    configure({{"Home.MakerHomePage", "https://tarnwik.example/"}});
    home->Init(mru);
    const std::string html = home->PageHtml();
    // SetUp emptied the list, so the heading has to vanish along with the entries.
    EXPECT_FALSE(contains(html, "Recent runs"));
    EXPECT_TRUE(contains(html, "<li><a class='links' target='_new' href='https://tarnwik.example/'>Tarnwik</a></li>"));
    qlmtest::screenshot(*home->widget(), "start-page-no-recent-runs");
}

TEST_F(HomePage, KeywordLinksBecomeHubRequests)
{
    // The third row holds two keywords and #Open# decides, so the path behind it is ignored. In
    // the last row the path is decoded once: %20 gives a space, %23 a hash and %25 a percent sign,
    // which turns a%23b%25c into a#b%c.
    struct Case {
        const char* address;
        std::int32_t id;
        const char* valueType;
        const char* value;
    } cases[] = {
        {"#New#", -1001, "Menu_Id", "57600"},
        {"#Open#", -1002, "Menu_Id", "57601"},
        {"#Open##MRU#/tmp/a.evx", -1002, "Menu_Id", "57601"},
        {"#MRU#/tmp/My%20Runs/a%23b%25c.evx", -1003, "Path", "/tmp/My Runs/a#b%c.evx"},
    };
    home->Init(mru);
    for (const auto& c : cases) {
        // Cleared for each row, so that the size check proves one request per address and index 0
        // is the current one.
        hub->sent.clear();
        EXPECT_TRUE(home->BeforeNavigate(QUrl(QString::fromUtf8(c.address))));
        ASSERT_EQ(hub->sent.size(), 1u) << c.address;
        EXPECT_EQ(hub->sent[0].id, c.id) << c.address;
        EXPECT_EQ(hub->sent[0].valueType, c.valueType);
        EXPECT_EQ(hub->sent[0].value, c.value) << c.address;
        // The request names the control itself as its sender, not the browser inside it.
        EXPECT_EQ(hub->sent[0].sender, home);
    }
}

TEST_F(HomePage, ClickingThePagesLinks)
{
    // Exactly one recent run is added because the link numbers below depend on it: it is the third
    // link, which puts the guide fourth and the news page fifth. A second entry would shift both.
    mru->Add("Kepler.evx", "/tmp/Kepler run.evx");
    home->Init(mru);
    activateLink(1);  // "New run..."
    ASSERT_EQ(hub->sent.size(), 1u);
    EXPECT_EQ(hub->sent[0].id, -1001);
    activateLink(3);  // the recent run
    ASSERT_EQ(hub->sent.size(), 2u);
    EXPECT_EQ(hub->sent[1].id, -1003);
    // The space was encoded in the page's link and comes back decoded, so the hub receives the
    // path as it was added to the list.
    EXPECT_EQ(hub->sent[1].value, "/tmp/Kepler run.evx");
    activateLink(4);  // "First steps": the guide, in the help window beside the page
    // The guide is looked up by object name under the page's top-level window, which owns it.
    QDialog* guide = home->widget()->window()->findChild<QDialog*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->findChild<QTextBrowser*>()->documentTitle(), QStringLiteral("First steps"));
    EXPECT_TRUE(shown().contains("Sample runs")) << "the start page stays";
    // Deleting the dialog also takes it out of its parent's list of children, so the parent won't
    // delete it a second time.
    delete guide;
    activateLink(5);  // "What's new": the news page, in the same browser
    EXPECT_TRUE(shown().contains("What's new in Quillmar"));
    qlmtest::screenshot(*home->widget(), "start-page-whats-new");
    // The news page has replaced the start page in the browser, so link 1 is now the news page's
    // own first link and no longer "New run...".
    activateLink(1);  // back to the start page
    EXPECT_TRUE(shown().contains("Sample runs"));
}

TEST_F(HomePage, OutsideLinksOpenInTheUsersBrowserAndThePageStays)
{
    home->Init(mru);
    const QString before = shown();
    // True comes back whether an address was passed on, as here, or dropped, as in the loop below.
    // The result alone therefore doesn't tell the two apart; opened, hub and the shown text do.
    EXPECT_TRUE(home->BeforeNavigate(QUrl("https://example.org/quillmar")));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/quillmar"});
    // None of these addresses reaches the opener or the hub, and the page isn't replaced. The
    // relative one shows that a name without a keyword isn't looked up as a local page.
    for (const char* address : {"file:///etc/passwd", "ftp://example.org/x", "javascript:alert(1)", "relative.htm"})
        EXPECT_TRUE(home->BeforeNavigate(QUrl(address))) << address;
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(hub->sent.empty());
    // A disabled page still answers true, but neither the keyword nor the web address has an
    // effect: the counts stay at none and one.
    home->setEnabled(false);
    EXPECT_TRUE(home->BeforeNavigate(QUrl("#New#")));
    EXPECT_TRUE(home->BeforeNavigate(QUrl("https://example.org/")));
    EXPECT_TRUE(hub->sent.empty());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(HomePage, BadTemplateOrSamplesFailTheBuild)
{
    // A good page is built first, so that its text can prove that the failed builds below leave
    // the display untouched.
    home->Init(mru);
    const QString before = shown();
    configure({{"Home.SampleRun.LS.Title", ""}});
    EXPECT_NE(errorNumber([&] { home->ShowHome(); }), 0);
    // The same failure arrives by two routes. ShowHome raises it to its caller, while a navigation
    // to #Start# keeps it inside and still answers true.
    EXPECT_TRUE(home->BeforeNavigate(QUrl("#Start#")));  // reported, not raised
    EXPECT_EQ(shown(), before);
    configure({{"Home.SampleRun.CL.Count", "two"}});
    EXPECT_EQ(errorNumber([&] { home->ShowHome(); }), 13);
    qlm::Variant unused;
    qlm::ObjectPtr none;
    std::string text;
    EXPECT_EQ(errorNumber([&] { home->Restore(unused, none, text); }), 40001);
    // Good settings are put back first, so that the next failure comes from the empty data folder
    // alone. The settings object stays loaded when the variable is changed afterwards.
    configure({});
    qlmtest::TempDir empty;
    setenv("QUILLMAR_DATA_DIR", empty.path().c_str(), 1);
    EXPECT_EQ(errorNumber([&] { home->ShowHome(); }), 53);
    // A failed build must not leave a half-made page file behind.
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "Startup.htm"));
    EXPECT_EQ(shown(), before);
}

TEST_F(HomePage, HubEvents)
{
    home->Init(mru);
    // Added after Init, so the page shown doesn't list it until an event makes it rebuild.
    // Clearing applied likewise drops what Init recorded.
    mru->Add("late.evx", "/tmp/late.evx");
    states->applied.clear();
    auto event = [&](std::int32_t id, qlm::Variant value) {
        auto args = hub->CreateArgs(id, "", "", value, nullptr, nullptr);
        home->Handle(nullptr, args);
    };
    // This event refreshes the recent list without applying a state, unlike ShowHome.
    event(-17, {});
    EXPECT_TRUE(shown().contains("late"));
    EXPECT_TRUE(states->applied.empty());
    // The event's value is matched with the widget's hWnd property; 4711 is set on both sides so
    // that the page takes the event as its own and applies Default.
    home->widget()->setProperty("hWnd", 4711);
    event(-13, qlm::Variant(4711));
    EXPECT_EQ(states->applied, std::vector<std::string>{"Default"});
    event(1059, {});
    // One request in total also proves that the two earlier events sent nothing.
    ASSERT_EQ(hub->sent.size(), 1u);
    EXPECT_EQ(hub->sent.back().id, -1000);
    EXPECT_EQ(hub->sent.back().valueType, "CAPTION");
    EXPECT_EQ(hub->sent.back().value, "Home");
    EXPECT_EQ(home->FeatureName(), "Home");
}

// ---- the label start page -------------------------------------------------------------

namespace {

// Adds the label page to the base fixture, on the same hub, so hub->sent would also hold requests
// of home. Inside this class the plain name HomePage means the fixture, so the control needs its
// full qualification.
class LabelHomePage : public HomePage {
protected:
    void SetUp() override
    {
        HomePage::SetUp();
        page = std::make_shared<TAL4BaseControl::HomePage>();
        page->SetHub(hub);
        page->widget()->show();
    }
    std::shared_ptr<TAL4BaseControl::HomePage> page;
};

}  // namespace

TEST_F(LabelHomePage, RecentRunsAndTheLinksBox)
{
    QWidget* links = page->widget()->findChild<QWidget*>("picLinks");
    ASSERT_NE(links, nullptr);
    page->Init(mru);
    // Positions are written in layout units, 15 to a pixel: 2520 / 15 puts the box at 168, and
    // with recent runs 6900 / 15 moves it down to 460.
    EXPECT_EQ(links->y(), 2520 / 15);  // no recent runs: the box moves up
    EXPECT_FALSE(page->element("lblRecent")->isVisible());
    const char* names[] = {"abc.evx", "ab", "third.evx", "fourth.evx", "fifth.evx"};
    // Added from last to first because the list puts the newest entry on top; abc.evx goes in last
    // and so becomes label 0.
    for (int i = 4; i >= 0; --i) mru->Add(names[i], std::string("/runs/") + names[i]);
    page->Update();
    EXPECT_EQ(links->y(), 6900 / 15);
    ASSERT_EQ(page->count("lblRecent"), 5u);
    EXPECT_EQ(page->element("lblRecent", 0)->text(), "      abc");
    EXPECT_EQ(page->element("lblRecent", 0)->toolTip(), "/runs/abc.evx");
    EXPECT_EQ(page->element("lblRecent", 1)->text(), "      ab");  // too short to lose an extension
    EXPECT_EQ(page->element("lblRecent", 0)->y(), 3200 / 15);
    for (std::size_t i = 1; i < 5; ++i) {
        // Whole-number division: (360 + 230) / 15 is 39, the step from one row to the next. The
        // label sits 60 / 15 = 4 pixels below the top of its icon.
        EXPECT_EQ(page->element("imgRecent", i)->y() - page->element("imgRecent", i - 1)->y(), (360 + 230) / 15) << i;
        EXPECT_EQ(page->element("lblRecent", i)->y(), page->element("imgRecent", i)->y() + 60 / 15) << i;
        EXPECT_EQ(page->element("lblRecentTab", i)->y(), page->element("imgRecent", i)->y()) << i;
    }
    qlmtest::screenshot(*page->widget(), "label-start-page");
    // Entries are removed by name, not by path. Update must then drop the surplus label instead of
    // leaving it empty.
    mru->Remove("ab");
    page->Update();
    EXPECT_EQ(page->count("lblRecent"), 4u);
}

// A bar lights while the pointer is on its label and rests when the pointer
// goes on to the page or to the links box around the links.
TEST_F(LabelHomePage, TheHoverBarsRestOverThePageAndTheLinksBox)
{
    page->Init(mru);
    QWidget* window = page->widget();
    // Pointer moves are sent to the native window, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget* links = window->findChild<QWidget*>("picLinks");
    ASSERT_NE(links, nullptr);
    const auto bar = [&](const char* name, std::size_t index = 0) {
        return page->element(name, index)->palette().color(QPalette::Window);
    };
    // The resting colour is read before the pointer moves; later checks compare with it, so no
    // colour value is fixed here.
    const QColor rest = bar("lblNewTab");
    const auto over = [&](QWidget* widget, QPoint at) {
        // As the window system delivers a move of the pointer.
        QTest::mouseMove(window->windowHandle(), widget->mapTo(window, at));
        // Enter and leave events are handled here, before the caller reads a bar's colour.
        QApplication::processEvents();
    };
    const auto centre = [&](const char* name, std::size_t index = 0) {
        QWidget* w = page->element(name, index);
        over(w, w->rect().center());
    };
    const QPoint background(5, 5);  // the page's own corner, no element on it
    over(window, background);  // the pointer comes onto the page
    centre("lblNew");
    EXPECT_NE(bar("lblNewTab"), rest);
    over(window, background);
    EXPECT_EQ(bar("lblNewTab"), rest);
    centre("lblOpen");
    EXPECT_NE(bar("lblOpenTab"), rest);
    // Going to another label must also leave the first bar at rest, so that two bars are never lit
    // together.
    EXPECT_EQ(bar("lblNewTab"), rest);
    over(window, background);
    EXPECT_EQ(bar("lblOpenTab"), rest);
    // In the links box: a link lights its bar, the box's own area rests it.
    centre("lblLinks", 1);
    EXPECT_NE(bar("lblLinksTab", 1), rest);
    // Three pixels in from the lower right corner lies the box's own area, clear of the links.
    over(links, QPoint(links->width() - 3, links->height() - 3));
    EXPECT_EQ(bar("lblLinksTab", 1), rest);
}

TEST_F(LabelHomePage, SamplesAreFilledOnce)
{
    page->Init(mru);
    const std::string samples = TAL4BaseControl::Utility::ApplicationFolder("samples");
    EXPECT_EQ(page->element("lblSamplesFF")->text(), "Kepler's third law");
    EXPECT_EQ(page->element("lblSamplesFF")->tag.toStdString(), samples + "Kepler.evx");
    EXPECT_EQ(page->element("lblSamplesLG")->text(), "a file");  // a count of 0 keeps the designed text
    EXPECT_TRUE(page->samplesBuilt());
    ASSERT_EQ(page->count("lblSamplesFF"), 3u);
    // Settings count from 1 and elements from 0, so FF.2 describes the label at index 1.
    configure({{"Home.SampleRun.FF.Count", "2"}, {"Home.SampleRun.FF.2.Name", "b"}, {"Home.SampleRun.FF.2.File", "b.evx"}});
    page->Update();
    EXPECT_EQ(page->count("lblSamplesFF"), 3u);  // not rebuilt after the first build
    // A new page has nothing built yet and reads the changed settings: two samples, spaced (315 +
    // 20) / 15 = 22 pixels apart.
    auto fresh = std::make_shared<TAL4BaseControl::HomePage>();
    fresh->Init(mru);
    ASSERT_EQ(fresh->count("lblSamplesFF"), 2u);
    EXPECT_EQ(fresh->element("lblSamplesFF", 1)->text(), "b");
    EXPECT_EQ(fresh->element("lblSamplesFF", 1)->y() - fresh->element("lblSamplesFF", 0)->y(), (315 + 20) / 15);
    // A missing count is an error, while a count of 0 is accepted. After the failure samplesBuilt
    // stays false, so the page doesn't pass for filled.
    configure({{"Home.SampleRun.LG.Count", ""}});
    auto failing = std::make_shared<TAL4BaseControl::HomePage>();
    EXPECT_NE(errorNumber([&] { failing->ShowHome(); }), 0);
    EXPECT_FALSE(failing->samplesBuilt());
}

TEST_F(LabelHomePage, ClicksSendTheRequests)
{
    configure({{"Home.MakerSupportPage", "https://tarnwik.example/Support.htm"}});
    mru->Add("run.evx", "/runs/my run.evx");
    page->Init(mru);
    auto click = [&](const char* name, std::size_t i = 0) { QTest::mouseClick(page->element(name, i), Qt::LeftButton); };
    click("lblNewTab");
    click("lblOpen");
    click("lblOpenTab");  // does nothing
    click("lblRecent");
    click("lblSamplesFF");
    // Five clicks give four requests, since the bar beside Open sends nothing while the one beside
    // New does.
    ASSERT_EQ(hub->sent.size(), 4u);
    EXPECT_EQ(hub->sent[0].id, -1001);
    EXPECT_EQ(hub->sent[1].id, -1002);
    EXPECT_EQ(hub->sent[2].id, -1003);
    EXPECT_EQ(hub->sent[2].value, "/runs/my run.evx");
    EXPECT_EQ(hub->sent[3].value, TAL4BaseControl::Utility::ApplicationFolder("samples") + "Kepler.evx");
    click("lblLinks", 1);
    click("lblLinks", 0);  // no address configured
    // Label 1 opens the configured address; label 0 has none and adds nothing to the list.
    EXPECT_EQ(opened, std::vector<std::string>{"https://tarnwik.example/Support.htm"});
}

TEST_F(HomePage, TheShellCallsTheStartPagesByName)
{
    home->Init(mru);
    // Both pages are created by class name and used only through IBaseSetter, without a hub or
    // Init, so ShowHome has to work on a fresh object.
    for (const qlm::ObjectPtr& page : {qlm::createObject("TAL4BaseControl.ctlHome"), qlm::createObject("TAL4BaseControl.HomePage")}) {
        auto setter = qlm::query<CoreInterfaces::IBaseSetter>(page);
        ASSERT_NE(setter, nullptr);
        EXPECT_TRUE(setter->Exists("ShowHome", CoreInterfaces::CallKind::Method));
        states->applied.clear();
        setter->GetValue("ShowHome", CoreInterfaces::CallKind::Method);
        EXPECT_EQ(states->applied, std::vector<std::string>{"Default"});
        setter->SetValue("Enabled", qlm::Variant(false), CoreInterfaces::CallKind::PropertyLet);
        EXPECT_FALSE(setter->GetValue("Enabled", CoreInterfaces::CallKind::PropertyGet).toBool());
        // Navigate can't be reached by name: asking for it raises an error instead of being
        // ignored.
        EXPECT_EQ(errorNumber([&] { setter->GetValue("Navigate", CoreInterfaces::CallKind::Method); }), 438);
    }
}
