// The settings panel's field handlers: the numeric fields, the operator
// rates, the random numerical constants, the time-series fields and the
// Defaults button.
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

// ---- numeric fields --------------------------------------------------------------------

void ctlSettings::onOpValChanged(std::int32_t index)
{
    // Handlers here write to the fields they watch. A write made under a Suspend object ends at
    // this test when the field reports its change, while a plain setText goes through the whole
    // handler again. Choosing between the two decides whether the new text is checked.
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    const auto n = static_cast<std::int16_t>(index);
    QLineEdit* edit = w.txtOpVals[n];
    try {
        // Field 9 has its own path: it never asks about the models, has no scroll bar to follow,
        // and marks the change even while the number is unfinished.
        if (n == 9) {
            // A number in the making stays as typed: "1e", "1e-", "-".
            const QString t = edit->text();
            // For an unfinished exponent the part before it must read as a number: "2.5e" is
            // tested as "2.5", and "2.5e-" loses two characters and is tested the same way. Text
            // such as "abc" passes none of the tests and becomes 0.
            bool keep = isNumber(t);
            if (!keep && t.endsWith("e", Qt::CaseInsensitive)) keep = isNumber(t.left(t.size() - 1));
            else if (!keep && t.endsWith("e-", Qt::CaseInsensitive)) keep = isNumber(t.left(t.size() - 2));
            else if (!keep && t.startsWith('-')) keep = true;
            if (!keep) {
                Suspend suspend(*this);
                edit->setText("0");
            }
            MarkChanged();
            return;
        }
        // These three fields are checked together, because one of them can be valid or not
        // depending on the other two. They also reach the run by way of tmrUpdateTS_ instead of
        // the MarkChanged at the end.
        const bool timeSeries = n == 3 || n == 4 || n == 16;
        // An emptied field 11 or 17 becomes 0 under Suspend, so this same call carries on with the
        // 0. An emptied field of another number falls to the next test, which starts the handler
        // afresh.
        if ((n == 11 || n == 17) && edit->text().trimmed().isEmpty()) {
            Suspend suspend(*this);
            edit->setText("0");
        }
        if (!isNumber(edit->text())) {
            edit->setText("0");  // runs this handler again
            return;
        }
        // The checks come first: a value that is refused never asks about
        // or drops the models.
        if (timeSeries &&
            !TimeSeriesHelpers::IsTimeSeriesInputValid(*run_, wholeOf(w.txtOpVals[3]->text()),
                                                       wholeOf(w.txtOpVals[4]->text()),
                                                       wholeOf(w.txtOpVals[16]->text()))) {
            // The run still holds the last accepted values, because time-series edits are not
            // marked as changed here. That is what makes it possible to restore all three fields
            // after a refusal.
            showCritical(TimeSeriesHelpers::TimeSeriesErrorMessage(n));
            RestoreTimeSeriesSettings();
            Suspend suspend(*this);
            RefreshControls();
            return;
        }
        // With models present, the typed value is compared with the stored one before anything is
        // asked. The key joins two properties of the field with a #, in the same form as
        // "set_gen#LinkingFunction".
        if (run_->HasModels()) {
            const std::string key = edit->property("DataMember").toString().toStdString() + "#" +
                                    edit->property("Tag").toString().toStdString();
            const qlm::Variant stored = RunHelper::TryGetRunParameter(key, *run_, qlm::Variant(0));
            double value = numberOf(edit->text());
            // count is asked before the [] access, since [] on a map would add an empty entry for
            // a field that has no scroll bar.
            if (w.vsOpVals.count(n)) {
                const QScrollBar* bar = w.vsOpVals[n];
                // The comparison uses the value the scroll bar can hold, up to one below its
                // maximum. With a bar from 1 to 101, a typed 250 counts as 100, and 7.6 counts as
                // 8.
                value = std::clamp(std::nearbyint(value), double(bar->minimum()), double(bar->maximum() - 1));
            }
            // If the value comes out the same as the stored one, nothing has changed: the field
            // and its bar are brought into line, and neither the question nor the loss of models
            // follows. Retyping 5 as 5.0 ends here.
            if (RunHelper::ReadsAsNumber(stored) && RunHelper::ToDouble(stored) == value) {
                syncField(n);
                return;
            }
            // Fields fall into two kinds. One kind makes the models invalid and needs the user's
            // consent; the other leaves the models in place, but announces a fitness change and
            // removes the analysis.
            if (SettingsControlHelper::InvalidatesModels(n)) {
                if (!ConfirmInvalidation(SettingsControlHelper::ChangePromptSubject(n))) {
                    // On refusal the stored value goes back under Suspend, or writing it would run
                    // the checks again. A stored value that does not read as a number is shown as
                    // its plain text.
                    Suspend suspend(*this);
                    edit->setText(QString::fromStdString(RunHelper::ReadsAsNumber(stored)
                                                             ? localNumber(RunHelper::ToDouble(stored)).toStdString()
                                                             : stored.toText()));
                    if (GenericUIHelpers::ControlExists(n, ControlArray{{n, w.vsOpVals.count(n) ? w.vsOpVals[n] : nullptr}}))
                        syncField(n);
                    return;
                }
                InvalidateModels();
                run_->setIsDirty(true);
            } else {
                run_->setIsDirty(true);
                // The argument is -1 because no fitness function was picked here; onErrorTypeClick
                // sends the chosen item's data with the same event.
                qlm::VariantArray args{qlm::Variant(-1)};
                raise("FitnessFunctionChanged", args);
                AnalysisHelper::RemoveAnalysis(*run_);
            }
        }
        // Fields 10 and 18 are sample counts for data sets 1 and 2. The lower limit of 1 is
        // applied before SamplesChanged is raised, so listeners do not find zero or a negative
        // number in the field.
        if (n == 10 || n == 18) {
            if (numberOf(edit->text()) <= 0) {
                Suspend suspend(*this);
                edit->setText("1");
            }
            raise("SamplesChanged");
        }
        // Fields 11 and 17 stop here and are marked even before initialised_ is set, unlike the
        // fields that reach the end of the handler.
        if (n == 11 || n == 17) {
            MarkChanged();
            return;
        }
        if (w.vsOpVals.count(n)) {
            // A running timer is left alone, so further typing does not push the update back.
            // onTimeSeriesTimer reads the fields when it fires and so takes the latest text of all
            // three.
            if (timeSeries && !tmrUpdateTS_.isActive()) tmrUpdateTS_.start();
            syncField(n);
        }
        if (n == 10 || n == 18) {
            // A count above the number of rows is cut to it: with 80 rows in the data set, 200
            // becomes 80. Suspend keeps the cut from raising SamplesChanged a second time.
            const std::int32_t rows = rowsOf(*run_, n == 10 ? 1 : 2);
            if (numberOf(edit->text()) > rows) {
                Suspend suspend(*this);
                edit->setText(QString::number(rows));
            }
        }
        if (n == 0 || n == 1) UpdateChromosomeSize();
        // The time-series values reach the run when the deferred update
        // takes them; until then the run keeps the ones to go back to.
        if (initialised_ && !suspended_ && !timeSeries) MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "txtOpVals_Change");
    }
}

