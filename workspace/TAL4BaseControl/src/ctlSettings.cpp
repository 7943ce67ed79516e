/*
 * Builds a four-page panel for the settings of a run and keeps it in step with the run's
 * parameters. SettingsPanelWidget creates the controls, gives them their parameter keys, filters
 * keystrokes and passes signals on to ctlSettings. There a handler corrects or refuses the input,
 * asks before models are given up, adjusts dependent fields and ends in MarkChanged, which writes
 * the controls to the run. Loading goes the other way, through initRun and RefreshControls. Both
 * directions share run_, initialised_ and the suspend count: handlers return at once while events
 * are suspended, so code that fills controls must hold a Suspend scope.
 */
#include "TAL4BaseControl/ctlSettings.h"

#include "TAL4BaseControl/ControlHelpers.h"
#include "TAL4BaseControl/NumericValidationHelpers.h"
#include "TAL4BaseControl/RunHelper.h"
#include "TAL4BaseControl/Services.h"
#include "TAL4BaseControl/SettingsHelpers.h"
#include "TAL4BaseControl/StateHelper.h"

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

namespace TAL4BaseControl {

namespace {

// Source name given to the errors raised here and to most calls of ReportError.
constexpr const char* kObject = "ctlSettings";

// Data type codes of the binding.
constexpr int kInteger = 2, kLong = 3, kDouble = 5, kText = 8, kBoolean = 11;

// Stores the parameter key on the control itself as dynamic properties. onOpValChanged joins the
// first two with "#" to find the stored value, so "set_gen" and "Head" become "set_gen#Head".
void bind(QWidget* w, const char* nameSpace, const char* element, int type)
{
    w->setProperty("DataMember", QString::fromLatin1(nameSpace));
    w->setProperty("Tag", QString::fromLatin1(element));
    w->setProperty("DataField", type);
}

// A number typed in the user's locale (the fixed form is read as well).
bool readNumber(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    // The user's locale has the first say, so "1.500" is 1500 where the point groups thousands.
    // The fixed form is tried when that reading fails.
    value = QLocale().toDouble(t, &ok);
    if (!ok) value = QLocale::c().toDouble(t, &ok);
    // Infinity and NaN are refused even if the parser takes them, because callers compare, clamp
    // and round the result.
    return ok && std::isfinite(value);
}

bool isNumber(const QString& text)
{
    double v = 0;
    return readNumber(text, v);
}

// Unreadable text counts as 0 here. Callers that must tell a real 0 from bad input ask isNumber
// first.
double numberOf(const QString& text)
{
    double v = 0;
    return readNumber(text, v) ? v : 0.0;
}

// Rounds to the nearest whole number and stops at the 32-bit limits. In the default rounding mode
// halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int32_t wholeOf(const QString& text)
{
    const double v = numberOf(text);
    // Both limit tests must precede the cast, since converting a double outside the integer range
    // is undefined behaviour.
    if (v >= 2147483647.0) return 2147483647;
    // Written as a subtraction because the literal 2147483648 does not fit a 32-bit int before the
    // minus sign is applied.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(std::nearbyint(v));
}

// Fifteen significant digits show 0.1 as 0.1 without the tail of its binary form. The text is in
// the user's locale, which readNumber tries first.
QString localNumber(double v) { return QLocale().toString(v, 'g', 15); }

// A value that is not in the list clears the selection, because findData then returns -1.
void selectItemData(QComboBox* combo, std::int32_t value)
{
    combo->setCurrentIndex(combo->findData(value));
}

// Returns -1 when nothing is selected. No entry filled in here carries a negative id, so -1 cannot
// be mistaken for a choice.
std::int32_t itemData(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

// The keys of the operator-rate fields and their defaults.
struct RateField {
    const char* element;
    const char* caption;
    // Value that onDefaults puts in the field, as a fraction: 0.044 is 4.4 percent.
    double preset;
};
// The position in this table is the index of the field in txtGeneOps and the number handed to
// onGeneOpChanged. The loops over it run to a fixed 8.
constexpr RateField kGeneOps[8] = {
    {"Mutation", "Mutation:", 0.044},          {"Inversion", "Inversion:", 0.1},
    {"OnePointRec", "One-Point Recombination:", 0.3}, {"TwoPointRec", "Two-Point Recombination:", 0.3},
    {"GeneRec", "Gene Recombination:", 0.1},    {"GeneTransp", "Gene Transposition:", 0.1},
    {"IS", "IS Transposition: ", 0.1},         {"RIS", "RIS Transposition:", 0.1},
};
// Same order as txtNCGeneOps. Their labels on the page are entries 4 to 7 of lblNC, so a change of
// order has to be made in both places.
constexpr RateField kNCGeneOps[4] = {
    {"NCmutation", "RNC Mutation:", 0.01},
    {"NCdcMutation", "Dc Mutation:", 0.044},
    {"NCdcTransp", "Dc IS Transposition:", 0.1},
    {"NCdcInversion", "Dc Inversion:", 0.1},
};

// One numbered field of the first two pages: where its value is stored and how it is entered.
struct OpField {
    // Key of the field in txtOpVals, lblOpVals and vsOpVals. It is not the row's position in the
    // table, and the handlers test these numbers directly.
    std::int16_t index;
    const char* caption;
    const char* nameSpace;
    const char* element;
    // One of the data type codes above, passed to bind as the DataField property.
    int type;
    int maxLength;  // 0: none
};
// The indexes have gaps: there is no 5 and no 6. Code that walks a range of indexes must check
// that the field exists before it uses it.
constexpr OpField kOpFields[] = {
    {1, "Head Size:", "set_gen", "Head", kLong, 3},
    {0, "Number of Genes:", "set_gen", "Genes", kLong, 3},
    {2, "Number of Chromosomes:", "set_gen", "Chromosomes", kLong, 6},
    {3, "Embedding Dimension:", "set_gen", "tsEmbeddDim", kLong, 4},
    {4, "Delay Time:", "set_gen", "tsDelayTime", kLong, 4},
    {16, "Testing Predictions:", "set_gen", "tsTestSamples", kLong, 4},
    {10, "Training Samples:", "data", "train_Samples", kLong, 6},
    {18, "Testing Samples:", "data", "test_Samples", kLong, 6},
    {13, "Generations without Change:", "set_gen", "ACIGenerations", kLong, 0},
    {14, "Number of Tries:", "set_gen", "ACICycles", kLong, 0},
    {15, "Max. Complexity:", "set_gen", "ACIMaxComplexity", kLong, 0},
    {7, "Selection Range:", "set_ff", "SelectionRange", kDouble, 16},
    {8, "Precision:", "set_ff", "Precision", kDouble, 16},
    {9, "0/1 Rounding Threshold:", "set_ff", "Threshold", kDouble, 0},
    {11, "Max. Training Fitness:", "set_ff", "CFFTrainMaxFitness", kDouble, 0},
    {17, "Max. Testing Fitness:", "set_ff", "CFFTestMaxFitness", kDouble, 0},
    {12, "Timeout:", "set_ff", "CFFTimeout", kDouble, 0},
};

// Up-down maxima (the minimum is 1, 0 for testing predictions in prediction
// mode): one above the setting's largest value, which synchronisation keeps
// the field at or below.
int upDownMaximum(int index)
{
    namespace limits = RunFileFormat::limits;
    // The extra one comes from the reversed bar: onUpDownChanged shows maximum minus value. With a
    // limit of 100 the bar ends at 101, and its lowest position, 1, shows 101 - 1 = 100.
    const auto above = [](const RunFileFormat::SettingLimit& limit) { return static_cast<int>(limit.maximum + 1); };
    switch (index) {
    case 0: return above(limits::Genes);
    case 15: return above(limits::ACIMaxComplexity);
    case 1: return above(limits::Head);
    case 2: return above(limits::Chromosomes);
    case 3: return above(limits::EmbeddingDimension);
    case 4: return above(limits::DelayTime);
    case 13: return above(limits::ACIGenerations);
    case 14: return above(limits::ACICycles);
    // Among the fields that have a bar, index 16 is the one that ends up here.
    default: return above(limits::TestingPredictions);
    }
}

// Logic synthesis has a limit of its own for constants per gene. The added one serves the reversed
// bar, as in upDownMaximum.
int constantsUpDownMaximum(bool logic)
{
    namespace limits = RunFileFormat::limits;
    return static_cast<int>((logic ? limits::kLogicConstantsPerGene : limits::ConstantsPerGene.maximum) + 1);
}

// Chooses the keystroke filter in eventFilter. Index 12 counts as whole here although it is bound
// as a double.
bool isWholeNumberField(int index)
{
    return (index >= 0 && index <= 4) || index == 10 || (index >= 12 && index <= 16) || index == 18;
}

struct FitnessEntry {
    const char* text;
    // Kept as the item's data. Code compares this id and not the position in the list, which
    // differs from one list to the other.
    std::int32_t id;
};
// Used for classification and logic synthesis. The custom entry, id 13, must stay last, because
// Restore selects it by taking the final position.
constexpr FitnessEntry kClassificationFitness[] = {
    {"Number of Hits", 23}, {"Hits with Penalty", 11}, {"Accuracy", 24}, {"Squared Accuracy", 25},
    {"Sensitivity/Specificity", 12}, {"PPV/NPV", 14}, {"SSPN", 22}, {"MSE", 16}, {"RMSE", 17}, {"MAE", 18},
    {"RSE", 19}, {"RRSE", 20}, {"RAE", 21}, {"R-square", 15}, {"Correlation Coefficient", 27}, {"Custom", 13},
};
// Used for function finding and time series. As in the list above, the custom entry has id 13 and
// must stay last for Restore.
constexpr FitnessEntry kFunctionFindingFitness[] = {
    {"Relative with SR", 0}, {"Relative/Hits", 1}, {"Absolute with SR", 2}, {"Absolute/Hits", 3},
    {"R-square", 4}, {"Correlation Coefficient", 26}, {"MSE", 5}, {"RMSE", 6}, {"MAE", 7}, {"RSE", 8},
    {"RRSE", 9}, {"RAE", 10}, {"rMSE", 28}, {"rRMSE", 29}, {"rMAE", 30}, {"rRSE", 31}, {"rRRSE", 32},
    {"rRAE", 33}, {"Custom", 13},
};
// These ids start at 10001 and so never meet the arithmetic ids 0 to 3. ShowStoredLinkingFunction
// needs that to recognise a stored addition in a logic run.
constexpr FitnessEntry kLogicalLinking[] = {
    {"And", 10001}, {"Or", 10002}, {"Nand", 10003}, {"Nor", 10004}, {"Xor", 10005}, {"Nxor", 10006},
    {"Less Than", 10022}, {"Greater Than", 10023}, {"Less Or Equal", 10024}, {"Greater Or Equal", 10025},
};
constexpr FitnessEntry kArithmeticLinking[] = {
    {"Addition", 0}, {"Subtraction", 1}, {"Multiplication", 2}, {"Division", 3}};

void showCritical(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.AppName("Quillmar");
    prompt.PromptShow(text, TAL4Utilities::mb::Critical);
}

void showInfo(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.AppName("Quillmar");
    prompt.PromptInfo(text);
}

// Set type 1 supplies the training count and 2 the testing count. A set that the run does not have
// counts as 0 rows.
std::int32_t rowsOf(TAL4objs::Run& run, std::int32_t setType)
{
    auto ds = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(setType));
    return ds ? ds->Rows() : 0;
}

using Suspend = InterfaceHelpers::SuspendScope;

}  // namespace

// ---- the window -------------------------------------------------------------------

SettingsPanelWidget::SettingsPanelWidget(ctlSettings& owner) : owner_(owner)
{
    // The controls are built and filled first and the signals connected last. The owner's widget_
    // is assigned only after this constructor returns, so a handler that ran earlier would find no
    // widget.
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
        // Being children of the panel, the pages are deleted with it. They are hidden so that they
        // do not show on top of the tab control.
        page->setParent(this);
        page->hide();
    }

