// The settings panel's window: the four tabs, their controls and bindings,
// and the Defaults button's place.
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

// ---- the window -------------------------------------------------------------------

SettingsPanelWidget::SettingsPanelWidget(ctlSettings& owner) : owner_(owner)
{
    // Construction runs in a fixed order: pages first, then the controls with their bindings and
    // combo items, and the signal connections last. Adding the first item to an empty combo box
    // moves its current index from -1 to 0 and emits a signal, so connecting earlier would call
    // the owner's handlers while later controls are still null.
    setObjectName("ctlSettings");
    auto* outer = new QVBoxLayout(this);
    tcSettings = new QTabWidget(this);
    tcSettings->setObjectName("tcSettings");
    outer->addWidget(tcSettings);
    picGeneral = new QWidget;
    picGeneral->setObjectName("picGeneral");
    picFitnessFunction = new QWidget;
    picFitnessFunction->setObjectName("picFitnessFunction");
    picGenOperators = new QWidget;
    picGenOperators->setObjectName("picGenOperators");
    picNumConsts = new QWidget;
    picNumConsts->setObjectName("picNumConsts");
    // The pages live in the panel while no tab holds them.
    for (QWidget* page : {picGeneral, picFitnessFunction, picGenOperators, picNumConsts}) {
        // Giving each page a parent here means it is destroyed with the panel even if it never
        // becomes a tab. No tab is added in this constructor, so the tab widget starts out empty.
        page->setParent(this);
        page->hide();
    }

    // The controls that show one stored setting, each named and bound to its element.
    const auto boundEdit = [this](const QString& name, int width, const char* nameSpace, const char* element, int type) {
        // The edit starts without a parent and is adopted when a layout of one of the pages takes
        // it. Installing the panel as event filter is what routes its key presses through
        // eventFilter below; an edit made without this helper would accept every character.
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setFixedWidth(width);
        bind(edit, nameSpace, element, type);
        edit->installEventFilter(this);
        return edit;
    };
    // Neither this helper nor boundCombo captures the panel, because check boxes and combo boxes
    // need no key filtering. The boxes also start unparented, so each one has to be added to a
    // layout.
    const auto boundCheck = [](const char* name, const char* text, const char* nameSpace, const char* element) {
        auto* box = new QCheckBox(text);
        box->setObjectName(name);
        bind(box, nameSpace, element, kBoolean);
        return box;
    };
    const auto boundCombo = [](const char* name, const char* nameSpace, const char* element, int type) {
        auto* list = new QComboBox;
        list->setObjectName(name);
        bind(list, nameSpace, element, type);
        return list;
    };

    // The label and the edit are stored under the same index from the field table. That index is
    // later the key for the scroll bar, the grid placement, the change handler and the choice of
    // key filter, so renumbering a field means changing all of those places.
    const auto makeField = [this, &boundEdit](const OpField& f) {
        auto* label = new QLabel(QString::fromLatin1(f.caption));
        auto* edit = boundEdit(QStringLiteral("txtOpVals_%1").arg(f.index), 90, f.nameSpace, f.element, f.type);
        // A length of zero or less in the table leaves the default limit of QLineEdit in place.
        if (f.maxLength > 0) edit->setMaxLength(f.maxLength);
        txtOpVals[f.index] = edit;
        lblOpVals[f.index] = label;
        label->setBuddy(edit);
    };
    for (const OpField& f : kOpFields) makeField(f);
    // These fields get a small vertical scroll bar that serves as up and down arrows. The loop
    // must follow makeField, because the bar takes its height from the edit that already exists
    // under the same index.
    for (int i : {0, 1, 2, 3, 4, 13, 14, 15, 16}) {
        auto* bar = new QScrollBar(Qt::Vertical);
        bar->setObjectName(QStringLiteral("vsOpVals_%1").arg(i));
        // The lowest value a bar can hold is 1, and the upper end depends on the field index. Text
        // outside that range can still be typed, since the range limits the bar and not the edit.
        bar->setRange(1, upDownMaximum(i));
        bar->setFixedHeight(txtOpVals[static_cast<std::int16_t>(i)]->sizeHint().height());
        bar->setInvertedControls(false);
        vsOpVals[static_cast<std::int16_t>(i)] = bar;
    }
    // Places one field as a label in the given column and an edit in the next, so a field at
    // column 2 also takes column 3. Both must already have been created: looking up an unknown
    // index would insert a null entry instead of failing.
    const auto fieldRow = [this](QGridLayout* grid, int row, int col, std::int16_t index) {
        grid->addWidget(lblOpVals[index], row, col);
        auto* box = new QHBoxLayout;
        box->setSpacing(0);
        box->addWidget(txtOpVals[index]);
        // The test uses count so that a field without a bar does not gain an empty entry in the
        // map. The wiring loop further down connects every entry and relies on each pointer being
        // set.
        if (vsOpVals.count(index)) box->addWidget(vsOpVals[index]);
        box->addStretch();
        grid->addLayout(box, row, col + 1);
    };

    // General settings.
    {
        auto* grid = new QGridLayout(picGeneral);
        // The category, link function and fitness function combos receive no items in this
        // constructor, only their binding. The time series and constant type combos have fixed
        // choices and are filled on the spot.
        cmbCategoria = boundCombo("cmbCategoria", "set_gen", "ProblemCategory", kInteger);
        lblOpValsSp[0] = new QLabel("&Problem Category:");
        // The ampersand in the caption makes Alt+P a shortcut, and the buddy tells Qt which
        // control receives the focus.
        lblOpValsSp[0]->setBuddy(cmbCategoria);
        grid->addWidget(lblOpValsSp[0], 0, 0);
        grid->addWidget(cmbCategoria, 0, 1);
        fieldRow(grid, 1, 0, 1);
        fieldRow(grid, 2, 0, 0);
        fieldRow(grid, 3, 0, 2);
        cmbLinkFunction = boundCombo("cmbLinkFunction", "set_gen", "LinkingFunction", kLong);
        lblOpValsSp[1] = new QLabel("Linking Function:");
        grid->addWidget(lblOpValsSp[1], 4, 0);
        grid->addWidget(cmbLinkFunction, 4, 1);
        chromSize = new QLabel;
        chromSize->setObjectName("chromSize");
        maxAr = new QLabel;
        maxAr->setObjectName("maxAr");
        grid->addWidget(new QLabel("Chromosome Length:"), 5, 0);
        grid->addWidget(chromSize, 5, 1);
        grid->addWidget(new QLabel("Maximum Arity:"), 6, 0);
        grid->addWidget(maxAr, 6, 1);

        cmbTimeSeriesMode = boundCombo("cmbTimeSeriesMode", "set_gen", "tsIsTesting", kInteger);
        // Item data and position agree here, 0 for prediction and 1 for testing. Keep them in step
        // when adding a choice, because the element is stored as an integer.
        cmbTimeSeriesMode->addItem("Prediction", 0);
        cmbTimeSeriesMode->addItem("Testing", 1);
        lblTimeSeriesMode = new QLabel("Prediction Mode:");
        fieldRow(grid, 0, 2, 3);
        fieldRow(grid, 1, 2, 4);
        grid->addWidget(lblTimeSeriesMode, 2, 2);
        grid->addWidget(cmbTimeSeriesMode, 2, 3);
        fieldRow(grid, 3, 2, 16);

        fieldRow(grid, 4, 2, 10);
        fieldRow(grid, 5, 2, 18);
        // The reset buttons sit in column 4 beside the fields placed just above: button 1 in row 4
        // next to field 10, button 2 in row 5 next to field 18. The button number, not the field
        // index, is what onSamplesReset receives.
        for (std::int16_t i : {std::int16_t(1), std::int16_t(2)}) {
            auto* reset = new QPushButton("Reset");
            reset->setObjectName(QStringLiteral("cmdSamplesReset_%1").arg(i));
            cmdSamplesReset[i] = reset;
            grid->addWidget(reset, i == 1 ? 4 : 5, 4);
        }
        chkAGC = boundCheck("chkAGC", "Enable Complexity Increase", "set_gen", "ACIEnabled");
        grid->addWidget(chkAGC, 7, 0, 1, 2);
        fieldRow(grid, 8, 0, 13);
        fieldRow(grid, 9, 0, 14);
        fieldRow(grid, 10, 0, 15);
        chkSaveHistory = boundCheck("chkSaveHistory", "Save Run History", "set_gen", "SaveRunHistory");
        grid->addWidget(chkSaveHistory, 7, 2, 1, 2);
        // The empty row 11 and column 5 absorb all spare space, which keeps the controls packed at
        // the top left. A control added in row 11 or below needs the stretch row moved down.
        grid->setRowStretch(11, 1);
        grid->setColumnStretch(5, 1);
    }

    // Fitness function.
    {
        auto* grid = new QGridLayout(picFitnessFunction);
        cmbErrorType = boundCombo("cmbErrorType", "set_ff", "ErrorType", kInteger);
        lblErrorType = new QLabel("Fitness Function:");
        grid->addWidget(lblErrorType, 0, 0);
        grid->addWidget(cmbErrorType, 0, 1);
        chkWithParsimony = boundCheck("chkWithParsimony", "With Parsimony Pressure", "set_ff", "WithParsimony");
        grid->addWidget(chkWithParsimony, 0, 2, 1, 2);
        fieldRow(grid, 1, 0, 7);
        fieldRow(grid, 2, 0, 8);
        fieldRow(grid, 3, 0, 9);

        frCustFunc = new QGroupBox("Custom Fitness Function ");
        frCustFunc->setObjectName("frCustFunc");
        auto* frame = new QGridLayout(frCustFunc);
        txtCustomFitnessFunction = new QPlainTextEdit;
        txtCustomFitnessFunction->setObjectName("txtCustomFitnessFunction");
        bind(txtCustomFitnessFunction, "set_ff", "CustomFitnessFunction", kText);
        txtCustomFitnessFunction->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Here the filter serves to notice the editor losing focus; eventFilter lets all typed
        // characters through for this control.
        txtCustomFitnessFunction->installEventFilter(this);
        txtErrors = new QPlainTextEdit;
        txtErrors->setObjectName("txtErrors");
        txtErrors->setReadOnly(true);
        txtErrors->setMaximumHeight(70);
        cmdTestFunction = new QPushButton("Test");
        cmdTestFunction->setObjectName("cmdTestFunction");
        frame->addWidget(txtCustomFitnessFunction, 0, 0, 4, 1);
        auto* side = new QGridLayout;
        // The counter walks down the side column: fields 11, 17 and 12 take rows 0 to 2, the Test
        // button takes row 3, and the stretch lands on the empty row 4. These fields have no
        // scroll bar, so they are placed directly and not through fieldRow.
        int row = 0;
        for (std::int16_t i : {std::int16_t(11), std::int16_t(17), std::int16_t(12)}) {
            side->addWidget(lblOpVals[i], row, 0);
            side->addWidget(txtOpVals[i], row++, 1);
        }
        side->addWidget(cmdTestFunction, row++, 1);
        side->setRowStretch(row, 1);
        frame->addLayout(side, 0, 1, 4, 1);
        frame->addWidget(txtErrors, 4, 0, 1, 2);
        frame->setColumnStretch(0, 1);
        grid->addWidget(frCustFunc, 4, 0, 1, 5);
        grid->setRowStretch(4, 1);
        grid->setColumnStretch(4, 1);
    }

    // Genetic operators.
    {
        auto* grid = new QGridLayout(picGenOperators);
        // The position in kGeneOps serves as label index, object name suffix, grid row and handler
        // argument at once. Reordering the table therefore moves the rows and changes the number
        // passed to onGeneOpChanged.
        for (int i = 0; i < 8; ++i) {
            lblGeneOps[static_cast<std::size_t>(i)] = new QLabel(QString::fromLatin1(kGeneOps[i].caption));
            auto* edit = boundEdit(QStringLiteral("txtGeneOps_%1").arg(i), 90, "set_gop", kGeneOps[i].element, kDouble);
            txtGeneOps[static_cast<std::size_t>(i)] = edit;
            grid->addWidget(lblGeneOps[static_cast<std::size_t>(i)], i, 0);
            grid->addWidget(edit, i, 1);
        }
        grid->setRowStretch(8, 1);
        grid->setColumnStretch(2, 1);
    }

    // Numerical constants.
    {
        auto* grid = new QGridLayout(picNumConsts);
        chkUseNCs = boundCheck("chkUseNCs", "Use Random Numerical Constants", "set_ncs", "NCuse");
        grid->addWidget(chkUseNCs, 0, 0, 1, 2);
        // The caption order fixes the label indexes used below: 0 and 1 for the bounds, 2 for the
        // count, 3 for the data type, and 4 to 7 for the four operators. The grid shows them in
        // another order, with the data type first.
        const char* captions[8] = {"Lower Bound:", "Upper Bound:", "Constants per Gene:", "Data Type:",
                                   "RNC Mutation:", "Dc Mutation:", "Dc IS Transposition:", "Dc Inversion:"};
        for (int i = 0; i < 8; ++i) lblNC[static_cast<std::size_t>(i)] = new QLabel(captions[i]);
        cmbNCType = boundCombo("cmbNCType", "set_ncs", "NCtype", kInteger);
        cmbNCType->addItem("Integer", 0);
        cmbNCType->addItem("Floating-Point", 1);
        grid->addWidget(lblNC[3], 1, 0);
        grid->addWidget(cmbNCType, 1, 1);
        txtNCncs = boundEdit("txtNCncs", 90, "set_ncs", "NCnumconsts", kLong);
        vsNCnsc = new QScrollBar(Qt::Vertical);
        vsNCnsc->setObjectName("vsNCnsc");
        vsNCnsc->setRange(1, constantsUpDownMaximum(false));
        vsNCnsc->setFixedHeight(txtNCncs->sizeHint().height());
        auto* count = new QHBoxLayout;
        count->setSpacing(0);
        count->addWidget(txtNCncs);
        count->addWidget(vsNCnsc);
        count->addStretch();
        grid->addWidget(lblNC[2], 2, 0);
        grid->addLayout(count, 2, 1);
        // Index 0 is the lower bound in row 3 and index 1 the upper bound in row 4. The same index
        // is passed to onNCValsChanged.
        for (int i = 0; i < 2; ++i) {
            auto* edit = boundEdit(QStringLiteral("txtNCVals_%1").arg(i), 120, "set_ncs", i == 0 ? "NClbound" : "NCubound",
                                   kDouble);
            txtNCVals[static_cast<std::size_t>(i)] = edit;
            grid->addWidget(lblNC[static_cast<std::size_t>(i)], 3 + i, 0);
            grid->addWidget(edit, 3 + i, 1);
        }
        // The operators fill the second pair of columns from row 1, so operator 2 uses label 6,
        // "Dc IS Transposition:", in row 3.
        for (int i = 0; i < 4; ++i) {
            auto* edit = boundEdit(QStringLiteral("txtNCGeneOps_%1").arg(i), 90, "set_ncs", kNCGeneOps[i].element, kDouble);
            txtNCGeneOps[static_cast<std::size_t>(i)] = edit;
            grid->addWidget(lblNC[static_cast<std::size_t>(4 + i)], 1 + i, 2);
            grid->addWidget(edit, 1 + i, 3);
        }
        grid->setRowStretch(6, 1);
        grid->setColumnStretch(4, 1);
    }

    // The button belongs to the panel itself and to no layout, so it can float over whichever tab
    // is showing. resizeEvent positions it by hand, and it stays hidden until other code shows it.
    cmdDefaults = new QPushButton("Default", this);
    cmdDefaults->setObjectName("cmdDefaults");
    cmdDefaults->hide();

    // Wiring.
    connect(tcSettings, &QTabWidget::currentChanged, this, [this] { owner_.onTabChanged(); });
    for (auto& [index, edit] : txtOpVals) {
        // A copy is needed because a structured binding cannot be captured portably, and because
        // each connection must keep its own index after the loop has moved on.
        const std::int16_t i = index;
        connect(edit, &QLineEdit::textChanged, this, [this, i] { owner_.onOpValChanged(i); });
    }
    for (auto& [index, bar] : vsOpVals) {
        const std::int16_t i = index;
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { owner_.onUpDownChanged(i); });
    }
    for (auto& [index, button] : cmdSamplesReset) {
        const std::int16_t i = index;
        connect(button, &QPushButton::clicked, this, [this, i] { owner_.onSamplesReset(i); });
    }
    connect(cmbCategoria, &QComboBox::currentIndexChanged, this, [this] { owner_.onCategoryClick(); });
    connect(cmbLinkFunction, &QComboBox::currentIndexChanged, this, [this] { owner_.onLinkFunctionClick(); });
    connect(cmbTimeSeriesMode, &QComboBox::currentIndexChanged, this, [this] { owner_.onTimeSeriesModeClick(); });
    connect(cmbErrorType, &QComboBox::currentIndexChanged, this, [this] { owner_.onErrorTypeClick(); });
    connect(chkWithParsimony, &QCheckBox::toggled, this, [this] { owner_.onParsimonyClick(); });
    connect(chkAGC, &QCheckBox::toggled, this, [this] { owner_.onAGCClick(); });
    connect(chkSaveHistory, &QCheckBox::toggled, this, [this] { owner_.onSaveHistoryClick(); });
    connect(txtCustomFitnessFunction, &QPlainTextEdit::textChanged, this, [this] { owner_.onCustomFitnessChanged(); });
    connect(cmdTestFunction, &QPushButton::clicked, this, [this] { owner_.onTestFunction(); });
    for (int i = 0; i < 8; ++i) {
        connect(txtGeneOps[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this,
                [this, i] { owner_.onGeneOpChanged(i); });
        // The operator edits report twice: textChanged on every change with the index, and
        // editingFinished on Enter or loss of focus without one. The second lets a check wait
        // until typing is over, when a half-entered number is no longer expected.
        connect(txtGeneOps[static_cast<std::size_t>(i)], &QLineEdit::editingFinished, this,
                [this] { owner_.onGeneOpsValidate(); });
    }
    connect(chkUseNCs, &QCheckBox::toggled, this, [this] { owner_.onUseNCsClick(); });
    for (int i = 0; i < 2; ++i)
        connect(txtNCVals[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this,
                [this, i] { owner_.onNCValsChanged(i); });
    connect(txtNCncs, &QLineEdit::textChanged, this, [this] { owner_.onNCncsChanged(); });
    connect(vsNCnsc, &QScrollBar::valueChanged, this, [this] { owner_.onNCnscChanged(); });
    connect(cmbNCType, &QComboBox::currentIndexChanged, this, [this] { owner_.onNCTypeClick(); });
    for (int i = 0; i < 4; ++i)
        connect(txtNCGeneOps[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this,
                [this, i] { owner_.onNCGeneOpChanged(i); });
    connect(cmdDefaults, &QPushButton::clicked, this, [this] { owner_.onDefaults(); });
    resize(820, 560);
}

bool SettingsPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the editor runs the change handler once more, even if the text is the same as at the
    // last change. The event then continues to normal processing, because the next test passes on
    // everything but key presses.
    if (event->type() == QEvent::FocusOut && watched == txtCustomFitnessFunction) owner_.onCustomFitnessChanged();
    // Key filtering is also switched off while the owner suspends its events.
    if (event->type() != QEvent::KeyPress || owner_.SuspendEvents()) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Shortcuts (copy, paste, undo) are no typed characters.
    if (text.size() != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return QWidget::eventFilter(watched, event);
    const auto code = static_cast<std::int16_t>(text.at(0).unicode());
    // Tab must get through so that it can move the focus, and the custom function is free text
    // with no character rules.
    if (code == '\t' || watched == txtCustomFitnessFunction) return QWidget::eventFilter(watched, event);
    namespace nv = NumericValidationHelpers;
    // A null filter means the watched control has no rule and the key passes. The loops below
    // compare pointers, and since each edit belongs to one group, at most one of them sets the
    // filter.
    std::int16_t (*filter)(std::int16_t) = nullptr;
    for (auto& [index, edit] : txtOpVals)
        if (edit == watched)
            filter = isWholeNumberField(index) ? nv::UnsignedIntegerKeyFilter
                     : index == 9              ? nv::SignedRealKeyFilter
                                               : nv::UnsignedRealKeyFilter;
    for (QLineEdit* edit : txtGeneOps)
        if (edit == watched) filter = nv::UnsignedRealKeyFilter;
    for (QLineEdit* edit : txtNCGeneOps)
        if (edit == watched) filter = nv::UnsignedRealKeyFilter;
    if (watched == txtNCncs) filter = nv::SignedIntegerKeyFilter;
    for (QLineEdit* edit : txtNCVals)
        if (edit == watched) {
            // The null check comes first because the panel can receive keys while no run is set;
            // the category then counts as not 3 and the filter depends on the data type alone.
            const bool bits = owner_.run_ && owner_.run_->ProblemCategory() == 3;
            filter = bits ? nv::BinaryKeyFilter
                     : itemData(cmbNCType) == 1 ? nv::SignedRealKeyFilter
                                                : nv::SignedExponentKeyFilter;
        }
    // Only a zero result matters. A filter that returned a different character would not change
    // what is typed, since the original event is passed on.
    if (filter && filter(code) == 0) return true;  // the key is dropped
    return QWidget::eventFilter(watched, event);
}

void SettingsPanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button is first sized to its caption, because the position depends on its width and
    // height. In a panel of 820 by 560, a button of 80 by 25 lands at x = 820 - 80 - 24 = 716 and
    // y = 560 - 25 - 20 = 515. Raising it keeps the tab widget, which fills the same area, from
    // covering it.
    cmdDefaults->adjustSize();
    cmdDefaults->move(width() - cmdDefaults->width() - 24, height() - cmdDefaults->height() - 20);
    cmdDefaults->raise();
}

}  // namespace TAL4BaseControl
