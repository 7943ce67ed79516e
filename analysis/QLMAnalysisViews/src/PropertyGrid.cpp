/*
 * Fills a property grid with the figures of a logistic regression run, one category for each group
 * of statistics. Init stores the grid and the run and calls Reset, which creates the categories;
 * the Set... methods then refill their own category from arrays whose meaning lies in the index.
 * Some results are kept for later: the quantile figures serve Gains and Lift, and the cutoff
 * computed from the log odds serves the logistic confusion matrix, so those must be set first.
 * Most fillers end with LockItems, which makes the items read-only.
 */
#include "QLMAnalysisViews/PropertyGrid.h"

#include "QLMAnalysisViews/Helper.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <cmath>

namespace QLMAnalysisViews {

namespace dn = TAL4UtilitiesUI::DisplayNumbers;
using Kind = PropertyGrid::Kind;

namespace {

// The order must match the enumeration below, which starts at 1 and is used to address the
// categories. A caption inserted here needs its enumerator at the same place.
constexpr const char* kCaptions[] = {"Current Model", "General", "Quantiles", "ROC", "Cutoff Points", "Gains",
                                     "Lift", "Log Odds", "Logistic Fit", "Logistic Confusion Matrix",
                                     "ROC Confusion Matrix"};
enum : int {
    kCurrentModel = 1, kGeneral, kQuantiles, kROC, kCutoff, kGains, kLift, kLogOdds, kLogisticFit, kLogisticMatrix,
    kROCMatrix
};

// The percent text of a fraction: the value x 100 with two decimals.
std::string percent(double fraction)
{
    // NaN and infinity, for example from a division by zero, are shown as "--".
    if (!std::isfinite(fraction)) return "--";
    return dn::Percent(fraction * 100, 2);
}

double number(const std::vector<qlm::Variant>& stats, std::size_t index)
{
    // A statistics array that is too short raises 9 instead of being read past its end.
    if (index >= stats.size()) qlm::raise(9, kSource, "Subscript out of range");
    return stats[index].toDouble();
}

// A negative fitness is shown as "--", and so is NaN, since its comparison with 0 is false.
std::string fitnessText(double value) { return value >= 0 ? dn::General(value) : std::string("--"); }

}  // namespace

// The grid is held as a plain pointer and not owned, so it must outlive the adapter's use of it.
// Both members are set before Reset, which reads the run to find the current model.
void PropertyGridAdapter::Init(PropertyGrid* pPG, qlm::ObjectPtr pRun)
{
    if (!pPG) qlm::raise(91, kSource, "Object variable or With block variable not set");
    grid_ = pPG;
    run_ = std::move(pRun);
    Reset();
}

// Positions count from 1, so position 1 is index 0. The reference returned points into the grid's
// list and must not be kept across Reset, which clears that list.
PropertyGrid::Category& PropertyGridAdapter::category(int position)
{
    if (!grid_ || position < 1 || position > static_cast<int>(grid_->Categories().size()))
        qlm::raise(9, kSource, "Subscript out of range");
    return grid_->Categories()[static_cast<std::size_t>(position - 1)];
}

// Appends without looking for an existing caption; the fillers avoid duplicates by clearing their
// category first.
void PropertyGridAdapter::add(int position, const char* caption, Kind kind, std::string value)
{
    PropertyGrid::Item item;
    item.caption = caption;
    item.kind = kind;
    item.value = std::move(value);
    category(position).items.push_back(std::move(item));
}

void PropertyGridAdapter::real(int position, const char* caption, double value)
{
    add(position, caption, Kind::RealNumber, dn::General(value));
}

void PropertyGridAdapter::whole(int position, const char* caption, double value)
{
    add(position, caption, Kind::WholeNumber, dn::WholeNumber(value));
}

// A count of 5 in a total of 20 gives "5" followed by the percent text of 0.25 in brackets. A
// total of 0 puts "--" in the brackets and avoids the division.
std::string PropertyGridAdapter::CountWithPercent(double count, double total)
{
    return dn::General(count) + " (" + (total == 0 ? std::string("--") : percent(count / total)) + ")";
}

// Covers every category, not just the one filled last, so it also locks items that an earlier call
// left editable.
void PropertyGridAdapter::LockItems()
{
    if (!grid_) return;
    for (auto& c : grid_->Categories())
        for (auto& item : c.items) item.readOnly = true;
}

// Writes each category caption on its own line, then one caption TAB value line per item, with a
// blank line between categories. Items marked hidden are written too. Without a grid the text is
// empty.
std::string PropertyGridAdapter::ToString() const
{
    if (!grid_) return {};
    std::string text;
    bool first = true;
    for (const auto& c : grid_->Categories()) {
        if (!first) text += "\r\n";
        first = false;
        text += c.caption + "\r\n";
        for (const auto& item : c.items) text += item.caption + "\t" + item.value + "\r\n";
    }
    return text;
}

// Rebuilds the categories open and empty, clears the selection with -1, then fills the current
// model. The kept quantile figures and logistic cutoff are not cleared here.
void PropertyGridAdapter::Reset()
{
    if (!grid_) return;
    grid_->Categories().clear();
    grid_->Select(-1);
    for (const char* caption : kCaptions) grid_->Categories().push_back({caption, true, {}});
    const TAL4objs::Model* current = nullptr;
    // Holds the model alive while its plain pointer is in use below. It stays null when there is
    // no run, no models or no current model, and SetModelStats then leaves its category empty.
    std::shared_ptr<TAL4objs::Model> keep;
    if (const auto run = std::dynamic_pointer_cast<TAL4objs::Run>(run_))
        if (const auto models = run->RunModels()) keep = models->CurrentModel();
    current = keep.get();
    SetModelStats(current);
}

void PropertyGridAdapter::SelectCategory(std::int32_t pIndex)
{
    // Index 0 means Quantiles, which is position 3; the two categories before it cannot be chosen
    // this way. The category call that follows is a range check, raising 9 before anything is
    // opened or closed.
    const int target = pIndex + 3;
    (void)category(target);
    // General stays open beside the chosen category; all others are closed.
    for (int position = 1; position <= static_cast<int>(grid_->Categories().size()); ++position)
        category(position).open = position == kGeneral || position == target;
    grid_->Select(target);
}

// The order of these items is a contract: InvalidateModel and SetCalculationErrors find them by
// position. A null model just empties the category.
void PropertyGridAdapter::SetModelStats(const TAL4objs::Model* pModel)
{
    category(kCurrentModel).items.clear();
    if (pModel) {
        auto& model = const_cast<TAL4objs::Model&>(*pModel);
        whole(kCurrentModel, "Id", model.Id());
        add(kCurrentModel, "Training Fitness", Kind::Text, fitnessText(model.TrainingFitness()));
        add(kCurrentModel, "Training R-square", Kind::Text, fitnessText(model.TrainingRSquare()));
        // Starts at 0 and hidden, and holds its place as the fourth item until
        // SetCalculationErrors supplies a count.
        whole(kCurrentModel, "Calculation Errors Training", 0);
        category(kCurrentModel).items.back().hidden = true;
        const auto run = std::dynamic_pointer_cast<TAL4objs::Run>(run_);
        // The testing items exist only when the run has data set 2; they then take places five to
        // seven.
        if (run && run->GetDataSet(2)) {
            add(kCurrentModel, "Testing Fitness", Kind::Text, fitnessText(model.TestingFitness()));
            add(kCurrentModel, "Testing R-square", Kind::Text, fitnessText(model.TestingRSquare()));
            whole(kCurrentModel, "Calculation Errors Testing", 0);
            category(kCurrentModel).items.back().hidden = true;
        }
    }
    LockItems();
}

// Index 0 is the total number of cases and the base for both percentages, 1 the quantiles, 2 the
// positive and 3 the negative cases.
void PropertyGridAdapter::SetGeneralStats(const std::vector<qlm::Variant>& pStats)
{
    category(kGeneral).items.clear();
    whole(kGeneral, "Total Cases", number(pStats, 0));
    whole(kGeneral, "Quantiles", number(pStats, 1));
    add(kGeneral, "Positive Cases", Kind::Text, CountWithPercent(number(pStats, 2), number(pStats, 0)));
    add(kGeneral, "Negative Cases", Kind::Text, CountWithPercent(number(pStats, 3), number(pStats, 0)));
    LockItems();
}

// The sign of averageIndex is what selects the average: below 0 it is computed as index 2 divided
// by index 0, otherwise it is read from index 4. With 30 at index 2 and 120 at index 0 the rate is
// 0.25.
void PropertyGridAdapter::spreads(int position, const std::vector<qlm::Variant>& d, int averageIndex)
{
    const double average = averageIndex < 0 ? number(d, 2) / number(d, 0) : number(d, 4);
    // Without cases the computed average would be a division by zero, so "--" is shown.
    add(position, "Average Positive Rate", Kind::Text, averageIndex < 0 && number(d, 0) == 0 ? "--" : percent(average));
    add(position, "Spread from Top to Bottom", Kind::Text, percent(number(d, 6)));
    add(position, "Spread from Top to Middle", Kind::Text, percent(number(d, 7)));
    const double middle = number(d, 8);
    add(position, "Spread from Middle to Bottom", Kind::Text, Helper::IsInvalidNumber(middle) ? "#DIV/0" : percent(middle));
}

void PropertyGridAdapter::SetDecileStats(const std::vector<qlm::Variant>& pStats)
{
    category(kQuantiles).items.clear();
    // Kept because SetGainsStats and SetLiftStats show the same spreads. Until this has been
    // called with a full array, those two raise 9.
    decileStats_ = pStats;
    spreads(kQuantiles, pStats, -1);
    LockItems();
}

// Adds to the Quantiles category without clearing it, so it belongs after SetDecileStats, which
// would wipe these rows. Calling it twice in between would list them twice.
void PropertyGridAdapter::SetWeightedLinearRegression(double pSlope, double pIntercept, double pRSquare)
{
    real(kQuantiles, "R-square", pRSquare);
    real(kQuantiles, "Slope", pSlope);
    real(kQuantiles, "Intercept", pIntercept);
    LockItems();
}

// Shared by the ROC and cutoff categories, which use the same array layout. Index 5, the total, is
// read early because it is the base for the percentages of the counts; index 0 is not read here.
void PropertyGridAdapter::rates(int position, const std::vector<qlm::Variant>& s)
{
    real(position, "Optimal Cutoff Point (Youden Index)", number(s, 1));
    real(position, "Optimal Model Threshold", number(s, 2));
    const double total = number(s, 5);
    add(position, "Correct", Kind::Text, CountWithPercent(number(s, 3), total));
    add(position, "Wrong", Kind::Text, CountWithPercent(number(s, 4), total));
    real(position, "Total", total);
    add(position, "TP", Kind::Text, CountWithPercent(number(s, 6), total));
    add(position, "TN", Kind::Text, CountWithPercent(number(s, 7), total));
    add(position, "FP", Kind::Text, CountWithPercent(number(s, 8), total));
    add(position, "FN", Kind::Text, CountWithPercent(number(s, 9), total));
    real(position, "TPR (Sens)", number(s, 10));
    real(position, "TNR (Spec)", number(s, 11));
    real(position, "FPR (1-Spec)", number(s, 12));
    real(position, "FNR", number(s, 13));
    real(position, "PPV", number(s, 14));
    real(position, "NPV", number(s, 15));
}

void PropertyGridAdapter::SetROCStats(const std::vector<qlm::Variant>& pStats)
{
    category(kROC).items.clear();
    // Index 0 holds the area, which only the ROC category shows; the remaining figures come from
    // rates.
    real(kROC, "Area Under the ROC Curve", number(pStats, 0));
    rates(kROC, pStats);
    LockItems();
}

void PropertyGridAdapter::SetCutoffPointsStats(const std::vector<qlm::Variant>& pStats)
{
    // Its items stay editable until the next filling member locks them.
    category(kCutoff).items.clear();
    rates(kCutoff, pStats);
}

void PropertyGridAdapter::SetGainsStats(double pAUCGain, double pRankingQuality)
{
    category(kGains).items.clear();
    // The spreads come from the kept quantile figures, with the average taken from index 4 instead
    // of being computed.
    spreads(kGains, decileStats_, 4);
    real(kGains, "Area Under the Lift Curve", pAUCGain);
    real(kGains, "Gains Ranking Quality", pRankingQuality);
    LockItems();
}

void PropertyGridAdapter::SetLiftStats(const std::vector<double>& pLiftStats)
{
    category(kLift).items.clear();
    spreads(kLift, decileStats_, 4);
    auto at = [&](std::size_t i) {
        if (i >= pLiftStats.size()) qlm::raise(9, kSource, "Subscript out of range");
        return pLiftStats[i];
    };
    // The display order differs from the array order: the indexes read are 3, 0, 2 and 1.
    real(kLift, "Lift Ranking Quality", at(3));
    real(kLift, "Area Between Curves", at(0));
    real(kLift, "Lift Area", at(2));
    real(kLift, "Cumulative Lift Area", at(1));
    LockItems();
}

// Fills both the Log Odds and the Logistic Fit category from one regression line. An exception
// ends the filling without a message, and what was added up to then remains.
void PropertyGridAdapter::SetLogOddsStats(double pSlope, double pIntercept, double pRSquare)
{
    try {
        const double e = std::exp(pSlope);
        // exp overflows to infinity for large slopes, about 710 and above, and the undefined text
        // is then shown.
        const std::string expText = std::isfinite(e) ? dn::General(e) : std::string(dn::kUndefined);
        category(kLogOdds).items.clear();
        real(kLogOdds, "R-square", pRSquare);
        real(kLogOdds, "Slope", pSlope);
        real(kLogOdds, "Intercept", pIntercept);
        add(kLogOdds, "Exp(slope)", Kind::Text, expText);
        // The cutoff is where the fitted line crosses zero, that is, where the modelled
        // probability is one half. Slope 2 and intercept -3 give 1.5; a slope of 0 has no
        // crossing. The text is kept for SetConfusionMatrixStats.
        logisticCutoff_ = pSlope == 0 ? std::string(dn::kUndefined) : dn::General(-pIntercept / pSlope);
        category(kLogisticFit).items.clear();
        add(kLogisticFit, "Logistic Cutoff Point", Kind::Text, logisticCutoff_);
        real(kLogisticFit, "Slope", pSlope);
        real(kLogisticFit, "Intercept", pIntercept);
        add(kLogisticFit, "Exp(slope)", Kind::Text, expText);
        // Must follow the adds, since it marks the items already in the category.
        for (auto& item : category(kLogisticFit).items) item.constraintEdit = true;
        LockItems();
    } catch (...) {
    }
}

namespace {

// A figure the calculation may give as a number or as a text ("UNDEFINED").
std::string valueText(const std::vector<qlm::Variant>& stats, std::size_t index)
{
    if (index >= stats.size()) qlm::raise(9, kSource, "Subscript out of range");
    const auto& value = stats[index];
    // Numbers are formatted like the other figures; an empty value goes the text way, so it is not
    // shown as 0.
    if (value.isNumeric() && !value.isEmpty()) return dn::General(value.toDouble());
    return value.toText();
}

}  // namespace

// Shared by both confusion matrices; index 2 is the total and the base for the percentages. The
// counts here run TP, FN, FP, TN, unlike the order in rates, so the two layouts must not be mixed.
// Index 7 is not read. The caller clears the category first.
void PropertyGridAdapter::matrix(int position, const std::vector<qlm::Variant>& s)
{
    const double total = number(s, 2);
    add(position, "Correct", Kind::Text, CountWithPercent(number(s, 0), total));
    add(position, "Wrong", Kind::Text, CountWithPercent(number(s, 1), total));
    whole(position, "Total", total);
    add(position, "TP", Kind::Text, CountWithPercent(number(s, 3), total));
    add(position, "FN", Kind::Text, CountWithPercent(number(s, 4), total));
    add(position, "FP", Kind::Text, CountWithPercent(number(s, 5), total));
    add(position, "TN", Kind::Text, CountWithPercent(number(s, 6), total));
    add(position, "TPR (Sens)", Kind::RealNumber, valueText(s, 8));
    add(position, "FNR", Kind::RealNumber, valueText(s, 9));
    add(position, "FPR (1-Spec)", Kind::RealNumber, valueText(s, 10));
    add(position, "TNR (Spec)", Kind::RealNumber, valueText(s, 11));
    add(position, "PPV", Kind::Text, valueText(s, 12));
    add(position, "NPV", Kind::Text, valueText(s, 13));
    LockItems();
}

void PropertyGridAdapter::SetConfusionMatrixStats(const std::vector<qlm::Variant>& pStats)
{
    category(kLogisticMatrix).items.clear();
    // Comes from the last SetLogOddsStats call, not from pStats, so that method has to run before
    // this one.
    add(kLogisticMatrix, "Logistic Cutoff Point", Kind::Text, logisticCutoff_);
    matrix(kLogisticMatrix, pStats);
}

void PropertyGridAdapter::SetROCConfusionMatrixStats(const std::vector<qlm::Variant>& pStats)
{
    category(kROCMatrix).items.clear();
    // Indexes 14 and 15 exist only for this matrix, so its array must be longer than the one for
    // the logistic matrix, where 13 is the last index read.
    add(kROCMatrix, "Optimal Cutoff Point (Youden Index)", Kind::RealNumber, valueText(pStats, 14));
    add(kROCMatrix, "Optimal Model Threshold", Kind::RealNumber, valueText(pStats, 15));
    matrix(kROCMatrix, pStats);
}

// Replaces fitness and R-square by "--" for data set 1 (training) or 2 (testing). The indexes rely
// on the order set in SetModelStats: 0 is the Id, 1 and 2 the training pair, 3 the training
// errors, 4 and 5 the testing pair. If the rows are absent, nothing happens.
void PropertyGridAdapter::InvalidateModel(std::int32_t /*pModelId*/, std::int32_t pDataset)
{
    auto& items = category(kCurrentModel).items;
    if (pDataset == 1 && items.size() >= 3) {
        items[1].value = "--";
        items[2].value = "--";
    } else if (pDataset == 2 && items.size() >= 6) {
        items[4].value = "--";
        items[5].value = "--";
    }
}

// Data sets other than 1 and 2 are ignored. A missing row raises 9, unlike in InvalidateModel, so
// the model must have been shown first.
void PropertyGridAdapter::SetCalculationErrors(std::int32_t pCount, std::int32_t pDataset)
{
    if (pDataset != 1 && pDataset != 2) return;
    auto& items = category(kCurrentModel).items;
    // Positions count from 1: data set 2 gives 7, which is items[6], the testing errors.
    const std::size_t position = pDataset == 1 ? 4 : 7;
    if (items.size() < position) qlm::raise(9, kSource, "Subscript out of range");
    auto& item = items[position - 1];
    // The row is shown only when there are errors to report; a count of 0 hides it again.
    item.hidden = pCount == 0;
    item.value = std::to_string(pCount);
}

}  // namespace QLMAnalysisViews