    // Creates a field and its label and files both under the field's index. The pages below pick
    // them up by that index, so this must have run for a field before fieldRow places it.
    const auto makeField = [this](const OpField& f) {
        auto* label = new QLabel(QString::fromLatin1(f.caption));
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("txtOpVals_%1").arg(f.index));
        if (f.maxLength > 0) edit->setMaxLength(f.maxLength);
        edit->setFixedWidth(90);
        bind(edit, f.nameSpace, f.element, f.type);
        // Sends the field's key presses through eventFilter, which can drop a character before it
        // reaches the text.
        edit->installEventFilter(this);
        txtOpVals[f.index] = edit;
        lblOpVals[f.index] = label;
        label->setBuddy(edit);
    };
    for (const OpField& f : kOpFields) makeField(f);
    // Only these fields get an up-down bar. Elsewhere vsOpVals.count(index) is the test for
    // whether a field has one, so the list also decides which fields syncField handles.
    for (int i : {0, 1, 2, 3, 4, 13, 14, 15, 16}) {
        auto* bar = new QScrollBar(Qt::Vertical);
        bar->setObjectName(QStringLiteral("vsOpVals_%1").arg(i));
        // The minimum of 1 is provisional for index 16, which gets 0 or 1 later according to the
        // prediction mode.
        bar->setRange(1, upDownMaximum(i));
        bar->setFixedHeight(txtOpVals[static_cast<std::int16_t>(i)]->sizeHint().height());
        bar->setInvertedControls(false);
        vsOpVals[static_cast<std::int16_t>(i)] = bar;
    }
    // Puts the label in the given column and the field, with its bar if it has one, in the next.
    const auto fieldRow = [this](QGridLayout* grid, int row, int col, std::int16_t index) {
        grid->addWidget(lblOpVals[index], row, col);
        auto* box = new QHBoxLayout;
        box->setSpacing(0);
        box->addWidget(txtOpVals[index]);
        if (vsOpVals.count(index)) box->addWidget(vsOpVals[index]);
        box->addStretch();
        grid->addLayout(box, row, col + 1);
    };

    // General settings.
    {
        auto* grid = new QGridLayout(picGeneral);
        cmbCategoria = new QComboBox;
        cmbCategoria->setObjectName("cmbCategoria");
        bind(cmbCategoria, "set_gen", "ProblemCategory", kInteger);
        lblOpValsSp[0] = new QLabel("&Problem Category:");
        lblOpValsSp[0]->setBuddy(cmbCategoria);
        grid->addWidget(lblOpValsSp[0], 0, 0);
        grid->addWidget(cmbCategoria, 0, 1);
        fieldRow(grid, 1, 0, 1);
        fieldRow(grid, 2, 0, 0);
        fieldRow(grid, 3, 0, 2);
        cmbLinkFunction = new QComboBox;
        cmbLinkFunction->setObjectName("cmbLinkFunction");
        bind(cmbLinkFunction, "set_gen", "LinkingFunction", kLong);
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

        cmbTimeSeriesMode = new QComboBox;
        cmbTimeSeriesMode->setObjectName("cmbTimeSeriesMode");
        cmbTimeSeriesMode->addItem("Prediction", 0);
        cmbTimeSeriesMode->addItem("Testing", 1);
        bind(cmbTimeSeriesMode, "set_gen", "tsIsTesting", kInteger);
        lblTimeSeriesMode = new QLabel("Prediction Mode:");
        fieldRow(grid, 0, 2, 3);
        fieldRow(grid, 1, 2, 4);
        grid->addWidget(lblTimeSeriesMode, 2, 2);
        grid->addWidget(cmbTimeSeriesMode, 2, 3);
        fieldRow(grid, 3, 2, 16);

        fieldRow(grid, 4, 2, 10);
        fieldRow(grid, 5, 2, 18);
        // The keys 1 and 2 reach onSamplesReset as its argument, where 1 means the training count
        // and 2 the testing count.
        for (std::int16_t i : {std::int16_t(1), std::int16_t(2)}) {
            auto* reset = new QPushButton("Reset");
            reset->setObjectName(QStringLiteral("cmdSamplesReset_%1").arg(i));
            cmdSamplesReset[i] = reset;
            grid->addWidget(reset, i == 1 ? 4 : 5, 4);
        }
        chkAGC = new QCheckBox("Enable Complexity Increase");
        chkAGC->setObjectName("chkAGC");
        bind(chkAGC, "set_gen", "ACIEnabled", kBoolean);
        grid->addWidget(chkAGC, 7, 0, 1, 2);
        fieldRow(grid, 8, 0, 13);
        fieldRow(grid, 9, 0, 14);
        fieldRow(grid, 10, 0, 15);
        chkSaveHistory = new QCheckBox("Save Run History");
        chkSaveHistory->setObjectName("chkSaveHistory");
        bind(chkSaveHistory, "set_gen", "SaveRunHistory", kBoolean);
        grid->addWidget(chkSaveHistory, 7, 2, 1, 2);
        grid->setRowStretch(11, 1);
        grid->setColumnStretch(5, 1);
    }

    // Fitness function.
    {
        auto* grid = new QGridLayout(picFitnessFunction);
        cmbErrorType = new QComboBox;
        cmbErrorType->setObjectName("cmbErrorType");
        bind(cmbErrorType, "set_ff", "ErrorType", kInteger);
        lblErrorType = new QLabel("Fitness Function:");
        grid->addWidget(lblErrorType, 0, 0);
        grid->addWidget(cmbErrorType, 0, 1);
        chkWithParsimony = new QCheckBox("With Parsimony Pressure");
        chkWithParsimony->setObjectName("chkWithParsimony");
        bind(chkWithParsimony, "set_ff", "WithParsimony", kBoolean);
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
        txtCustomFitnessFunction->installEventFilter(this);
        txtErrors = new QPlainTextEdit;
        txtErrors->setObjectName("txtErrors");
        txtErrors->setReadOnly(true);
        txtErrors->setMaximumHeight(70);
        cmdTestFunction = new QPushButton("Test");
        cmdTestFunction->setObjectName("cmdTestFunction");
        frame->addWidget(txtCustomFitnessFunction, 0, 0, 4, 1);
        auto* side = new QGridLayout;
        int row = 0;
        // These three sit inside the custom function's frame, so disabling the frame disables them
        // too. Index 17 can be hidden on its own when there is nothing to test against.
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
        for (int i = 0; i < 8; ++i) {
            lblGeneOps[static_cast<std::size_t>(i)] = new QLabel(QString::fromLatin1(kGeneOps[i].caption));
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("txtGeneOps_%1").arg(i));
            edit->setFixedWidth(90);
            bind(edit, "set_gop", kGeneOps[i].element, kDouble);
            edit->installEventFilter(this);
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
        chkUseNCs = new QCheckBox("Use Random Numerical Constants");
        chkUseNCs->setObjectName("chkUseNCs");
        bind(chkUseNCs, "set_ncs", "NCuse", kBoolean);
        grid->addWidget(chkUseNCs, 0, 0, 1, 2);
        // The position here is the index in lblNC, not the place on the page: 0 and 1 are the
        // bounds, 2 the count, 3 the type and 4 to 7 the rates.
        const char* captions[8] = {"Lower Bound:", "Upper Bound:", "Constants per Gene:", "Data Type:",
                                   "RNC Mutation:", "Dc Mutation:", "Dc IS Transposition:", "Dc Inversion:"};
        for (int i = 0; i < 8; ++i) lblNC[static_cast<std::size_t>(i)] = new QLabel(captions[i]);
        cmbNCType = new QComboBox;
        cmbNCType->setObjectName("cmbNCType");
        cmbNCType->addItem("Integer", 0);
        cmbNCType->addItem("Floating-Point", 1);
        bind(cmbNCType, "set_ncs", "NCtype", kInteger);
        grid->addWidget(lblNC[3], 1, 0);
        grid->addWidget(cmbNCType, 1, 1);
        txtNCncs = new QLineEdit;
        txtNCncs->setObjectName("txtNCncs");
        txtNCncs->setFixedWidth(90);
        bind(txtNCncs, "set_ncs", "NCnumconsts", kLong);
        txtNCncs->installEventFilter(this);
        vsNCnsc = new QScrollBar(Qt::Vertical);
        vsNCnsc->setObjectName("vsNCnsc");
        // Starts with the general limit because no run is known yet. ResetNumericalConstants sets
        // the maximum again once the category can be read.
        vsNCnsc->setRange(1, constantsUpDownMaximum(false));
        vsNCnsc->setFixedHeight(txtNCncs->sizeHint().height());
        auto* count = new QHBoxLayout;
        count->setSpacing(0);
        count->addWidget(txtNCncs);
        count->addWidget(vsNCnsc);
        count->addStretch();
        grid->addWidget(lblNC[2], 2, 0);
        grid->addLayout(count, 2, 1);
        for (int i = 0; i < 2; ++i) {
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("txtNCVals_%1").arg(i));
            edit->setFixedWidth(120);
            bind(edit, "set_ncs", i == 0 ? "NClbound" : "NCubound", kDouble);
            edit->installEventFilter(this);
            txtNCVals[static_cast<std::size_t>(i)] = edit;
            grid->addWidget(lblNC[static_cast<std::size_t>(i)], 3 + i, 0);
            grid->addWidget(edit, 3 + i, 1);
        }
        for (int i = 0; i < 4; ++i) {
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("txtNCGeneOps_%1").arg(i));
            edit->setFixedWidth(90);
            bind(edit, "set_ncs", kNCGeneOps[i].element, kDouble);
            edit->installEventFilter(this);
            txtNCGeneOps[static_cast<std::size_t>(i)] = edit;
            grid->addWidget(lblNC[static_cast<std::size_t>(4 + i)], 1 + i, 2);
            grid->addWidget(edit, 1 + i, 3);
        }
        grid->setRowStretch(6, 1);
        grid->setColumnStretch(4, 1);
    }

    // Belongs to the panel and not to a page, since two pages share it. resizeEvent places it and
    // UpdateDefaultsButton decides when it shows.
    cmdDefaults = new QPushButton("Default", this);
    cmdDefaults->setObjectName("cmdDefaults");
    cmdDefaults->hide();

    // Wiring.
    connect(tcSettings, &QTabWidget::currentChanged, this, [this] { owner_.onTabChanged(); });
    for (auto& [index, edit] : txtOpVals) {
        // A plain copy of the key is captured by value: the lambda outlives the loop, and a
        // structured binding cannot be captured before C++20.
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
        // The upper limit of 1 waits until editing ends, so that a number above 1 does not get
        // replaced while it is still being typed.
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
    // Leaving the editor saves the custom function once more, whether or not its text has changed
    // since the last save.
    if (event->type() == QEvent::FocusOut && watched == txtCustomFitnessFunction) owner_.onCustomFitnessChanged();
    // Events other than key presses go on untouched, and so do keys while the panel is suspended.
    if (event->type() != QEvent::KeyPress || owner_.SuspendEvents()) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Shortcuts (copy, paste, undo) are no typed characters.
    if (text.size() != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return QWidget::eventFilter(watched, event);
    const auto code = static_cast<std::int16_t>(text.at(0).unicode());
    // Tab has to pass so that it can move the focus, and the custom function may hold any
    // character.
    if (code == '\t' || watched == txtCustomFitnessFunction) return QWidget::eventFilter(watched, event);
    namespace nv = NumericValidationHelpers;
    // Stays null for a control that has no rule, and its keys then pass. At most one of the
    // comparisons below can match the watched control.
    std::int16_t (*filter)(std::int16_t) = nullptr;
    // Index 9 is the one numbered field given a signed filter. The filters work on single keys, so
    // pasted text gets past them and the change handlers check the whole text again.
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
            // Taken from the run and not from the category list, so it follows the category last
            // saved. In category 3 the bounds are single bits.
            const bool bits = owner_.run_ && owner_.run_->ProblemCategory() == 3;
            filter = bits ? nv::BinaryKeyFilter
                     : itemData(cmbNCType) == 1 ? nv::SignedRealKeyFilter
                                                : nv::SignedExponentKeyFilter;
        }
    if (filter && filter(code) == 0) return true;  // the key is dropped
    return QWidget::eventFilter(watched, event);
}

void SettingsPanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cmdDefaults->adjustSize();
    // Keeps the button 24 pixels from the right edge and 20 from the bottom. In a panel 820 wide,
    // a button 80 wide starts at 820 - 80 - 24 = 716.
    cmdDefaults->move(width() - cmdDefaults->width() - 24, height() - cmdDefaults->height() - 20);
    // The tab control fills the same area, so the button has to be lifted above it to be seen and
    // clicked.
    cmdDefaults->raise();
}

// ---- the panel ---------------------------------------------------------------------

ctlSettings::ctlSettings()
{
    // The widget keeps a reference to this object, which must therefore outlive any signal the
    // widget sends.
    widget_ = new SettingsPanelWidget(*this);
    // Groups edits of the time-series fields into one update. onOpValChanged does not restart a
    // running timer, so the update comes one second after the first edit and not after the last.
    tmrUpdateTS_.setInterval(1000);
    tmrUpdateTS_.setSingleShot(true);
    // The lambda uses this object without a context argument. That works because the timer is a
    // member and its connections end with it.
    QObject::connect(&tmrUpdateTS_, &QTimer::timeout, [this] { onTimeSeriesTimer(); });
}

ctlSettings::~ctlSettings()
{
    tmrUpdateTS_.stop();
    // A widget that has been placed in a parent is left for that parent to delete.
    if (widget_ && !widget_->parent()) delete widget_.data();
}

