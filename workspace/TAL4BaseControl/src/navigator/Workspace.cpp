/*
 * Hosts a fixed set of panels in one widget, brings one to the front at a time and passes messages
 * between the hub, the panels and a single run. The constructor creates the panels, so factories
 * must be registered before it. The run arrives later through Handle and takeRun, which also
 * connect the panels back to PanelEvent. From then on Handle takes hub messages in, ShowPanel
 * switches views and remembers what each showed, and PanelEvent turns panel events into locks,
 * icons and menu states. The object must be held by a shared_ptr, since it passes itself on as
 * sender and host.
 */
#include "TAL4BaseControl/navigator/Workspace.h"
#include "CoreInterfaces/HelpPages.h"
#include "TAL4BaseControl/browser/WebBrowserEx.h"

#include "TAL4BaseControl/navigator/Navigator.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SettingsHelpers.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/run/ctlRun.h"

#include "TAL4Utilities/Prompt.h"
#include "TALInterfaces/DataSet.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cctype>

namespace TAL4BaseControl {

using namespace CoreInterfaces;

namespace {

// The x position is itself the mark of a hidden panel, and shown() tests for exactly this value.
// isVisible() would not do, as it is false for all panels while the workspace itself is not on
// screen.
constexpr int kHiddenLeft = -100000;

// The instance name is how the workspace finds a panel in its own code, so its spelling must match
// the literals used below. The feature name selects the factory. The model flag and the title go
// to the placeholder alone; other panels answer ModelRequired() themselves.
struct PanelEntry {
    const char* instance;
    const char* feature;
    bool modelRequired;
    const char* title;
    const char* helpTopic;  // the guide's page of the panel
};

// The panels in design order.
constexpr PanelEntry kPanels[] = {
    {"ctlPredictions", "Predictions", true, "Predictions", "guide/view-ts-results.html"},
    {"ctlRunMain", "RunReport", false, "Run report", "guide/view-report.html"},
    {"ctScoring", "Scoring", true, "Scoring", "guide/view-scoring.html"},
    {"ctlRunCode", "Model", true, "Model code", "guide/view-model.html"},
    {"ctlDataSets", "Data", false, "Data", "guide/view-data.html"},
    {"ctlGenSetts", "Settings", false, "Settings", "guide/view-settings.html"},
    {"ctlFuncs", "Functions", false, "Function set", "guide/view-functions.html"},
    {"ctlRunResults", "Results", true, "Results", "guide/view-results.html"},
    {"ctRunHistory", "History", true, "History", "guide/view-history.html"},
    {"ctlRunner", "Run", false, "Run", "guide/view-run.html"},
};

// When several panels are shown, the last of these counts as the active one.
constexpr const char* kActiveOrder[] = {"ctlRunMain",    "ctlDataSets",   "ctlGenSetts",    "ctlFuncs",
                                        "ctlRunner",     "ctRunHistory",  "ctlRunResults",  "ctlPredictions",
                                        "ctlRunCode",    "ctScoring"};

std::map<std::string, Base::PanelFactory>& factories()
{
    // Created at the first call, so a panel can be registered even during static initialisation.
    static std::map<std::string, Base::PanelFactory> value;
    return value;
}

// Surrounding blanks are allowed and the whole rest must be a number: " 12 " passes, "12:3" and an
// empty text do not.
bool isNumeric(const std::string& text)
{
    if (text.empty()) return false;
    bool ok = false;
    QString::fromStdString(text).trimmed().toDouble(&ok);
    return ok;
}

std::string appTitle()
{
    // The title is mere decoration of a prompt, so a missing configuration, a missing entry and an
    // exception all end in the library's own title.
    try {
        if (auto config = Library::configuration())
            if (auto settings = config->AppSettings(); settings && settings->contains("App.Title"))
                return settings->item("App.Title").toText();
    } catch (...) {
    }
    return TAL4Utilities::LibraryAppTitle;
}

}  // namespace

// ---- the placeholder panel ---------------------------------------------------------

PanelPlaceholder::PanelPlaceholder(std::string featureName, std::string title, bool modelRequired)
    : feature_(std::move(featureName)), modelRequired_(modelRequired)
{
    // Created without a parent; the workspace adopts it when it hosts the panel.
    auto* w = new QWidget;
    w->setObjectName(QString::fromStdString("panel" + feature_));
    w->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(w);
    auto* heading = new QLabel(QString::fromStdString(title), w);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    heading->setFont(f);
    auto* note = new QLabel(QStringLiteral("This panel is not part of the workbench yet."), w);
    note->setObjectName(QStringLiteral("lblPlaceholder"));
    summary_ = new QLabel(w);
    summary_->setObjectName(QStringLiteral("lblRunSummary"));
    summary_->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addWidget(summary_);
    layout->addStretch(1);
    widget_ = w;
}

PanelPlaceholder::~PanelPlaceholder()
{
    // A widget with a parent is deleted by that parent; deleting it here is for one that was never
    // adopted.
    if (widget_ && !widget_->parent()) delete widget_.data();
}

void PanelPlaceholder::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    restored_.push_back(pText);
    status_ = pText;
    // What the run holds, so that the view is not empty.
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
    // Without a run the earlier summary stays as it is.
    if (!summary_ || !run) return;
    QString text;
    const auto models = run->RunModels();
    if (models && models->HasModels()) {
        text = QStringLiteral("The run holds %1 model(s).").arg(models->count());
        // The fitness is shown with six significant digits in the default locale, so 812.34567
        // reads 812.346 where the decimal sign is a point.
        if (auto current = models->CurrentModel())
            text += QStringLiteral(" Current model: found in generation %1, training fitness %2.")
                        .arg(current->Generations())
                        .arg(QLocale().toString(current->TrainingFitness(), 'g', 6));
    } else {
        text = QStringLiteral("The run holds no models yet.");
    }
    summary_->setText(text);
}

