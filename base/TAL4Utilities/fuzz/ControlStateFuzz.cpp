// The stored state text of a tree (treestate_fuzz), a list (liststate_fuzz)
// or a whole data tree of the data-source controls (datatree_fuzz, built
// beside that library): rebuilt into a control, which is saved again and
// rebuilt once more; the second save must give the first one's text, or a
// state saved by the program would not come back as it was.
#include "TAL4Utilities/ControlsShared.h"
#include "TAL4Utilities/XMLShared.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#if defined(CONTROL_STATE_DATATREE)
#include "DataParts/DataTree.h"
#endif

#include <QApplication>
#include <QTreeWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using TAL4Utilities::ControlsShared;

#if defined(CONTROL_STATE_DATATREE)
using Control = DataParts::DataTree;
void rebuild(ControlsShared&, const std::string& text, Control& w) { w.FromString(text); }
std::string save(ControlsShared&, Control& w) { return w.ToString(); }
#elif defined(CONTROL_STATE_TREE)
using Control = QTreeWidget;
constexpr const char* kType = "TreeView";
void rebuild(ControlsShared& c, const std::string& text, QTreeWidget& w) { c.DeSerializeTreeView(text, w); }
std::string save(ControlsShared& c, QTreeWidget& w)
{
    return TAL4Utilities::XMLShared().ToXmlText(*c.SerializeTreeView(w, kType));
}
#else
using Control = QTreeWidget;
constexpr const char* kType = "ListView";
void rebuild(ControlsShared& c, const std::string& text, QTreeWidget& w) { c.DeSerializeListView(text, w); }
std::string save(ControlsShared& c, QTreeWidget& w)
{
    return TAL4Utilities::XMLShared().ToXmlText(*c.SerializeListView(w, kType));
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    // Its own arguments: the fuzzer's flags are not the application's.
    static int argc = 1;
    static char name[] = "state_fuzz";
    static char* argv[] = {name, nullptr};
    // For the whole process: destroyed among the exit handlers, Qt's own
    // clean-up routines would run after parts of the GUI library are gone.
    static QApplication* const app = new QApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ControlsShared controls;
    Control first;
    try {
        rebuild(controls, text, first);
    } catch (const qlm::Error&) {
        return 0;
    }
    const std::string saved = save(controls, first);
    Control second;
    try {
        rebuild(controls, saved, second);
    } catch (const qlm::Error& e) {
        std::fprintf(stderr, "a saved state is refused: %s\n%s\n", e.description().c_str(), saved.c_str());
        std::abort();
    }
    const std::string again = save(controls, second);
    if (again != saved) {
        std::fprintf(stderr, "the state changed between saves:\n%s\n%s\n", saved.c_str(), again.c_str());
        std::abort();
    }
    return 0;
}