QWidget* ctlSettings::widget() const { return widget_.data(); }

// Counting lets Suspend scopes nest: RefreshControls opens one and calls ReadParameters, which
// opens another. The end of the inner scope must not switch the handlers on again.
void ctlSettings::setSuspendEvents(bool RHS) { suspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_); }

void ctlSettings::setIsActive(bool RHS)
{
    isActive_ = RHS;
}

// Gives the selected page as text, in the form Restore parses, with "0" when there is no page.
std::string ctlSettings::Status() const
{
    const int index = widget_ ? widget_->tcSettings->currentIndex() : -1;
    return std::to_string(index < 0 ? 0 : index);
}

void ctlSettings::raise(const std::string& event, qlm::VariantArray& args)
{
    // Without a host the event is dropped and args stay as the caller filled them. Code that reads
    // an answer from args must therefore start with the value that means no answer.
    // shared_from_this needs the panel to be owned by a shared_ptr.
    if (auto host = host_.lock()) host->PanelEvent(shared_from_this(), event, args);
}

void ctlSettings::raise(const std::string& event)
{
    qlm::VariantArray none;
    raise(event, none);
}

qlm::Variant ctlSettings::Init(const qlm::VariantArray& params)
{
    // The two argument checks stand outside the try block, so errors 5 and 13 go straight to the
    // caller. Errors from loading go to ReportError first and are thrown again if it returns
    // false.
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

// Works in two ways, told apart by the number of tabs. Without tabs it builds the pages and loads
// everything; with tabs it refreshes a few fields, or the whole panel if it had lost its run.
// Clear removes the tabs and so brings the next call back to the first way.
void ctlSettings::initRun(const std::shared_ptr<TAL4objs::Run>& run, const std::string& status)
{
    SettingsPanelWidget& w = *widget_;
    if (w.tcSettings->count() == 0) {
        {
            // Adding the first tab and choosing the current one both change the current index.
            // Blocked signals keep onTabChanged from telling the host about it during loading.
            QSignalBlocker block(w.tcSettings);
            w.tcSettings->addTab(w.picGeneral, "General Settings");
            w.tcSettings->addTab(w.picFitnessFunction, "Fitness Function");
            w.tcSettings->addTab(w.picGenOperators, "Genetic Operators");
            w.tcSettings->addTab(w.picNumConsts, "Numerical Constants");
            try {
                // The look of the tabs is optional: an error here is ignored and loading goes on.
                TabAppearance::Apply(*w.tcSettings, kObject);
            } catch (const qlm::Error&) {
            }
            // An empty status means the first page. Other text must be a number, because std::stoi
            // throws on anything else; Restore makes sure of that before it calls.
            w.tcSettings->setCurrentIndex(status.empty() ? 0 : std::stoi(status));
        }
        Suspend suspend(*this);
        initialised_ = false;
        // Has to be set before the calls below, which take the category, the data sets and the
        // parameters from it.
        run_ = run;
        // The order matters: the lists and neutral values come first, and RefreshControls then
        // reads the stored values over them. Run later, the two resets would wipe what was loaded.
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
    // With its run still in place, the panel rereads just the gene count and the two sample
    // counts. Other fields keep what they show.
    w.txtOpVals[0]->setText(
        QString::number(RunHelper::GetRunParameterLong("set_gen#Genes", *run_)));
    syncField(0);
    w.txtOpVals[10]->setText(QString::number(std::max(0, RunHelper::GetRunParameterLong("data#train_Samples", *run_))));
    w.txtOpVals[18]->setText(QString::number(std::max(0, RunHelper::GetRunParameterLong("data#test_Samples", *run_))));
}

void ctlSettings::Clear()
{
    // A time-series update still waiting must not fire after the run has been let go.
    tmrUpdateTS_.stop();
    QSignalBlocker block(widget_->tcSettings);
    while (widget_->tcSettings->count() > 0) widget_->tcSettings->removeTab(0);
    for (QWidget* page : {widget_->picGeneral, widget_->picFitnessFunction, widget_->picGenOperators,
                          widget_->picNumConsts}) {
        // Removing a tab does not delete its page. Taken back into the panel, the pages with their
        // controls and connections are ready for the next initRun.
        page->setParent(widget_);
        page->hide();
    }
    run_.reset();
}

// Accepts the page number as text, with 11 as a special case. "2" opens page 2, "11" opens page 1
// and selects the custom fitness function, and empty or unreadable text opens page 0.
void ctlSettings::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    bool failed = false;
    std::string status = pText;
    bool custom = false;
    if (!status.empty()) {
        bool ok = false;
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
        // Takes effect on a panel that already has its tabs. A panel without tabs gets the page
        // from initRun below.
        if (index >= 0 && index < widget_->tcSettings->count()) widget_->tcSettings->setCurrentIndex(index);
    } catch (...) {
        // A failure is noted and the remaining steps still run, so that as much as possible is
        // restored before the error is raised at the end.
        failed = true;
    }
    try {
        initRun(std::dynamic_pointer_cast<TAL4objs::Run>(pRun), status);
        // Hands back the run the panel really uses, which can differ from the one passed in when
        // the panel already had its own.
        if (run_) pRun = run_;
    } catch (const qlm::Error&) {
        failed = true;
    }
    // The custom entry is last in both fitness lists. No Suspend scope is open here, so a change
    // of selection runs onErrorTypeClick, which enables the editor and saves the choice.
    if (custom && widget_->cmbErrorType->count() > 0) widget_->cmbErrorType->setCurrentIndex(widget_->cmbErrorType->count() - 1);
    UpdateDefaultsButton();
    if (failed) qlm::raise(40001, kObject, "The settings panel could not be restored.");
}

void ctlSettings::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    // Command -13 is the one the panel answers; others are ignored without an error.
    if (commandId != -13) return;
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
}

bool ctlSettings::Supports(std::int32_t command) const
{
    // Command 1 is the one Copy asks about. It needs the fitness page in front and the custom
    // function's editor enabled, which is the case while the custom entry is chosen.
    return command == 1 && widget_ && widget_->txtCustomFitnessFunction->isEnabled() &&
           widget_->tcSettings->count() >= 2 && widget_->tcSettings->currentIndex() == 1;
}

void ctlSettings::Copy()
{
    if (!Supports(1)) return;
    QString selected = widget_->txtCustomFitnessFunction->textCursor().selectedText();
    QApplication::clipboard()->clear();
    // Without a selection the whole function is copied. Qt returns selected text with U+2029
    // between lines, which has to become a line break for other programs.
    QApplication::clipboard()->setText(selected.isEmpty() ? widget_->txtCustomFitnessFunction->toPlainText()
                                                          : selected.replace(QChar(0x2029), '\n'));
}

void ctlSettings::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t, const qlm::Variant&)
{
    // Stores a flag that GetValue returns; no control is enabled or disabled by it. The name is
    // compared without regard to case, and an unknown name raises 438.
    if (QString::fromStdString(key).compare("Enabled", Qt::CaseInsensitive) == 0) {
        enabledFlag_ = value.toBool();
        return;
    }
    qlm::raise(438, kObject, "Object doesn't support this property or method");
}

