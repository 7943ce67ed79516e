// A stored chart state (with the same text given to the combo and list-view
// readers): restored into a chart, saved, restored into a fresh chart and
// saved again. The second save must give the first one's text, or a chart
// saved by the program would not come back as it was.
#include "ChartControl/ChartModel.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using TAL4UtilitiesUI::ParamsShared;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    static int argc = 1;
    static char name[] = "controlstate_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    QComboBox combo;
    ParamsShared::ListItemsFromXml(text, combo);
    QTreeWidget list;
    try {
        ParamsShared::FunctionListFromXml(text, list);  // a flag that is no Boolean raises
    } catch (const qlm::Error&) {
    }
    (void)ParamsShared::FunctionListToXml(list, "list");

    ChartControl::ChartModel first;
    try {
        ParamsShared::ChartFromXml(text, first);
    } catch (const qlm::Error&) {
        return 0;  // refused, as a damaged state should be
    }
    const std::string saved = ParamsShared::ChartToXml(first);
    ChartControl::ChartModel second;
    ParamsShared::ChartFromXml(saved, second);
    if (ParamsShared::ChartToXml(second) != saved) {
        std::fprintf(stderr, "a saved chart state does not come back as it was\n");
        std::abort();
    }
    return 0;
}
