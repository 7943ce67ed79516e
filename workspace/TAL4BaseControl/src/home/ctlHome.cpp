/*
 * Builds the start page from a template in the resource folder, shows it in a text browser and
 * turns clicks on its links into hub events, outside browser calls or page loads. PageHtml fills
 * the template's tags from the recent-run list and the configuration, and BuildHomePage writes the
 * result. A click goes through onAnchor to BeforeNavigate, and onAnchor loads a page itself just
 * when that returns false. The HomePages functions hold the steps that need no control: they get
 * the hub, the rebuild step or the enabled flag passed in. A required setting that is missing
 * throws and stops the build before anything is written.
 */
#include "TAL4BaseControl/home/ctlHome.h"

#include "CoreInterfaces/HelpPages.h"
#include "CoreUtility/CoreUtility.h"
#include "TAL4BaseControl/browser/RunHTMLPage.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/browser/WebBrowserEx.h"
#include "TAL4Utilities/FileShared.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QVBoxLayout>

namespace TAL4BaseControl {

namespace HomePages {

namespace {
// The opener sits in a function-local static, so it is constructed by the first call whatever the
// order of static initialisation.
BrowserOpener& opener()
{
    static BrowserOpener value;
    return value;
}
}  // namespace

// Setting an empty opener sends openInBrowser back to the desktop's own handler.
void setBrowserOpener(BrowserOpener RHS) { opener() = std::move(RHS); }

void openInBrowser(const QUrl& url)
{
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void sendRequest(std::shared_ptr<CoreInterfaces::IHub> hub, const qlm::ObjectPtr& sender, std::int32_t id,
                 const std::string& name, const std::string& valueType, const qlm::Variant& value)
{
    // The library's hub stands in when the caller has none. With neither, the request is dropped
    // and the caller is not told.
    if (!hub) hub = Library::hub();
    if (!hub) return;
    auto args = hub->CreateArgs(id, name, valueType, value, nullptr, nullptr);
    hub->SendEvent(sender, args);
}

void resetMenuState()
{
    // The state manager is optional; the run status is reset whether or not there is one.
    if (auto states = Library::stateManager()) states->ApplyState("Default");
    StateHelper::ShowRunStatus(nullptr, 0);
}

std::int32_t hostHandle(const QWidget* widget)
{
    // Climbs from the widget through its parents to the first object with a positive integer
    // "hWnd" property. Objects without the property fail the conversion and are passed over; a
    // null widget or a chain without a handle gives 0.
    for (const QObject* o = widget; o; o = o->parent()) {
        bool ok = false;
        const int id = o->property("hWnd").toInt(&ok);
        if (ok && id > 0) return id;
    }
    return 0;
}

bool hasMember(const std::string& key, std::int32_t callType)
{
    using CoreInterfaces::CallKind::Method;
    using CoreInterfaces::CallKind::PropertyGet;
    using CoreInterfaces::CallKind::PropertyLet;
    // Names match by exact case, so "enabled" is unknown here, and each name is tied to its call
    // kinds: ShowHome can be called but not read.
    return (key == "ShowHome" && callType == Method) || (key == "Enabled" && (callType == PropertyGet || callType == PropertyLet));
}

qlm::Variant callMember(const std::string& key, std::int32_t callType, const qlm::Variant& value,
                        const std::function<void()>& showHome, bool& enabled)
{
    // This check comes first because the code below relies on it: past the ShowHome branch the key
    // can be nothing but "Enabled".
    if (!hasMember(key, callType)) throw qlm::Error(438, "TAL4BaseControl", "Object doesn't support this property or method: " + key);
    if (key == "ShowHome") {
        showHome();
        return {};
    }
    // A set writes through the reference into the caller's flag; a get and a set both return the
    // value as it then stands.
    if (callType == CoreInterfaces::CallKind::PropertyLet) enabled = value.toBool();
    return qlm::Variant(enabled);
}

void handleEvent(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, const QWidget* page,
                 const std::function<void()>& rebuild, std::shared_ptr<CoreInterfaces::IHub> hub,
                 const qlm::ObjectPtr& sender)
{
    // Nothing thrown while handling an event, such as a page build that lacks a setting, reaches
    // whoever raised it.
    try {
        if (!args) return;
        switch (args->EventId()) {
        case -13:
            // The event's value is a window handle. When it is the page's own window the menus go
            // back to their default state; for another window the page is rebuilt instead.
            if (args->value().toInt32() == hostHandle(page))
                resetMenuState();
            else
                rebuild();
            break;
        case -17:
        case -1004:
        case 57600:
        case 57601: rebuild(); break;
        case 1059: sendRequest(std::move(hub), sender, -1000, "Change_Focus", "CAPTION", qlm::Variant("Home")); break;
        default: break;
        }
    } catch (...) {
    }
}

}  // namespace HomePages

namespace {

// Throws error 91 without a configuration and 5 for an unknown key, so a page that depends on the
// setting fails instead of showing a gap.
std::string setting(const std::string& key)
{
    auto config = Library::configuration();
    if (!config) throw qlm::Error(91, "Curvewright_ctlHome_BuildHomePage", "Object variable not set");
    auto settings = config->AppSettings();
    if (!settings || !settings->contains(key))
        throw qlm::Error(5, "Curvewright_ctlHome_BuildHomePage", "The configuration has no setting " + key + ".");
    return settings->item(key).toText();
}

// Turns a missing setting into an empty text, so a caller can't tell it from one that is present
// but empty. Exceptions of other types still pass through.
std::string optionalSetting(const std::string& key)
{
    try {
        return setting(key);
    } catch (const qlm::Error&) {
        return {};
    }
}

std::int32_t wholeSetting(const std::string& key)
{
    // Spaces around the number are accepted, words are not: " 3 " gives 3, while "3 runs" throws
    // error 13.
    const QString text = QString::fromStdString(setting(key)).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) throw qlm::Error(13, "Curvewright_ctlHome_BuildHomePage", "Type mismatch: " + key + " is not a whole number.");
    return value;
}

// Copies the text once from left to right and doesn't search what it inserts, so a replacement
// that contains the tag can't loop. With tag "<P/>" and "x", "a<P/>b<P/>" becomes "axbx". The tag
// must not be empty, or the search position would stop advancing.
void replaceAll(std::string& text, const std::string& tag, const std::string& with)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(tag, from)) != std::string::npos; from = at + tag.size())
        out.append(text, from, at - from).append(with);
    // Each match moves the position past the tag, so 0 means there was none and the text can stay
    // untouched.
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// A run path as the address of a "#MRU#" link: percent-encoded (the path
// separator and the drive colon kept), then escaped for the attribute.
std::string mruHref(const std::string& path)
{
    // "my run#2" becomes "my%20run%232": a "#" in a file name can't be taken for part of the
    // link's marker. BeforeNavigate reverses the encoding.
    return "#MRU#" + HtmlEscape(QUrl::toPercentEncoding(QString::fromStdString(path), "/:\\").toStdString());
}

}  // namespace

