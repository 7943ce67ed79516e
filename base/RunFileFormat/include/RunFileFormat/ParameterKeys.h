#pragma once
// The run parameters of the run file's RunParameters table: every key the
// system uses, with the type code its writers give it, and the value column
// a type code selects. The object model writes these rows and the engines
// read them, so the keys are spelled here once for both. Plain C++, no Qt.
//
// A key is "namespace#element"; keys::set_gen::Head is {"set_gen#Head", 3}.
// Readers take each key from the one column its type code selects (integers
// from intvalue, reals from floatvalue, texts from longtextvalue), so a
// writer that stores a key under another code hides it from them.
//
// set_ff#ErrorType is written with 3 by the run and with 2 by the settings
// panel (both integer codes). The display keys of results_status carry the
// codes of their labels; the functions panel's selector state is text.

#include <cstdint>
#include <string_view>

namespace RunFileFormat {

struct ParameterKey {
    const char* key;    // "namespace#element"
    std::int32_t type;  // the type code of its writers

    constexpr std::string_view text() const { return key; }
    constexpr std::string_view nameSpace() const { return text().substr(0, text().find('#')); }
    constexpr std::string_view element() const { return text().substr(text().find('#') + 1); }
};

// The value columns of a RunParameters row. A row holds its value in the
// column of its type code and -1, -1 or '--' in the other two.
enum class ValueColumn { Integer, Real, Text };

// 2, 3: intvalue; 4, 5: floatvalue; every other code: longtextvalue.
constexpr ValueColumn columnOf(std::int32_t type)
{
    if (type == 2 || type == 3) return ValueColumn::Integer;
    if (type == 4 || type == 5) return ValueColumn::Real;
    return ValueColumn::Text;
}

constexpr const char* columnName(ValueColumn column)
{
    switch (column) {
    case ValueColumn::Integer: return "intvalue";
    case ValueColumn::Real: return "floatvalue";
    case ValueColumn::Text: break;
    }
    return "longtextvalue";
}

// The catalogue: KEY(namespace, element, type code) for every key.
#define RUNFILE_PARAMETER_KEYS(KEY) \
    KEY(set_gen, ProblemCategory, 2) \
    KEY(set_gen, Head, 3) \
    KEY(set_gen, Genes, 3) \
    KEY(set_gen, Chromosomes, 3) \
    KEY(set_gen, LinkingFunction, 3) \
    KEY(set_gen, tsEmbeddDim, 3) \
    KEY(set_gen, tsDelayTime, 3) \
    KEY(set_gen, tsTestSamples, 3) \
    KEY(set_gen, tsIsTesting, 2) \
    KEY(set_gen, SaveRunHistory, 11) \
    KEY(set_gen, ACIEnabled, 11) \
    KEY(set_gen, ACICycles, 3) \
    KEY(set_gen, ACIGenerations, 3) \
    KEY(set_gen, ACIMaxComplexity, 3) \
    KEY(set_gop, Mutation, 5) \
    KEY(set_gop, Inversion, 5) \
    KEY(set_gop, IS, 5) \
    KEY(set_gop, RIS, 5) \
    KEY(set_gop, GeneTransp, 5) \
    KEY(set_gop, OnePointRec, 5) \
    KEY(set_gop, TwoPointRec, 5) \
    KEY(set_gop, GeneRec, 5) \
    KEY(set_ncs, NCuse, 11) \
    KEY(set_ncs, NCtype, 2) \
    KEY(set_ncs, NCnumconsts, 3) \
    KEY(set_ncs, NClbound, 5) \
    KEY(set_ncs, NCubound, 5) \
    KEY(set_ncs, NCmutation, 5) \
    KEY(set_ncs, NCdcMutation, 5) \
    KEY(set_ncs, NCdcTransp, 5) \
    KEY(set_ncs, NCdcInversion, 5) \
    KEY(set_ff, ErrorType, 3) \
    KEY(set_ff, WithParsimony, 11) \
    KEY(set_ff, SelectionRange, 5) \
    KEY(set_ff, Precision, 5) \
    KEY(set_ff, Threshold, 5) \
    KEY(set_ff, CustomFitnessFunction, 8) \
    KEY(set_ff, CFFTrainMaxFitness, 5) \
    KEY(set_ff, CFFTestMaxFitness, 5) \
    KEY(set_ff, CFFTimeout, 5) \
    KEY(set_calc, train_MaxFitness, 8) \
    KEY(set_calc, test_MaxFitness, 8) \
    KEY(data, train_Path, 8) \
    KEY(data, test_Path, 8) \
    KEY(data, train_Samples, 3) \
    KEY(data, test_Samples, 3) \
    KEY(data, train_TerminalCount, 3) \
    KEY(data, test_TerminalCount, 3) \
    KEY(data, UseTestSet, 3) \
    KEY(data, train_Labels, 3) \
    KEY(data, WorkPath, 8) \
    KEY(data, load_data, 3) \
    KEY(run_gen, RunName, 8) \
    KEY(run_gen, Author, 8) \
    KEY(run_gen, Comments, 8) \
    KEY(run_status, EvolveUntil, 2) \
    KEY(run_status, StopValue, 5) \
    KEY(run_status, Generation, 8) \
    KEY(run_status, BestFitness, 8) \
    KEY(run_status, RSquare, 8) \
    KEY(run_status, ProgramSize, 8) \
    KEY(run_status, NoLiterals, 8) \
    KEY(run_status, UsedVariables, 8) \
    KEY(run_status, ChangedGen, 8) \
    KEY(run_status, ChangeTime, 8) \
    KEY(run_status, BestOfRunTrainFitness, 8) \
    KEY(run_status, BestOfRunTrainRsquare, 8) \
    KEY(run_status, BestOfRunTestFitness, 8) \
    KEY(run_status, BestOfRunTestRsquare, 8) \
    KEY(run_status, LeftChartsSelection, 2) \
    KEY(run_status, RightChartsSelection, 2) \
    KEY(run_status, RTData, 8) \
    KEY(run_status, CurveFitting, 8) \
    KEY(run_status, RTSizes, 8) \
    KEY(run_status, SubProgLengths, 8) \
    KEY(run_status, ProgLength, 8) \
    KEY(run_status, AllFitnessesChart, 8) \
    KEY(run_status, AllSizesChart, 8) \
    KEY(run_status, UsageChart, 8) \
    KEY(run_status, BestOfRunTrainMaxFit, 3) \
    KEY(results_status, Fitness, 27) \
    KEY(results_status, RSquare, 27) \
    KEY(results_status, MaxFitness, 27) \
    KEY(results_status, Sensivity, 26) \
    KEY(results_status, Specificity, 26) \
    KEY(results_status, PPV, 26) \
    KEY(results_status, NPV, 26) \
    KEY(results_status, ClassifAcc, 26) \
    KEY(results_status, ClassifError, 26) \
    KEY(results_status, train_TP, 28) \
    KEY(results_status, train_TN, 28) \
    KEY(results_status, train_FP, 28) \
    KEY(results_status, train_FN, 28) \
    KEY(results_status, train_TPTN, 28) \
    KEY(results_status, train_FPFN, 28) \
    KEY(results_status, train_CalcErrors, 28) \
    KEY(results_status, train_Outliers, 28) \
    KEY(results_status, test_TP, 28) \
    KEY(results_status, test_TN, 28) \
    KEY(results_status, test_FP, 28) \
    KEY(results_status, test_FN, 28) \
    KEY(results_status, test_TPTN, 28) \
    KEY(results_status, test_FPFN, 28) \
    KEY(results_status, test_CalcErrors, 28) \
    KEY(results_status, test_Outliers, 28) \
    KEY(results_status, train_CC, 29) \
    KEY(results_status, train_MSE, 29) \
    KEY(results_status, train_RMSE, 29) \
    KEY(results_status, train_MAE, 29) \
    KEY(results_status, train_RSE, 29) \
    KEY(results_status, train_RRSE, 29) \
    KEY(results_status, train_RAE, 29) \
    KEY(results_status, test_CC, 29) \
    KEY(results_status, test_MSE, 29) \
    KEY(results_status, test_RMSE, 29) \
    KEY(results_status, test_MAE, 29) \
    KEY(results_status, test_RSE, 29) \
    KEY(results_status, test_RRSE, 29) \
    KEY(results_status, test_RAE, 29) \
    KEY(results_status, RsquareLS, 28) \
    KEY(results_status, train_LastMode, 2) \
    KEY(results_status, train_ResultsToShow, 2) \
    KEY(results_status, train_ChartType, 2) \
    KEY(results_status, test_LastMode, 2) \
    KEY(results_status, test_ResultsToShow, 2) \
    KEY(results_status, test_ChartType, 2) \
    KEY(results_status, dataset, 3) \
    KEY(results_status, mode, 3) \
    KEY(results_status, LastStatus, 2) \
    KEY(res_code, Language, 2) \
    KEY(res_code, GrammarType, 2) \
    KEY(res_code, TextOnly, 11) \
    KEY(res_code, UseFieldNames, 11) \
    KEY(scoring, OutputContent, 2) \
    KEY(scoring, Separator, 2) \
    KEY(tsp_main, train_tsPredictions, 3) \
    KEY(tsp_main, test_tsPredictions, 3) \
    KEY(tsp_main, tsChartType, 2) \
    KEY(tsp_main, TSResultsToShow, 2) \
    KEY(FF, UseMathFunctions, 11) \
    KEY(functions, SelectorFunctions, 8) \
    KEY(functions, SelectorMaxArity, 8) \
    KEY(UDF, SelectorFunctions, 8) \
    KEY(UDF, SelectorMaxArity, 8) \
    KEY(UDF, UseUDFs, 11)

namespace keys {
#define RUNFILE_DEFINE_KEY(ns, name, code) \
    namespace ns {                         \
    inline constexpr ParameterKey name{#ns "#" #name, code}; \
    }
RUNFILE_PARAMETER_KEYS(RUNFILE_DEFINE_KEY)
#undef RUNFILE_DEFINE_KEY
}  // namespace keys

// Every key of the catalogue, in its order.
#define RUNFILE_LIST_KEY(ns, name, code) &keys::ns::name,
inline constexpr const ParameterKey* kCatalogue[] = {RUNFILE_PARAMETER_KEYS(RUNFILE_LIST_KEY)};
#undef RUNFILE_LIST_KEY

// The catalogue's key of that text (exact, case-sensitive), or null.
constexpr const ParameterKey* findKey(std::string_view text)
{
    for (const ParameterKey* key : kCatalogue)
        if (key->text() == text) return key;
    return nullptr;
}

}  // namespace RunFileFormat
