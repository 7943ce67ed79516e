#include "Fakes.h"
#include "TAL4BaseControl/shared/Services.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace TAL4BaseControl;

namespace {

class Constructed : public qlm::Object, public TALInterfaces::IConstructor {
public:
    qlm::Variant Init(const qlm::VariantArray& params) override
    {
        ++calls;
        size = params.size();
        return true;
    }
    int calls = 0;
    std::size_t size = 99;
};

}  // namespace

TEST(InterfaceHelpers, SuspendCountNestsAndNeverGoesBelowZero)
{
    std::int32_t count = 0;
    EXPECT_FALSE(InterfaceHelpers::UpdateSuspendCount(false, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(InterfaceHelpers::UpdateSuspendCount(true, count));
    EXPECT_TRUE(InterfaceHelpers::UpdateSuspendCount(true, count));
    EXPECT_TRUE(InterfaceHelpers::UpdateSuspendCount(false, count));
    EXPECT_EQ(count, 1);
}

TEST(InterfaceHelpers, ConstructObjectTakesAtMostFiveValues)
{
    auto obj = std::make_shared<Constructed>();
    EXPECT_TRUE(InterfaceHelpers::ConstructObject(obj));
    EXPECT_EQ(obj->size, 0u);
    EXPECT_FALSE(InterfaceHelpers::ConstructObject(obj, qlm::VariantArray(6)));
    EXPECT_EQ(obj->calls, 1);
    EXPECT_TRUE(InterfaceHelpers::ConstructObject(obj, qlm::VariantArray(5)));
    EXPECT_FALSE(InterfaceHelpers::ConstructObject(nullptr));
    qlm::Variant a, b;
    EXPECT_FALSE(InterfaceHelpers::LoadPersistable(obj, a, b));  // not persistable
}

TEST(InterfaceHelpers, InitObjectOnAPlainObjectChangesNothing)
{
    auto hub = std::make_shared<fakes::RecordingHub>();
    Library::setHub(hub);
    InterfaceHelpers::InitObject(std::make_shared<qlm::Object>());
    EXPECT_TRUE(hub->subscribed.empty());
    Library::reset();
}

TEST(Utility, CategorySuffixesAndErrorContext)
{
    EXPECT_EQ(Utility::CategorySuffix(0), "FF");
    EXPECT_EQ(Utility::CategorySuffix(4), "LG");
    EXPECT_EQ(Utility::CategorySuffix(5), "");
    EXPECT_EQ(Utility::CategorySuffix(10000), "UK");
    EXPECT_EQ(ErrorContext("ctlRunner", "cmdStop_Click"), "Curvewright_ctlRunner_cmdStop_Click");
    EXPECT_FALSE(ReportError(qlm::Error(5, "x", "y"), "a", "b"));  // no handler: nothing, no failure
}

TEST(Hourglass, ReleaseAlwaysRestoresTheDefaultPointer)
{
    {
        Hourglass busy;
        EXPECT_EQ(Screen::mousePointer(), 11);
        busy.WaitStoppable();
        EXPECT_EQ(Screen::mousePointer(), 13);
        busy.Default();
        EXPECT_EQ(Screen::mousePointer(), 0);
        busy.Wait();
    }
    EXPECT_EQ(Screen::mousePointer(), 0);
}

// An entry point's slot: whatever comes out of its work is reported under
// the entry point's context and goes no further.
TEST(ErrorConvention, AGuardedSlotReportsWhatLeavesItsWorkAndGoesOn)
{
    auto errors = std::make_shared<fakes::ErrorRecorder>();
    Library::setErrorHandler(errors);
    struct Case {
        const char* what;
        std::function<void(int)> work;
        std::vector<std::string> handled;
    };
    int given = 0;
    const Case cases[] = {
        {"no error", [&](int value) { given = value; }, {}},
        {"an error of ours", [](int) { qlm::raise(9, "TAL4objs", "Subscript out of range"); },
         {"Curvewright_frmTree_tvTree_NodeClick 9"}},
        {"another exception", [](int) { throw std::runtime_error("bad"); }, {"Curvewright_frmTree_tvTree_NodeClick 5"}},
        {"anything thrown", [](int) { throw 1; }, {"Curvewright_frmTree_tvTree_NodeClick 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors->handled.clear();
        auto slot = GuardedSlot("frmTree", "tvTree_NodeClick", c.work);
        EXPECT_NO_THROW(slot(7));
        EXPECT_EQ(errors->handled, c.handled);
    }
    EXPECT_EQ(given, 7) << "the signal's argument";
    // A slot whose work takes none of the signal's arguments.
    bool ran = false;
    GuardedSlot("frmTree", "tvTree_NodeClick", [&] { ran = true; })(7, QStringLiteral("dropped"));
    EXPECT_TRUE(ran);
    Library::setErrorHandler(nullptr);
    EXPECT_NO_THROW(GuardedSlot("frmTree", "tvTree_NodeClick", [] { qlm::raise(9, "x", "y"); })())
        << "no handler: no failure";
}
