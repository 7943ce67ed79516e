#pragma once
// What the chart tests share: a configuration with the block panel's keys,
// data sets read from files that Debian ships, and the numbers a run panel
// typically shows.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/KeyedCollection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace charttest {

class FakeConfig : public qlm::Object, public CoreInterfaces::IConfigurationSettings {
public:
    explicit FakeConfig(const std::map<std::string, std::string>& settings);
    void Init(const std::string&) override {}
    qlm::ObjectPtr GetConfig(const std::string&, std::int32_t) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr GetSection(const std::string&) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr AppSettings() const override { return settings_; }

private:
    CoreInterfaces::KeyedCollectionPtr settings_;
};

// The block panel's keys with the values of data/App.config.
std::map<std::string, std::string> usageChartSettings();
std::shared_ptr<FakeConfig> usageChartConfig();

// An in-memory data set parsed from delimited text.
std::shared_ptr<TALInterfaces::IDataSet> loadSet(std::string text, std::int32_t separator, bool labels);
// A set with n input variables d0..d(n-1) and one record.
std::shared_ptr<TALInterfaces::IDataSet> setWithVariables(int n);
// scikit-learn's diabetes data (10 variables, target appended) and digits
// (64 pixel variables and the digit); empty when the files are missing.
std::shared_ptr<TALInterfaces::IDataSet> diabetes();
std::shared_ptr<TALInterfaces::IDataSet> digits();

// A typical function-finding run: best and average fitness (0..1000) and
// R-square over the generations, best and average program sizes.
struct Evolution {
    std::vector<double> best, average, rsquare, bestSize, averageSize;
};
Evolution evolution(int generations);
// The fitness of every program of a population of n, and their sizes.
std::vector<double> populationFitness(int n);
std::vector<std::int32_t> populationSizes(int n);

}  // namespace charttest
