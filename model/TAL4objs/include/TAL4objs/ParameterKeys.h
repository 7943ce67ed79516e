#pragma once
// The run parameters the system uses, as named constants: the key text
// "namespace#element" and the type code its writers give it. The evolution
// engine reads each parameter from the one value column the type code selects
// (integers from intvalue, reals from floatvalue, texts from longtextvalue),
// so a writer that stores a key under another code hides it from the engine.
//
//   run.Parameters()->SetValueEx(keys::set_gen::Head.key, keys::set_gen::Head.type, 8);
//   setParameter(*run.Parameters(), keys::set_gen::Head, 8);   // the same
//
// set_ff#ErrorType is written with 3 by the run and with 2 by the settings
// panel (both integer codes). The display keys of results_status carry the
// codes of their labels; the functions panel's selector state is text.

#include "TALInterfaces/Dictionary.h"

#include <cstdint>

namespace TAL4objs {

struct ParameterKey {
    const char* key;
    std::int32_t type;
};

// Stores a value under a catalogue key with the key's own type code.
inline void setParameter(TALInterfaces::IDictionary& parameters, const ParameterKey& key, const qlm::Variant& value)
{
    parameters.SetValueEx(key.key, key.type, value);
}

namespace keys {

namespace set_gen {
inline constexpr ParameterKey ProblemCategory{"set_gen#ProblemCategory", 2};
inline constexpr ParameterKey Head{"set_gen#Head", 3};
inline constexpr ParameterKey Genes{"set_gen#Genes", 3};
inline constexpr ParameterKey Chromosomes{"set_gen#Chromosomes", 3};
inline constexpr ParameterKey LinkingFunction{"set_gen#LinkingFunction", 3};
inline constexpr ParameterKey tsEmbeddDim{"set_gen#tsEmbeddDim", 3};
inline constexpr ParameterKey tsDelayTime{"set_gen#tsDelayTime", 3};
inline constexpr ParameterKey tsTestSamples{"set_gen#tsTestSamples", 3};
inline constexpr ParameterKey tsIsTesting{"set_gen#tsIsTesting", 2};
inline constexpr ParameterKey SaveRunHistory{"set_gen#SaveRunHistory", 11};
inline constexpr ParameterKey ACIEnabled{"set_gen#ACIEnabled", 11};
inline constexpr ParameterKey ACICycles{"set_gen#ACICycles", 3};
inline constexpr ParameterKey ACIGenerations{"set_gen#ACIGenerations", 3};
inline constexpr ParameterKey ACIMaxComplexity{"set_gen#ACIMaxComplexity", 3};
}  // namespace set_gen

namespace set_gop {
inline constexpr ParameterKey Mutation{"set_gop#Mutation", 5};
inline constexpr ParameterKey Inversion{"set_gop#Inversion", 5};
inline constexpr ParameterKey IS{"set_gop#IS", 5};
inline constexpr ParameterKey RIS{"set_gop#RIS", 5};
inline constexpr ParameterKey GeneTransp{"set_gop#GeneTransp", 5};
inline constexpr ParameterKey OnePointRec{"set_gop#OnePointRec", 5};
inline constexpr ParameterKey TwoPointRec{"set_gop#TwoPointRec", 5};
inline constexpr ParameterKey GeneRec{"set_gop#GeneRec", 5};
}  // namespace set_gop

namespace set_ncs {
inline constexpr ParameterKey NCuse{"set_ncs#NCuse", 11};
inline constexpr ParameterKey NCtype{"set_ncs#NCtype", 2};
inline constexpr ParameterKey NCnumconsts{"set_ncs#NCnumconsts", 3};
inline constexpr ParameterKey NClbound{"set_ncs#NClbound", 5};
inline constexpr ParameterKey NCubound{"set_ncs#NCubound", 5};
inline constexpr ParameterKey NCmutation{"set_ncs#NCmutation", 5};
inline constexpr ParameterKey NCdcMutation{"set_ncs#NCdcMutation", 5};
inline constexpr ParameterKey NCdcTransp{"set_ncs#NCdcTransp", 5};
inline constexpr ParameterKey NCdcInversion{"set_ncs#NCdcInversion", 5};
}  // namespace set_ncs

namespace set_ff {
inline constexpr ParameterKey ErrorType{"set_ff#ErrorType", 3};
inline constexpr ParameterKey WithParsimony{"set_ff#WithParsimony", 11};
inline constexpr ParameterKey SelectionRange{"set_ff#SelectionRange", 5};
inline constexpr ParameterKey Precision{"set_ff#Precision", 5};
inline constexpr ParameterKey Threshold{"set_ff#Threshold", 5};
inline constexpr ParameterKey CustomFitnessFunction{"set_ff#CustomFitnessFunction", 8};
inline constexpr ParameterKey CFFTrainMaxFitness{"set_ff#CFFTrainMaxFitness", 5};
inline constexpr ParameterKey CFFTestMaxFitness{"set_ff#CFFTestMaxFitness", 5};
inline constexpr ParameterKey CFFTimeout{"set_ff#CFFTimeout", 5};
}  // namespace set_ff

namespace set_calc {
inline constexpr ParameterKey train_MaxFitness{"set_calc#train_MaxFitness", 8};
inline constexpr ParameterKey test_MaxFitness{"set_calc#test_MaxFitness", 8};
}  // namespace set_calc

namespace data {
inline constexpr ParameterKey train_Path{"data#train_Path", 8};
inline constexpr ParameterKey test_Path{"data#test_Path", 8};
inline constexpr ParameterKey train_Samples{"data#train_Samples", 3};
inline constexpr ParameterKey test_Samples{"data#test_Samples", 3};
inline constexpr ParameterKey train_TerminalCount{"data#train_TerminalCount", 3};
inline constexpr ParameterKey test_TerminalCount{"data#test_TerminalCount", 3};
inline constexpr ParameterKey UseTestSet{"data#UseTestSet", 3};
inline constexpr ParameterKey train_Labels{"data#train_Labels", 3};
inline constexpr ParameterKey WorkPath{"data#WorkPath", 8};
inline constexpr ParameterKey load_data{"data#load_data", 3};
}  // namespace data

namespace run_gen {
inline constexpr ParameterKey RunName{"run_gen#RunName", 8};
inline constexpr ParameterKey Author{"run_gen#Author", 8};
inline constexpr ParameterKey Comments{"run_gen#Comments", 8};
}  // namespace run_gen

namespace run_status {
inline constexpr ParameterKey EvolveUntil{"run_status#EvolveUntil", 2};
inline constexpr ParameterKey StopValue{"run_status#StopValue", 5};
inline constexpr ParameterKey Generation{"run_status#Generation", 8};
inline constexpr ParameterKey BestFitness{"run_status#BestFitness", 8};
inline constexpr ParameterKey RSquare{"run_status#RSquare", 8};
inline constexpr ParameterKey ProgramSize{"run_status#ProgramSize", 8};
inline constexpr ParameterKey NoLiterals{"run_status#NoLiterals", 8};
inline constexpr ParameterKey UsedVariables{"run_status#UsedVariables", 8};
inline constexpr ParameterKey ChangedGen{"run_status#ChangedGen", 8};
inline constexpr ParameterKey ChangeTime{"run_status#ChangeTime", 8};
inline constexpr ParameterKey BestOfRunTrainFitness{"run_status#BestOfRunTrainFitness", 8};
inline constexpr ParameterKey BestOfRunTrainRsquare{"run_status#BestOfRunTrainRsquare", 8};
inline constexpr ParameterKey BestOfRunTestFitness{"run_status#BestOfRunTestFitness", 8};
inline constexpr ParameterKey BestOfRunTestRsquare{"run_status#BestOfRunTestRsquare", 8};
inline constexpr ParameterKey LeftChartsSelection{"run_status#LeftChartsSelection", 2};
inline constexpr ParameterKey RightChartsSelection{"run_status#RightChartsSelection", 2};
inline constexpr ParameterKey RTData{"run_status#RTData", 8};
inline constexpr ParameterKey CurveFitting{"run_status#CurveFitting", 8};
inline constexpr ParameterKey RTSizes{"run_status#RTSizes", 8};
inline constexpr ParameterKey SubProgLengths{"run_status#SubProgLengths", 8};
inline constexpr ParameterKey ProgLength{"run_status#ProgLength", 8};
inline constexpr ParameterKey AllFitnessesChart{"run_status#AllFitnessesChart", 8};
inline constexpr ParameterKey AllSizesChart{"run_status#AllSizesChart", 8};
inline constexpr ParameterKey UsageChart{"run_status#UsageChart", 8};
inline constexpr ParameterKey BestOfRunTrainMaxFit{"run_status#BestOfRunTrainMaxFit", 3};
}  // namespace run_status

namespace results_status {
inline constexpr ParameterKey Fitness{"results_status#Fitness", 27};
inline constexpr ParameterKey RSquare{"results_status#RSquare", 27};
inline constexpr ParameterKey MaxFitness{"results_status#MaxFitness", 27};
inline constexpr ParameterKey Sensivity{"results_status#Sensivity", 26};
inline constexpr ParameterKey Specificity{"results_status#Specificity", 26};
inline constexpr ParameterKey PPV{"results_status#PPV", 26};
inline constexpr ParameterKey NPV{"results_status#NPV", 26};
inline constexpr ParameterKey ClassifAcc{"results_status#ClassifAcc", 26};
inline constexpr ParameterKey ClassifError{"results_status#ClassifError", 26};
inline constexpr ParameterKey train_TP{"results_status#train_TP", 28};
inline constexpr ParameterKey train_TN{"results_status#train_TN", 28};
inline constexpr ParameterKey train_FP{"results_status#train_FP", 28};
inline constexpr ParameterKey train_FN{"results_status#train_FN", 28};
inline constexpr ParameterKey train_TPTN{"results_status#train_TPTN", 28};
inline constexpr ParameterKey train_FPFN{"results_status#train_FPFN", 28};
inline constexpr ParameterKey train_CalcErrors{"results_status#train_CalcErrors", 28};
inline constexpr ParameterKey train_Outliers{"results_status#train_Outliers", 28};
inline constexpr ParameterKey test_TP{"results_status#test_TP", 28};
inline constexpr ParameterKey test_TN{"results_status#test_TN", 28};
inline constexpr ParameterKey test_FP{"results_status#test_FP", 28};
inline constexpr ParameterKey test_FN{"results_status#test_FN", 28};
inline constexpr ParameterKey test_TPTN{"results_status#test_TPTN", 28};
inline constexpr ParameterKey test_FPFN{"results_status#test_FPFN", 28};
inline constexpr ParameterKey test_CalcErrors{"results_status#test_CalcErrors", 28};
inline constexpr ParameterKey test_Outliers{"results_status#test_Outliers", 28};
inline constexpr ParameterKey train_CC{"results_status#train_CC", 29};
inline constexpr ParameterKey train_MSE{"results_status#train_MSE", 29};
inline constexpr ParameterKey train_RMSE{"results_status#train_RMSE", 29};
inline constexpr ParameterKey train_MAE{"results_status#train_MAE", 29};
inline constexpr ParameterKey train_RSE{"results_status#train_RSE", 29};
inline constexpr ParameterKey train_RRSE{"results_status#train_RRSE", 29};
inline constexpr ParameterKey train_RAE{"results_status#train_RAE", 29};
inline constexpr ParameterKey test_CC{"results_status#test_CC", 29};
inline constexpr ParameterKey test_MSE{"results_status#test_MSE", 29};
inline constexpr ParameterKey test_RMSE{"results_status#test_RMSE", 29};
inline constexpr ParameterKey test_MAE{"results_status#test_MAE", 29};
inline constexpr ParameterKey test_RSE{"results_status#test_RSE", 29};
inline constexpr ParameterKey test_RRSE{"results_status#test_RRSE", 29};
inline constexpr ParameterKey test_RAE{"results_status#test_RAE", 29};
inline constexpr ParameterKey RsquareLS{"results_status#RsquareLS", 28};
inline constexpr ParameterKey train_LastMode{"results_status#train_LastMode", 2};
inline constexpr ParameterKey train_ResultsToShow{"results_status#train_ResultsToShow", 2};
inline constexpr ParameterKey train_ChartType{"results_status#train_ChartType", 2};
inline constexpr ParameterKey test_LastMode{"results_status#test_LastMode", 2};
inline constexpr ParameterKey test_ResultsToShow{"results_status#test_ResultsToShow", 2};
inline constexpr ParameterKey test_ChartType{"results_status#test_ChartType", 2};
inline constexpr ParameterKey dataset{"results_status#dataset", 3};
inline constexpr ParameterKey mode{"results_status#mode", 3};
inline constexpr ParameterKey LastStatus{"results_status#LastStatus", 2};
}  // namespace results_status

namespace res_code {
inline constexpr ParameterKey Language{"res_code#Language", 2};
inline constexpr ParameterKey GrammarType{"res_code#GrammarType", 2};
inline constexpr ParameterKey TextOnly{"res_code#TextOnly", 11};
inline constexpr ParameterKey UseFieldNames{"res_code#UseFieldNames", 11};
}  // namespace res_code

namespace scoring {
inline constexpr ParameterKey OutputContent{"scoring#OutputContent", 2};
inline constexpr ParameterKey Separator{"scoring#Separator", 2};
}  // namespace scoring

namespace tsp_main {
inline constexpr ParameterKey train_tsPredictions{"tsp_main#train_tsPredictions", 3};
inline constexpr ParameterKey test_tsPredictions{"tsp_main#test_tsPredictions", 3};
inline constexpr ParameterKey tsChartType{"tsp_main#tsChartType", 2};
inline constexpr ParameterKey TSResultsToShow{"tsp_main#TSResultsToShow", 2};
}  // namespace tsp_main

namespace FF {
inline constexpr ParameterKey UseMathFunctions{"FF#UseMathFunctions", 11};
}  // namespace FF

namespace functions {
inline constexpr ParameterKey SelectorFunctions{"functions#SelectorFunctions", 8};
inline constexpr ParameterKey SelectorMaxArity{"functions#SelectorMaxArity", 8};
}  // namespace functions

namespace UDF {
inline constexpr ParameterKey SelectorFunctions{"UDF#SelectorFunctions", 8};
inline constexpr ParameterKey SelectorMaxArity{"UDF#SelectorMaxArity", 8};
inline constexpr ParameterKey UseUDFs{"UDF#UseUDFs", 11};
}  // namespace UDF

}  // namespace keys
}  // namespace TAL4objs