// ---- ctlHome -----------------------------------------------------------------------------

ctlHome::ctlHome()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ctlHome"));
    CoreInterfaces::help::setHelpTopic(w, QStringLiteral("guide/view-home.html"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    wbBrowser_ = new QTextBrowser(w);
    wbBrowser_->setObjectName(QStringLiteral("wbBrowser"));
    // The browser must not follow links itself; it just emits anchorClicked, and onAnchor decides
    // what happens.
    wbBrowser_->setOpenLinks(false);
    layout->addWidget(wbBrowser_);
    widget_ = w;
    QObject::connect(wbBrowser_.data(), &QTextBrowser::anchorClicked, w, [this](const QUrl& url) { onAnchor(url); });
    // Fills the browser until BuildHomePage runs. A blank page that is missing or can't be written
    // leaves the browser empty without failing the construction.
    try {
        QFile blank(QString::fromStdString(Utility::LocationsHelper().ResourcePath() + "Report.htm"));
        if (blank.open(QIODevice::ReadOnly)) WebBrowserHelper::WriteDocument(blank.readAll().toStdString(), *wbBrowser_);
    } catch (...) {
    }
}

ctlHome::~ctlHome()
{
    // A parent deletes its child widgets, so the page is deleted here just when nobody has taken
    // it over. The browser goes with it as its child.
    if (widget_ && !widget_->parent()) delete widget_.data();
}

QWidget* ctlHome::widget() const { return widget_.data(); }

void ctlHome::setSuspendEvents(bool RHS) { suspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_); }

