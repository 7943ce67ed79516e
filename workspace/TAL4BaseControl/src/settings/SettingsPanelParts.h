/*
 * Holds the tables that describe the panel's fields and list entries, with helpers that turn typed
 * text into bounded numbers and combo selections into ids. Text goes through readNumber; numberOf
 * turns a failure into 0 and wholeOf then clamps and rounds, so code that must tell a bad entry
 * from a real 0 asks isNumber first. The indexes and ids are the numbers the panel code branches
 * on, so a change here changes behaviour there.
 */
#pragma once
// The field tables, number readers and prompts the settings panel's
// sources share.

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

namespace TAL4BaseControl {

namespace {

constexpr const char* kObject = "ctlSettings";

// Data type codes of the binding.
constexpr int kInteger = 2, kLong = 3, kDouble = 5, kText = 8, kBoolean = 11;

// Records on the widget which run parameter it stands for, as dynamic properties. The gene count,
// for instance, carries set_gen and Genes, the pair that parameter keys write as set_gen#Genes.
inline void bind(QWidget* w, const char* nameSpace, const char* element, int type)
{
    w->setProperty("DataMember", QString::fromLatin1(nameSpace));
    w->setProperty("Tag", QString::fromLatin1(element));
    w->setProperty("DataField", type);
}

// A number typed in the user's locale (the fixed form is read as well).
inline bool readNumber(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    // The user's locale goes first, so a text that both forms accept gets its local meaning. The
    // output is overwritten even when the result is false.
    value = QLocale().toDouble(t, &ok);
    if (!ok) value = QLocale::c().toDouble(t, &ok);
    // Qt's parser also accepts inf and nan; the finite check turns them away before they reach a
    // field or a cast.
    return ok && std::isfinite(value);
}

inline bool isNumber(const QString& text)
{
    double v = 0;
    return readNumber(text, v);
}

inline double numberOf(const QString& text)
{
    double v = 0;
    return readNumber(text, v) ? v : 0.0;
}

inline std::int32_t wholeOf(const QString& text)
{
    const double v = numberOf(text);
    // The bounds are tested before the cast, because casting a double outside the int32 range is
    // undefined. Thus 3e9 gives 2147483647. Halves go to the even neighbour in the default
    // rounding mode: 2.5 gives 2 and 3.5 gives 4.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(std::nearbyint(v));
}

inline QString localNumber(double v) { return QLocale().toString(v, 'g', 15); }

inline void selectItemData(QComboBox* combo, std::int32_t value)
{
    // findData returns -1 for a value that is not in the list, which clears the selection instead
    // of keeping the old one.
    combo->setCurrentIndex(combo->findData(value));
}

inline std::int32_t itemData(const QComboBox* combo)
{
    // -1 means that nothing is selected; the ids in the tables below are 0 or more, so the two
    // cannot be confused.
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

// The keys of the operator-rate fields and their defaults.
struct RateField {
    const char* element;
    const char* caption;
    double preset;
};
// The size is written out, so a row taken away without lowering it would leave a last entry with
// null strings.
constexpr RateField kGeneOps[8] = {
    {"Mutation", "Mutation:", 0.044},          {"Inversion", "Inversion:", 0.1},
    {"OnePointRec", "One-Point Recombination:", 0.3}, {"TwoPointRec", "Two-Point Recombination:", 0.3},
    {"GeneRec", "Gene Recombination:", 0.1},    {"GeneTransp", "Gene Transposition:", 0.1},
    {"IS", "IS Transposition: ", 0.1},         {"RIS", "RIS Transposition:", 0.1},
};
constexpr RateField kNCGeneOps[4] = {
    {"NCmutation", "RNC Mutation:", 0.01},
    {"NCdcMutation", "Dc Mutation:", 0.044},
    {"NCdcTransp", "Dc IS Transposition:", 0.1},
    {"NCdcInversion", "Dc Inversion:", 0.1},
};

struct OpField {
    // Key of the field in the panel's label, text and spinner maps, not its place in this table:
    // Head Size comes first below but has key 1.
    std::int16_t index;
    const char* caption;
    const char* nameSpace;
    const char* element;
    int type;
    int maxLength;  // 0: none
};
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
inline int upDownMaximum(int index)
{
    namespace limits = RunFileFormat::limits;
    // Were a setting's largest value 100, its bar would run to 101. An index without a case of its
    // own, such as 16, gets the testing predictions limit.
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
    default: return above(limits::TestingPredictions);
    }
}

inline int constantsUpDownMaximum(bool logic)
{
    namespace limits = RunFileFormat::limits;
    return static_cast<int>((logic ? limits::kLogicConstantsPerGene : limits::ConstantsPerGene.maximum) + 1);
}

inline bool isWholeNumberField(int index)
{
    // True for the fields bound as kLong and also for the timeout, 12, which kOpFields binds as
    // kDouble; 7, 8, 9, 11 and 17 stay fractional.
    return (index >= 0 && index <= 4) || index == 10 || (index >= 12 && index <= 16) || index == 18;
}

struct FitnessEntry {
    const char* text;
    std::int32_t id;
};
// Custom must stay the last row of both fitness lists, since Restore selects it by position. Its
// id, 13, is the only one the two lists share.
constexpr FitnessEntry kClassificationFitness[] = {
    {"Number of Hits", 23}, {"Hits with Penalty", 11}, {"Accuracy", 24}, {"Squared Accuracy", 25},
    {"Sensitivity/Specificity", 12}, {"PPV/NPV", 14}, {"SSPN", 22}, {"MSE", 16}, {"RMSE", 17}, {"MAE", 18},
    {"RSE", 19}, {"RRSE", 20}, {"RAE", 21}, {"R-square", 15}, {"Correlation Coefficient", 27}, {"Custom", 13},
};
constexpr FitnessEntry kFunctionFindingFitness[] = {
    {"Relative with SR", 0}, {"Relative/Hits", 1}, {"Absolute with SR", 2}, {"Absolute/Hits", 3},
    {"R-square", 4}, {"Correlation Coefficient", 26}, {"MSE", 5}, {"RMSE", 6}, {"MAE", 7}, {"RSE", 8},
    {"RRSE", 9}, {"RAE", 10}, {"rMSE", 28}, {"rRMSE", 29}, {"rMAE", 30}, {"rRSE", 31}, {"rRRSE", 32},
    {"rRAE", 33}, {"Custom", 13},
};
// These ids start above 10000 and never meet the arithmetic ones, 0 to 3, so a stored id alone
// tells which kind of linking a run uses.
constexpr FitnessEntry kLogicalLinking[] = {
    {"And", 10001}, {"Or", 10002}, {"Nand", 10003}, {"Nor", 10004}, {"Xor", 10005}, {"Nxor", 10006},
    {"Less Than", 10022}, {"Greater Than", 10023}, {"Less Or Equal", 10024}, {"Greater Or Equal", 10025},
};
constexpr FitnessEntry kArithmeticLinking[] = {
    {"Addition", 0}, {"Subtraction", 1}, {"Multiplication", 2}, {"Division", 3}};

inline void showCritical(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.AppName("Quillmar");
    prompt.PromptShow(text, TAL4Utilities::mb::Critical);
}

inline void showInfo(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.AppName("Quillmar");
    prompt.PromptInfo(text);
}

inline std::int32_t rowsOf(TAL4objs::Run& run, std::int32_t setType)
{
    auto ds = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(setType));
    return ds ? ds->Rows() : 0;
}

using Suspend = InterfaceHelpers::SuspendScope;

}  // namespace

}  // namespace TAL4BaseControl
