/*
 * Builds the start page as a tree of clickable labels and turns clicks on them into requests to
 * the hub or pages opened in the browser. The constructor lays out the fixed parts and one
 * template label per list; a later build clones those templates to fit the recent files and the
 * configured samples. Labels are filed under a name and an index, and handlers use that pair to
 * find the bar to paint or the path to send. The recent list is rebuilt on each build, while the
 * samples are filled until one pass succeeds.
 */
#include "TAL4BaseControl/home/HomePage.h"

#include "CoreInterfaces/HelpPages.h"
#include "CoreUtility/CoreUtility.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/home/ctlHome.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QMouseEvent>
#include <QPixmap>

namespace TAL4BaseControl {

namespace {

constexpr int kTwipsPerPixel = 15;
// Integer division drops the remainder, so px(3200) is 213. Layout numbers passed to make() and
// bar() are in twips, while geometry read back from a label is already in pixels and must not be
// converted again.
int px(int twips) { return twips / kTwipsPerPixel; }

// Takes red from the high byte and blue from the low one: 0xFF8000 becomes 255, 128, 0.
QColor colour(std::uint32_t rgb) { return QColor((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }
const QColor kPage(238, 238, 245);

// A missing configuration, a missing settings collection and a missing key are treated alike:
// error 5 if the setting is required, an empty string otherwise. Callers that pass false must
// therefore cope with empty text.
std::string setting(const std::string& key, bool required = true)
{
    auto config = Library::configuration();
    auto settings = config ? config->AppSettings() : nullptr;
    if (!settings || !settings->contains(key)) {
        if (!required) return {};
        throw qlm::Error(5, "Curvewright_HomePage_BuildHomePage", "The configuration has no setting " + key + ".");
    }
    return settings->item(key).toText();
}

QFont trebuchet(double points, bool bold)
{
    QFont f(QStringLiteral("Trebuchet MS"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Indexed by sample category, 0 to 4. The category numbers in the constructor's samples table and
// in FillSampleRuns rely on this order, so moving an entry would put samples under the wrong
// title.
const char* const kSampleArrays[] = {"lblSamplesFF", "lblSamplesCL", "lblSamplesTS", "lblSamplesLS", "lblSamplesLG"};

}  // namespace

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The position is relative to the label, so pressing on it and releasing elsewhere cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

void ClickLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (onHover) onHover();
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    // Besides entering, plain movement counts as hovering, but just for labels that switched
    // tracking on, as the page and the links panel do. Moving with a button held is ignored.
    if (hasMouseTracking() && event->buttons() == Qt::NoButton && onHover) onHover();
}

// Appends the new label to the list for its name, so its index is the order of creation. The Qt
// parent owns the label and elements_ keeps a plain pointer, so whoever deletes a label early must
// also remove it from the list. Labels made after the page is visible stay hidden until show() is
// called.
ClickLabel* HomePage::make(const std::string& name, QWidget* parent, int left, int top, int width, int height)
{
    auto* label = new ClickLabel(parent);
    label->setObjectName(QString::fromStdString(name));
    label->setGeometry(px(left), px(top), px(width), px(height));
    label->setCursor(Qt::PointingHandCursor);
    elements_[name].push_back(label);
    return label;
}

ClickLabel* HomePage::bar(const std::string& name, QWidget* parent, int left, int top, int width, int height)
{
    ClickLabel* b = make(name, parent, left, top, width, height);
    // Without this the palette's window colour would not be drawn, and neither the resting nor the
    // highlight colour would show.
    b->setAutoFillBackground(true);
    QPalette p = b->palette();
    p.setColor(QPalette::Window, colour(kRest));
    b->setPalette(p);
    return b;
}

namespace {
void paint(QLabel* bar, std::uint32_t rgb)
{
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, colour(rgb));
    bar->setPalette(p);
}
}  // namespace

HomePage::HomePage()
{
    auto* page = new ClickLabel(nullptr);
    page->setObjectName(QStringLiteral("HomePage"));
    CoreInterfaces::help::setHelpTopic(page, QStringLiteral("guide/view-home.html"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, kPage);
    page->setPalette(pal);
    page->resize(px(11800), px(9400));
    // Reaching the bare page means the pointer has left the labels, so this is where highlights
    // are cleared.
    page->onHover = [this] { restBars(); };
    page->setMouseTracking(true);
    widget_ = page;
    const std::string res = Utility::LocationsHelper().ResourcePath();
    auto picture = [&](ClickLabel* l, const std::string& file) {
        // Scales to fit inside the label's current size without distortion, so the label needs its
        // geometry before this is called.
        l->setPixmap(QPixmap(QString::fromStdString(res + file)).scaled(l->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    ClickLabel* banner = make("Image1", page, 3840, 300, 5580, 1470);
    picture(banner, "quillmar.gif");
    banner->setCursor(Qt::ArrowCursor);
    auto action = [&](const char* img, const char* lbl, const char* tab, int top, const char* text, const char* icon) {
        picture(make(img, page, 540, top, 480, 480), icon);
        ClickLabel* l = make(lbl, page, 960, top + 90, 2355, 315);
        l->setText(QString::fromUtf8(text));
        l->setFont(trebuchet(12, true));
        bar(tab, page, 3240, top - 30, 75, 555);
        // The tab name is captured as a pointer, which stays valid because the callers pass string
        // literals.
        l->onHover = [this, tab] { paint(element(tab), kHighlight); };
    };
    action("imgNew", "lblNew", "lblNewTab", 570, "  New...", "icons/document-new.svg");
    action("imgOpen", "lblOpen", "lblOpenTab", 1320, "  Open...", "icons/document-open.svg");
    auto heading = [&](const char* name, QWidget* parent, int left, int top, int width, int height, const char* text,
                       double points) {
        ClickLabel* l = make(name, parent, left, top, width, height);
        l->setText(QString::fromUtf8(text));
        l->setFont(trebuchet(points, true));
        l->setCursor(Qt::ArrowCursor);
        // Where the font stands in for Trebuchet MS with wider letters.
        l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
        return l;
    };
    heading("Label5", page, 540, 2520, 2115, 315, "Recent Runs", 11.25);
    picture(make("imgRecent", page, 540, 3120, 360, 360), "icons/quillmar.svg");
    make("lblRecent", page, 960, 3200, 2265, 240)->setFont(trebuchet(8.25, false));
    bar("lblRecentTab", page, 3240, 3090, 75, 360);
    heading("Label7", page, 4080, 2520, 2115, 315, "Sample Runs", 11.25);
    struct Sample {
        int category, left, top;
        const char* title;
    } samples[] = {{0, 4080, 3420, "Function Finding"},
                   {4, 6660, 3420, "Logistic Regression"},
                   {1, 9480, 3420, "Classification"},
                   {2, 5160, 5880, "Time Series Prediction"},
                   {3, 8400, 5880, "Logic Synthesis"}};
    // Creates a title and a single template label per category. FillSampleRuns later replaces the
    // placeholder text and clones the label for further samples, copying its font and style sheet.
    for (const auto& s : samples) {
        heading("lblSamplesTitles", page, s.left, s.top, s.category == 2 ? 2295 : 1635, 315, s.title, 9);
        ClickLabel* first = make(kSampleArrays[s.category], page, s.left, s.top + 420, 2055, 315);
        first->setText(QStringLiteral("a file"));
        first->setFont(trebuchet(9, false));
        first->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    }
    auto* links = new ClickLabel(page);
    links->setObjectName(QStringLiteral("picLinks"));
    links->setGeometry(px(420), px(6900), px(3435), px(2355));
    links->setAutoFillBackground(true);
    links->setPalette(pal);
    // The panel covers part of the page and handles its own hovering, so it resets just the link
    // bars.
    links->onHover = [this] {
        for (ClickLabel* b : elements_["lblLinksTab"]) paint(b, kRest);
    };
    links->setMouseTracking(true);
    picLinks_ = links;
    heading("Label6", links, 120, 60, 1455, 255, "Links", 11.25);
    const char* texts[] = {"        Tarnwik", "        Support", "        Knowledge Base"};
    for (int i = 0; i < 3; ++i) {
        ClickLabel* icon = make("imgLinks", links, 120, 600 + 570 * i, 360, 360);
        picture(icon, "icons/help-contents.svg");
        ClickLabel* l = make("lblLinks", links, 180, 630 + 570 * i, 2775, 315);
        l->setText(QString::fromUtf8(texts[i]));
        l->setFont(trebuchet(9.75, false));
        ClickLabel* b = bar("lblLinksTab", links, 2820, 570 + 570 * i, 75, 435);
        const auto index = static_cast<std::size_t>(i);
        // Icon, text and bar share one index, which is also the index of the lblLinks label whose
        // tag holds the address.
        for (ClickLabel* c : {icon, l, b}) c->onClick = [this, index] { openLink(index); };
        l->onHover = [this, index] {
            // All link bars are reset first, so moving straight from one link to the next leaves a
            // single bar lit.
            for (ClickLabel* t : elements_["lblLinksTab"]) paint(t, kRest);
            paint(element("lblLinksTab", index), kHighlight);
        };
    }
    ClickLabel* logo = make("imgLogo", page, 6630, 8340, 1695, 675);
    picture(logo, "tarnwik.gif");
    logo->onClick = [] {
        // The address is read at click time; with no such setting the logo does nothing.
        const std::string home = setting("Home.MakerHomePage", false);
        if (!home.empty()) HomePages::openInBrowser(QUrl(QString::fromStdString(home)));
    };
    // The actions.
    const auto newRun = [this] { request(-1001, "Child_Request_New", "Menu_Id", qlm::Variant(57600)); };
    for (const char* n : {"lblNew", "imgNew", "lblNewTab"}) element(n)->onClick = newRun;
    const auto open = [this] { request(-1002, "Child_Request_Open", "Menu_Id", qlm::Variant(57601)); };
    for (const char* n : {"lblOpen", "imgOpen"}) element(n)->onClick = open;
    for (auto& [name, list] : elements_)
        for (ClickLabel* l : list) l->show();
}

HomePage::~HomePage()
{
    // Once the page has been placed inside another widget, that parent deletes it, so it is
    // deleted here only while it stands alone.
    if (widget_ && !widget_->parent()) delete widget_.data();
}

QWidget* HomePage::widget() const { return widget_.data(); }

// Looks up with find() so that asking for an unknown name raises error 340 instead of adding an
// empty list, as operator[] would.
ClickLabel* HomePage::element(const std::string& name, std::size_t index) const
{
    auto it = elements_.find(name);
    if (it == elements_.end() || index >= it->second.size()) throw qlm::Error(340, "HomePage", "Control array element does not exist");
    return it->second[index];
}

std::size_t HomePage::count(const std::string& name) const
{
    auto it = elements_.find(name);
    return it == elements_.end() ? 0 : it->second.size();
}

void HomePage::setSuspendEvents(bool RHS) { suspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_); }

void HomePage::restBars()
{
    for (const char* n : {"lblRecentTab", "lblLinksTab", "lblNewTab", "lblOpenTab"})
        for (ClickLabel* b : elements_[n]) paint(b, kRest);
}

// Does nothing while the page is disabled. The object must be held by a shared_ptr for
// shared_from_this() to work. A qlm::Error is reported here rather than passed up into the Qt
// event handler that ran the click.
void HomePage::request(std::int32_t id, const std::string& name, const std::string& valueType, const qlm::Variant& value)
{
    if (!enabled_) return;
    try {
        HomePages::sendRequest(hub_, shared_from_this(), id, name, valueType, value);
    } catch (const qlm::Error& e) {
        ReportError(e, "ctlHome", "wbBrowser_BeforeNavigate2");
    }
}

void HomePage::openLink(std::size_t index)
{
    try {
        const QString address = element("lblLinks", index)->tag;
        const QUrl url(address);
        if (!address.isEmpty() && (url.scheme() == "http" || url.scheme() == "https")) HomePages::openInBrowser(url);
    } catch (...) {
    }
}

// Shows one row per recent file and returns the number of rows, which BuildHomePage uses to place
// the links panel. The first row is never deleted, since it is the template for the others; it is
// merely hidden, so an empty list or a missing manager leaves no row visible and gives 0.
std::int32_t HomePage::FillRecentRuns()
{
    for (const char* n : {"imgRecent", "lblRecent", "lblRecentTab"}) {
        auto& list = elements_[n];
        list.front()->hide();
        while (list.size() > 1) {
            // Deleting the label and dropping its pointer belong together, otherwise elements_
            // would keep a dangling entry.
            delete list.back();
            list.pop_back();
        }
    }
    if (!mru_) return 0;
    mru_->Reset();
    std::string name, path;
    std::int32_t i = 0;
    while (mru_->GetNext(name, path)) {
        if (i > 0) {
            for (const char* n : {"imgRecent", "lblRecent", "lblRecentTab"}) {
                // The previous row must be fetched before make() appends the copy, or back() would
                // return the copy itself.
                ClickLabel* before = elements_[n].back();
                ClickLabel* copy = make(n, widget_, 0, 0, 0, 0);
                copy->setGeometry(before->geometry());
                copy->setFont(before->font());
                // A QLabel holds either a picture or text, so this has to come before the setText
                // further down.
                copy->setPixmap(before->pixmap());
                copy->setAutoFillBackground(before->autoFillBackground());
                copy->setPalette(before->palette());
            }
            ClickLabel* icon = element("imgRecent", static_cast<std::size_t>(i));
            const QRect above = element("imgRecent", static_cast<std::size_t>(i) - 1)->geometry();
            // The icon is placed first because the text and the bar take their height from it.
            // With the first icon at 208 and 24 pixels high, bottom() is 231, so the second starts
            // at 231 + 1 + 15 = 247 and its text at 251.
            icon->move(above.left(), above.bottom() + 1 + px(230));
            ClickLabel* field = element("lblRecent", static_cast<std::size_t>(i));
            field->move(field->x(), icon->y() + px(60));
            ClickLabel* tab = element("lblRecentTab", static_cast<std::size_t>(i));
            tab->move(tab->x(), icon->y());
        }
        const auto at = static_cast<std::size_t>(i);
        ClickLabel* field = element("lblRecent", at);
        // The name without its extension; a name too short to have one stays whole.
        QString shown = QString::fromStdString(name);
        // Assumes a dot and three letters: "iris.dat" becomes "iris", while "iris" has just four
        // characters and is kept.
        if (shown.size() > 4) shown.chop(4);
        field->setText(QStringLiteral("      ") + shown);
        field->tag = QString::fromStdString(path);
        field->setToolTip(field->tag);
        // Captures the row index rather than a label, and reads the path from the tag when
        // clicked.
        const auto openRecent = [this, at] {
            request(-1003, "Child_Req_Open_MRU", "Path", qlm::Variant(element("lblRecent", at)->tag.toStdString()));
        };
        for (const char* n : {"imgRecent", "lblRecent", "lblRecentTab"}) {
            element(n, at)->onClick = openRecent;
            element(n, at)->show();
        }
        field->onHover = [this, at] { paint(element("lblRecentTab", at), kHighlight); };
        element("lblRecentTab", at)->onHover = [this, at] { paint(element("lblRecentTab", at), kHighlight); };
        ++i;
    }
    return i;
}

void HomePage::FillSampleRuns(std::int32_t category)
{
    if (samplesBuilt_ || category < 0 || category > 4) return;
    const std::string prefix = "Home.SampleRun." + Utility::CategorySuffix(category) + ".";
    bool ok = false;
    const std::int32_t count = QString::fromStdString(setting(prefix + "Count")).trimmed().toInt(&ok);
    if (!ok) throw qlm::Error(13, "Curvewright_HomePage_FillSampleRuns", "Type mismatch");
    const std::string array = kSampleArrays[category];
    const std::string folder = Utility::ApplicationFolder("samples");
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::string item = prefix + std::to_string(n);
        const std::string caption = setting(item + ".Name");
        const std::string file = setting(item + ".File");
        // The first sample reuses the template from the constructor; later ones are cloned below
        // the one before. A label at 256 that is 21 pixels high has its bottom at 276, so the next
        // starts at 278.
        if (n > 1) {
            ClickLabel* before = elements_[array].back();
            ClickLabel* next = make(array, widget_, 0, 0, 0, 0);
            next->setGeometry(before->x(), before->geometry().bottom() + 1 + px(20), before->width(), before->height());
            next->setFont(before->font());
            next->setStyleSheet(before->styleSheet());
        }
        ClickLabel* label = elements_[array].back();
        label->setText(QString::fromStdString(caption));
        label->tag = QString::fromStdString(folder + file);
        label->onClick = [this, label] { request(-1003, "Child_Req_Open_MRU", "Path", qlm::Variant(label->tag.toStdString())); };
        label->show();
    }
}

void HomePage::BuildHomePage(bool resetState)
{
    if (resetState) HomePages::resetMenuState();
    const std::int32_t recent = FillRecentRuns();
    // With no recent files the panel moves up to 168, level with the "Recent Runs" heading.
    // Raising it lets its filled background cover that heading.
    picLinks_->move(picLinks_->x(), px(recent != 0 ? 6900 : 2520));
    picLinks_->raise();
    if (!samplesBuilt_) {
        for (std::int32_t c : {0, 4, 1, 3, 2}) FillSampleRuns(c);
        // Set after the loop because FillSampleRuns returns at once when the flag is true.
        samplesBuilt_ = true;
    }
    ClickLabel* maker = element("lblLinks", 0);
    maker->setText(QStringLiteral("        Tarnwik"));
    // These three addresses are optional. A missing one leaves an empty tag, which openLink
    // ignores.
    maker->tag = QString::fromStdString(setting("Home.MakerHomePage", false));
    element("lblLinks", 1)->tag = QString::fromStdString(setting("Home.MakerSupportPage", false));
    element("lblLinks", 2)->tag = QString::fromStdString(setting("Home.MakerKnowledgeBasePage", false));
}

// Enables the page and rebuilds it with the menu state reset. Whatever exception the build raises,
// the caller sees error 40001 instead.
void HomePage::Restore(qlm::Variant&, qlm::ObjectPtr&, std::string&)
{
    bool failed = false;
    try {
        enabled_ = true;
        BuildHomePage(true);
    } catch (...) {
        failed = true;
    }
    if (failed) throw qlm::Error(40001, "Curvewright_HomePage_Restore", "The start page cannot be shown.");
}

void HomePage::Init(const std::shared_ptr<CoreInterfaces::IMRUManager>& pMRU)
{
    // Must be stored before the build, because FillRecentRuns reads it and shows no rows without
    // it. Unlike Restore, errors from the build reach the caller unchanged.
    mru_ = pMRU;
    BuildHomePage(true);
}

void HomePage::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType, const qlm::Variant&)
{
    // Reads and writes by member name share one dispatcher, which is handed ShowHome as a callback
    // and the enabled_ flag that request() checks.
    HomePages::callMember(key, CallType, value, [this] { ShowHome(); }, enabled_);
}

qlm::Variant HomePage::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant&)
{
    return HomePages::callMember(key, CallType, {}, [this] { ShowHome(); }, enabled_);
}

bool HomePage::Exists(const std::string& key, std::int32_t CallType) { return HomePages::hasMember(key, CallType); }

void HomePage::Handle(const qlm::ObjectPtr&, const std::shared_ptr<CoreInterfaces::IEventArgs>& args)
{
    // The rebuild offered to the event handler passes false, so it refreshes the recent files and
    // links without resetting the menu state.
    HomePages::handleEvent(args, widget_, [this] { BuildHomePage(false); }, hub_, shared_from_this());
}

}  // namespace TAL4BaseControl