void PanelPlaceholder::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    // The command is recorded and has no other effect.
    commands_.push_back(commandId);
}

qlm::Variant PanelPlaceholder::Init(const qlm::VariantArray&) { return qlm::Variant(true); }

// ---- the workspace's widget -------------------------------------------------------------

class BaseWidget : public QWidget {
public:
    explicit BaseWidget(Base& owner) : owner_(&owner) { setObjectName(QStringLiteral("TAL4BaseControl.Base")); }
    // The widget can outlive the workspace when it has a parent. Without this call a later resize
    // would reach a destroyed owner.
    void detach() { owner_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // While a message is handled or a panel is switched, the panels are left alone, so that a
        // resize does not interfere with a half finished switch.
        if (owner_ && !owner_->busy_) owner_->fitPanels();
    }

private:
    Base* owner_;
};

// ---- Base ---------------------------------------------------------------------------

void Base::RegisterPanel(const std::string& featureName, PanelFactory factory)
{
    // A second factory for the same name replaces the first, and an empty one removes the entry.
    // Workspaces that already exist keep the panels they have.
    if (factory)
        factories()[featureName] = std::move(factory);
    else
        factories().erase(featureName);
}

Base::Base()
{
    widget_ = new BaseWidget(*this);
    widget_->resize(800, 600);
    for (const PanelEntry& entry : kPanels) {
        Hosted h;
        h.instance = entry.instance;
        // A registered factory comes first, then the built-in classes for Run and RunReport, and
        // last the placeholder. A factory that returns null falls through to the same defaults.
        if (auto it = factories().find(entry.feature); it != factories().end()) h.object = it->second();
        if (!h.object && std::string_view(entry.feature) == "Run") h.object = std::make_shared<ctlRun>();
        if (!h.object && std::string_view(entry.feature) == "RunReport") h.object = std::make_shared<WebBrowserEx>();
        if (!h.object) h.object = std::make_shared<PanelPlaceholder>(entry.feature, entry.title, entry.modelRequired);
        // A bare pointer, kept alive by h.object beside it.
        h.panel = qlm::query<TALInterfaces::IPanel>(h.object).get();
        if (auto window = qlm::query<IWindow>(h.object)) h.widget = window->widget();
        // From here on the workspace widget owns the panel's widget.
        if (h.widget) h.widget->setParent(widget_);
        help::setHelpTopic(h.widget, QString::fromLatin1(entry.helpTopic));
        hosted_.push_back(std::move(h));
    }
    // Starting the timer again while it runs begins the 30 seconds anew.
    tmrSafeBusy_.setSingleShot(true);
    tmrSafeBusy_.setInterval(30000);
    // Initialisation: every panel hidden, then the run panel shown.
    for (const Hosted& h : hosted_) hide(h);
    if (const Hosted* runner = hostedByInstance("ctlRunner")) showFull(*runner);
    // Seeds the remembered arguments, so that the first ShowPanel without an argument restores the
    // state the panel started with.
    for (const Hosted& h : hosted_)
        if (h.panel) viewArguments_[h.panel->FeatureName()] = h.panel->Status();
}