void ctlSettings::onUpDownChanged(std::int32_t index)
{
    if (suspended_ || !run_) return;
    const auto n = static_cast<std::int16_t>(index);
    try {
        QScrollBar* bar = widget_->vsOpVals[n];
        // The bar runs the opposite way to the number: with a maximum of 100 and a bar value of 30
        // the field shows 70. The text is set without Suspend on purpose of passing through
        // onOpValChanged, so scrolling meets the same checks and questions as typing.
        widget_->txtOpVals[n]->setText(QString::number(bar->maximum() - bar->value()));
        if (n == 0 || n == 15) ClampMaxComplexity();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "vsOpVals_Change");
    }
}

void ctlSettings::onSamplesReset(std::int32_t which)
{
    if (suspended_ || !run_) return;
    try {
        // The full row count is written as if typed, so onOpValChanged compares it with the stored
        // value, raises SamplesChanged and marks the change.
        widget_->txtOpVals[which == 1 ? 10 : 18]->setText(QString::number(rowsOf(*run_, which == 1 ? 1 : 2)));
    } catch (const qlm::Error& e) {
        ReportError(e, "cmdTrainSamplesReset", "Click");
    }
}

// ---- general settings -----------------------------------------------------------------

void ctlSettings::onCategoryClick()
{
    if (suspended_ || !run_) return;
    Hourglass wait;
    try {
        {
            // Refilling the linking functions and redoing the layouts can alter other controls, so
            // their handlers stay quiet until this block closes. One MarkChanged afterwards stands
            // for the whole switch.
            Suspend suspend(*this);
            FillLinkingFunctions(itemData(widget_->cmbCategoria));
            ApplyCategoryLayout();
            ApplyLinkingFunctionLayout();
            ApplyFitnessFunctionLayout();
            SyncFieldLabels();
        }
        MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbCategoria_Click");
    }
}

