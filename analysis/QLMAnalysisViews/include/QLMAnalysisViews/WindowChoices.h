#pragma once
// The choices the analysis window offers: the bucket counts for a number of
// training samples and the report tab that a navigator command opens on.

#include <cstdint>
#include <string>
#include <vector>

namespace QLMAnalysisViews {

// The report tabs by index.
inline const std::vector<std::string>& ReportTabCaptions()
{
    static const std::vector<std::string> captions = {"Quantiles", "ROC", "Cutoff Points", "Gains", "Lift",
                                                      "Log Odds", "Logistic Fit", "Confusion Matrix"};
    return captions;
}

// "2" to "15" always; each of "20" to "1000" while half the samples reach it.
std::vector<std::string> BucketChoices(std::int32_t trainingSamples);
// The report tab a command id opens on: 1130 to 1136 give 1 to 7, any other 0.
int FirstReportTab(std::int32_t pSelected);

}  // namespace QLMAnalysisViews