Base::~Base()
{
    // Detached first, so that no resize during or after the deletion calls back. With a parent,
    // the widget is left to that parent.
    if (widget_) {
        widget_->detach();
        if (!widget_->parent()) delete widget_.data();
    }
}


QWidget* Base::widget() const { return widget_.data(); }

const Base::Hosted* Base::hostedByInstance(const std::string& instance) const
{
    for (const Hosted& h : hosted_)
        if (h.instance == instance) return &h;
    return nullptr;
}

// Asks the panel for its name instead of the table. An object from a factory must therefore report
// the name under which callers will look for it.
const Base::Hosted* Base::hostedByFeature(const std::string& feature) const
{
    for (const Hosted& h : hosted_)
        if (h.panel && h.panel->FeatureName() == feature) return &h;
    return nullptr;
}

bool Base::shown(const Hosted& h) const { return h.widget && h.widget->x() != kHiddenLeft; }

void Base::hide(const Hosted& h)
{
    if (!h.widget) return;
    // The move sets the mark that shown() reads, and hide() takes the widget off the screen. Both
    // are needed.
    h.widget->move(kHiddenLeft, 0);
    h.widget->hide();
}

void Base::showFull(const Hosted& h)
{
    if (!h.widget || !widget_) return;
    // Position 0 also clears the hidden mark.
    h.widget->setGeometry(0, 0, widget_->width(), widget_->height());
    h.widget->show();
}

// Hidden panels keep their old size, which showFull corrects when they come to the front.
void Base::fitPanels()
{
    for (const Hosted& h : hosted_)
        if (shown(h)) showFull(h);
}

const Base::Hosted* Base::activeHosted() const
{
    const Hosted* active = nullptr;
    // Later names win: with both ctlRunMain and ctlRunner shown, ctlRunner is the active one. Null
    // if none is shown.
    for (const char* instance : kActiveOrder)
        if (const Hosted* h = hostedByInstance(instance); h && shown(*h)) active = h;
    return active;
}

TALInterfaces::IPanel* Base::ActivePanel() const
{
    const Hosted* h = activeHosted();
    return h ? h->panel : nullptr;
}

qlm::ObjectPtr Base::ActivePanelObject() const
{
    const Hosted* h = activeHosted();
    // Null as well for an object without a panel interface, so that this agrees with
    // ActivePanel().
    return h && h->panel ? h->object : nullptr;
}

TALInterfaces::IPanel* Base::RunPanel() const
{
    const Hosted* h = hostedByInstance("ctlRunner");
    return h ? h->panel : nullptr;
}

TALInterfaces::IPanel* Base::HistoryPanel() const
{
    const Hosted* h = hostedByInstance("ctRunHistory");
    return h ? h->panel : nullptr;
}

qlm::ObjectPtr Base::panel(const std::string& featureName) const
{
    const Hosted* h = hostedByFeature(featureName);
    return h ? h->object : nullptr;
}

std::int32_t Base::hostHandle() const
{
    // Climbs from the parent of the widget to the first object with a positive whole number in its
    // "hWnd" property. Zero means that no ancestor has one.
    for (QObject* o = widget_ ? widget_->parent() : nullptr; o; o = o->parent()) {
        bool ok = false;
        const int id = o->property("hWnd").toInt(&ok);
        if (ok && id > 0) return id;
    }
    return 0;
}