void ctlSettings::onLinkFunctionClick()
{
    if (suspended_ || !run_) return;
    try {
        // A negative stored value is treated as 0, both for the comparison and for putting the
        // selection back.
        const std::int32_t stored =
            std::max(0, RunHelper::GetRunParameterLong("set_gen#LinkingFunction", *run_));
        // Picking the function that is already stored does nothing. Without this test, reselecting
        // it would ask to drop the models for no change.
        if (itemData(widget_->cmbLinkFunction) == stored) return;
        if (run_->HasModels() && !ConfirmInvalidation("the Linking Function")) {
            Suspend suspend(*this);
            selectItemData(widget_->cmbLinkFunction, stored);
            return;
        }
        InvalidateModels();
        ApplyLinkingFunctionLayout();
        SyncFieldLabels();
        ApplyComplexityIncreaseState();
        MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbLinkFunction_Click");
    }
}

void ctlSettings::onAGCClick()
{
    if (suspended_ || !run_) return;
    try {
        ApplyComplexityIncreaseState();
        MarkChanged();
    } catch (const qlm::Error&) {
    }
}

void ctlSettings::onSaveHistoryClick()
{
    if (suspended_ || !run_) return;
    MarkChanged();
}

void ctlSettings::onTabChanged()
{
    // Unlike the other handlers, this one does not need a run: tabs can be changed while run_ is
    // null.
    if (suspended_) return;
    try {
        qlm::VariantArray args{qlm::Variant(widget_->tcSettings->currentIndex())};
        raise("SelectedTabChanged", args);
        UpdateDefaultsButton();
        // shared_from_this needs this control to be owned by a shared_ptr already; without such an
        // owner it throws.
        StateHelper::ApplyCopyPrintState(shared_from_this());
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "sstSettings_Click");
    }
}

// ---- fitness function -------------------------------------------------------------------

void ctlSettings::onErrorTypeClick()
{
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    try {
        // The custom function parts and fields 12, 11 and 17 are switched off first, so that the
        // layout call below starts from the same state whichever function was selected before. Old
        // compile messages go as well.
        w.frCustFunc->setEnabled(false);
        w.cmdTestFunction->setEnabled(false);
        w.txtCustomFitnessFunction->setEnabled(false);
        for (std::int16_t i : {12, 11, 17}) w.txtOpVals[i]->setEnabled(false);
        w.txtErrors->clear();
        ApplyFitnessFunctionLayout();
        SyncFieldLabels();
        if (!suspended_) {
            qlm::VariantArray args{qlm::Variant(itemData(w.cmbErrorType))};
            raise("FitnessFunctionChanged", args);
            MarkChanged();
        }
        StateHelper::ApplyCopyPrintState(shared_from_this());
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbErrorType_Click");
    }
}

void ctlSettings::onParsimonyClick()
{
    if (suspended_ || !run_) return;
    MarkChanged();
}

void ctlSettings::onCustomFitnessChanged()
{
    if (suspended_ || !run_) return;
    try {
        MarkChanged();
    } catch (const qlm::Error&) {
    }
}

