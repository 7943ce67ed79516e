/*
 * Runs the panel in which a run's function set is edited: one list of math functions and one of
 * UDFs, each with a box that turns it on. Loading goes through initRun, which fills both lists
 * from the XML of the run's function set while a suspend flag keeps the widgets' signals from
 * being taken for user edits. User actions come back through ListEvents and the box and tab
 * handlers; some are first checked against a limit or put to the user as a question. Accepted
 * changes end in Commit, which writes boxes, selector settings and functions into the run, saves
 * the function set and tells the host. Commit does nothing until a run has been set.
 */
#include "TAL4BaseControl/functions/ctlFunctions.h"

#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/navigator/Navigator.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/functions/ctlFunctionList.h"
#include "TAL4BaseControl/functions/frmScript.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <QCheckBox>
#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <pugixml.hpp>

#include <sstream>

namespace TAL4BaseControl {

namespace {

constexpr const char* kObject = "ctlFunctions";
// Type codes stored with run parameters: kBoolean goes on the two boxes as their DataField
// property, kLong goes along with the selector settings in writeToRun.
constexpr int kBoolean = 11, kLong = 3;
constexpr const char* kBreak = "\r\n";

// Mutes the event handlers for one scope. The destructor lifts the mute even when an exception
// leaves the scope, so a load that fails halfway does not leave the panel deaf to its user.
class Suspend {
public:
    explicit Suspend(ctlFunctions& panel) : panel_(panel) { panel_.setSuspendEvents(true); }
    ~Suspend() { panel_.setSuspendEvents(false); }
    Suspend(const Suspend&) = delete;
    Suspend& operator=(const Suspend&) = delete;

private:
    ctlFunctions& panel_;
};

// A null node gives an empty string. format_raw prints without indentation or line breaks, so the
// text holds just the markup the lists are to parse.
std::string xmlOf(const pugi::xml_node& node)
{
    if (!node) return {};
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// The title for prompts comes from the App.Title setting. A missing configuration, a missing key
// or an exception of whatever kind leads to the fixed name, so a prompt can still be shown when
// the settings cannot be read.
std::string appTitle()
{
    try {
        if (auto config = Library::configuration())
            if (auto settings = config->AppSettings(); settings && settings->contains("App.Title"))
                return settings->item("App.Title").toText();
    } catch (...) {
    }
    return "Quillmar";
}

// Draws the icon in memory, so no image file is needed: a 30 by 30 rounded square, one pixel in
// from each edge of a transparent 32 by 32 pixmap, with the text centred in white.
QIcon scriptIcon(const QString& text, const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

}  // namespace

// The answers to one list's events.
class ctlFunctions::ListEvents : public IFunctionListEvents {
public:
    // type is 0 for the math list and 1 for the UDF list, the numbering used throughout the panel.
    // The owner is held by reference, which works because the panel owns this object and so
    // outlives it.
    ListEvents(ctlFunctions& owner, std::int32_t type) : o_(owner), type_(type) {}

    std::string name() const { return type_ == 0 ? "ctlMathFuncs" : "ctlUDFFuncs"; }
    void report(const qlm::Error& e, const std::string& procedure) const
    {
        ReportError(e, kObject, name() + "_" + procedure);
    }

    // Prepares a new function before the list takes it. cancel comes back as 1 at the limit or
    // when the script editor is left without saving, and as 0 otherwise. If the next symbol number
    // is 3, a math function starts out with DDF3 as both name and symbol, a UDF with UDF3.
    void AddItem(FunctionItem& item, std::int32_t& cancel) override
    {
        if (o_.suspended_) return;
        try {
            if (o_.limitReached(type_, false)) {
                o_.showLimit(type_);
                cancel = 1;
                return;
            }
            const std::string prefix = type_ == 0 ? "DDF" : "UDF";
            item.Name = item.symbol = prefix + std::to_string(o_.list(type_).table().NextDFSymbolNumber());
            item.ItemType = type_ == 0 ? TAL4objs::ftNative : TAL4objs::ftUDF;
            // Saving replaces the whole item with the editor's copy, so weight, check marks and
            // symbol must be set after this call. The symbol is taken from the name again because
            // the copy may carry another name than the one proposed above.
            if (o_.editScript(type_, item, true)) {
                item.Weight = 1;
                item.Checked = item.Editable = true;
                item.symbol = item.Name;
                cancel = 0;
            } else {
                cancel = 1;
            }
            o_.Commit();
        } catch (const qlm::Error& e) {
            report(e, "AddItem");
        }
    }

    void EditItem(FunctionItem& item, std::int32_t& cancel) override
    {
        if (o_.suspended_) return;
        try {
            if (!o_.editScript(type_, item, false)) cancel = 1;
            o_.Commit();
        } catch (const qlm::Error& e) {
            report(e, "EditItem");
        }
    }

    // cancel tells the list how the check ended: 0 lets it go ahead, 1 means the limit stopped it
    // and 2 that the user said no. The limit comes first, so no question is asked about a function
    // that could not be added anyway. UDFs skip the question; a math function gets it when
    // arityKeepsModels finds its arity too high for the current set.
    void BeforeItemCheck(FunctionItem& item, std::int32_t& cancel) override
    {
        if (o_.suspended_) return;
        try {
            // A weight typed on a selected function adds no function: the
            // weight edit has its own test.
            const FunctionTable& t = o_.list(type_).table();
            // A negative slot means the table does not know the index. The function then counts as
            // unselected, and the slot test keeps the record lookup from running with a negative
            // position.
            const int slot = t.SlotOfIndex(item.Index);
            const bool selected = slot >= 0 && t.records()[static_cast<std::size_t>(slot)].Checked;
            if (!selected && o_.limitReached(type_, false)) {
                o_.showLimit(type_);
                cancel = 1;
                return;
            }
            cancel = 0;
            if (type_ == 1 || o_.arityKeepsModels(item.Arity)) return;
            const std::string question =
                std::string("The function you are about to add has an arity higher") + kBreak +
                "than any other function in the current Function Set." + kBreak +
                "If you add it all the Models in the Run History will" + kBreak + "be invalidated." + kBreak + kBreak +
                "Are you sure you want to add this function?";
            if (o_.ask(question)) {
                cancel = 0;
                // The host is told here, but nothing is committed, since the item is not checked
                // yet. ItemChecked does the commit.
                o_.consistencyBroken();
            } else {
                cancel = 2;
            }
        } catch (const qlm::Error& e) {
            ReportError(e, kObject, (type_ == 0 ? "ctlMathFuncs" : "ctlUdfFuncs") + std::string("_BeforeItemCheck"));
        }
    }

    // The question comes up only when a ready model contains the function; otherwise the uncheck
    // goes through and ItemUnchecked commits it.
    void BeforeItemUncheck(std::int32_t index, std::int32_t& cancel) override
    {
        if (o_.suspended_) return;
        try {
            if (!o_.functionUsed(index)) {
                cancel = 0;
                return;
            }
            answer(inUseQuestion(), cancel);
        } catch (const qlm::Error& e) {
            report(e, "BeforeItemUncheck");
        }
    }

    // Position decides what is at stake. Removing the last function moves no other index, so it
    // matters only to models that use that function. Removing an earlier one renumbers those that
    // remain, which upsets models that never used the removed one, so the question is asked
    // whenever the run has models.
    void BeforeItemRemoval(std::int32_t index, bool isLast, std::int32_t& cancel) override
    {
        if (o_.suspended_) return;
        try {
            if (isLast) {
                if (!o_.functionUsed(index)) {
                    cancel = 0;
                    return;
                }
                answer(inUseQuestion(), cancel);
                return;
            }
            const std::string kind = type_ == 0 ? "DDF" : "UDF";
            const std::string question = "Removing this " + kind + " will result in the reindexing of the remaining " +
                                         kBreak + kind + "s and all the Models in the Run History will be invalidated." +
                                         kBreak + kBreak + "Are you sure you want to remove this function?";
            // Without models there is nothing to invalidate: nothing to ask.
            if (!o_.run_ || !o_.run_->HasModels()) {
                cancel = 0;
                o_.consistencyBroken();
                o_.Commit();
                return;
            }
            answer(question, cancel);
        } catch (const qlm::Error& e) {
            report(e, "BeforeItemRemoval");
        }
    }

    // Uses the strict form of the limit test: with the total exactly at the limit a weight can
    // still be edited, for instance to lower it, and only a total already above the limit is
    // refused.
    void BeforeLabelEdit(std::int32_t& cancel, std::int32_t) override
    {
        if (o_.suspended_) return;
        try {
            if (o_.limitReached(type_, true)) {
                o_.showLimit(type_);
                cancel = 1;
                return;
            }
            cancel = 0;
        } catch (const qlm::Error& e) {
            ReportError(e, type_ == 0 ? "ctlMathFuncs" : "ctlUdfFuncs", "BeforeLabelEdit");
        }
    }

    void AfterLabelEdit(FunctionItem&) override
    {
        if (o_.suspended_) return;
        try {
            o_.Commit();
        } catch (const qlm::Error& e) {
            ReportError(e, type_ == 0 ? "ctlMathFuncs" : "ctlUdfFuncs", "AfterLabelEdit");
        }
    }
    void ItemChecked(FunctionItem&) override
    {
        if (!o_.suspended_) o_.Commit();
    }
    void SelectorValueChanged() override { commitCaught("Change"); }

    void Change() override
    {
        if (o_.suspended_) return;
        try {
            if (type_ == 1 && o_.list(1).table().Count() == 0) {
                // Unticking the box would otherwise run onUseUdfs, which unchecks the list and
                // commits by itself. The mute ends with this block, before Commit below, because a
                // muted Commit writes nothing to the run.
                Suspend suspend(o_);
                o_.useBox(1).setChecked(false);
                o_.list(1).Enable(false);
            }
            o_.Commit();
        } catch (const qlm::Error& e) {
            report(e, "Change");
        }
    }

    void ItemUnchecked(FunctionItem&) override
    {
        if (o_.suspended_) return;
        o_.Commit();
        // Here events stay live on purpose of the flow: if the box was ticked, clearing it runs
        // onUseUdfs, which disables the list and commits again, so that the new box state reaches
        // the run too.
        if (type_ == 1 && o_.list(1).table().SelectedCount() == 0) o_.useBox(1).setChecked(false);
    }

    // Defaults exist for the math list alone; a request from the UDF list is ignored.
    void GetDefaults() override
    {
        if (o_.suspended_ || type_ != 0) return;
        try {
            o_.loadDefaults();
        } catch (const qlm::Error& e) {
            report(e, "GetDefaults");
        }
    }

    void LimitReached() override
    {
        if (!o_.suspended_) o_.showLimit(type_);
    }

private:
    static std::string inUseQuestion()
    {
        return std::string("The function you are about to remove is part of the") + kBreak +
               "current Function Set. If you remove it all the Models" + kBreak +
               "in the Run History will be invalidated." + kBreak + kBreak +
               "Are you sure you want to remove this function?";
    }
    // Shared end of the uncheck and removal questions. A yes sets cancel to 0, tells the host that
    // the models no longer fit and then commits; a no sets cancel to 2 and leaves the run
    // untouched.
    void answer(const std::string& question, std::int32_t& cancel)
    {
        if (o_.ask(question)) {
            cancel = 0;
            o_.consistencyBroken();
            o_.Commit();
        } else {
            cancel = 2;
        }
    }
    void commitCaught(const char* procedure)
    {
        if (o_.suspended_) return;
        try {
            o_.Commit();
        } catch (const qlm::Error& e) {
            report(e, procedure);
        }
    }

    ctlFunctions& o_;
    std::int32_t type_;
};

// ---- the window -------------------------------------------------------------------

FunctionsPanelWidget::FunctionsPanelWidget(ctlFunctions& owner) : owner_(owner)
{
    // Builds both pages completely but adds no tab; initRun does that. The object names match the
    // member names, so the widgets can be found by name.
    setObjectName(QStringLiteral("ctlFunctions"));
    auto* outer = new QVBoxLayout(this);
    tcFunctionSetType = new QTabWidget(this);
    tcFunctionSetType->setObjectName(QStringLiteral("tcFunctionSetType"));
    outer->addWidget(tcFunctionSetType);

    picMathFunctions = new QWidget(this);
    picMathFunctions->setObjectName(QStringLiteral("picMathFunctions"));
    chkUseMathFunctions = new QCheckBox("Use Math Functions", picMathFunctions);
    chkUseMathFunctions->setObjectName(QStringLiteral("chkUseMathFunctions"));
    // These three properties travel with the box to ParamsShared, which receives both boxes in
    // initRun to read the run's parameters and in writeToRun to store them. Changing one of them
    // changes which parameter the box stands for.
    chkUseMathFunctions->setProperty("DataMember", QStringLiteral("FF"));
    chkUseMathFunctions->setProperty("Tag", QStringLiteral("UseMathFunctions"));
    chkUseMathFunctions->setProperty("DataField", kBoolean);
    ctlMathFuncs = new ctlFunctionList(picMathFunctions);
    ctlMathFuncs->setObjectName(QStringLiteral("ctlMathFuncs"));
    auto* math = new QVBoxLayout(picMathFunctions);
    math->addWidget(chkUseMathFunctions);
    auto* line2 = new QFrame(picMathFunctions);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    math->addWidget(line2);
    math->addWidget(ctlMathFuncs, 1);

    picUDFs = new QWidget(this);
    picUDFs->setObjectName(QStringLiteral("picUDFs"));
    chkUseUdfFunctions = new QCheckBox("Use UDFs", picUDFs);
    chkUseUdfFunctions->setObjectName(QStringLiteral("chkUseUdfFunctions"));
    chkUseUdfFunctions->setProperty("DataMember", QStringLiteral("UDF"));
    chkUseUdfFunctions->setProperty("Tag", QStringLiteral("UseUDFs"));
    chkUseUdfFunctions->setProperty("DataField", kBoolean);
    ctlUdfFuncs = new ctlFunctionList(picUDFs);
    ctlUdfFuncs->setObjectName(QStringLiteral("ctlUdfFuncs"));
    auto* udf = new QVBoxLayout(picUDFs);
    udf->addWidget(chkUseUdfFunctions);
    auto* line3 = new QFrame(picUDFs);
    line3->setFrameShape(QFrame::HLine);
    line3->setFrameShadow(QFrame::Sunken);
    udf->addWidget(line3);
    udf->addWidget(ctlUdfFuncs, 1);
    // The pages live in the panel until the first run gives the tabs.
    picMathFunctions->hide();
    picUDFs->hide();

    imlScriptIcons["DDF"] = scriptIcon("DDF", QColor(0x2e, 0x6d, 0xb4));
    imlScriptIcons["UDF"] = scriptIcon("UDF", QColor(0x3a, 0x8a, 0x3e));

    // The widget holds no logic of its own: each signal becomes a call on the panel. The panel's
    // destructor cuts these connections, since the lambdas would otherwise call a panel that is
    // gone.
    connect(tcFunctionSetType, &QTabWidget::currentChanged, this, [this] { owner_.onTabChanged(); });
    connect(chkUseMathFunctions, &QCheckBox::toggled, this, [this] { owner_.onUseMathFunctions(); });
    connect(chkUseUdfFunctions, &QCheckBox::toggled, this, [this] { owner_.onUseUdfs(); });
}

void FunctionsPanelWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // "Selected Functions" belongs to this view: the status bar goes back to
    // the run in front (the one whose view replaces this one, or the next
    // run once this one closes), and to its defaults when no run is open.
    // The navigator has shown the run's status before the view changed, so
    // the defaults here would say "No run open" over an open run.
    try {
        // With no navigator, or one of another type, the run is null and the status call gets mode
        // 0 instead of 1. Everything is caught because Qt does not support exceptions that leave
        // an event handler.
        const auto nav = std::dynamic_pointer_cast<frmTree>(Library::navigator());
        const auto run = nav ? nav->GetActiveRun() : nullptr;
        StateHelper::ShowRunStatus(run, run ? 1 : 0);
    } catch (...) {
    }
}

// ---- the panel ----------------------------------------------------------------------

ctlFunctions::ctlFunctions()
{
    // The widget starts without a parent; a host may adopt it later. The lists get plain pointers
    // to the event objects, which the panel owns, so the destructor has to take them back before
    // those objects die.
    widget_ = new FunctionsPanelWidget(*this);
    mathEvents_ = std::make_unique<ListEvents>(*this, 0);
    udfEvents_ = std::make_unique<ListEvents>(*this, 1);
    widget_->ctlMathFuncs->setEvents(mathEvents_.get());
    widget_->ctlUdfFuncs->setEvents(udfEvents_.get());
}

// The widget may already have been destroyed by its host, hence the test. If it still exists it is
// detached first and deleted only when it has no parent, because a Qt parent deletes its children
// itself and a second delete would follow.
ctlFunctions::~ctlFunctions()
{
    if (widget_) {
        // A window that outlives its panel (its host owns it) reports to no one.
        widget_->ctlMathFuncs->setEvents(nullptr);
        widget_->ctlUdfFuncs->setEvents(nullptr);
        QObject::disconnect(widget_->tcFunctionSetType, nullptr, widget_, nullptr);
        QObject::disconnect(widget_->chkUseMathFunctions, nullptr, widget_, nullptr);
        QObject::disconnect(widget_->chkUseUdfFunctions, nullptr, widget_, nullptr);
        if (!widget_->parent()) delete widget_.data();
    }
}

QWidget* ctlFunctions::widget() const { return widget_.data(); }

// The helper works with a count as well as the flag, so calls have to come in pairs of true and
// false. Using Suspend instead of calling this directly keeps the pairs complete.
void ctlFunctions::setSuspendEvents(bool RHS) { suspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_); }

// Type 0 gives the math list and every other value the UDF list, without a range check. The widget
// must still exist, as its pointer is followed untested.
ctlFunctionList& ctlFunctions::list(std::int32_t type) const
{
    return type == 0 ? *widget_->ctlMathFuncs : *widget_->ctlUdfFuncs;
}

QCheckBox& ctlFunctions::useBox(std::int32_t type) const
{
    return type == 0 ? *widget_->chkUseMathFunctions : *widget_->chkUseUdfFunctions;
}

// The host is held weakly, so an event raised after it has gone is simply dropped.
// shared_from_this requires the panel to be owned by a shared_ptr, which is how the factory at the
// end creates it, and rules out calls from the constructor or destructor.
void ctlFunctions::raise(const std::string& event, qlm::VariantArray& args)
{
    if (auto host = host_.lock()) host->PanelEvent(shared_from_this(), event, args);
}

// A type other than 0 or 1 yields an empty key rather than an error.
TALInterfaces::DictionaryKey ctlFunctions::FunctionSetKey(std::int32_t type) const
{
    if (type == 0) return {"FF", "FunctionSet"};
    if (type == 1) return {"UDF", "FunctionSet"};
    return {};
}

void ctlFunctions::ResetAll()
{
    Reset(0);
    Reset(1);
}

// Empties one list and unticks its box. Unless events are suspended, unticking a ticked box runs
// its handler, which commits the emptied list to the current run; initRun therefore calls this
// under Suspend.
void ctlFunctions::Reset(std::int32_t type)
{
    if (type != 0 && type != 1) return;
    list(type).Clear();
    useBox(type).setChecked(false);
}

// The number is the index of the tab in front. It is -1 when the widget is gone or has no tabs
// yet, and the text form turns that into an empty string.
std::int32_t ctlFunctions::status() const { return widget_ ? widget_->tcFunctionSetType->currentIndex() : -1; }

std::string ctlFunctions::Status() const
{
    const std::int32_t s = status();
    return s < 0 ? std::string() : std::to_string(s);
}

// Expects the run as first parameter: an empty array raises error 5, and a first parameter that is
// no run raises 13. Errors from the loading itself go to ReportError and are thrown on only when
// it returns false. initialised_ is set after initRun succeeds, so after a first load that failed
// the longer Restore tries again.
qlm::Variant ctlFunctions::Init(const qlm::VariantArray& params)
{
    if (params.empty()) qlm::raise(5, kObject, "Invalid procedure call or argument");
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
    if (!run) qlm::raise(13, kObject, "Type mismatch");
    try {
        initRun(run);
        initialised_ = true;
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
    }
    return {};
}

// Loads the run as Init does, but whatever qlm error occurs reaches the caller as 40001. That
// includes a null run, which initRun rejects with 91.
void ctlFunctions::Restore(const std::shared_ptr<TAL4objs::Run>& run, const qlm::Variant&)
{
    try {
        initRun(run);
        initialised_ = true;
    } catch (const qlm::Error&) {
        qlm::raise(40001, kObject, "The function set panel could not be restored.");
    }
}

// Points the panel at a run and loads both lists from it. A null run is refused before anything
// changes; an error later on leaves run_ already set to the new run.
void ctlFunctions::initRun(const std::shared_ptr<TAL4objs::Run>& run)
{
    if (!run) qlm::raise(91, kObject, "Object variable not set");
    Hourglass hourglass;
    FunctionsPanelWidget& w = *widget_;
    if (w.tcFunctionSetType->count() == 0) {
        // The first tab added to an empty QTabWidget becomes current and emits currentChanged.
        // Blocking the signal keeps that from reaching the host as a tab change by the user.
        const QSignalBlocker block(w.tcFunctionSetType);
        w.tcFunctionSetType->addTab(w.picMathFunctions, "Functions");
        w.tcFunctionSetType->addTab(w.picUDFs, "Static UDFs");
        try {
            // Styling is cosmetic: if it fails, the tabs keep their plain look and the load goes
            // on.
            TabAppearance::Apply(*w.tcFunctionSetType, kObject);
        } catch (const qlm::Error&) {
        }
    }
    run_ = run;
    parameters_ = run->Parameters();
    // Must come before ResetAll. run_ is already the new run, so unticking the boxes with events
    // live would commit the emptied lists over that run's function set.
    Suspend suspend(*this);
    ResetAll();
    ctlFunctionList& math = *w.ctlMathFuncs;
    ctlFunctionList& udf = *w.ctlUdfFuncs;
    math.hide();
    math.setEditFrameCaption("Dynamic UDFs");
    // The math list is set up with mode 2 for problem category 3 and with mode 0 for the others;
    // the UDF list below gets mode 1.
    math.Init(run->ProblemCategory() == 3 ? 2 : 0, "DDFs", true);
    math.show();
    udf.hide();
    udf.setEditFrameCaption("Static UDFs");
    udf.Init(1);
    udf.show();
    // The run's own function set loads as it is stored; the limits hold for
    // every later change.
    math.table().setWeightLimit(0);
    udf.table().setWeightLimit(0);
    if (parameters_) {
        TAL4UtilitiesUI::ParamsShared binding;
        // Sets the two boxes from the run's parameters. It has to precede the Enable calls further
        // down, which read the boxes.
        binding.ReadParams(*parameters_, QList<QWidget*>{w.chkUseMathFunctions, w.chkUseUdfFunctions});
    }
    auto fs = run->FunctionSet();
    math.setValue(xmlOf(fs->DynamicSet()));
    udf.setValue(xmlOf(fs->StaticSet()));
    math.table().setWeightLimit(kFunctionLimit);
    udf.table().setWeightLimit(kUdfLimit);
    // With events suspended, the box handlers did not react to the loaded values, so the lists are
    // enabled or disabled here by hand.
    math.Enable(w.chkUseMathFunctions->isChecked());
    udf.Enable(w.chkUseUdfFunctions->isChecked());
    math.table().setSelectorMaxArity(RunHelper::GetRunParameterLong("functions#SelectorMaxArity", *run));
    math.table().setSelectorFunctions(RunHelper::GetRunParameterLong("functions#SelectorFunctions", *run));
    udf.table().setSelectorMaxArity(RunHelper::GetRunParameterLong("UDF#SelectorMaxArity", *run));
    udf.table().setSelectorFunctions(RunHelper::GetRunParameterLong("UDF#SelectorFunctions", *run));
    w.tcFunctionSetType->setCurrentIndex(0);
}

// pText carries a tab number or a command. "0" and "1" choose a tab, "10" chooses tab 0 and then
// adds a custom function there, "11" does the same on tab 1, and an empty text counts as "0". On
// return pText holds the tab alone, so "11" comes back as "1", and pRun holds the panel's run if
// it has one. Errors raised as qlm::Error are swallowed at each step, so a failed step does not
// stop the next.
void ctlFunctions::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    std::string text = pText;
    if (text.empty() || text == "10") text = "0";
    else if (text == "11") text = "1";
    bool ok = false;
    // Parsed from pText and not from text, because text has already lost the difference between
    // "10" and "0".
    const int code = QString::fromStdString(pText).trimmed().toInt(&ok);
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
    // A panel that is already loaded keeps its run and refreshes the lists in place instead of
    // starting over. The inner try lets the UDF list be refreshed even when the math list fails.
    if (initialised_) {
        try {
            auto fs = run_->FunctionSet();
            try {
                list(0).UpdateList(xmlOf(fs->DynamicSet()));
            } catch (const qlm::Error&) {
            }
            list(1).UpdateList(xmlOf(fs->StaticSet()));
        } catch (const qlm::Error&) {
        }
        bool number = false;
        const int tab = QString::fromStdString(text).toInt(&number);
        // The range test leaves the current tab alone when the text is no number or names no tab.
        // An actual switch runs onTabChanged, so the host hears of it.
        if (number && tab >= 0 && tab < widget_->tcFunctionSetType->count() &&
            widget_->tcFunctionSetType->currentIndex() != tab)
            widget_->tcFunctionSetType->setCurrentIndex(tab);
    } else {
        try {
            initRun(run);
            initialised_ = true;
        } catch (const qlm::Error&) {
        }
    }
    try {
        if (ok && code == 10) {
            list(0).AddCustomFunction();
        } else if (ok && code == 11) {
            // Ticking comes before adding: if the box was off, its handler enables the list and
            // commits, so the new function goes into a list that is in use.
            useBox(1).setChecked(true);
            list(1).AddCustomFunction();
        }
    } catch (const qlm::Error&) {
    }
    try {
        StateHelper::ShowRunStatus(run_, 2);
    } catch (...) {
    }
    if (run_) pRun = run_;
    pText = text;
}