void Base::ResetResults()
{
    if (run_ && run_->HasModels()) setResultsInitialized(false);
}

// Sets the flag by name, so the results panel can be of any class that offers IBaseSetter; one
// without it is passed over. Errors of type qlm::Error are dropped, others reach the caller.
void Base::setResultsInitialized(bool value)
{
    const Hosted* h = hostedByInstance("ctlRunResults");
    if (!h) return;
    if (auto setter = qlm::query<IBaseSetter>(h->object)) {
        try {
            setter->SetValue("Initialized", qlm::Variant(value), CallKind::PropertyLet);
        } catch (const qlm::Error&) {
        }
    }
}

// Calls a member without arguments by its name and drops the result. A failure is logged and not
// passed on, so one panel cannot stop the steps that follow in the caller.
void Base::callByName(const std::string& instance, const std::string& member)
{
    const Hosted* h = hostedByInstance(instance);
    if (!h) return;
    auto setter = qlm::query<IBaseSetter>(h->object);
    // A panel that does not take the call keeps what it shows: say so in the log.
    if (!setter || !setter->Exists(member, CallKind::Method)) {
        Logger::Log("Base::callByName", instance + " takes no " + member);
        return;
    }
    try {
        setter->GetValue(member, CallKind::Method);
    } catch (const qlm::Error& error) {
        Logger::Log("Base::callByName", instance + "." + member + ": " + error.description());
    }
}

void Base::send(std::int32_t id, const std::string& name, const std::string& valueType,
                const std::optional<qlm::Variant>& value, const qlm::ObjectPtr& ref)
{
    // Without a hub the message is dropped silently. The workspace names itself as sender, which
    // lets Handle recognise and ignore its own messages.
    if (!hub_) return;
    auto args = hub_->CreateArgs(id, name, valueType, value, ref);
    hub_->SendEvent(shared_from_this(), args);
}

// Each lock needs its unlock, also on the way out through an exception.
void Base::sendLock(bool lock) { send(lock ? -1006 : -1007, lock ? "LockAll" : "Unlock"); }

// The value carries the picture name and the reference says which run it is for.
void Base::changeRunIcon(const std::string& key) { send(11047, "ChangeRunIcon", "iconkey", qlm::Variant(key), run_); }

std::string Base::runName() const { return run_ ? run_->Name() : std::string(); }

// Without a run the result is ModelNotReady and NoTestingSet. A run with models and a testing set
// that is being computed gives ModelReady and Running.
KeyedCollectionPtr Base::GetStatus()
{
    auto states = std::make_shared<qlm::KeyedCollection>();
    const bool models = run_ && run_->HasModels();
    states->add(qlm::Variant(std::string(models ? "ModelReady" : "ModelNotReady")));
    if (!run_ || !run_->GetDataSet(2)) states->add(qlm::Variant(std::string("NoTestingSet")));
    if (running_) states->add(qlm::Variant(std::string("Running")));
    return states;
}

// ---- document persistence: this workspace's own run ------------------------------------

namespace {
// Null when the navigator is missing or of another class; the four methods below then answer false
// or an empty text.
std::shared_ptr<frmTree> navigatorForm() { return std::dynamic_pointer_cast<frmTree>(Library::navigator()); }
}  // namespace

bool Base::Load(const std::string& path)
{
    auto nav = navigatorForm();
    // Needs no run of its own, unlike the three methods that follow.
    return nav && nav->Load(path);
}

bool Base::Save(const std::string& path)
{
    auto nav = navigatorForm();
    return nav && run_ && nav->SaveRunDocument(run_, path);
}

bool Base::Changed()
{
    auto nav = navigatorForm();
    return nav && run_ && nav->RunChanged(run_);
}

std::string Base::Path() const
{
    auto nav = navigatorForm();
    return nav && run_ ? nav->RunPath(run_) : std::string();
}

// ---- hub messages -----------------------------------------------------------------------

