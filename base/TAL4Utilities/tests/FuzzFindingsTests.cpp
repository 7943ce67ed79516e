// Faults the fuzzers found, each with the input that showed it.
#include "TAL4Utilities/ControlsShared.h"

#include "qlm/Error.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace TAL4Utilities;

// A number of a saved list or tree state beyond the range of int is refused
// with an overflow.
TEST(FuzzFindings, ListStateNumberBeyondTheRangeOfInt)
{
    ControlsShared controls;
    // A column position and a column width, as the list target found them.
    for (const char* name : {"list-alignment-overflow.xml", "list-width-overflow.xml"}) {
        SCOPED_TRACE(name);
        const std::string text = qlmtest::readFile(qlmtest::sourceDir() / "base/TAL4Utilities/tests/fuzz-findings" / name);
        QTreeWidget list;
        EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeListView(text, list); }), qlm::errc::Overflow);
    }

    QTreeWidget tree;
    const std::string treeText = "<TreeView type=\"TreeView\"><node key=\"a\" text=\"A\" image=\"1e300\" selimage=\"\" "
                                 "expimage=\"\"/></TreeView>";
    EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeTreeView(treeText, tree); }), qlm::errc::Overflow);
}