qlm::Variant ctlSettings::GetValue(const std::string& key, std::int32_t, const qlm::Variant&)
{
    const QString k = QString::fromStdString(key);
    // A read that acts: asking for this name updates the frame and returns an empty value.
    if (k.compare("ReinitFunctionFrame", Qt::CaseInsensitive) == 0) {
        ReinitFunctionFrame();
        return {};
    }
    if (k.compare("Enabled", Qt::CaseInsensitive) == 0) return qlm::Variant(enabledFlag_);
    qlm::raise(438, kObject, "Object doesn't support this property or method");
}

bool ctlSettings::Exists(const std::string& key, std::int32_t)
{
    // Must list the names GetValue accepts. Of the two, SetValue takes just "Enabled".
    const QString k = QString::fromStdString(key);
    return k.compare("ReinitFunctionFrame", Qt::CaseInsensitive) == 0 || k.compare("Enabled", Qt::CaseInsensitive) == 0;
}

// ---- loading and saving -------------------------------------------------------------

void ctlSettings::SetupControls()
{
    // Fills the lists for the run's category and sets the numbered fields to neutral values. It
    // reads no stored settings; RefreshControls does that afterwards.
    Suspend suspend(*this);
    SettingsPanelWidget& w = *widget_;
    for (auto& [index, bar] : w.vsOpVals) bar->setRange(index == 16 ? 0 : 1, upDownMaximum(index));
    if (w.cmbLinkFunction->count() > 0) w.cmbLinkFunction->setCurrentIndex(0);
    // Fields 0 to 4 start at the minimum of their bar and the others at 0. The bars must have
    // their ranges by then, which is why the loop above comes first.
    for (auto& [index, edit] : w.txtOpVals)
        edit->setText(index <= 4 ? QString::number(w.vsOpVals[index]->minimum()) : QStringLiteral("0"));
    const std::int32_t category = run_->ProblemCategory();
    FillFitnessFunctions(category);
    ClearCustomFitnessFunction();
    const bool testing = static_cast<bool>(run_->GetDataSet(2));
    // In a time series the sample counts follow from the series, and the time-series handlers
    // write them from the row counts. In the other categories the user may lower them, the testing
    // count only if there is a testing set.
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
    // Read before the scope below sets the flag. It tells whether the caller had suspended events,
    // in which case the caller also decides about saving.
    const bool wasSuspended = suspended_;
    {
        Suspend suspend(*this);
        FillProblemCategories();
        ApplyLinkingFunctionLayout();
        SyncFieldLabels();
        UpdateDefaultsButton();
        // This first read is needed for the category. ApplyCategoryLayout then refills the fitness
        // list and leaves its first entry selected, which the second read puts right.
        ReadParameters();
        // The lists that follow the category, then the stored values again.
        ApplyCategoryLayout();
        // With no category selected, ApplyCategoryLayout returns early, and the fitness list would
        // not have been refilled.
        if (widget_->cmbCategoria->currentIndex() < 0) FillFitnessFunctions(0);
        ReadParameters();
        // Has to follow the second read: a stored function that is missing from the list could not
        // be selected there.
        ShowStoredLinkingFunction();
        ApplyLinkingFunctionLayout();
        ApplyFitnessFunctionLayout();
        ApplyComplexityIncreaseState();
        SyncFieldLabels();
        EnableNumericalConstants(widget_->chkUseNCs->isChecked());
        for (int i : {1, 0, 2, 13, 14, 3, 4, 16, 15}) syncField(i);
        try {
            GenericUIHelpers::SyncUpDown(*widget_->txtNCncs, *widget_->vsNCnsc);
        } catch (const qlm::Error&) {
        }
        // Uses the gene count and head size as they stand after syncField, and may reduce both to
        // fit the chromosome limit.
        UpdateChromosomeSize();
    }
    // Saves what loading has corrected, for instance a clamped value, unless the caller had
    // suspended events.
    if (!wasSuspended) MarkChanged();
}

void ctlSettings::ReadParameters()
{
    if (!run_ || !run_->Parameters()) return;
    Suspend suspend(*this);
    TAL4UtilitiesUI::ParamsShared().ReadParams(*run_->Parameters(), *widget_);
    // Depends on the prediction mode, so it must come after the parameters have been read into the
    // controls.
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
    // The current model gets the linking function, the gene count and the head size as well. Index
    // 0 is the gene count and index 1 the head size, although the page shows them the other way
    // round.
    if (run_->HasModels())
        if (auto model = run_->RunModels()->CurrentModel())
            model->SetSpecialValues(itemData(widget_->cmbLinkFunction), wholeOf(widget_->txtOpVals[0]->text()),
                                    wholeOf(widget_->txtOpVals[1]->text()));
}

// Last step of most edits. It writes the controls as a whole, not just the edited one, so each of
// them must hold a value fit to store at this point. Under Suspend it does nothing.
void ctlSettings::MarkChanged()
{
    if (suspended_ || !run_) return;
    try {
        SaveToRun();
        StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
    } catch (const qlm::Error& e) {
        // The run did not take the edit: say so, and show what it holds.
        ReportError(e, kObject, "MarkChanged");
        try {
            // Without this scope RefreshControls would end by calling MarkChanged again, and a run
            // that keeps refusing the write would cause endless recursion.
            Suspend suspend(*this);
            RefreshControls();
        } catch (const qlm::Error&) {
        }
    }
}

// Touches no model itself; it tells the host, through the event, that the models no longer match
// the settings. Handlers that need the user's consent must get it before this call.
void ctlSettings::InvalidateModels()
{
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
    // A missing setting counts as 1, so the question is asked unless it has been switched off.
    const std::string option = registry.RegGetSetting("CheckedMenus", "1049", qlm::Variant(1));
    // With the question switched off the answer is yes, and the change goes ahead.
    if (QString::fromStdString(option).trimmed().toDouble() != 1.0) return true;
    // The third entry is where the host writes the answer. It starts at 0 and only 6 is consent,
    // so a question that nobody answers counts as a refusal.
    qlm::VariantArray args{qlm::Variant(message), qlm::Variant(36), qlm::Variant(0)};
    raise("ShowMsgBox", args);
    return args[2].toInt32() == 6;
}

void ctlSettings::UpdateDefaultsButton()
{
    QPushButton* b = widget_->cmdDefaults;
    // Pages 2 and 3 are the ones for which onDefaults has presets. On page 3 the button works only
    // while random constants are in use.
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
    // The button has to be lifted again because it lies over the tab control. isVisible is false
    // while the panel itself is hidden.
    if (b->isVisible()) b->raise();
}

// ---- lists and dependent fields ------------------------------------------------------

void ctlSettings::FillProblemCategories()
{
    QComboBox* c = widget_->cmbCategoria;
    c->clear();
    // A time-series run is offered its own category alone, and other runs are not offered it, so a
    // run cannot cross over by way of this list.
    const bool ts = run_->ProblemCategory() == 2;
    if (ts) {
        c->addItem("Time Series", 2);
    } else {
        c->addItem("Function Finding", 0);
        c->addItem("Classification", 1);
        c->addItem("Logic Synthesis", 3);
    }
    // Leaves no category selected until ReadParameters selects the stored one. ApplyCategoryLayout
    // takes the empty selection as a sign to do nothing.
    c->setCurrentIndex(-1);
    ShowTimeSeriesFields(ts);
}

void ctlSettings::FillLinkingFunctions(std::int32_t category)
{
    // Clearing the list and selecting an entry both fire onLinkFunctionClick, which may ask about
    // the models. Callers therefore hold a Suspend scope.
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
    if (!run_ || itemData(widget_->cmbCategoria) != 3) return;
    const std::int32_t stored = RunHelper::GetRunParameterLong("set_gen#LinkingFunction", *run_);
    QComboBox* c = widget_->cmbLinkFunction;
    // Most runs stop here. For a logic run with 0 stored, findData(0) finds nothing among ids from
    // 10001 up, and the loop below adds "Addition" at the end and selects it.
    if (c->findData(stored) >= 0) return;
    for (const auto& e : kArithmeticLinking)
        if (e.id == stored) {
            c->addItem(e.text, e.id);
            c->setCurrentIndex(c->count() - 1);
        }
}