void Base::initPanel(const std::string& instance)
{
    const Hosted* h = hostedByInstance(instance);
    if (!h) return;
    // Both interfaces are optional, and a panel that lacks one simply misses that step.
    if (auto constructor = qlm::query<TALInterfaces::IConstructor>(h->object))
        constructor->Init({qlm::Variant(run_), qlm::Variant(0)});
    if (auto source = qlm::query<IPanelEventSource>(h->object)) source->SetPanelHost(shared_from_this());
}

void Base::takeRun(const std::shared_ptr<IEventArgs>& args)
{
    // The first run stays: later offers are ignored, as is a reference that is not a run.
    if (run_) return;
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(args->RefValue());
    if (!run) return;
    Hourglass wait;
    // Set before the panels are initialised, because initPanel hands run_ to them.
    run_ = run;
    initPanel("ctlGenSetts");
    // The history is initialised here only for a run that already has models.
    if (run_->HasModels()) initPanel("ctRunHistory");
    initPanel("ctlRunner");
    // The panels that were not initialised above need their host too, or their events would go
    // nowhere.
    for (const Hosted& h : hosted_)
        if (auto source = qlm::query<IPanelEventSource>(h.object)) source->SetPanelHost(shared_from_this());
    wireRunPanel();
    StateHelper::ApplyCopyPrintState(ActivePanelObject());
}

void Base::wireRunPanel()
{
    const Hosted* h = hostedByInstance("ctlRunner");
    auto runner = h ? std::dynamic_pointer_cast<ctlRun>(h->object) : nullptr;
    // Nothing is wired if a factory supplied another class for this panel.
    if (!runner) return;
    // The callbacks live in the controller, which this workspace owns through the panel. Strong
    // pointers in them would keep both alive for good; with weak ones, a callback that comes after
    // the end does nothing.
    std::weak_ptr<Base> weak = weak_from_this();
    qlm::ObjectPtr panelObject = h->object;
    std::weak_ptr<qlm::Object> weakPanel = panelObject;
    const auto raise = [weak, weakPanel](const std::string& event, qlm::VariantArray args) {
        if (auto self = weak.lock()) self->PanelEvent(weakPanel.lock(), event, args);
    };
    auto& controller = runner->controller();
    // The run handed over by the controller is not passed on, so PanelEvent falls back on run_.
    controller.BeforeRunStartsEx = [raise](TAL4objs::Run&) { raise("BeforeRunStartsEx", {}); };
    controller.RunFinished = [raise](TAL4objs::Run&) { raise("RunFinished", {}); };
    controller.SetMenuOptionItem = [raise](std::int32_t id) { raise("SetMenuOptionItem", {qlm::Variant(id)}); };
}