// Answers command -13 alone, by bringing the run state, the status bar and the menus back in line
// with the run; other commands are ignored.
void ctlFunctions::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    if (commandId != -13) return;
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
}

// ---- commit -------------------------------------------------------------------------

void ctlFunctions::Commit()
{
    // Commit is the common end of user changes. While events are suspended it skips the writing,
    // the saving and the host event, yet it still updates the status, fits the chromosome and
    // marks the run dirty.
    if (!run_) return;
    if (!suspended_) {
        try {
            writeToRun();
            qlm::Variant path(run_->Path());
            qlm::Variant what(1);  // the function set only
            InterfaceHelpers::SavePersistable(run_, path, what);
            qlm::VariantArray args{qlm::Variant(qlm::ObjectPtr(run_))};
            raise("FunctionSetChanged", args);
        } catch (const qlm::Error&) {
            // The status, the chromosome fit and the dirty flag follow anyway.
        }
    }
    try {
        StateHelper::ShowRunStatus(run_, 2);
    } catch (...) {
    }
    try {
        // Follows writeToRun so that the fit works with the functions just written, not with the
        // previous set.
        RunHelper::FitChromosomeToLimit(*run_, 1);
    } catch (const qlm::Error&) {
    }
    // Set after the save, since that covered the function set only; the run as a whole still
    // counts as changed.
    run_->setIsDirty(true);
}