void ctlSettings::FillFitnessFunctions(std::int32_t category)
{
    QComboBox* c = widget_->cmbErrorType;
    // Painting stops while the list is rebuilt, so the half-filled states are not drawn.
    c->setUpdatesEnabled(false);
    c->clear();
    if (category == 1 || category == 3)
        for (const auto& e : kClassificationFitness) c->addItem(e.text, e.id);
    else
        for (const auto& e : kFunctionFindingFitness) c->addItem(e.text, e.id);
    // The former choice is lost here. Callers either read the stored value again or apply the
    // layout for the first entry.
    c->setCurrentIndex(0);
    c->setUpdatesEnabled(true);
}

void ctlSettings::ApplyCategoryLayout()
{
    SettingsPanelWidget& w = *widget_;
    if (w.cmbCategoria->currentIndex() < 0) return;
    // Starts from fields 0 to 9 all enabled, then takes away what the category does not use. The
    // check skips 5 and 6, for which operator[] would create an empty entry.
    for (int i = 0; i <= 9; ++i)
        if (w.txtOpVals.count(static_cast<std::int16_t>(i))) w.txtOpVals[static_cast<std::int16_t>(i)]->setEnabled(true);
    w.cmbErrorType->setEnabled(true);
    w.cmbLinkFunction->setEnabled(true);
    if (w.cmbLinkFunction->currentIndex() < 0 && w.cmbLinkFunction->count() > 0) w.cmbLinkFunction->setCurrentIndex(0);
    w.vsOpVals[1]->setMinimum(1);
    // The head size must be at least 1. Text that cannot be read is replaced as well.
    if (!isNumber(w.txtOpVals[1]->text()) || numberOf(w.txtOpVals[1]->text()) < 1) w.txtOpVals[1]->setText("1");
    w.frCustFunc->setEnabled(false);
    w.cmdTestFunction->setEnabled(false);
    w.txtCustomFitnessFunction->setEnabled(false);
    for (std::int16_t i : {12, 11, 17}) w.txtOpVals[i]->setEnabled(false);
    const std::int32_t category = itemData(w.cmbCategoria);
    // Fields the category has no use for: the threshold (9) is off outside classification, while
    // selection range and precision (7, 8) are off for classification and logic. Logic also loses
    // the two time-series fields (3, 4).
    std::vector<std::int16_t> off;
    switch (category) {
    case 0:
    case 2: off = {9}; break;
    case 1: off = {8, 7}; break;
    case 3: off = {3, 4, 8, 7, 9}; break;
    default: break;
    }
    for (std::int16_t i : off) w.txtOpVals[i]->setEnabled(false);
    // Has to follow the changes above, since each bar copies the enabled state of its field.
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
    // Everything that depends on the function is switched off first, so a function that matches no
    // branch below, such as id 5, leaves these fields disabled.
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
    // Ids 0 and 2 use both selection range and precision, ids 1 and 3 precision alone.
    if (id == 0 || id == 2) {
        on(7);
        on(8);
    } else if (id == 1 || id == 3) {
        on(8);
    } else if (id == 11 || id == 12 || (id >= 14 && id <= 25) || id == 27) {
        if (category != 1 && category != 3) on(8);
        // Logic synthesis shares this list of functions but has no rounding threshold.
        if (category == 1) on(9);
    } else if (id == 13) {
        w.frCustFunc->setEnabled(true);
        w.cmdTestFunction->setEnabled(true);
        w.txtCustomFitnessFunction->setEnabled(true);
        // Enabling the frame does not bring these fields back, because each was disabled on its
        // own above.
        for (std::int16_t i : {12, 11, 17}) on(i);
        if (category == 1) on(9);
        if (category == 2) {
            // For a time series the prediction mode on show decides whether the testing limit is
            // visible. In other categories ReinitFunctionFrame decides by whether a testing set
            // exists.
            const bool testing = itemData(w.cmbTimeSeriesMode) == 1;
            w.lblOpVals[17]->setVisible(testing);
            w.txtOpVals[17]->setVisible(testing);
        }
        {
            // Clearing the box would otherwise run onParsimonyClick and save while the layout is
            // still changing.
            Suspend suspend(*this);
            w.chkWithParsimony->setChecked(false);
        }
        w.chkWithParsimony->setEnabled(false);
    }
}

void ctlSettings::ApplyComplexityIncreaseState()
{
    const bool on = widget_->chkAGC->isChecked();
    // Each field is switched together with its bar and label, since nothing else brings the three
    // into line after this.
    for (std::int16_t i : {13, 14, 15}) {
        widget_->lblOpVals[i]->setEnabled(on);
        widget_->txtOpVals[i]->setEnabled(on);
        widget_->vsOpVals[i]->setEnabled(on);
    }
}

void ctlSettings::SyncFieldLabels()
{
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
    // The complexity limit counts genes, so it may not be lower than the current gene count. With
    // 5 genes, an entry of 3 becomes 5.
    if (numberOf(w.txtOpVals[15]->text()) < numberOf(w.txtOpVals[0]->text())) w.txtOpVals[15]->setText(w.txtOpVals[0]->text());
    // The limit stands in for the gene count here, to test whether a chromosome grown to it would
    // still fit.
    std::int32_t genes = wholeOf(w.txtOpVals[15]->text());
    std::int32_t head = wholeOf(w.txtOpVals[1]->text());
    const std::int32_t arity = std::max(1, run_->FunctionSet()->MaxArity());
    const auto algorithm = static_cast<std::int32_t>(run_->Algorithm());
    // Lengths up to 2049 fit. From 2050 on the limit is lowered.
    if (RunHelper::ChromosomeLength(genes, head, arity, algorithm) < 2050) return;
    RunHelper::ReduceHeadAndGenes(genes, head, arity, 1, algorithm);
    // Only the reduced gene count is written. The head size is a local copy, so any change to it
    // is dropped.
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
    // Read from the run and not from the mode list, because FillProblemCategories calls this
    // before the stored mode has been loaded into that list.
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
    if (!w.vsOpVals.count(i)) return;
    // The two setText calls below would otherwise start onOpValChanged, which calls this method
    // itself.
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
    // Empty or zero fields count as 1 here, so the length is worked out for at least one gene and
    // one head position.
    std::int32_t genes = std::max(1, wholeOf(w.txtOpVals[0]->text()));
    std::int32_t head = std::max(1, wholeOf(w.txtOpVals[1]->text()));
    const std::int32_t arity = std::max(1, run_->FunctionSet()->MaxArity());
    const auto algorithm = static_cast<std::int32_t>(run_->Algorithm());
    if (RunHelper::ChromosomeLength(genes, head, arity, algorithm) > kChromosomeLimit) {
        const std::int32_t oldHead = head;
        // Genes and head are passed by reference and come back reduced; the fields are then
        // rewritten from them.
        RunHelper::ReduceHeadAndGenes(genes, head, arity, 1, algorithm);
        {
            Suspend suspend(*this);
            w.txtOpVals[0]->setText(QString::number(genes));
            w.txtOpVals[1]->setText(QString::number(head));
            syncField(0);
            syncField(1);
        }
        // A smaller gene count can be seen in the field and gets no message. Only a shortened head
        // is announced.
        if (head != oldHead)
            showInfo("One gene of head size " + std::to_string(oldHead) +
                     " does not fit in a chromosome of at most 2049 positions: the head size is now " +
                     std::to_string(head) + ".");
        // Must stay outside the scope above, because ClampMaxComplexity does nothing while events
        // are suspended.
        ClampMaxComplexity();
    }
    // Worked out again from the values after any reduction, so the label matches the two fields.
    w.chromSize->setText(QString::number(RunHelper::ChromosomeLength(genes, head, arity, algorithm)));
    w.maxAr->setText(QString::number(arity));
}

void ctlSettings::ClearCustomFitnessFunction()
{
    SettingsPanelWidget& w = *widget_;
    w.cmdTestFunction->setEnabled(false);
    w.txtCustomFitnessFunction->setEnabled(false);
    {
        // The change handler would otherwise save the emptied editor over the function stored in
        // the run.
        Suspend suspend(*this);
        w.txtCustomFitnessFunction->clear();
    }
    w.txtErrors->clear();
    ReinitFunctionFrame();
}

void ctlSettings::ReinitFunctionFrame()
{
    // The testing limit means something only if there is a testing set. GetValue lets other code
    // ask for this update by name.
    const bool testing = run_ && static_cast<bool>(run_->GetDataSet(2));
    widget_->lblOpVals[17]->setVisible(testing);
    widget_->txtOpVals[17]->setVisible(testing);
}