void ctlSettings::onTestFunction()
{
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    const auto show = [&](const std::string& text) { w.txtErrors->setPlainText(QString::fromStdString(text)); };
    try {
        // Only blanks count as nothing: a tab or a line break is a body that
        // goes on to the checks and the compile.
        const QString body = w.txtCustomFitnessFunction->toPlainText();
        // all_of is also true for a body with no characters, so an empty editor needs no test of
        // its own.
        if (std::all_of(body.cbegin(), body.cend(), [](QChar c) { return c == QLatin1Char(' '); })) {
            show("Function is empty.");
            return;
        }
        const QString train = w.txtOpVals[11]->text().trimmed();
        if (train.isEmpty()) {
            show("Max. Training Fitness is empty.");
            return;
        }
        if (numberOf(train) <= 0) {
            show("Max. Training Fitness is invalid; must be greater than zero.");
            return;
        }
        // Field 17 is checked when it is not hidden within the panel. isVisibleTo judges this
        // relative to the panel, so the answer does not depend on whether the panel itself is on
        // screen.
        if (w.txtOpVals[17]->isVisibleTo(&w)) {
            const QString test = w.txtOpVals[17]->text().trimmed();
            if (test.isEmpty()) {
                show("Max. Testing Fitness is empty.");
                return;
            }
            if (numberOf(test) <= 0) {
                show("Max. Testing Fitness is invalid; must be greater than zero.");
                return;
            }
        }
        w.txtErrors->clear();
        // Field 12 must hold a number before the compile, and 1000 stands in for unreadable text.
        // The write is not suspended, so onOpValChanged sees it like a typed value.
        if (!isNumber(w.txtOpVals[12]->text())) w.txtOpVals[12]->setText("1000");
        // The compile is handed the run and not the text fields, so the change has to be marked
        // before it starts.
        MarkChanged();
        std::string message;
        show(FitnessFunctionHelpers::CompileCustomFitness(*run_, message) ? "Correct function." : message);
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdTestFunction_Click");
        // The line is added below what is already shown, so an earlier message stays readable.
        w.txtErrors->setPlainText(w.txtErrors->toPlainText() + "\nError evaluating function.");
    }
}

// ---- genetic operators -------------------------------------------------------------------

void ctlSettings::ResetGeneticOperators()
{
    // The zeros are written without running onGeneOpChanged, so this reset does not mark the
    // settings as changed.
    Suspend suspend(*this);
    for (QLineEdit* edit : widget_->txtGeneOps) edit->setText("0");
}

void ctlSettings::onGeneOpChanged(std::int32_t index)
{
    if (suspended_ || !run_) return;
    try {
        QLineEdit* edit = widget_->txtGeneOps[static_cast<std::size_t>(index)];
        // Each correction here is written without Suspend and then returns: the nested call sees
        // the valid "0" and does the marking. Values above 1 are left while typing and wait for
        // onGeneOpsValidate.
        if (!isNumber(edit->text())) {
            edit->setText("0");
            return;
        }
        // A minus sign cannot be typed, but it can be pasted.
        if (numberOf(edit->text()) < 0) {
            edit->setText("0");
            return;
        }
        if (initialised_) MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "txtGeneOps_Change");
    }
}

void ctlSettings::onGeneOpsValidate()
{
    if (suspended_ || !run_) return;
    try {
        // Rates are brought into the range 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. A corrected
        // field runs onGeneOpChanged, which marks the change; fields already in range are not
        // written.
        for (QLineEdit* edit : widget_->txtGeneOps) {
            const double v = numberOf(edit->text());
            if (v > 1)
                edit->setText("1");
            else if (v < 0)
                edit->setText("0");
        }
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "txtGeneOps_Validate");
    }
}

// ---- numerical constants -----------------------------------------------------------------

void ctlSettings::ResetNumericalConstants()
{
    SettingsPanelWidget& w = *widget_;
    Suspend suspend(*this);
    // run_ is used without a test, so a run must be set before this is called. Category 3 gets the
    // bounds 0 and 1 and its own limit for the number of constants; the others start with both
    // bounds at 0.
    const bool bits = run_->ProblemCategory() == 3;
    // The maximum is set before the minimum is read, because Qt lowers a scroll bar's minimum when
    // the new maximum lies below it.
    w.vsNCnsc->setMaximum(constantsUpDownMaximum(bits));
    w.txtNCncs->setText(QString::number(w.vsNCnsc->minimum()));
    w.txtNCVals[0]->setText("0");
    w.txtNCVals[1]->setText(bits ? "1" : "0");
    for (QLineEdit* edit : w.txtNCGeneOps) edit->setText("0");
    w.cmbNCType->setCurrentIndex(0);
    w.chkUseNCs->setChecked(false);
    EnableNumericalConstants(false);
}