// Copies what the panel shows into the run's parameters and function set. It changes those objects
// in memory; storing them is left to Commit. Without parameters it returns at once and leaves the
// function set alone as well.
void ctlFunctions::writeToRun()
{
    if (!parameters_) return;
    FunctionsPanelWidget& w = *widget_;
    TAL4UtilitiesUI::ParamsShared binding;
    binding.UpdateAddParams(QList<QWidget*>{w.chkUseMathFunctions, w.chkUseUdfFunctions}, *parameters_);
    const FunctionTable& math = w.ctlMathFuncs->table();
    const FunctionTable& udf = w.ctlUdfFuncs->table();
    // These four keys must stay the same as those initRun reads, or the selector settings would
    // not come back on the next load.
    binding.AddUpdateParam("functions#SelectorMaxArity", qlm::Variant(math.SelectorMaxArity()), kLong, *parameters_);
    binding.AddUpdateParam("functions#SelectorFunctions", qlm::Variant(math.SelectorFunctions()), kLong, *parameters_);
    binding.AddUpdateParam("UDF#SelectorMaxArity", qlm::Variant(udf.SelectorMaxArity()), kLong, *parameters_);
    binding.AddUpdateParam("UDF#SelectorFunctions", qlm::Variant(udf.SelectorFunctions()), kLong, *parameters_);

    auto fs = run_->FunctionSet();
    const auto& records = math.records();
    for (int i = 0; i < FunctionTable::kSlots; ++i) {
        const FunctionItem& rec = records[static_cast<std::size_t>(i)];
        if (rec.Name.empty()) {
            // Only a slot that a removal emptied names a function to delete
            // (slots never used carry index 0, which is a built-in function),
            // and never one that a record of the list still carries.
            if (math.EmptiedByRemoval(i) && math.SlotOfIndex(rec.Index) == i) fs->DeleteFunction(rec.Index);
        } else if (fs->ExistsIndex(rec.Index)) {
            // Applies to a function the set already has. A built-in one that is unchecked leaves
            // the set, while an unchecked but editable one, a DDF, is updated and stays, because
            // deleting it would lose its definition.
            if (!rec.Checked && !rec.Editable) fs->DeleteFunction(rec.Index);
            else fs->UpdateFunction(rec);
        } else if (rec.Editable) {
            // Editable is tested before Checked because a new DDF has both flags set by AddItem;
            // the other way round it would be stored as a native function. A record with neither
            // flag that is not in the set is skipped.
            fs->AddFunction(rec, TAL4objs::ftDDF);
        } else if (rec.Checked) {
            fs->AddFunction(rec, TAL4objs::ftNative);
        }
    }
    for (const FunctionItem& rec : udf.records()) {
        if (rec.Name.empty()) {
            // An empty name marks a slot without a function. It leads to a deletion only if the
            // record still has the UDF type and its index is in the set, so a blank record of
            // another type removes nothing.
            if (rec.ItemType == TAL4objs::ftUDF && fs->ExistsIndex(rec.Index)) fs->DeleteFunction(rec.Index);
        } else if (rec.Checked || rec.Editable) {
            // A UDF that is unchecked but editable is still written, which keeps its definition in
            // the run for later use.
            fs->AddUpdate(rec, TAL4objs::ftUDF);
        }
    }
}