void Base::Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args)
{
    if (!args || sender.get() == static_cast<qlm::Object*>(this)) return;
    busy_ = true;
    try {
        // Drops a message that arrives twice in a row, recognised by its index; index 0 is exempt.
        // Only the latest index is kept: of 7, 7, 8, 7 the second is dropped and the last is
        // handled again.
        if (args->Index() == lastEventIndex_ && args->Index() != 0) {
            busy_ = false;
            return;
        }
        lastEventIndex_ = args->Index();
        const std::int32_t id = args->EventId();
        switch (id) {
        case -13:
            if (ActivePanel()) {
                // The command is for the window named by the handle in the value. The copy and
                // print state is refreshed even if that is another window.
                if (args->value().toInt32() == hostHandle()) {
                    qlm::Variant text(args->value().toText());
                    ActivePanel()->ProcessCommand(shared_from_this(), -13, text);
                }
                StateHelper::ApplyCopyPrintState(ActivePanelObject());
            }
            break;
        case -10: takeRun(args); break;
        case -1:
            if (!run_) break;
            if (args->EventName() == "Change_Run_View") {
                auto other = std::dynamic_pointer_cast<TAL4objs::Run>(args->RefValue());
                // Matched by identity: two runs may carry the same name.
                if (other && other == run_) {
                    const bool ok = ShowPanel(args->value().toText());
                    // ShowPanel clears the flag when it ends, so it is set again for the rest of
                    // this message.
                    busy_ = true;
                    args->RetValue(qlm::Variant(std::string(ok ? "SUCCESS" : "RUN_FAILED")));
                    args->Handled(true);
                }
            } else if (args->EventName() == "Close_Run") {
                // Here the run is matched by its path, and the answer tells the sender which
                // window hosts it.
                if (args->value().toText() == run_->Path()) {
                    args->RetType("HWND");
                    args->RetValue(qlm::Variant(hostHandle()));
                    args->Handled(true);
                }
            }
            break;
        default: break;
        }
        // Reached after the switch for these ids as well, and only once a run has been taken.
        if (run_) {
            // Run commands name their target by hash code, so that of several workspaces the one
            // holding that run reacts. The type is tested before the value is compared as text.
            if (RunHelper::IsRunPanelCommand(id) && args->value().isText() && args->value().toText() == run_->HashCode()) {
                if (TALInterfaces::IPanel* runner = RunPanel()) {
                    qlm::Variant text(args->value().toText());
                    runner->ProcessCommand(shared_from_this(), id, text);
                }
                args->Handled(true);
            }
            if (id == -50000) {
                if (const Hosted* data = hostedByInstance("ctlDataSets"); data && data->panel) {
                    // The panel gets a text in either case, an empty one if the message has no
                    // value.
                    qlm::Variant text(args->value().isEmpty() ? std::string() : args->value().toText());
                    data->panel->ProcessCommand(shared_from_this(), -50000, text);
                }
            }
            if (id == -50001) setResultsInitialized(false);
            // Brings the panels back in line with the run: results are marked as not initialised,
            // the history is told of a new run, and the settings are cleared, initialised again
            // and then restored, in that order.
            if (id == -50002) {
                setResultsInitialized(false);
                callByName("ctRunHistory", "newRun");
                if (const Hosted* settings = hostedByInstance("ctlGenSetts"); settings && settings->panel) {
                    settings->panel->Clear();
                    if (auto constructor = qlm::query<TALInterfaces::IConstructor>(settings->object))
                        constructor->Init({qlm::Variant(run_), qlm::Variant(std::string())});
                    restore(*settings, "0");
                }
            }
        }
    } catch (...) {
        // Without this reset an exception would leave the flag set, and the panels would stop
        // following the size of the window.
        busy_ = false;
        throw;
    }
    busy_ = false;
}

void Base::restore(const Hosted& h, const std::string& viewArgument)
{
    if (!h.panel) return;
    qlm::Variant parameters;
    // Restore takes the run by reference and may replace it, so it works on a copy. Another run
    // that comes back is adopted; a null or foreign object leaves run_ unchanged.
    qlm::ObjectPtr run = run_;
    std::string text = viewArgument;
    h.panel->Restore(parameters, run, text);
    if (auto adopted = std::dynamic_pointer_cast<TAL4objs::Run>(run)) run_ = adopted;
}

