/*
 * Builds the inputs of the chart tests: a configuration held in memory, data sets parsed from
 * text, and made-up run figures. Each data set goes through loadSet, whether its text is
 * generated, as in setWithVariables, or unpacked from scikit-learn's files. When those files are
 * missing the result is a null pointer, which callers must check before use. The run figures come
 * from generators with fixed seeds, so repeated calls give the same numbers and share no state.
 */
#include "ChartFixtures.h"

#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

namespace charttest {

namespace {

const std::filesystem::path kSklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data";

// A missing file gives an empty text, which diabetes and digits turn into a null set.
std::string gunzip(const std::filesystem::path& file)
{
    if (!std::filesystem::exists(file)) return {};
    return qlmtest::commandOutput("gzip -dc '" + file.string() + "'");
}

// Empty lines are dropped, so they do not count as records when data and target are compared.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace

FakeConfig::FakeConfig(const std::map<std::string, std::string>& settings)
    : settings_(std::make_shared<qlm::KeyedCollection>())
{
    // The collection takes the value first and the key second.
    for (const auto& [key, value] : settings) settings_->add(qlm::Variant(value), key);
}

std::map<std::string, std::string> usageChartSettings()
{
    return {{"Run.UsageChart.HeatMap.H", "0"},
            {"Run.UsageChart.HeatMap.S.Factor", "10"},
            {"Run.UsageChart.HeatMap.B", "100"},
            {"Run.UsageChart.ShowGaps.Limit", "100"},
            {"Run.UsageChart.AbsentColor.1", "12632256"},
            {"Run.UsageChart.AbsentColor.3", "12632256"},
            {"Run.UsageChart.AbsentColor.4", "16777215"},
            {"Run.UsageChart.AbsentColor.5", "12632256"}};
}

std::shared_ptr<FakeConfig> usageChartConfig() { return std::make_shared<FakeConfig>(usageChartSettings()); }

// The callers pass 2 as the separator for their comma-separated text; labels says whether the
// first line holds the column names.
std::shared_ptr<TALInterfaces::IDataSet> loadSet(std::string text, std::int32_t separator, bool labels)
{
    auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
    set->ParseString(text, separator, labels, 1, 0);
    return set;
}

std::shared_ptr<TALInterfaces::IDataSet> setWithVariables(int n)
{
    std::string row;
    // Runs to n inclusive because the last column is the target: n = 3 gives 0,1,2,3, which is
    // three variables and a target.
    for (int i = 0; i <= n; ++i) row += (i ? "," : "") + std::to_string(i);
    return loadSet(row + "\n", 2, false);
}

std::shared_ptr<TALInterfaces::IDataSet> diabetes()
{
    const auto data = lines(gunzip(kSklearn / "diabetes_data_raw.csv.gz"));
    const auto target = lines(gunzip(kSklearn / "diabetes_target.csv.gz"));
    // Line i of the data belongs to line i of the target, so files of different lengths cannot be
    // joined.
    if (data.empty() || data.size() != target.size()) return nullptr;
    std::string text = "age,sex,bmi,bp,s1,s2,s3,s4,s5,s6,progression\n";
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::string row = data[i];
        // The data file separates its columns by spaces, while the set is parsed with commas.
        for (char& c : row)
            if (c == ' ') c = ',';
        text += row + "," + target[i] + "\n";
    }
    return loadSet(text, 2, true);
}

std::shared_ptr<TALInterfaces::IDataSet> digits()
{
    const std::string text = gunzip(kSklearn / "digits.csv.gz");
    if (text.empty()) return nullptr;
    return loadSet(text, 2, false);
}

Evolution evolution(int generations)
{
    Evolution e;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    // The chance of a step is 40 / (g + 40): certain at generation 0, one in four at 120. Each
    // step closes 8% of the gap to 980, so the first goes from 420 to 464.8 and the best never
    // falls.
    double best = 420;
    for (int g = 0; g < generations; ++g) {
        // Improvements come in steps that grow rarer as the run goes on.
        if (std::uniform_real_distribution<double>(0, 1)(random) < 40.0 / (g + 40)) best += (980 - best) * 0.08;
        e.best.push_back(best);
        e.average.push_back(std::max(0.0, best * 0.55 + 40 * std::sin(g / 7.0) + 25 * noise(random)));
        e.rsquare.push_back(std::pow(best / 1000.0, 3));
        e.bestSize.push_back(std::round(28 + 18 * std::sin(g / 23.0) + 0.04 * g));
        e.averageSize.push_back(std::max(5.0, 24 + 6 * std::sin(g / 11.0) + 2 * noise(random)));
    }
    return e;
}

std::vector<double> populationFitness(int n)
{
    std::mt19937 random(11);
    std::gamma_distribution<double> spread(2.0, 120.0);
    std::vector<double> out;
    // The first program has a fixed fitness of 931; the others are spread around a mean of 2 * 120
    // = 240 and cut off at 1000.
    for (int i = 0; i < n; ++i) out.push_back(std::min(1000.0, i == 0 ? 931.0 : spread(random)));
    return out;
}

std::vector<std::int32_t> populationSizes(int n)
{
    std::mt19937 random(13);
    // Both limits are included.
    std::uniform_int_distribution<std::int32_t> size(7, 45);
    std::vector<std::int32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(size(random));
    return out;
}

}  // namespace charttest
