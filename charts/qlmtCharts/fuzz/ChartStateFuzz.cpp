// A chart's stored state text (chartstate_fuzz): the first byte chooses the
// control (line chart, bar chart, block panel, or a lone axis and series),
// the rest is the text. It is restored, painted with its tooltips asked for
// across the plotting area, and saved again; the saved text must restore.
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/RTChart.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"
#include "qlm/KeyedCollection.h"
#include "qlmfuzz/FuzzSupport.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// The block panel's settings, as the shipped configuration has them.
class Config : public qlm::Object, public CoreInterfaces::IConfigurationSettings {
public:
    Config() : settings_(std::make_shared<qlm::KeyedCollection>())
    {
        for (const auto& [key, value] :
             {std::pair{"Run.UsageChart.HeatMap.H", "0"}, std::pair{"Run.UsageChart.HeatMap.S.Factor", "10"},
              std::pair{"Run.UsageChart.HeatMap.B", "100"}, std::pair{"Run.UsageChart.ShowGaps.Limit", "100"},
              std::pair{"Run.UsageChart.AbsentColor.1", "12632256"}, std::pair{"Run.UsageChart.AbsentColor.3", "12632256"},
              std::pair{"Run.UsageChart.AbsentColor.4", "16777215"}, std::pair{"Run.UsageChart.AbsentColor.5", "12632256"}})
            settings_->add(qlm::Variant(value), std::string(key));
    }
    void Init(const std::string&) override {}
    qlm::ObjectPtr GetConfig(const std::string&, std::int32_t) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr GetSection(const std::string&) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr AppSettings() const override { return settings_; }

private:
    CoreInterfaces::KeyedCollectionPtr settings_;
};

// A block panel is restored after Init in the program, so that its counts
// are painted.
template <class Control>
void prepare(Control&)
{
}

template <>
void prepare(qlmtCharts::BlockPanel& panel)
{
    static const auto config = std::make_shared<Config>();
    static const auto set = [] {
        auto s = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
        std::string row = "1,2,3,4,5,6\n";
        s->ParseString(row, 2, false, 1, 0);
        return s;
    }();
    panel.Init(set, config);
}

template <class Control>
void exercise(const std::string& text)
{
    Control first;
    first.resize(240, 120);
    prepare(first);
    first.FromString(text);
    first.grab();
    if (QWidget* area = first.PlotArea())
        for (int y = 0; y < area->height(); y += 17)
            for (int x = 0; x < area->width(); x += 13) (void)first.ToolTipAt({x, y});
    const std::string saved = first.ToString();
    Control second;
    second.resize(240, 120);
    prepare(second);
    second.FromString(saved);
    second.grab();
    if (!saved.empty() && !second.IsTypeOf(saved)) {
        std::fprintf(stderr, "a saved state is not of its own kind:\n%s\n", saved.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "chartstate_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: exercise<qlmtCharts::RTChart>(text); break;
    case 1: exercise<qlmtCharts::BarChart>(text); break;
    case 2: exercise<qlmtCharts::BlockPanel>(text); break;
    default: {
        qlmtCharts::Series series;
        series.FromString(text);
        (void)series.ToString();
        qlmtCharts::Axis axis;
        axis.FromString(text);
        (void)axis.ToString();
        break;
    }
    }
    return 0;
}
