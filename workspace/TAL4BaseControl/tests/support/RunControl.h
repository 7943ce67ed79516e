#pragma once
// Shared by the run-control tests: runs written by RunFixture, the stand-in
// engines and their scripts, a recording message display and view.
#include "FakeEngine/FakeEngine.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/run/RunController.h"

#include "RunFixture/RunFixture.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/EngineLibraries.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tal4test {
// The folder of the stand-in engine libraries in the build tree.
std::string fakeEngineFolder();
}  // namespace tal4test

namespace runcontrol_test {

// A regression run: y = x0 * x1 + x0 over 40 records, 10 more for testing.
inline qlm::RunFixture regressionRun(int genes = 3, int chromosomes = 30, int records = 40, bool testing = true)
{
    qlm::RunFixture f;
    f.withEvolution(0, chromosomes, 6, genes, 6)  // fitness from the RMSE: never 0
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", testing ? 1 : 0)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2));
    qlm::RunFixture::Rows rows, test;
    for (int i = 0; i < records; ++i) {
        const double a = 0.5 + i % 7, b = 1.0 + (i * 3) % 5;
        rows.push_back({a, b, a * b + a});
    }
    for (int i = 0; i < 10; ++i) test.push_back({1.0 + i, 2.0, 3.0 + 3.0 * i});
    f.trainingSet(rows);
    if (testing) f.testingSet(test);
    return f;
}

// The records of a data file of comma-separated numbers after `headerLines`
// lines, at most count of them, each without its first `dropColumns` fields.
// The numbers are read in the fixed form under every locale.
inline qlm::RunFixture::Rows csvRows(const std::string& path, int headerLines,
                                     std::size_t count = static_cast<std::size_t>(-1), int dropColumns = 0)
{
    std::istringstream in(qlmtest::readFile(path));
    std::string line;
    for (int i = 0; i < headerLines; ++i) std::getline(in, line);
    qlm::RunFixture::Rows rows;
    while (rows.size() < count && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<double> row;
        std::istringstream fields(line);
        int column = 0;
        for (std::string field; std::getline(fields, field, ',');)
            if (column++ >= dropColumns) row.push_back(qlmtest::fixedNumber(field));
        rows.push_back(row);
    }
    return rows;
}

// The records of a scikit-learn data file (see csvRows).
inline qlm::RunFixture::Rows sklearnRows(const std::string& name, int headerLines,
                                         std::size_t count = static_cast<std::size_t>(-1))
{
    return csvRows("/usr/lib/python3/dist-packages/sklearn/datasets/data/" + name, headerLines, count);
}

// scikit-learn's Boston house prices (506 records, 13 inputs, the median
// value last), the first count records ("506,13", then the column names).
inline qlm::RunFixture::Rows bostonRows(std::size_t count = 506)
{
    return sklearnRows("boston_house_prices.csv", 2, count);
}

// The Boston run: the first trainingRows records train, the rest test.
inline qlm::RunFixture bostonRun(int chromosomes, std::size_t trainingRows = 400)
{
    const qlm::RunFixture::Rows rows = bostonRows();
    if (rows.size() != 506) throw std::runtime_error("unexpected Boston file");
    qlm::RunFixture f;
    f.withEvolution(0, chromosomes, 7, 3, 6)  // fitness from the RMSE
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", 1)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2));
    f.trainingSet(qlm::RunFixture::Rows(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(trainingRows)));
    f.testingSet(qlm::RunFixture::Rows(rows.begin() + static_cast<std::ptrdiff_t>(trainingRows), rows.end()));
    return f;
}

// The configuration the workbench ships (data/App.config).
inline std::shared_ptr<CoreInterfaces::IConfigurationSettings> shippedConfiguration()
{
    auto settings = qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
    settings->Init((qlmtest::sourceDir() / "data" / "App.config").string());
    return settings;
}

inline std::shared_ptr<TAL4objs::Run> loadRun(const std::string& path)
{
    auto run = std::make_shared<TAL4objs::Run>();
    if (!run->Load(path, true)) throw std::runtime_error("cannot load " + path);
    return run;
}

// The real engine's history of a short evolution of the run file: a file the
// object model reads back. records receives its record count.
inline std::string realHistory(const std::string& runPath, const std::string& historyPath, std::int32_t& records)
{
    const auto& engine = TAL4objs::engines::PlainRun();
    records = 0;
    const std::int32_t status = engine.EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5.0, 0, 0, 0,
                                                    0, 0, runPath.c_str(), historyPath.c_str(), nullptr, &records);
    if (status != 0 || records < 1) throw std::runtime_error("the engine made no history: " + std::to_string(status));
    return historyPath;
}

// The script state of a stand-in engine library (the same copy the bridge loads).
inline fakeengine::State& fakeState(const char* library)
{
    const std::string path = tal4test::fakeEngineFolder() + library;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    auto* state = reinterpret_cast<fakeengine::State* (*)()>(dlsym(handle, "FakeEngine_State"));
    if (!state) throw std::runtime_error("no FakeEngine_State");
    return *state();
}

inline fakeengine::Report evol(int generation, double best, double average = 1.0, double r2 = 0.5)
{
    fakeengine::Report r;
    r.kind = fakeengine::Report::Evol;
    r.generation = generation;
    r.best = best;
    r.average = average;
    r.rSquare = r2;
    return r;
}

inline fakeengine::Report init(double best)
{
    fakeengine::Report r;
    r.kind = fakeengine::Report::Init;
    r.best = best;
    return r;
}

class RecordingPrompt : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string&) override
    {
        shown.push_back(text);
        styles.push_back(style);
        return 1;
    }
    std::vector<std::string> shown;
    std::vector<std::int32_t> styles;
};

class RecordingView : public TAL4BaseControl::IRunView {
public:
    void refresh(bool force) override { force ? ++forced : ++refreshes; }
    void pumpEvents() override
    {
        ++pumps;
        if (onPump) onPump(pumps);
    }
    void stripChanged() override { strips.push_back(strip ? *strip : std::string()); }
    const std::string* strip = nullptr;
    std::function<void(int)> onPump;
    int pumps = 0, refreshes = 0, forced = 0;
    std::vector<std::string> strips;
};

}  // namespace runcontrol_test