// ---- rules ----------------------------------------------------------------------------

bool ctlFunctions::limitReached(std::int32_t type, bool strictlyAbove) const
{
    // Measures the total weight against the limit for the type. A total equal to the limit blocks
    // a further function, but with strictlyAbove, as BeforeLabelEdit calls it, a total must exceed
    // the limit to be refused.
    const std::int32_t total = list(type).table().TotalWeight();
    const std::int32_t limit = type == 0 ? kFunctionLimit : kUdfLimit;
    return strictlyAbove ? total > limit : total >= limit;
}

void ctlFunctions::showLimit(std::int32_t type) const
{
    TAL4Utilities::Prompt prompt;
    prompt.AppName(appTitle());
    prompt.PromptInfo(type == 0 ? "You can only use up to " + std::to_string(kFunctionLimit) + " functions."
                                : "You can only use up to " + std::to_string(kUdfLimit) + " UDFs.");
}

// Reads the setting as text, with 1 as its default. Only a value that parses to zero turns
// warnings off: "0" and "0.0" do, while "-1" or text that is no number leaves them on.
bool ctlFunctions::warningsOn() const
{
    TAL4Utilities::RegistryShared registry;
    const std::string value = registry.RegGetSetting("CheckedMenus", "1049", qlm::Variant(1));
    bool ok = false;
    const double number = QString::fromStdString(value).trimmed().toDouble(&ok);
    return !ok || number != 0;
}

