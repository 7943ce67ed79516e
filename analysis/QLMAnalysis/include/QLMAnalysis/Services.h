#pragma once
// The analysis services of the rest of the system ("QLMAnalysis.Services"):
// removing the analysis tables of a run file, reading and re-coding the two
// classes of a target, whether the current model has stored values on the
// training set, scoring single model values with the fitted logistic line
// and the model value at the optimal ROC cutoff.
//
// Every member opens its own connection to the run file and closes it
// before returning; none raises. Late-bound callers reach the members by
// name through IBaseSetter::GetValue (CallKind::Method) with the arguments
// as one value or an array; members with results through arguments answer
// them as an array: GetLimits (path, data set) -> [minimum, maximum] (Empty
// when they cannot be read), GetLRScoring (value) -> [probability of class 0,
// probability of class 1, likely class]. GetOptimalModelThreshold answers
// Empty when the model has no stored ROC analysis.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <optional>
#include <string>

namespace TAL4objs {
class Run;
}

namespace QLMAnalysis {

class Services : public qlm::Object, public CoreInterfaces::IBaseSetter {
public:
    void RemoveAnalysis(const std::string& pRunPath);
    // The smallest and largest value of the data set's target; the outputs
    // keep their values when they cannot be read. Answers whether they were read.
    bool GetLimits(double& pMin, double& pMax, const std::string& pRunPath, std::int32_t pDataSet);
    // Re-codes the two classes in one statement: the records of the smaller
    // value take pNewMin and those of the larger pNewMax (the other way
    // round when inverted). False, with nothing changed, for a file that does
    // not open, a target with more than two values or any failure.
    bool ChangeClasses(double pNewMin, double pNewMax, const std::string& pRunPath, std::int32_t pDataSet,
                       bool pInverted);
    // Re-codes the training set and, when asked, the testing set in one
    // transaction, both by the training set's two classes (the smaller value
    // is class "0", the larger class "1"), so the two sets never disagree.
    // False, with nothing changed, when the training set does not hold
    // exactly two values, the testing set holds a value that is neither
    // class, the testing set is missing, or anything fails. A testing set of
    // one class keeps that class.
    bool ChangeAllClasses(double pNewMin, double pNewMax, const std::string& pRunPath, bool pWithTestingSet,
                          bool pInverted);
    bool ReadyForScoring(TAL4objs::Run& run);
    // Fits the logistic line of the current model on the training set. The
    // line is kept for the run file and model it was fitted for; it is ready
    // only when it exists and is finite.
    void InitLRScoring(TAL4objs::Run& run);
    bool ScoringReady() const { return ready_; }
    double Slope() const { return slope_; }
    double Intercept() const { return intercept_; }
    void GetLRScoring(double pModelValue, double& pProbability0, double& pProbability1, std::int32_t& pLikelyClass) const;
    // The model value at the optimal cutoff of the current model's stored ROC
    // on the training set; none when there is no stored analysis.
    std::optional<double> OptimalModelThreshold(TAL4objs::Run& run);
    double GetOptimalModelThreshold(TAL4objs::Run& run) { return OptimalModelThreshold(run).value_or(0.0); }

    // IBaseSetter: the late-bound members.
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;

private:
    bool ready_ = false;
    double slope_ = 0;
    double intercept_ = 0;
    std::string readyPath_;
    std::int32_t readyModel_ = 0;
};

}  // namespace QLMAnalysis