void ctlSettings::EnableNumericalConstants(bool enabled)
{
    SettingsPanelWidget& w = *widget_;
    w.cmbNCType->setEnabled(enabled);
    w.txtNCncs->setEnabled(enabled);
    w.vsNCnsc->setEnabled(enabled);
    for (QLineEdit* edit : w.txtNCGeneOps) edit->setEnabled(enabled);
    for (QLineEdit* edit : w.txtNCVals) edit->setEnabled(enabled);
    // In category 3 the type is fixed at the first entry and the bounds take one character. This
    // has to follow the general enabling above, which would otherwise switch the type list back
    // on. Suspend is needed because setMaxLength can cut existing text and so report a change.
    if (run_ && run_->ProblemCategory() == 3 && enabled) {
        Suspend suspend(*this);
        w.cmbNCType->setCurrentIndex(0);
        w.cmbNCType->setEnabled(false);
        for (QLineEdit* edit : w.txtNCVals) edit->setMaxLength(1);
    } else {
        // 32767 is the default limit of a QLineEdit, so this lifts the one-character limit when
        // the category or the enabled state changes.
        for (QLineEdit* edit : w.txtNCVals) edit->setMaxLength(32767);
    }
    for (QLabel* label : w.lblNC) label->setEnabled(enabled);
    UpdateDefaultsButton();
}

void ctlSettings::onUseNCsClick()
{
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    try {
        if (run_->HasModels()) {
            if (!AskToProceed("Changing this setting will invalidate all the Models in the Run History.\n\n"
                              "Are you sure you want to proceed?")) {
                Suspend suspend(*this);
                // The box has already flipped when this handler runs, so a refusal flips it back,
                // under Suspend so that the question is not asked again.
                w.chkUseNCs->setChecked(!w.chkUseNCs->isChecked());
                return;
            }
            InvalidateModels();
        }
        EnableNumericalConstants(w.chkUseNCs->isChecked());
        MarkChanged();
        UpdateChromosomeSize();
        MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "chkUseNCs_Click");
    }
}

void ctlSettings::onNCValsChanged(std::int32_t index)
{
    if (suspended_ || !run_ || !initialised_) return;
    QLineEdit* edit = widget_->txtNCVals[static_cast<std::size_t>(index)];
    const QString trimmed = edit->text().trimmed();
    // Blanks at the ends are removed first, and the rest of the handler works on the trimmed text,
    // which the field now shows too.
    if (trimmed != edit->text()) {
        Suspend suspend(*this);
        edit->setText(trimmed);
    }
    double value = 0;
    if (!readNumber(trimmed, value)) {
        // A number in the making stays: "-", "1e"; anything else becomes 0.
        bool keep = false;
        if (trimmed.endsWith('e', Qt::CaseInsensitive))
            keep = isNumber(trimmed.left(trimmed.size() - 1));
        else
            keep = trimmed.startsWith('-');
        if (!keep) {
            Suspend suspend(*this);
            edit->setText("0");
        }
        MarkChanged();
        return;
    }
    // Other spellings of zero, such as "000", are reduced to "0". Text starting with "-0" is left
    // alone, so that -0.5 can be typed one character at a time.
    if (value == 0 && trimmed != "0" && !trimmed.startsWith("-0")) {
        Suspend suspend(*this);
        edit->setText("0");
    }
    // Type 0 holds the bounds within the range of a 32-bit integer: 3000000000 becomes 2147483647.
    // Fractions are not rounded here; onNCTypeClick does that when the type is chosen.
    if (itemData(widget_->cmbNCType) == 0) {
        Suspend suspend(*this);
        if (value < -2147483648.0) edit->setText("-2147483648");
        else if (value > 2147483647.0) edit->setText("2147483647");
    }
    MarkChanged();
}

void ctlSettings::onNCncsChanged()
{
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    try {
        if (!isNumber(w.txtNCncs->text())) {
            // Unreadable text becomes the bar's minimum under Suspend, and this same call goes on
            // to compare that number with the stored one.
            Suspend suspend(*this);
            w.txtNCncs->setText(QString::number(w.vsNCnsc->minimum()));
        }
        if (run_->HasModels()) {
            // The stored count is read before the new one is marked, so it can still be put back
            // if the user keeps the models.
            const qlm::Variant stored = RunHelper::GetRunParameter("set_ncs#NCnumconsts", *run_, qlm::Variant(0));
            if (RunHelper::ToDouble(stored) != numberOf(w.txtNCncs->text())) {
                if (!ConfirmInvalidation("the number of Random Constants")) {
                    Suspend suspend(*this);
                    w.txtNCncs->setText(QString::number(static_cast<std::int32_t>(RunHelper::ToDouble(stored))));
                    return;
                }
                if (run_->HasModels()) InvalidateModels();
            }
        }
        {
            // The field is rewritten as a whole number and the bar moved to match. Without Suspend
            // the bar would call onNCnscChanged, which writes the field and would bring control
            // back here.
            Suspend suspend(*this);
            w.txtNCncs->setText(QString::number(wholeOf(w.txtNCncs->text())));
            GenericUIHelpers::SyncUpDown(*w.txtNCncs, *w.vsNCnsc);
        }
        if (initialised_) MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "txtNCncs_Change");
    }
}

