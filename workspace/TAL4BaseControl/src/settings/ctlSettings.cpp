/*
 * Drives the settings panel of a run: it builds the tabs, loads the run's parameters into the
 * widgets and writes edits back. Init and Restore both lead to initRun, which builds everything
 * while there are no tabs and later refreshes only a few fields. Loading happens inside Suspend
 * scopes, because MarkChanged, InvalidateModels and ClampMaxComplexity do nothing while suspended_
 * is set; without them, filling a widget could count as an edit. MarkChanged saves through
 * SaveToRun and reads the run again if that fails. Clear drops the run and the tabs, so the next
 * initRun builds afresh.
 */
#include "TAL4BaseControl/settings/ctlSettings.h"

#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SettingsHelpers.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "SettingsPanelParts.h"

namespace TAL4BaseControl {

// ---- the panel ---------------------------------------------------------------------

ctlSettings::ctlSettings()
{
    widget_ = new SettingsPanelWidget(*this);
    // Single shot: starting the timer again within the second puts the timeout off, so a burst of
    // starts ends in one call. The lambda may hold this because the timer is a member and its
    // connection ends with the panel.
    tmrUpdateTS_.setInterval(1000);
    tmrUpdateTS_.setSingleShot(true);
    QObject::connect(&tmrUpdateTS_, &QTimer::timeout, [this] { onTimeSeriesTimer(); });
}

ctlSettings::~ctlSettings()
{
    tmrUpdateTS_.stop();
    // A widget that has been given a parent is left for that parent to delete; only a parentless
    // one is deleted here.
    if (widget_ && !widget_->parent()) delete widget_.data();
}

QWidget* ctlSettings::widget() const { return widget_.data(); }

// Works on a count, so that Suspend scopes can nest: RefreshControls holds one while
// ReadParameters and syncField open their own.
void ctlSettings::setSuspendEvents(bool RHS) { suspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_); }

void ctlSettings::setIsActive(bool RHS)
{
    isActive_ = RHS;
}

std::string ctlSettings::Status() const
{
    // No current tab (-1) is reported as 0, so the text is a tab index that Restore can parse
    // again.
    const int index = widget_ ? widget_->tcSettings->currentIndex() : -1;
    return std::to_string(index < 0 ? 0 : index);
}

void ctlSettings::raise(const std::string& event, qlm::VariantArray& args)
{
    // If the host is gone the event is dropped and args stay as the caller filled them, so callers
    // that expect an answer must preset a sensible one. shared_from_this needs the panel to be
    // held by a shared_ptr, which rules out raising events from the constructor.
    if (auto host = host_.lock()) host->PanelEvent(shared_from_this(), event, args);
}

void ctlSettings::raise(const std::string& event)
{
    qlm::VariantArray none;
    raise(event, none);
}

qlm::Variant ctlSettings::Init(const qlm::VariantArray& params)
{
    // Wrong arguments are raised straight to the caller, outside the try block; only errors from
    // initRun go through ReportError, and they travel on only if it returns false.
    if (params.empty()) qlm::raise(5, kObject, "Invalid procedure call or argument");
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
    if (!run) qlm::raise(13, kObject, "Type mismatch");
    try {
        initRun(run, {});
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
    }
    return {};
}