// With warnings off the answer is yes without a prompt, so callers go straight on to the step that
// invalidates the models.
bool ctlFunctions::ask(const std::string& question) const
{
    if (!warningsOn()) return true;
    TAL4Utilities::Prompt prompt;
    prompt.AppName(appTitle());
    return prompt.PromptQuestion(question);
}

// Searches the models, numbered from 1, until one contains the function. Models that are not ready
// are passed over, and a run without models uses nothing.
bool ctlFunctions::functionUsed(std::int32_t index) const
{
    if (!run_ || !run_->HasModels()) return false;
    auto models = run_->RunModels();
    for (std::int32_t i = 1; i <= models->count(); ++i) {
        auto model = models->Item(qlm::Variant(i));
        if (model && model->IsReady() && model->ContainsAnywhere(index)) return true;
    }
    return false;
}

// True means the function can be checked without a question. That holds when there are no models
// or the current one is missing or not ready. Otherwise the arity may not exceed that of the
// largest checked function: with checked arities 1 and 2, an arity of 3 gives false, and 2 gives
// true if MaxArity is at least 2.
bool ctlFunctions::arityKeepsModels(std::int32_t arity) const
{
    if (!run_ || !run_->HasModels()) return true;
    auto current = run_->RunModels()->CurrentModel();
    if (!current || !current->IsReady()) return true;
    auto fs = run_->FunctionSet();
    if (arity > fs->MaxArity()) return false;
    std::int32_t largest = 0;
    // Looks at the set stored in the run, not at the list on screen. With nothing checked the
    // largest arity stays 0, so a function with one argument already leads to the question.
    for (const FunctionItem& item : fs->FunctionItems())
        if (item.Checked) largest = std::max(largest, item.Arity);
    return largest >= arity;
}