void ctlSettings::onNCnscChanged()
{
    if (suspended_ || !run_) return;
    // This bar is reversed too: a maximum of 11 and a value of 4 give 7. The write runs
    // onNCncsChanged, so scrolling also asks before models are dropped.
    widget_->txtNCncs->setText(QString::number(widget_->vsNCnsc->maximum() - widget_->vsNCnsc->value()));
}

void ctlSettings::onNCTypeClick()
{
    if (suspended_ || !run_ || !initialised_) return;
    try {
        if (itemData(widget_->cmbNCType) == 0) {
            Suspend suspend(*this);
            for (QLineEdit* edit : widget_->txtNCVals) {
                double v = 0;
                // On switching to type 0 both bounds become whole numbers: 2.6 turns into 3, while
                // unreadable text or a size of 2147483648 and above, such as 3e9, turns into 0.
                const bool ok = readNumber(edit->text(), v) && std::abs(v) < 2147483648.0;
                const auto whole = ok ? static_cast<std::int32_t>(std::nearbyint(v)) : 0;
                edit->setText(QString::number(whole));
            }
        }
        MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbNCType_Click");
    }
}

void ctlSettings::onNCGeneOpChanged(std::int32_t index)
{
    if (suspended_ || !run_) return;
    try {
        QLineEdit* edit = widget_->txtNCGeneOps[static_cast<std::size_t>(index)];
        if (!isNumber(edit->text())) {
            edit->setText("0");
            return;
        }
        // These rates are limited to 1 while typing, where the genetic operators wait for
        // validation. A corrected value runs the handler again, and that inner call marks the
        // change.
        if (numberOf(edit->text()) > 1) {
            edit->setText("1");
            return;
        }
        if (numberOf(edit->text()) < 0) {  // pasted
            edit->setText("0");
            return;
        }
        if (initialised_ && !suspended_) MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "txtNCGeneOps_Change");
    }
}

void ctlSettings::onDefaults()
{
    if (suspended_ || !run_) return;
    // Presets exist for pages 2 and 3; on another page this does nothing. They are written without
    // Suspend, so each field's change handler checks the value and marks it.
    const int page = widget_->tcSettings->currentIndex();
    if (page == 2)
        for (int i = 0; i < 8; ++i) widget_->txtGeneOps[static_cast<std::size_t>(i)]->setText(localNumber(kGeneOps[i].preset));
    else if (page == 3)
        for (int i = 0; i < 4; ++i)
            widget_->txtNCGeneOps[static_cast<std::size_t>(i)]->setText(localNumber(kNCGeneOps[i].preset));
}

// ---- time series ----------------------------------------------------------------------

void ctlSettings::PrepareTestingPredictions()
{
    SettingsPanelWidget& w = *widget_;
    Suspend suspend(*this);
    // With no mode selected, or mode 0, the testing field may go down to 0 and its text is left as
    // it is. In the other mode at least 1 is required, and a stored 0 is shown as 10.
    if (itemData(w.cmbTimeSeriesMode) == 0 || w.cmbTimeSeriesMode->currentIndex() < 0) {
        w.vsOpVals[16]->setMinimum(0);
    } else {
        const std::int32_t stored = TimeSeriesHelpers::GetTimeSeriesTestSamples(*run_);
        w.txtOpVals[16]->setText(QString::number(stored == 0 ? 10 : stored));
        w.vsOpVals[16]->setMinimum(1);
    }
}

void ctlSettings::RestoreTimeSeriesSettings()
{
    SettingsPanelWidget& w = *widget_;
    // Suspend matters here: restored values would otherwise go back through onOpValChanged, which
    // could start the timer again or ask about the models.
    Suspend suspend(*this);
    const auto stored = [&](const char* key) {
        return QString::number(std::max(0, RunHelper::GetRunParameterLong(key, *run_)));
    };
    w.txtOpVals[3]->setText(stored("set_gen#tsEmbeddDim"));
    w.txtOpVals[4]->setText(stored("set_gen#tsDelayTime"));
    w.txtOpVals[16]->setText(stored("set_gen#tsTestSamples"));
    // The bars follow the texts, so they are synced after all three have been written.
    for (int i : {3, 4, 16}) syncField(i);
    selectItemData(w.cmbTimeSeriesMode, std::max(0, RunHelper::GetRunParameterLong("set_gen#tsIsTesting", *run_)));
}