void ctlSettings::initRun(const std::shared_ptr<TAL4objs::Run>& run, const std::string& status)
{
    SettingsPanelWidget& w = *widget_;
    // An empty tab widget is the sign that the panel has not been built, or has been emptied by
    // Clear.
    if (w.tcSettings->count() == 0) {
        {
            // Adding the first page to an empty tab widget changes the current tab; blocking keeps
            // that signal from reaching handlers before the controls are set up.
            QSignalBlocker block(w.tcSettings);
            w.tcSettings->addTab(w.picGeneral, "General Settings");
            w.tcSettings->addTab(w.picFitnessFunction, "Fitness Function");
            w.tcSettings->addTab(w.picGenOperators, "Genetic Operators");
            w.tcSettings->addTab(w.picNumConsts, "Numerical Constants");
            try {
                TabAppearance::Apply(*w.tcSettings, kObject);
            } catch (const qlm::Error&) {
            }
            // std::stoi throws on text that is not a number, so status must be empty or numeric;
            // Restore normalises it before calling.
            w.tcSettings->setCurrentIndex(status.empty() ? 0 : std::stoi(status));
        }
        // Held over the whole build, so the RefreshControls call below sees suspended_ set and
        // skips its closing MarkChanged: showing a run does not write to it.
        Suspend suspend(*this);
        initialised_ = false;
        // Must come before SetupControls, which asks run_ for its category and data sets.
        run_ = run;
        SetupControls();
        ResetGeneticOperators();
        ResetNumericalConstants();
        RefreshControls();
        initialised_ = true;
        return;
    }
    // Later calls: the panel keeps its run; a panel that let its run go
    // when it was hidden takes the one it is given.
    const bool adopted = !run_ && run;
    if (adopted) run_ = run;
    if (!run_) return;
    Suspend suspend(*this);
    if (adopted) {
        RefreshControls();
        return;
    }
    // The panel already shows its run, so only the gene count and the two sample counts are read
    // again. A negative sample count, such as -1, is shown as 0.
    w.txtOpVals[0]->setText(
        QString::number(RunHelper::GetRunParameterLong("set_gen#Genes", *run_)));
    syncField(0);
    w.txtOpVals[10]->setText(QString::number(std::max(0, RunHelper::GetRunParameterLong("data#train_Samples", *run_))));
    w.txtOpVals[18]->setText(QString::number(std::max(0, RunHelper::GetRunParameterLong("data#test_Samples", *run_))));
}

void ctlSettings::Clear()
{
    tmrUpdateTS_.stop();
    QSignalBlocker block(widget_->tcSettings);
    while (widget_->tcSettings->count() > 0) widget_->tcSettings->removeTab(0);
    for (QWidget* page : {widget_->picGeneral, widget_->picFitnessFunction, widget_->picGenOperators,
                          widget_->picNumConsts}) {
        // removeTab does not delete a page, so each one is handed back to the panel widget, which
        // keeps it owned, and hidden until initRun adds it as a tab again.
        page->setParent(widget_);
        page->hide();
    }
    run_.reset();
}

void ctlSettings::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    bool failed = false;
    std::string status = pText;
    bool custom = false;
    if (!status.empty()) {
        bool ok = false;
        // The status is a tab index as text, with 11 as a special case that means tab 1 with the
        // custom fitness function selected. So "11" becomes "1" plus the custom flag, " 2 "
        // becomes "2", and "abc" or an empty text becomes "0".
        const int value = QString::fromStdString(status).trimmed().toInt(&ok);
        if (ok && value == 11) {
            custom = true;
            status = "1";
        } else {
            status = ok ? std::to_string(value) : "0";
        }
    } else {
        status = "0";
    }
    try {
        Suspend suspend(*this);
        const int index = std::stoi(status);
        // Covers a panel that already has its tabs. With none built the count is 0, the check
        // fails, and initRun selects the tab from status instead.
        if (index >= 0 && index < widget_->tcSettings->count()) widget_->tcSettings->setCurrentIndex(index);
    } catch (...) {
        failed = true;
    }
    try {
        initRun(std::dynamic_pointer_cast<TAL4objs::Run>(pRun), status);
        // Hands back the run the panel really shows, which is its earlier one when it had not let
        // go of it.
        if (run_) pRun = run_;
    } catch (const qlm::Error&) {
        failed = true;
    }
    // Done after initRun, which fills the list and selects the stored entry. Custom is the last
    // row of both fitness tables, so the last index finds it for any category.
    if (custom && widget_->cmbErrorType->count() > 0) widget_->cmbErrorType->setCurrentIndex(widget_->cmbErrorType->count() - 1);
    UpdateDefaultsButton();
    // Failures are held until here so that the tab, the list and the button are restored as far as
    // possible before the caller hears of the error.
    if (failed) qlm::raise(40001, kObject, "The settings panel could not be restored.");
}