// ---- time series ----------------------------------------------------------------------

void ctlSettings::PrepareTestingPredictions()
{
    SettingsPanelWidget& w = *widget_;
    Suspend suspend(*this);
    // Prediction mode allows 0 testing predictions, so the bar may go down to 0. In testing mode
    // at least 1 is needed.
    if (itemData(w.cmbTimeSeriesMode) == 0 || w.cmbTimeSeriesMode->currentIndex() < 0) {
        w.vsOpVals[16]->setMinimum(0);
    } else {
        const std::int32_t stored = TimeSeriesHelpers::GetTimeSeriesTestSamples(*run_);
        // A stored 0 has no meaning in testing mode and is shown as 10.
        w.txtOpVals[16]->setText(QString::number(stored == 0 ? 10 : stored));
        w.vsOpVals[16]->setMinimum(1);
    }
}

void ctlSettings::RestoreTimeSeriesSettings()
{
    // Undoes a refused edit. This works because onOpValChanged leaves time-series values unsaved,
    // so the run still holds the earlier ones.
    SettingsPanelWidget& w = *widget_;
    Suspend suspend(*this);
    const auto stored = [&](const char* key) {
        return QString::number(std::max(0, RunHelper::GetRunParameterLong(key, *run_)));
    };
    w.txtOpVals[3]->setText(stored("set_gen#tsEmbeddDim"));
    w.txtOpVals[4]->setText(stored("set_gen#tsDelayTime"));
    w.txtOpVals[16]->setText(stored("set_gen#tsTestSamples"));
    for (int i : {3, 4, 16}) syncField(i);
    selectItemData(w.cmbTimeSeriesMode, std::max(0, RunHelper::GetRunParameterLong("set_gen#tsIsTesting", *run_)));
}