// Tells the host that the models no longer match the function set. The panel does not touch the
// models itself.
void ctlFunctions::consistencyBroken()
{
    qlm::VariantArray args{qlm::Variant(qlm::ObjectPtr(run_))};
    raise("ConsistencyBroken", args);
}

// Opens the script editor and waits until it closes. The edited copy is assigned to item only
// after a save; the false returned otherwise is what callers turn into a cancel.
bool ctlFunctions::editScript(std::int32_t type, FunctionItem& item, bool isNew)
{
    frmScript editor(widget_ ? widget_->window() : nullptr);
    editor.setWindowIcon(widget_->imlScriptIcons[type == 0 ? "DDF" : "UDF"]);
    editor.Init(type == 0 ? 2 : 1, run_, item, isNew);
    editor.exec();
    if (!editor.SavePressed()) return false;
    item = editor.FunctionItm();
    return true;
}

// Replaces the math list with the dynamic functions of a template file chosen by terminal count
// and problem category. If the service, its by-name interface, the path or the load is missing or
// fails, the method returns early and the list stays as it was. The static set in the template is
// not used.
void ctlFunctions::loadDefaults()
{
    if (!run_) return;
    qlm::ObjectPtr service;
    try {
        service = InterfaceHelpers::CreateAndInitObject("TAL4RunWiz.TemplateFile");
    } catch (const qlm::Error&) {
        return;  // no template service: the list stays as it is
    }
    auto byName = qlm::query<CoreInterfaces::IBaseSetter>(service);
    if (!byName) return;
    auto training = qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(1));
    // Without a data set the path is still requested, with a terminal count of 0.
    const std::int32_t terminals = training ? training->TerminalCount() : 0;
    const qlm::Variant path = byName->GetValue(
        "GetTemplatePath", CoreInterfaces::CallKind::Method,
        qlm::Variant(qlm::VariantArray{qlm::Variant(terminals), qlm::Variant(run_->ProblemCategory())}));
    const std::string file = path.isEmpty() || path.isNull() ? std::string() : path.toText();
    if (file.empty()) return;
    auto defaults = std::make_shared<TAL4objs::FunctionSet>();
    qlm::Variant stream(file), none;
    if (!defaults->Load(stream, none)) return;
    list(0).setValue(xmlOf(defaults->DynamicSet()));
}