void ctlSettings::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    // Any other command is ignored without an error.
    if (commandId != -13) return;
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
}

bool ctlSettings::Supports(std::int32_t command) const
{
    // Command 1 is copying, the only one supported. It needs the fitness tab on show, index 1, and
    // an enabled editor, which ApplyFitnessFunctionLayout grants only for the custom function.
    return command == 1 && widget_ && widget_->txtCustomFitnessFunction->isEnabled() &&
           widget_->tcSettings->count() >= 2 && widget_->tcSettings->currentIndex() == 1;
}

void ctlSettings::Copy()
{
    if (!Supports(1)) return;
    QString selected = widget_->txtCustomFitnessFunction->textCursor().selectedText();
    QApplication::clipboard()->clear();
    // With nothing selected the whole text is copied. Qt separates the paragraphs of a selection
    // with U+2029, which is turned into line feeds so that other programs see normal line breaks.
    QApplication::clipboard()->setText(selected.isEmpty() ? widget_->txtCustomFitnessFunction->toPlainText()
                                                          : selected.replace(QChar(0x2029), '\n'));
}

void ctlSettings::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t, const qlm::Variant&)
{
    // Enabled is the only key that can be set, and setting it just stores the flag; no widget is
    // touched here.
    if (QString::fromStdString(key).compare("Enabled", Qt::CaseInsensitive) == 0) {
        enabledFlag_ = value.toBool();
        return;
    }
    qlm::raise(438, kObject, "Object doesn't support this property or method");
}

qlm::Variant ctlSettings::GetValue(const std::string& key, std::int32_t, const qlm::Variant&)
{
    const QString k = QString::fromStdString(key);
    // This key is an action rather than a value: reading it lays the testing fitness field out
    // anew and returns an empty variant.
    if (k.compare("ReinitFunctionFrame", Qt::CaseInsensitive) == 0) {
        ReinitFunctionFrame();
        return {};
    }
    if (k.compare("Enabled", Qt::CaseInsensitive) == 0) return qlm::Variant(enabledFlag_);
    qlm::raise(438, kObject, "Object doesn't support this property or method");
}

bool ctlSettings::Exists(const std::string& key, std::int32_t)
{
    // Lists the keys GetValue answers, so the two need to change together.
    const QString k = QString::fromStdString(key);
    return k.compare("ReinitFunctionFrame", Qt::CaseInsensitive) == 0 || k.compare("Enabled", Qt::CaseInsensitive) == 0;
}

// ---- loading and saving -------------------------------------------------------------

void ctlSettings::SetupControls()
{
    // Gives the controls neutral contents before any parameter is read. run_ must be set, as its
    // category and data sets are used below.
    Suspend suspend(*this);
    SettingsPanelWidget& w = *widget_;
    // The ranges come first because fields 0 to 4 start at their bar's minimum, here 1, while the
    // remaining fields start at 0.
    for (auto& [index, bar] : w.vsOpVals) bar->setRange(index == 16 ? 0 : 1, upDownMaximum(index));
    if (w.cmbLinkFunction->count() > 0) w.cmbLinkFunction->setCurrentIndex(0);
    for (auto& [index, edit] : w.txtOpVals)
        edit->setText(index <= 4 ? QString::number(w.vsOpVals[index]->minimum()) : QStringLiteral("0"));
    const std::int32_t category = run_->ProblemCategory();
    FillFitnessFunctions(category);
    ClearCustomFitnessFunction();
    const bool testing = static_cast<bool>(run_->GetDataSet(2));
    // Category 2 is the time series one. Its sample counts are shown but cannot be edited, and
    // field 18 is relabelled to show the records in the series.
    if (category != 2) {
        w.txtOpVals[10]->setEnabled(true);
        w.cmdSamplesReset[1]->setEnabled(true);
        w.lblOpVals[18]->setText("Testing Samples:");
        w.txtOpVals[18]->setEnabled(testing);
        w.cmdSamplesReset[2]->setEnabled(testing);
    } else {
        w.txtOpVals[10]->setEnabled(false);
        w.txtOpVals[18]->setEnabled(false);
        w.cmdSamplesReset[1]->setEnabled(false);
        w.cmdSamplesReset[2]->setEnabled(false);
        w.lblOpVals[18]->setText("Records in Time Series:");
    }
    FillLinkingFunctions(category);
}