bool Base::ShowPanel(const std::string& featureKey)
{
    // A run panel command while the run goes (Stop) finds its panel in
    // front: it is not restored under the run.
    if (const Hosted* active = activeHosted(); running_ && active && active->panel &&
                                               featureKey.substr(0, featureKey.find(':')) == active->panel->FeatureName())
        return true;
    busy_ = true;
    bool result = true;
    try {
        // Remembers the state of the panel being left, so that a later call without an argument
        // returns to it.
        if (const Hosted* active = activeHosted(); active && active->panel)
            viewArguments_[active->panel->FeatureName()] = active->panel->Status();
        // "Results:2" asks for panel "Results" with argument "2". "Results" alone uses the
        // argument remembered for it.
        const auto colon = featureKey.find(':');
        const std::string name = colon == std::string::npos ? featureKey : featureKey.substr(0, colon);
        bool done = false;
        for (const Hosted& h : hosted_) {
            if (!h.panel) continue;
            if (h.panel->FeatureName() == name) {
                const std::string argument =
                    colon == std::string::npos ? viewArguments_[name] : featureKey.substr(colon + 1);
                // Tested before anything is hidden, so a refusal leaves the present panel in
                // front. Having models is not enough: there must be a current one, and it must be
                // ready.
                if (h.panel->ModelRequired()) {
                    const auto models = run_ ? run_->RunModels() : nullptr;
                    const auto current = models && models->HasModels() ? models->CurrentModel() : nullptr;
                    if (!current || !current->IsReady()) {
                        TAL4Utilities::Prompt prompt;
                        prompt.AppName(appTitle());
                        prompt.PromptInfo("Evolve a model before selecting this panel.");
                        result = false;
                        done = true;
                        break;
                    }
                }
                for (const Hosted& other : hosted_)
                    if (&other != &h) hide(other);
                showFull(h);
                h.panel->setIsActive(true);
                sendLock(true);
                try {
                    restore(h, argument);
                } catch (...) {
                    // The lock is released before the exception goes on, otherwise it would
                    // outlast the failed restore.
                    sendLock(false);
                    throw;
                }
                sendLock(false);
                StateHelper::ApplyCopyPrintState(h.object);
                done = true;
                break;
            }
            // A key that is a plain number, such as "3", leads to the run report, which is
            // restored with an empty argument.
            if (isNumeric(featureKey)) {
                const Hosted* report = hostedByInstance("ctlRunMain");
                if (!report) break;
                for (const Hosted& other : hosted_)
                    if (&other != report) hide(other);
                // The geometry is left alone if the report is already in place and visible.
                if (!report->widget || report->widget->x() != 0 || !report->widget->isVisible()) showFull(*report);
                if (report->panel) report->panel->setIsActive(true);
                restore(*report, std::string());
                done = true;
                break;
            }
        }
        (void)done;
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    return result;
}

// ---- panel events -------------------------------------------------------------------------

void Base::InvalidateModels()
{
    // Used when a change makes the present models obsolete. They are removed together with the
    // analysis, and the run is saved at its path so that the stored copy loses them too. Icon and
    // menus are refreshed even if there were no models.
    if (!run_) return;
    if (run_->HasModels()) {
        AnalysisHelper::RemoveAnalysis(*run_);
        run_->RunModels()->Clear();
        qlm::Variant path(run_->Path());
        qlm::Variant what(2);
        InterfaceHelpers::SavePersistable(run_, path, what);
    }
    changeRunIcon("RESULTSOFF");
    StateHelper::ApplyRunState(run_);
}

void Base::PanelEvent(const qlm::ObjectPtr& panelObject, const std::string& event, qlm::VariantArray& args)
{
    std::string instance;
    // The sender is recognised by identity. An unknown object leaves the name empty, and its event
    // falls through all branches.
    for (const Hosted& h : hosted_)
        if (h.object == panelObject) instance = h.instance;
    // Uses the run in the first argument if there is one, otherwise the workspace's own.
    const auto runArgument = [&]() -> RunPtr {
        if (!args.empty())
            if (auto r = std::dynamic_pointer_cast<TAL4objs::Run>(args[0].toObject())) return r;
        return run_;
    };
    if (instance == "ctlRunner") {
        if (event == "BeforeRunStartsEx") {
            // From here until RunFinished, GetStatus reports "Running" and ShowPanel does not
            // restore the active panel again. The lock sent here is likewise released by that
            // event, so the two have to come in pairs.
            running_ = true;
            sendLock(true);
            changeRunIcon("RUNNING");
        } else if (event == "RunFinished") {
            running_ = false;
            const RunPtr run = runArgument();
            // With models the results and history panels are told of the new run and the scoring
            // is cleared, as it belonged to the earlier models. Without models only the icon goes
            // back.
            if (run && run->HasModels()) {
                changeRunIcon("RESULTSON");
                callByName("ctlRunResults", "newRun");
                callByName("ctRunHistory", "newRun");
                if (const Hosted* scoring = hostedByInstance("ctScoring"); scoring && scoring->panel)
                    scoring->panel->Clear();
            } else {
                changeRunIcon("RESULTSOFF");
            }
            sendLock(false);
            StateHelper::ApplyRunState(run_);
            StateHelper::ShowRunStatus(run_, 1);
        } else if (event == "SetMenuOptionItem" && !args.empty()) {
            send(args[0].toInt32(), "CheckOptionMenu");
        }
    } else if (instance == "ctlGenSetts") {
        if (event == "TimeSeriesValuesChanged" && args.size() >= 4) {
            // The deferred time-series update: re-embed the series with the
            // new values, or tell the panel to put its fields back.
            tmrSafeBusy_.start();
            // Pending events are handled at this point, so other handlers may run in between. That
            // is why run_ is tested after it and not before.
            QCoreApplication::processEvents();
            try {
                const bool valid = run_ && TimeSeriesHelpers::ValidateTimeSeriesSettings(
                                               *run_, args[0].toInt32(), args[1].toInt32(), args[2].toInt32());
                if (valid) {
                    if (auto training = qlm::query<TALInterfaces::IIsDirty>(run_->GetDataSet(1)))
                        training->setIsDirty(false);
                } else {
                    // The fourth argument is an answer: the panel reads true as a sign to put its
                    // old values back.
                    args[3] = qlm::Variant(true);
                }
                StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
                StateHelper::ApplyCopyPrintState(panelObject);
            } catch (...) {
                // As the other panel events: a failed step leaves the run as it was.
            }
            // Reached after a failure as well, since the handler above lets no exception through.
            tmrSafeBusy_.stop();
        } else if (event == "ConsistencyBroken") {
            InvalidateModels();
            StateHelper::ShowRunStatus(run_, 1);
        } else if (event == "Busy") {
            tmrSafeBusy_.start();
        } else if (event == "Idle") {
            tmrSafeBusy_.stop();
        } else if (event == "ShowMsgBox" && args.size() >= 3) {
            if (hub_) {
                // The question goes out through the hub and the answer comes back as text in
                // RetType: "6" becomes 6 in the third argument, and a text that is no number
                // becomes 0. Without a hub that argument stays as the panel set it.
                auto box = hub_->CreateArgs(-1010, "", std::to_string(args[1].toInt32()), args[0]);
                hub_->SendEvent(shared_from_this(), box);
                bool ok = false;
                const int answer = QString::fromStdString(box->RetType()).toInt(&ok);
                args[2] = qlm::Variant(ok ? answer : 0);
            }
        } else if (event == "SamplesChanged") {
            setResultsInitialized(false);
        } else if (event == "FitnessFunctionChanged") {
            if (run_ && run_->HasModels()) setResultsInitialized(false);
        }
    } else if (instance == "ctlDataSets") {
        // Changed samples merely mark the results as not initialised, while a changed data set
        // also costs the run its models.
        if (event == "SamplesChanged") {
            setResultsInitialized(false);
        } else if (event == "DataSetChanged") {
            InvalidateModels();
        } else if (event == "AddedTestingSet") {
            callByName("ctlGenSetts", "ReinitFunctionFrame");
            setResultsInitialized(false);
        } else if (event == "DeletedTestingSet") {
            callByName("ctlGenSetts", "ReinitFunctionFrame");
        }
    } else if (instance == "ctlFuncs") {
        if (event == "ConsistencyBroken") {
            InvalidateModels();
            StateHelper::ShowRunStatus(run_, 1);
        }
    } else if (instance == "ctlRunResults") {
        if (event == "StatusChanged") StateHelper::ApplyCopyPrintState(panelObject);
    } else if (instance == "ctRunHistory") {
        if (event == "ModelsChanged" || event == "CurrentModelChanged") {
            // Results and scoring both depend on the current model, so choosing another one
            // affects them just as a changed list does.
            setResultsInitialized(false);
            if (event == "ModelsChanged") StateHelper::ApplyCopyPrintState(panelObject);
            if (const Hosted* scoring = hostedByInstance("ctScoring"); scoring && scoring->panel) scoring->panel->Clear();
        }
    } else if (instance == "ctlRunCode" || instance == "ctScoring") {
        // Three pairs of start and finish events share one lock. A start whose finish never
        // arrives would leave the lock in force.
        if (event == "CodeGenerationStarted" || event == "BeforeScoringStarts" || event == "BeforeParsing") {
            sendLock(true);
        } else if (event == "CodeGenerationFinished" || event == "FinishedScoring" || event == "AfterParsing") {
            sendLock(false);
            StateHelper::ApplyCopyPrintState(panelObject);
        }
    }
}

}  // namespace TAL4BaseControl
