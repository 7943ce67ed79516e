#pragma once
// Small helpers shared by the command-bar and docking-pane tests.

#include "CommandBars/CommandBars.h"

#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

namespace cbtest {

using qlmtest::errorNumber;

// The designer bars the tests load (tests/sample-bars.xml).
inline std::string sampleBarsPath()
{
    return (qlmtest::sourceDir() / "platform/commandbars/tests/sample-bars.xml").string();
}

// The sample bars with what the program adds to the File popup: the Exit
// entry and `recentFiles` recent-file entries before it. Returns File.
inline CommandBars::CommandBar& loadSampleWithFileEntries(CommandBars::CommandBarsManager& bars, int recentFiles)
{
    using namespace CommandBars;
    bars.loadDesignerBars(sampleBarsPath());
    CommandBar& file = *bars.activeMenuBar()->controls().item(1).commandBar();
    Control& exit = file.controls().add(ControlType::Button, 57665, "E&xit");
    exit.setBeginGroup(true);
    addRecentFileEntries(file, recentFiles, exit.index());
    return file;
}

}  // namespace cbtest