void ctlSettings::RefreshControls()
{
    // Taken before the scope below raises the count, to learn whether a caller had already
    // suspended events.
    const bool wasSuspended = suspended_;
    {
        Suspend suspend(*this);
        FillProblemCategories();
        ApplyLinkingFunctionLayout();
        SyncFieldLabels();
        UpdateDefaultsButton();
        ReadParameters();
        // The lists that follow the category, then the stored values again.
        ApplyCategoryLayout();
        // Without a category ApplyCategoryLayout returns early and leaves the fitness list alone,
        // so it is filled here with the function finding entries.
        if (widget_->cmbCategoria->currentIndex() < 0) FillFitnessFunctions(0);
        // Needed a second time because ApplyCategoryLayout refilled the fitness list and left it
        // on its first entry; without this pass the stored choice would be lost.
        ReadParameters();
        ShowStoredLinkingFunction();
        ApplyLinkingFunctionLayout();
        ApplyFitnessFunctionLayout();
        ApplyComplexityIncreaseState();
        SyncFieldLabels();
        EnableNumericalConstants(widget_->chkUseNCs->isChecked());
        // Runs after the last read, so that the bars follow the stored values and not the starting
        // ones.
        for (int i : {1, 0, 2, 13, 14, 3, 4, 16, 15}) syncField(i);
        try {
            GenericUIHelpers::SyncUpDown(*widget_->txtNCncs, *widget_->vsNCnsc);
        } catch (const qlm::Error&) {
        }
        UpdateChromosomeSize();
    }
    // A refresh inside someone else's scope must not save. MarkChanged itself refreshes under
    // Suspend after a failed save, so the two cannot call each other without end.
    if (!wasSuspended) MarkChanged();
}

void ctlSettings::ReadParameters()
{
    if (!run_ || !run_->Parameters()) return;
    Suspend suspend(*this);
    TAL4UtilitiesUI::ParamsShared().ReadParams(*run_->Parameters(), *widget_);
    PrepareTestingPredictions();
}

void ctlSettings::SaveToRun()
{
    if (!run_) return;
    if (run_->Parameters()) {
        TAL4UtilitiesUI::ParamsShared binding;
        const QList<QWidget*> controls = TAL4UtilitiesUI::ParamsShared::Controls(*widget_);
        // Every key is read before anything is written: a control without a
        // usable key stops the write before it has changed any parameter.
        for (QWidget* control : controls)
            if (binding.IsValid(control)) (void)binding.KeyOf(*control);
        binding.UpdateAddParams(controls, *run_->Parameters());
    }
    // The current model takes the linking id, gene count and head size directly: addition with 3
    // genes and head size 8 passes 0, 3 and 8. With no linking function selected the first value
    // is -1.
    if (run_->HasModels())
        if (auto model = run_->RunModels()->CurrentModel())
            model->SetSpecialValues(itemData(widget_->cmbLinkFunction), wholeOf(widget_->txtOpVals[0]->text()),
                                    wholeOf(widget_->txtOpVals[1]->text()));
}

void ctlSettings::MarkChanged()
{
    if (suspended_ || !run_) return;
    try {
        SaveToRun();
        StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
    } catch (const qlm::Error& e) {
        // The run did not take the edit: say so, and show what it holds.
        ReportError(e, kObject, "MarkChanged");
        // A second failure while reading back is dropped, since the first has already been
        // reported.
        try {
            Suspend suspend(*this);
            RefreshControls();
        } catch (const qlm::Error&) {
        }
    }
}

