#pragma once
// Small helpers shared by the command-bar and docking-pane tests.

#include "CommandBars/CommandBars.h"

#include "qlm/Error.h"

#include <functional>

namespace cbtest {

// The number of the qlm::Error the call raises, 0 when it raises none.
inline int errorNumber(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qlm::Error& e) {
        return e.number();
    }
    return 0;
}

// The sample bars with what the program adds to the File popup: the Exit
// entry and `recentFiles` recent-file entries before it. Returns File.
inline CommandBars::CommandBar& loadSampleWithFileEntries(CommandBars::CommandBarsManager& bars, int recentFiles)
{
    using namespace CommandBars;
    bars.loadDesignerBars(COMMANDBARS_SAMPLE_BARS);
    CommandBar& file = *bars.activeMenuBar()->controls().item(1).commandBar();
    Control& exit = file.controls().add(ControlType::Button, 57665, "E&xit");
    exit.setBeginGroup(true);
    addRecentFileEntries(file, recentFiles, exit.index());
    return file;
}

}  // namespace cbtest