// ---- handlers -------------------------------------------------------------------------

void ctlFunctions::onTabChanged()
{
    if (suspended_) return;
    try {
        // The tab index doubles as the function type, so the order in which initRun adds the tabs,
        // math first and UDFs second, has to match types 0 and 1.
        currentType_ = static_cast<std::int16_t>(widget_->tcFunctionSetType->currentIndex());
        qlm::VariantArray args{qlm::Variant(currentType_)};
        raise("FunctionSetTypeChanged", args);
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "sstFunctionSetType_Click");
    }
}

// Switching math functions off only disables the list. Its check marks stay, unlike those of the
// UDFs, so switching it on again brings back the same choice.
void ctlFunctions::onUseMathFunctions()
{
    if (suspended_) return;
    try {
        list(0).Enable(useBox(0).isChecked());
        Commit();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "chkUseMathFunctions_Click");
    }
}

void ctlFunctions::onUseUdfs()
{
    if (suspended_) return;
    try {
        QCheckBox& box = useBox(1);
        list(1).Enable(box.isChecked());
        if (!box.isChecked()) {
            bool stayed = false;
            // Unchecks the UDFs along with the box. If some stayed checked, the box is ticked
            // again and the list, disabled just above, is enabled again so that both agree.
            list(1).UncheckAll(stayed);
            if (stayed) {
                // Keeps the renewed tick from calling this handler a second time. The mute ends
                // before Commit below, which would otherwise write nothing.
                Suspend suspend(*this);
                box.setChecked(true);
                list(1).Enable(true);
            }
        }
        Commit();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "chkUseUdfFunctions_Click");
    }
}

namespace {
// The workspace hosts this panel as "Functions".
const bool registered = [] {
    // Runs during static initialisation, so the panel can be created by name without other code
    // mentioning its class. The factory returns a shared_ptr, which raise relies on.
    Base::RegisterPanel("Functions", [] { return std::make_shared<ctlFunctions>(); });
    return true;
}();
}  // namespace

}  // namespace TAL4BaseControl