void ctlSettings::InvalidateModels()
{
    // Leaves the consequences to the host, which gets the run with the event.
    if (suspended_) return;
    qlm::VariantArray args{qlm::Variant(run_)};
    raise("ConsistencyBroken", args);
}

bool ctlSettings::ConfirmInvalidation(const std::string& subject)
{
    return AskToProceed(SettingsControlHelper::InvalidationMessage(subject));
}

bool ctlSettings::AskToProceed(const std::string& message)
{
    TAL4Utilities::RegistryShared registry;
    const std::string option = registry.RegGetSetting("CheckedMenus", "1049", qlm::Variant(1));
    // The confirmation is a user option, taken as 1 when not stored. Any other value, including
    // text that is not a number and so reads as 0, means go ahead without asking.
    if (QString::fromStdString(option).trimmed().toDouble() != 1.0) return true;
    qlm::VariantArray args{qlm::Variant(message), qlm::Variant(36), qlm::Variant(0)};
    raise("ShowMsgBox", args);
    // The host is expected to put its answer in the third argument. It starts at 0, so a missing
    // host or an unanswered question counts as a refusal; only 6 lets the change proceed.
    return args[2].toInt32() == 6;
}

void ctlSettings::UpdateDefaultsButton()
{
    QPushButton* b = widget_->cmdDefaults;
    // The indexes follow the order of the addTab calls in initRun: 2 is the genetic operators tab
    // and 3 the numerical constants, where defaults make sense only while constants are in use.
    switch (widget_->tcSettings->currentIndex()) {
    case 2:
        b->setVisible(true);
        b->setEnabled(true);
        break;
    case 3:
        b->setVisible(true);
        b->setEnabled(widget_->chkUseNCs->isChecked());
        break;
    default:
        b->setVisible(false);
        b->setEnabled(false);
    }
    if (b->isVisible()) b->raise();
}

// ---- lists and dependent fields ------------------------------------------------------

void ctlSettings::FillProblemCategories()
{
    QComboBox* c = widget_->cmbCategoria;
    c->clear();
    // A time series run is offered no other category, and the other runs are not offered time
    // series.
    const bool ts = run_->ProblemCategory() == 2;
    if (ts) {
        c->addItem("Time Series", 2);
    } else {
        c->addItem("Function Finding", 0);
        c->addItem("Classification", 1);
        c->addItem("Logic Synthesis", 3);
    }
    // Nothing is selected on purpose: ReadParameters is to choose the entry, and an index still at
    // -1 afterwards shows that no category was found.
    c->setCurrentIndex(-1);
    ShowTimeSeriesFields(ts);
}

void ctlSettings::FillLinkingFunctions(std::int32_t category)
{
    QComboBox* c = widget_->cmbLinkFunction;
    c->clear();
    if (category == 3)
        for (const auto& e : kLogicalLinking) c->addItem(e.text, e.id);
    else
        for (const auto& e : kArithmeticLinking) c->addItem(e.text, e.id);
    c->setCurrentIndex(0);
}

// A logic-synthesis run made before the template linked its genes by And
// still links them by addition: the list then holds that function too and
// shows it, so that the settings say what the engine does (a logical entry
// put in its place would link the genes otherwise from the next save on).
void ctlSettings::ShowStoredLinkingFunction()
{
    // Goes by the category on show, so it has to run after ReadParameters has selected one.
    if (!run_ || itemData(widget_->cmbCategoria) != 3) return;
    const std::int32_t stored = RunHelper::GetRunParameterLong("set_gen#LinkingFunction", *run_);
    QComboBox* c = widget_->cmbLinkFunction;
    // A stored 10001 is found among the logical entries and nothing changes. A stored 0 is not, so
    // Addition is appended as the eleventh entry and selected; an id in neither table leaves the
    // list as it is.
    if (c->findData(stored) >= 0) return;
    for (const auto& e : kArithmeticLinking)
        if (e.id == stored) {
            c->addItem(e.text, e.id);
            c->setCurrentIndex(c->count() - 1);
        }
}