void ctlSettings::onTimeSeriesTimer()
{
    // Stopping first makes each start fire once, even if the next line returns. It also lets
    // onOpValChanged start the timer again, since that handler skips a timer that is still active.
    tmrUpdateTS_.stop();
    if (suspended_ || !run_) return;
    Hourglass wait;
    SettingsPanelWidget& w = *widget_;
    // The fourth argument is the answer: it goes out as false, and a listener that sets it to true
    // refuses the values, which brings the stored ones back.
    qlm::VariantArray args{qlm::Variant(wholeOf(w.txtOpVals[3]->text())), qlm::Variant(wholeOf(w.txtOpVals[4]->text())),
                           qlm::Variant(wholeOf(w.txtOpVals[16]->text())), qlm::Variant(false)};
    try {
        raise("TimeSeriesValuesChanged", args);
        if (args[3].toBool()) {
            RestoreTimeSeriesSettings();
            return;
        }
        // Once the new values are accepted the data sets may have a different number of rows, so
        // both sample counts are set to the full count. These writes run onOpValChanged and so
        // raise SamplesChanged.
        w.txtOpVals[10]->setText(QString::number(rowsOf(*run_, 1)));
        w.txtOpVals[18]->setText(QString::number(rowsOf(*run_, 2)));
        InvalidateModels();
        // This is the marking that onOpValChanged leaves out for the time-series fields.
        MarkChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "tmrUpdateTS_Timer");
    }
}

void ctlSettings::onTimeSeriesModeClick()
{
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    try {
        const bool storedTesting = RunHelper::GetRunParameterLong("set_gen#tsIsTesting", *run_) == 1;
        const std::int32_t selected = itemData(w.cmbTimeSeriesMode);
        // A stored value other than 1 counts as not testing. If the selection matches the stored
        // mode there is nothing to do, and no question is asked.
        if ((selected == 1) == storedTesting) return;
        Hourglass wait;
        if (run_->HasModels() && !ConfirmInvalidation("the Prediction Mode")) {
            Suspend suspend(*this);
            selectItemData(w.cmbTimeSeriesMode, storedTesting ? 1 : 0);
            return;
        }
        {
            Suspend suspend(*this);
            if (selected == 0) {
                w.txtOpVals[16]->setText("0");
                w.vsOpVals[16]->setMinimum(0);
            } else {
                const std::int32_t stored = TimeSeriesHelpers::GetTimeSeriesTestSamples(*run_);
                std::int32_t proposal = stored;
                if (stored == 0) {
                    // With no stored count, a tenth of the rows in data set 2 is proposed, at most
                    // 10: 64 rows give 6, and 250 rows give 25, which is cut to 10.
                    proposal = static_cast<std::int32_t>(std::nearbyint(rowsOf(*run_, 2) / 10.0));
                    if (proposal >= 11) proposal = 10;
                }
                w.txtOpVals[16]->setText(QString::number(proposal));
                w.vsOpVals[16]->setMinimum(1);
            }
        }
        qlm::VariantArray args{qlm::Variant(wholeOf(w.txtOpVals[3]->text())),
                               qlm::Variant(wholeOf(w.txtOpVals[4]->text())),
                               qlm::Variant(wholeOf(w.txtOpVals[16]->text())), qlm::Variant(false)};
        raise("TimeSeriesValuesChanged", args);
        if (!args[3].toBool()) {
            // The row counts are written under Suspend here, so onOpValChanged does not run for
            // them; the MarkChanged below covers them together with the new mode.
            Suspend suspend(*this);
            w.txtOpVals[10]->setText(QString::number(rowsOf(*run_, 1)));
            w.txtOpVals[18]->setText(QString::number(rowsOf(*run_, 2)));
        } else {
            RestoreTimeSeriesSettings();
        }
        InvalidateModels();
        MarkChanged();
        ShowTimeSeriesFields(true);
        RefreshControls();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbTimeSeriesMode_Click");
    }
}

}  // namespace TAL4BaseControl