std::string ctlHome::SampleSection(std::int32_t category)
{
    // Settings are numbered from 1: a Count of 2 reads ".1.File", ".1.Name", ".2.File" and
    // ".2.Name" under this prefix. A Count of 0 gives a heading without links; a missing entry
    // throws and ends the whole page build.
    const std::string prefix = "Home.SampleRun." + Utility::CategorySuffix(category) + ".";
    std::string section = "<h3>" + HtmlEscape(setting(prefix + "Title")) + "</h3><h4>";
    const std::int32_t count = wholeSetting(prefix + "Count");
    const std::string folder = Utility::ApplicationFolder("samples");
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::string item = prefix + std::to_string(n);
        // Folder and file name are joined as they are, so the folder text has to end with its
        // separator.
        section += "<a href='" + mruHref(folder + setting(item + ".File")) + "'>" + HtmlEscape(setting(item + ".Name")) +
                   "</a><br>";
    }
    return section + "</h4>";
}

std::string ctlHome::PageHtml()
{
    const std::string resources = Utility::LocationsHelper().ResourcePath();
    std::int16_t error = 0;
    std::string text = TAL4Utilities::FileShared().GetFileAsString(resources + "Startup.htm", error);
    // Passes on just the number; Restore puts its own source and message in its place.
    if (error > 0) throw qlm::Error(error, "", "");
    // Without a recent-run list, or with an empty one, the heading is left out as well and the tag
    // simply disappears.
    std::string recent = mru_ ? mru_->ToHtml() : std::string();
    if (!recent.empty()) recent = "<strong>Recent runs</strong><br>" + recent;
    replaceAll(text, "<MRUS/>", recent);
    replaceAll(text, "<QLMTLOGO/>", HtmlEscape(resources + "quillmar.gif"));
    replaceAll(text, "<TARNWIKLOGO/>", HtmlEscape(resources + "tarnwik.gif"));
    replaceAll(text, "<PATH/>", HtmlEscape(resources));
    // A section is built just when the template has its tag, so a category the template doesn't
    // use needs no settings.
    for (std::int32_t c = 0; c <= 3; ++c)
        if (const std::string tag = "<SAMPLES." + Utility::CategorySuffix(c) + "/>"; text.find(tag) != std::string::npos)
            replaceAll(text, tag, SampleSection(c));
    // Read as optional, so a missing address drops this one entry and not the page.
    const std::string home = optionalSetting("Home.MakerHomePage");
    replaceAll(text, "<UPGRADE/>",
               home.empty() ? std::string()
                            : "<li><a class='links' target='_new' href='" + HtmlEscape(home) + "'>Tarnwik</a></li>");
    return text;
}

void ctlHome::BuildHomePage(bool resetState)
{
    if (resetState) HomePages::resetMenuState();
    // The page is complete before the browser is touched, so a build that throws leaves the
    // earlier page on show. The menus, if asked for, have been reset by then.
    const std::string html = PageHtml();
    if (wbBrowser_) WebBrowserHelper::WriteDocument(html, *wbBrowser_);
}

