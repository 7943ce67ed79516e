/*
 * Supplies the quantile counts a window can offer for a given sample size and the report tab it
 * opens on.
 */
#include "QLMAnalysisViews/WindowChoices.h"

namespace QLMAnalysisViews {

std::vector<std::string> BucketChoices(std::int32_t trainingSamples)
{
    std::vector<std::string> choices = {"2", "4", "5", "8", "9", "10", "12", "15"};
    const double half = static_cast<double>(trainingSamples) / 2;
    for (int count : {20, 25, 30, 40, 50, 75, 100, 200, 300, 400, 500, 1000})
        if (half >= count) choices.push_back(std::to_string(count));
    return choices;
}

int FirstReportTab(std::int32_t pSelected)
{
    // 1130 gives tab 1 and 1136 gives tab 7; anything else gives 0.
    return pSelected >= 1130 && pSelected <= 1136 ? pSelected - 1129 : 0;
}

}  // namespace QLMAnalysisViews