// Always ends on the first entry, so a caller that wants to keep the earlier choice must select it
// again. Classification and logic synthesis share one list.
void ctlSettings::FillFitnessFunctions(std::int32_t category)
{
    QComboBox* c = widget_->cmbErrorType;
    c->setUpdatesEnabled(false);
    c->clear();
    if (category == 1 || category == 3)
        for (const auto& e : kClassificationFitness) c->addItem(e.text, e.id);
    else
        for (const auto& e : kFunctionFindingFitness) c->addItem(e.text, e.id);
    c->setCurrentIndex(0);
    c->setUpdatesEnabled(true);
}

void ctlSettings::ApplyCategoryLayout()
{
    SettingsPanelWidget& w = *widget_;
    if (w.cmbCategoria->currentIndex() < 0) return;
    // Everything is enabled first, then the fields the category does not use are switched off.
    // kOpFields has no 5 or 6, and the count check keeps operator[] from adding null entries for
    // them.
    for (int i = 0; i <= 9; ++i)
        if (w.txtOpVals.count(static_cast<std::int16_t>(i))) w.txtOpVals[static_cast<std::int16_t>(i)]->setEnabled(true);
    w.cmbErrorType->setEnabled(true);
    w.cmbLinkFunction->setEnabled(true);
    if (w.cmbLinkFunction->currentIndex() < 0 && w.cmbLinkFunction->count() > 0) w.cmbLinkFunction->setCurrentIndex(0);
    w.vsOpVals[1]->setMinimum(1);
    if (!isNumber(w.txtOpVals[1]->text()) || numberOf(w.txtOpVals[1]->text()) < 1) w.txtOpVals[1]->setText("1");
    w.frCustFunc->setEnabled(false);
    w.cmdTestFunction->setEnabled(false);
    w.txtCustomFitnessFunction->setEnabled(false);
    for (std::int16_t i : {12, 11, 17}) w.txtOpVals[i]->setEnabled(false);
    const std::int32_t category = itemData(w.cmbCategoria);
    std::vector<std::int16_t> off;
    // Classification, for example, turns off precision and selection range but keeps the rounding
    // threshold, 9; function finding and time series do the reverse.
    switch (category) {
    case 0:
    case 2: off = {9}; break;
    case 1: off = {8, 7}; break;
    case 3: off = {3, 4, 8, 7, 9}; break;
    default: break;
    }
    for (std::int16_t i : off) w.txtOpVals[i]->setEnabled(false);
    // Follows the last change to the text fields, whose enabled state the bars copy.
    SyncFieldSpinners();
    FillFitnessFunctions(category);
}

void ctlSettings::ApplyLinkingFunctionLayout()
{
    if (widget_->cmbLinkFunction->currentIndex() < 0) return;
    // The cell fields have no place while a linking function is chosen.
    SyncFieldSpinners();
}

void ctlSettings::ApplyFitnessFunctionLayout()
{
    SettingsPanelWidget& w = *widget_;
    if (w.cmbErrorType->currentIndex() < 0) return;
    // Starts with the optional fields off, so each branch below only has to switch on what its
    // function needs.
    for (std::int16_t i : {7, 8, 9, 12, 11, 17}) w.txtOpVals[i]->setEnabled(false);
    w.frCustFunc->setEnabled(false);
    w.cmdTestFunction->setEnabled(false);
    w.txtCustomFitnessFunction->setEnabled(false);
    for (std::int16_t i : {11, 17, 12}) w.lblOpVals[i]->setEnabled(false);
    w.chkWithParsimony->setEnabled(true);
    const std::int32_t id = itemData(w.cmbErrorType);
    // The category on show, which the run learns only when the edit is written.
    const std::int32_t category = w.cmbCategoria->currentIndex() >= 0 ? itemData(w.cmbCategoria)
                                  : run_                           ? run_->ProblemCategory()
                                                                   : 0;
    const auto on = [&](std::int16_t i) { w.txtOpVals[i]->setEnabled(true); };
    // The two functions with SR use both the selection range and the precision; their Hits
    // counterparts, 1 and 3, use only the precision.
    if (id == 0 || id == 2) {
        on(7);
        on(8);
    } else if (id == 1 || id == 3) {
        on(8);
    } else if (id == 11 || id == 12 || (id >= 14 && id <= 25) || id == 27) {
        if (category != 1 && category != 3) on(8);
        // RMSE with id 17 thus enables the rounding threshold in a classification run, but nothing
        // in a logic synthesis run.
        if (category == 1) on(9);
    } else if (id == 13) {
        w.frCustFunc->setEnabled(true);
        w.cmdTestFunction->setEnabled(true);
        w.txtCustomFitnessFunction->setEnabled(true);
        for (std::int16_t i : {12, 11, 17}) on(i);
        if (category == 1) on(9);
        if (category == 2) {
            const bool testing = itemData(w.cmbTimeSeriesMode) == 1;
            w.lblOpVals[17]->setVisible(testing);
            w.txtOpVals[17]->setVisible(testing);
        }
        {
            // Parsimony is not offered with a custom function. The box is cleared under Suspend so
            // that the handlers do not take it for an edit by the user.
            Suspend suspend(*this);
            w.chkWithParsimony->setChecked(false);
        }
        w.chkWithParsimony->setEnabled(false);
    }
}

