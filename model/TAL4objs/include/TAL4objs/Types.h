#pragma once
// The object model's own enumerations, error numbers and records.

#include <cstdint>
#include <string>

namespace TAL4objs {

// The library's name, the source of the run's errors.
inline constexpr const char* kLibrarySource = "TAL4objs";
// The source of the parameter dictionary's errors.
inline constexpr const char* kDictionarySource = "TALobjs";

enum RunErrors : std::int32_t {
    ErrLoadingEvxFile = 42000,
    ErrParametersNotReady = 42001,
    ErrParametersNotImplemented = 42002,
    ErrModelError = 42003,
    ErrFileSysAccess = 42004,
    ErrTypeofErrorNotFound = 42006,
    ErrSavingRun = 42007,
    ErrDataFileNotFound = 42008,
    ErrReloadingDataSet = 42009,
};

// The number with which a data set reports a data file it cannot find.
inline constexpr std::int32_t ErrDataSetFileMissing = 41007;
// The number with which a data set reports damaged stored values (no value,
// a text that is no number, a column out of its place); the run's load
// raises 42000 with the data set's description, which names the table, the
// record and the column.
inline constexpr std::int32_t kStoredDataDamaged = 41011;

enum DictionaryErrors : std::int32_t {
    ErrorKeyExists = 12000,   // "Key already exists in dictionary."
    ErrorOutOfBounds = 12001, // "Out of bounds."
    ErrorKeyNotFound = 12002, // "Key not found."
    ErrorInvalidXml = 42900,  // "Invalid XML."
};

enum FunctionSetErrors : std::int32_t {
    fseFunctionNotFound = 26500,
    fseXMLErrorUnexpected = 26501,
    fseUnsupportedType = 26502,
    fseMissingFunctionSet = 26503,
    fseDuplicateFunction = 26504,
};

// Only atBasic and atBasicRand are ever reported by a run.
enum AlgorithmType : std::int32_t {
    atBasic = 0,
    atBasicWithDefFunctions = 1,
    atBasicRand = 2,
    atBasicRandWithDefFunctions = 3,
};

// What a run's save writes.
enum IPersistSaveWhat : std::int32_t {
    pwAll = -1,                 // parameters; function set; models (when any); training set; testing set (when any)
    pwParameters = 0,
    pwFunctionSet = 1,
    pwModels = 2,               // models, also when there are none
    pwTrainingSet = 3,
    pwTestingSet = 4,           // when there is one
    pwAllSets = 5,              // training set; testing set (when any)
    pwAllMinusSets = 6,         // parameters; function set; models (when any)
    pwAllMinusSetsModels = 7,   // parameters; function set
    pwModelsAndParams = 8,      // parameters; models (when any)
    pwModelsUpdateSelected = 9, // only the Selected flags of the stored models
};

enum FunctionType : std::int32_t {
    ftNative = 0,  // built-in function
    ftDDF = 1,     // dynamically defined (script) function
    ftUDF = 2,     // user-defined (script) function
    ftSymbol = 3,
    ftTerminal = 1000,
    ftTerminalDc = 1001,
};

// Positions of the ten attributes of a function-set item.
enum FSItemAttrsEnum : std::int32_t {
    fiaIndex = 0,
    fiaName = 1,
    fiaArity = 2,
    fiaSelected = 3,
    fiaEditable = 4,
    fiaShortDef = 5,
    fiaSymbol = 6,
    fiaWeight = 7,
    fiaItemType = 8,
    fiaParamLst = 9,
};

// The same positions under a second name.
enum FunctionSetAttributes : std::int32_t {
    fsaIndex = 0,
    fsaName = 1,
    fsaArity = 2,
    fsaSelected = 3,
    fsaEditable = 4,
    fsaShortDef = 5,
    fsaSymbol = 6,
    fsaWeight = 7,
    fsaItemType = 8,
    fsaParameterList = 9,
};

// The function that joins the genes of a model.
enum LinkingFunctionEnum : std::int32_t {
    lfNone = -1,
    Addition = 0,
    Subtraction = 1,
    Multiplication = 2,
    Division = 3,
    LS_AND = 10001,
    LS_OR = 10002,
    LS_NAND = 10003,
    LS_NOR = 10004,
    LS_XOR = 10005,
    LS_NXOR = 10006,
    LS_LT = 10022,
    LS_GT = 10023,
    LS_LOE = 10024,
    LS_GOE = 10025,
};

// One function-set item as a record.
struct FunctionItem {
    std::int32_t Index = 0;
    std::int32_t Weight = 0;
    std::int32_t Arity = 0;
    FunctionType ItemType = ftNative;
    bool Checked = false;
    bool Editable = false;
    std::string Name;
    std::string symbol;
    std::string ShortDefinition;
    std::string Body;
    std::string ParameterList;
};

}  // namespace TAL4objs