// Returns true when the click has been dealt with or refused and the browser must stay where it
// is, false when onAnchor should load a page. A disabled page refuses each link.
bool ctlHome::BeforeNavigate(const QUrl& url)
{
    if (!enabled_) return true;
    const std::string address = url.toString().toStdString();
    auto has = [&address](const char* keyword) { return address.find(keyword) != std::string::npos; };
    try {
        if (has("#New#")) {
            HomePages::sendRequest(hub_, shared_from_this(), -1001, "Child_Request_New", "Menu_Id", qlm::Variant(57600));
        } else if (has("#Open#")) {
            HomePages::sendRequest(hub_, shared_from_this(), -1002, "Child_Request_Open", "Menu_Id", qlm::Variant(57601));
        } else if (has("#Start#")) {
            BuildHomePage(false);
        } else if (const auto at = address.find("#MRU#"); at != std::string::npos) {
            // Skips the five characters of "#MRU#" and decodes the rest: "#MRU#C:/my%20run" gives
            // "C:/my run".
            const std::string path =
                QUrl::fromPercentEncoding(QByteArray::fromStdString(address.substr(at + 5))).toStdString();
            HomePages::sendRequest(hub_, shared_from_this(), -1003, "Child_Req_Open_MRU", "Path", qlm::Variant(path));
            // Rebuilt after the request has been sent, so that the recent list is read again.
            BuildHomePage(false);
        } else if (has("#WhatsNew#")) {
            return false;
        } else if (has("#Guide#")) {
            // The user's guide opens in the help window, beside the start page.
            Help::show(wbBrowser_, "guide/first-steps.html");
        } else if (url.scheme() == "http" || url.scheme() == "https") {
            HomePages::openInBrowser(url);
        } else {
            // Anything else would take the page away from the workbench's own pages.
            const QFileInfo local(url.toLocalFile());
            // Lets through a file that lies directly in the resource folder. absolutePath() has no
            // final slash, so one is added for the comparison; a file in a subfolder has a
            // different path and is refused.
            return !(url.isLocalFile() &&
                     local.absolutePath() + "/" == QString::fromStdString(Utility::LocationsHelper().ResourcePath()));
        }
    } catch (const qlm::Error& e) {
        // A failed link is reported and then counts as handled, so the page stays.
        ReportError(e, "ctlHome", "wbBrowser_BeforeNavigate2");
    }
    return true;
}

void ctlHome::onAnchor(const QUrl& url)
{
    if (BeforeNavigate(url) || !wbBrowser_) return;
    // The browser follows the link: a page of the resource folder.
    const std::string page = url.toString().toStdString().find("#WhatsNew#") != std::string::npos
                                 ? Utility::LocationsHelper().ResourcePath() + "WhatsNew.htm"
                                 : url.toLocalFile().toStdString();
    // If the file can't be opened, the page on show is kept.
    QFile file(QString::fromStdString(page));
    if (file.open(QIODevice::ReadOnly)) WebBrowserHelper::WriteDocument(file.readAll().toStdString(), *wbBrowser_);
}

void ctlHome::Restore(qlm::Variant&, qlm::ObjectPtr&, std::string&)
{
    bool failed = false;
    try {
        // Set before the build, so the links respond even when the build fails and the old page
        // remains.
        enabled_ = true;
        BuildHomePage(true);
    } catch (...) {
        failed = true;
    }
    // The caller gets this one error whatever went wrong in the build; the first error's details
    // are dropped.
    if (failed) throw qlm::Error(40001, "Curvewright_ctlHome_Restore", "The start page cannot be shown.");
}

void ctlHome::Init(const std::shared_ptr<CoreInterfaces::IMRUManager>& pMRU)
{
    // Stored first because PageHtml reads it during the build that follows. Build errors go to the
    // caller as they are, unlike in Restore.
    mru_ = pMRU;
    BuildHomePage(true);
}

void ctlHome::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType, const qlm::Variant&)
{
    // enabled_ goes by reference, so a property set changes this control directly.
    HomePages::callMember(key, CallType, value, [this] { ShowHome(); }, enabled_);
}

qlm::Variant ctlHome::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant&)
{
    return HomePages::callMember(key, CallType, {}, [this] { ShowHome(); }, enabled_);
}

bool ctlHome::Exists(const std::string& key, std::int32_t CallType) { return HomePages::hasMember(key, CallType); }

void ctlHome::Handle(const qlm::ObjectPtr&, const std::shared_ptr<CoreInterfaces::IEventArgs>& args)
{
    // The rebuild leaves the menu state alone; handleEvent resets it itself where that is wanted.
    // shared_from_this() requires the control to be held by a shared pointer.
    HomePages::handleEvent(args, widget_, [this] { BuildHomePage(false); }, hub_, shared_from_this());
}

}  // namespace TAL4BaseControl