void ctlSettings::ApplyComplexityIncreaseState()
{
    const bool on = widget_->chkAGC->isChecked();
    for (std::int16_t i : {13, 14, 15}) {
        widget_->lblOpVals[i]->setEnabled(on);
        widget_->txtOpVals[i]->setEnabled(on);
        widget_->vsOpVals[i]->setEnabled(on);
    }
}

void ctlSettings::SyncFieldLabels()
{
    // Copies the state of the text fields, so it has to follow any layout step that enables or
    // disables them.
    for (auto& [index, label] : widget_->lblOpVals)
        if (widget_->txtOpVals.count(index)) label->setEnabled(widget_->txtOpVals[index]->isEnabled());
    widget_->lblOpValsSp[0]->setEnabled(widget_->cmbCategoria->isEnabled());
    widget_->lblOpValsSp[1]->setEnabled(widget_->cmbLinkFunction->isEnabled());
}

void ctlSettings::SyncFieldSpinners()
{
    for (auto& [index, bar] : widget_->vsOpVals)
        if (widget_->txtOpVals.count(index)) bar->setEnabled(widget_->txtOpVals[index]->isEnabled());
}

void ctlSettings::ClampMaxComplexity()
{
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    Suspend suspend(*this);
    // The maximum complexity may not be below the gene count: with 5 genes, an entry of 3 becomes
    // 5.
    if (numberOf(w.txtOpVals[15]->text()) < numberOf(w.txtOpVals[0]->text())) w.txtOpVals[15]->setText(w.txtOpVals[0]->text());
    std::int32_t genes = wholeOf(w.txtOpVals[15]->text());
    std::int32_t head = wholeOf(w.txtOpVals[1]->text());
    const std::int32_t arity = std::max(1, run_->FunctionSet()->MaxArity());
    const auto algorithm = static_cast<std::int32_t>(run_->Algorithm());
    if (RunHelper::ChromosomeLength(genes, head, arity, algorithm) < 2050) return;
    // Works on local copies. Only the reduced gene count is written back, as the new maximum
    // complexity; the head size field keeps its value.
    RunHelper::ReduceHeadAndGenes(genes, head, arity, 1, algorithm);
    w.txtOpVals[15]->setText(QString::number(genes));
    syncField(15);
}

void ctlSettings::ShowTimeSeriesFields(bool visible)
{
    SettingsPanelWidget& w = *widget_;
    for (std::int16_t i : {3, 4, 16}) {
        w.lblOpVals[i]->setVisible(visible);
        w.txtOpVals[i]->setVisible(visible);
        w.vsOpVals[i]->setVisible(visible);
    }
    w.lblTimeSeriesMode->setVisible(visible);
    w.cmbTimeSeriesMode->setVisible(visible);
    const bool testing =
        run_ && RunHelper::ToDouble(RunHelper::GetRunParameter("set_gen#tsIsTesting", *run_, qlm::Variant(0))) == 1;
    w.lblOpVals[16]->setEnabled(testing);
    w.txtOpVals[16]->setEnabled(testing);
    w.vsOpVals[16]->setEnabled(testing);
}