void ctlSettings::onTimeSeriesTimer()
{
    tmrUpdateTS_.stop();
    if (suspended_ || !run_) return;
    Hourglass wait;
    SettingsPanelWidget& w = *widget_;
    // The fourth entry is the host's reply: it starts as false, and true means the new values were
    // refused.
    qlm::VariantArray args{qlm::Variant(wholeOf(w.txtOpVals[3]->text())), qlm::Variant(wholeOf(w.txtOpVals[4]->text())),
                           qlm::Variant(wholeOf(w.txtOpVals[16]->text())), qlm::Variant(false)};
    try {
        raise("TimeSeriesValuesChanged", args);
        if (args[3].toBool()) {
            RestoreTimeSeriesSettings();
            return;
        }
        // The new embedding and delay change how many rows the series yields, so both counts are
        // read again from the data sets.
        w.txtOpVals[10]->setText(QString::number(rowsOf(*run_, 1)));
        w.txtOpVals[18]->setText(QString::number(rowsOf(*run_, 2)));
        InvalidateModels();
        // From here on the run holds the new time-series values, and there is no way back to the
        // old ones.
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
        // Choosing the mode the run already has is no change, so it must neither ask about the
        // models nor invalidate them.
        if ((selected == 1) == storedTesting) return;
        Hourglass wait;
        if (run_->HasModels() && !ConfirmInvalidation("the Prediction Mode")) {
            Suspend suspend(*this);
            // Puts the old mode back without running this handler a second time.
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
                    // Proposes a tenth of the testing rows, at most 10: 64 rows give 6.4 and so 6,
                    // while 250 rows give 25, which is cut to 10.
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
        // The host is asked before anything is saved, so RestoreTimeSeriesSettings can still find
        // the old values in the run.
        raise("TimeSeriesValuesChanged", args);
        if (!args[3].toBool()) {
            Suspend suspend(*this);
            w.txtOpVals[10]->setText(QString::number(rowsOf(*run_, 1)));
            w.txtOpVals[18]->setText(QString::number(rowsOf(*run_, 2)));
        } else {
            RestoreTimeSeriesSettings();
        }
        InvalidateModels();
        MarkChanged();
        // Reads the mode from the run, so it has to come after MarkChanged has stored it.
        ShowTimeSeriesFields(true);
        RefreshControls();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbTimeSeriesMode_Click");
    }
}

// ---- numeric fields --------------------------------------------------------------------

void ctlSettings::onOpValChanged(std::int32_t index)
{
    // The order of the steps counts: unreadable text is replaced, time-series values are checked,
    // the user is asked about models, limits are applied, and the value is saved last. Texts set
    // by the handler itself are mostly set under Suspend to avoid running it again.
    if (suspended_ || !run_) return;
    SettingsPanelWidget& w = *widget_;
    const auto n = static_cast<std::int16_t>(index);
    QLineEdit* edit = w.txtOpVals[n];
    try {
        // The threshold is the one field here that may hold unfinished text. It skips the
        // questions about models below and is saved at once.
        if (n == 9) {
            // A number in the making stays as typed: "1e", "1e-", "-".
            const QString t = edit->text();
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
        const bool timeSeries = n == 3 || n == 4 || n == 16;
        // An emptied fitness limit becomes 0 without running the handler again, so the steps below
        // go on with it.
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
            showCritical(TimeSeriesHelpers::TimeSeriesErrorMessage(n));
            RestoreTimeSeriesSettings();
            Suspend suspend(*this);
            RefreshControls();
            return;
        }
        if (run_->HasModels()) {
            // Rebuilds the key that bind stored on the field, such as "set_gen#Head", to look up
            // the value before the edit.
            const std::string key = edit->property("DataMember").toString().toStdString() + "#" +
                                    edit->property("Tag").toString().toStdString();
            const qlm::Variant stored = RunHelper::TryGetRunParameter(key, *run_, qlm::Variant(0));
            double value = numberOf(edit->text());
            if (w.vsOpVals.count(n)) {
                const QScrollBar* bar = w.vsOpVals[n];
                // Compares what the field will hold after syncField, not what was typed. With a
                // bar ending at 101 an entry of 250 counts as 100, and if 100 is stored there is
                // no change to ask about.
                value = std::clamp(std::nearbyint(value), double(bar->minimum()), double(bar->maximum() - 1));
            }
            // An unchanged value ends here without a question and without touching the models.
            // syncField still tidies the text.
            if (RunHelper::ReadsAsNumber(stored) && RunHelper::ToDouble(stored) == value) {
                syncField(n);
                return;
            }
            if (SettingsControlHelper::InvalidatesModels(n)) {
                if (!ConfirmInvalidation(SettingsControlHelper::ChangePromptSubject(n))) {
                    // The refused entry is replaced by the stored value, in the user's number
                    // format if it is a number and as plain text otherwise.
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
                // These settings leave the models valid but affect how they are judged, so the run
                // is marked and its analysis removed.
                run_->setIsDirty(true);
                // The value -1 is no id from the fitness lists. onErrorTypeClick sends the id of
                // the chosen function in the same event.
                qlm::VariantArray args{qlm::Variant(-1)};
                raise("FitnessFunctionChanged", args);
                AnalysisHelper::RemoveAnalysis(*run_);
            }
        }
        if (n == 10 || n == 18) {
            if (numberOf(edit->text()) <= 0) {
                Suspend suspend(*this);
                edit->setText("1");
            }
            raise("SamplesChanged");
        }
        // The two fitness limits have no bar and no row count to respect, so they are saved here
        // and the steps below are skipped.
        if (n == 11 || n == 17) {
            MarkChanged();
            return;
        }
        if (w.vsOpVals.count(n)) {
            // Starts the deferred update once and lets further edits join it; onTimeSeriesTimer
            // reads the three fields when it fires.
            if (timeSeries && !tmrUpdateTS_.isActive()) tmrUpdateTS_.start();
            syncField(n);
        }
        if (n == 10 || n == 18) {
            // A sample count cannot exceed the rows there are: with 300 rows an entry of 500
            // becomes 300.
            const std::int32_t rows = rowsOf(*run_, n == 10 ? 1 : 2);
            if (numberOf(edit->text()) > rows) {
                Suspend suspend(*this);
                edit->setText(QString::number(rows));
            }
        }
        // Index 0 is the gene count and 1 the head size. The check may lower both, so it must come
        // before the save.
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
        // The bar runs backwards: its upper arrow lowers the bar's value and so raises the number.
        // With a maximum of 101, position 1 shows 100 and position 100 shows 1. Setting the text
        // runs onOpValChanged, which does the checks and the saving.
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
        // Offers the full row count of the set. It is set as if typed, so onOpValChanged still
        // asks about the models where needed.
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
            // Refilling the lists fires their handlers several times. The scope silences them, and
            // a single save follows once the layout is complete.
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
        // A negative stored value is treated as 0, the id of addition.
        const std::int32_t stored =
            std::max(0, RunHelper::GetRunParameterLong("set_gen#LinkingFunction", *run_));
        if (itemData(widget_->cmbLinkFunction) == stored) return;
        if (run_->HasModels() && !ConfirmInvalidation("the Linking Function")) {
            Suspend suspend(*this);
            // Returns to the stored function without firing this handler again.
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
    // Needs no run, unlike the other handlers: the host has to hear of a page change in any case.
    if (suspended_) return;
    try {
        qlm::VariantArray args{qlm::Variant(widget_->tcSettings->currentIndex())};
        raise("SelectedTabChanged", args);
        UpdateDefaultsButton();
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
        w.frCustFunc->setEnabled(false);
        w.cmdTestFunction->setEnabled(false);
        w.txtCustomFitnessFunction->setEnabled(false);
        for (std::int16_t i : {12, 11, 17}) w.txtOpVals[i]->setEnabled(false);
        // Messages from an earlier test would no longer fit the function now chosen.
        w.txtErrors->clear();
        ApplyFitnessFunctionLayout();
        SyncFieldLabels();
        if (!suspended_) {
            qlm::VariantArray args{qlm::Variant(itemData(w.cmbErrorType))};
            raise("FitnessFunctionChanged", args);
            MarkChanged();
        }
        // Comes after the layout, since Supports looks at whether the custom function's editor is
        // enabled.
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
        // An empty text also passes this test, because all_of is true for an empty range.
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
        // Asks whether the field is hidden within the panel, whatever the state of the panel
        // itself. A hidden testing limit is not checked.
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
        // A timeout that cannot be read is replaced by 1000 before the function is tested.
        if (!isNumber(w.txtOpVals[12]->text())) w.txtOpVals[12]->setText("1000");
        // The compile step is given the run and not the editor's text, so the text has to be saved
        // first.
        MarkChanged();
        std::string message;
        show(FitnessFunctionHelpers::CompileCustomFitness(*run_, message) ? "Correct function." : message);
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdTestFunction_Click");
        w.txtErrors->setPlainText(w.txtErrors->toPlainText() + "\nError evaluating function.");
    }
}

// ---- genetic operators -------------------------------------------------------------------

void ctlSettings::ResetGeneticOperators()
{
    // These zeros are placeholders until ReadParameters loads the stored rates. The presets come
    // from onDefaults and are not used here.
    Suspend suspend(*this);
    for (QLineEdit* edit : widget_->txtGeneOps) edit->setText("0");
}

void ctlSettings::onGeneOpChanged(std::int32_t index)
{
    if (suspended_ || !run_) return;
    try {
        QLineEdit* edit = widget_->txtGeneOps[static_cast<std::size_t>(index)];
        if (!isNumber(edit->text())) {
            // Setting the text runs this handler again with "0", and that inner call does the
            // saving; hence the return. The test for negative numbers works the same way.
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
        for (QLineEdit* edit : widget_->txtGeneOps) {
            const double v = numberOf(edit->text());
            // Goes through all eight rates, not just the one that was left. An entry of 1.5
            // becomes 1, and the changed text is saved by onGeneOpChanged.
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
    const bool bits = run_->ProblemCategory() == 3;
    // Logic synthesis has its own limit for the number of constants, and the category is known
    // only now that there is a run.
    w.vsNCnsc->setMaximum(constantsUpDownMaximum(bits));
    w.txtNCncs->setText(QString::number(w.vsNCnsc->minimum()));
    w.txtNCVals[0]->setText("0");
    // Logic constants are bits, so their range starts as 0 to 1. Other categories start with 0 for
    // both bounds.
    w.txtNCVals[1]->setText(bits ? "1" : "0");
    for (QLineEdit* edit : w.txtNCGeneOps) edit->setText("0");
    w.cmbNCType->setCurrentIndex(0);
    w.chkUseNCs->setChecked(false);
    // Clearing the box under Suspend does not run onUseNCsClick, so the fields have to be disabled
    // directly.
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
    // Logic synthesis allows single bits only: the type is fixed to integer and locked again after
    // being enabled above, and each bound takes one character.
    if (run_ && run_->ProblemCategory() == 3 && enabled) {
        Suspend suspend(*this);
        w.cmbNCType->setCurrentIndex(0);
        w.cmbNCType->setEnabled(false);
        for (QLineEdit* edit : w.txtNCVals) edit->setMaxLength(1);
    } else {
        // 32767 is the usual maximum of a QLineEdit, so this lifts the one-character limit left by
        // a logic run.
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
                // The click has already changed the box, so refusing means switching it back,
                // under Suspend to avoid a second question.
                w.chkUseNCs->setChecked(!w.chkUseNCs->isChecked());
                return;
            }
            InvalidateModels();
        }
        EnableNumericalConstants(w.chkUseNCs->isChecked());
        MarkChanged();
        // Stands between two saves on purpose. The first gives the run the new switch before its
        // function set and algorithm are read here; the second stores a gene count or head size
        // that had to be reduced.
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
    // Blanks around the number are removed from the field itself, so the saved text has none
    // either.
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
    if (value == 0 && trimmed != "0" && !trimmed.startsWith("-0")) {
        Suspend suspend(*this);
        edit->setText("0");
    }
    // With the integer type the bounds stop at the 32-bit range: 3000000000 becomes 2147483647.
    // Floating-point bounds are not limited here.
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
            Suspend suspend(*this);
            w.txtNCncs->setText(QString::number(w.vsNCnsc->minimum()));
        }
        if (run_->HasModels()) {
            const qlm::Variant stored = RunHelper::GetRunParameter("set_ncs#NCnumconsts", *run_, qlm::Variant(0));
            // Models are at stake only if the number really differs from the stored one; the same
            // number written in another way raises no question.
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
            Suspend suspend(*this);
            // Rounded to a whole number first, so that the text handed to SyncUpDown is in plain
            // form.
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
    // Reversed in the same way as the numbered bars. The new text runs onNCncsChanged, where the
    // question about the models and the saving take place.
    widget_->txtNCncs->setText(QString::number(widget_->vsNCnsc->maximum() - widget_->vsNCnsc->value()));
}

void ctlSettings::onNCTypeClick()
{
    if (suspended_ || !run_ || !initialised_) return;
    try {
        // Changing to integers converts both bounds; changing to floating-point leaves them as
        // they are.
        if (itemData(widget_->cmbNCType) == 0) {
            Suspend suspend(*this);
            for (QLineEdit* edit : widget_->txtNCVals) {
                double v = 0;
                // A bound that cannot be read or does not fit 32 bits becomes 0 instead of the
                // nearest limit: 2.7 gives 3, but 5e9 gives 0. The range test also keeps the cast
                // below defined.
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
        // Unlike the rates on the operators page, these are capped while typing. The corrected
        // text runs this handler again, and that call saves it.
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
    const int page = widget_->tcSettings->currentIndex();
    // Each setText runs the field's change handler, which checks and saves the value. The presets
    // are written in the user's number format, so 0.044 appears as "0,044" where the comma is the
    // decimal sign.
    if (page == 2)
        for (int i = 0; i < 8; ++i) widget_->txtGeneOps[static_cast<std::size_t>(i)]->setText(localNumber(kGeneOps[i].preset));
    else if (page == 3)
        for (int i = 0; i < 4; ++i)
            widget_->txtNCGeneOps[static_cast<std::size_t>(i)]->setText(localNumber(kNCGeneOps[i].preset));
}

namespace {
// The workspace hosts this panel as "Settings".
const bool registered = [] {
    // Runs while static objects are initialised, so the panel is known before any code asks for it
    // by name. make_shared is required because the panel calls shared_from_this when it raises
    // events.
    Base::RegisterPanel("Settings", [] { return std::make_shared<ctlSettings>(); });
    return true;
}();
}  // namespace

}  // namespace TAL4BaseControl
