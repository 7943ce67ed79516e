// Faults the fuzzers found, each with the input that showed it.
#include "TAL4Utilities/ControlsShared.h"

#include "qlm/Error.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace TAL4Utilities;

// A whole number of a saved list or tree state beyond the range of int (here
// a column position of 118 digits) is refused with an overflow.
TEST(FuzzFindings, ListStateNumberBeyondTheRangeOfInt)
{
    const std::string text =
        qlmtest::readFile(qlmtest::sourceDir() / "base/TAL4Utilities/tests/fuzz-findings/list-alignment-overflow.xml");
    QTreeWidget list;
    ControlsShared controls;
    EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeListView(text, list); }), qlm::errc::Overflow);

    QTreeWidget tree;
    const std::string treeText = "<TreeView type=\"TreeView\"><node key=\"a\" text=\"A\" image=\"1e300\" selimage=\"\" "
                                 "expimage=\"\"/></TreeView>";
    EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeTreeView(treeText, tree); }), qlm::errc::Overflow);
}