void ctlSettings::syncField(std::int32_t index)
{
    auto& w = *widget_;
    const auto i = static_cast<std::int16_t>(index);
    // Fields without a bar, such as the sample counts, are left untouched.
    if (!w.vsOpVals.count(i)) return;
    Suspend suspend(*this);
    if (!isNumber(w.txtOpVals[i]->text())) w.txtOpVals[i]->setText("0");
    QLineEdit* edit = w.txtOpVals[i];
    // The bar's own arithmetic wants the plain form of the number.
    edit->setText(QString::number(wholeOf(edit->text())));
    GenericUIHelpers::SyncUpDown(*edit, *w.vsOpVals[i]);
}

void ctlSettings::UpdateChromosomeSize()
{
    if (!run_) return;
    SettingsPanelWidget& w = *widget_;
    std::int32_t genes = std::max(1, wholeOf(w.txtOpVals[0]->text()));
    std::int32_t head = std::max(1, wholeOf(w.txtOpVals[1]->text()));
    const std::int32_t arity = std::max(1, run_->FunctionSet()->MaxArity());
    const auto algorithm = static_cast<std::int32_t>(run_->Algorithm());
    // If the chromosome would be too long, genes and head are reduced in place, and the size shown
    // at the end is computed from the reduced values.
    if (RunHelper::ChromosomeLength(genes, head, arity, algorithm) > kChromosomeLimit) {
        const std::int32_t oldHead = head;
        RunHelper::ReduceHeadAndGenes(genes, head, arity, 1, algorithm);
        {
            // Both fields change in one scope, so no handler acts on a new gene count paired with
            // the old head size.
            Suspend suspend(*this);
            w.txtOpVals[0]->setText(QString::number(genes));
            w.txtOpVals[1]->setText(QString::number(head));
            syncField(0);
            syncField(1);
        }
        // Only a changed head size is announced; a lower gene count just appears in its field.
        if (head != oldHead)
            showInfo("One gene of head size " + std::to_string(oldHead) +
                     " does not fit in a chromosome of at most 2049 positions: the head size is now " +
                     std::to_string(head) + ".");
        // Called outside the inner scope because it returns at once while events are suspended, as
        // they are during RefreshControls.
        ClampMaxComplexity();
    }
    w.chromSize->setText(QString::number(RunHelper::ChromosomeLength(genes, head, arity, algorithm)));
    w.maxAr->setText(QString::number(arity));
}

void ctlSettings::ClearCustomFitnessFunction()
{
    SettingsPanelWidget& w = *widget_;
    w.cmdTestFunction->setEnabled(false);
    w.txtCustomFitnessFunction->setEnabled(false);
    {
        // Emptying the editor is part of the setup, not an edit, so it must not reach the run.
        Suspend suspend(*this);
        w.txtCustomFitnessFunction->clear();
    }
    w.txtErrors->clear();
    ReinitFunctionFrame();
}

void ctlSettings::ReinitFunctionFrame()
{
    // The testing fitness field is shown only when the run has data set 2, the one SetupControls
    // treats as testing data.
    const bool testing = run_ && static_cast<bool>(run_->GetDataSet(2));
    widget_->lblOpVals[17]->setVisible(testing);
    widget_->txtOpVals[17]->setVisible(testing);
}

namespace {
// The workspace hosts this panel as "Settings".
const bool registered = [] {
    // Runs during static initialisation, so RegisterPanel has to work before main starts. The
    // factory uses make_shared, which raise and MarkChanged rely on for shared_from_this.
    Base::RegisterPanel("Settings", [] { return std::make_shared<ctlSettings>(); });
    return true;
}();
}  // namespace

}  // namespace TAL4BaseControl
