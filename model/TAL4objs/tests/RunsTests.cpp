// The collection of open runs.
#include "TAL4objs/Runs.h"

#include "TestRuns.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using qlmtest::errorNumber;
using TAL4objs::Runs;

namespace {

// Gives a loaded run. The original path is set before Load, and only when one is passed. A failed
// load is recorded by EXPECT_TRUE but does not stop the test, so the run is returned either way.
std::shared_ptr<TAL4objs::Run> runAt(const std::string& path, const std::string& original = {})
{
    auto run = std::make_shared<TAL4objs::Run>();
    if (!original.empty()) run->setOriginalPath(original);
    EXPECT_TRUE(run->Load(path, false));
    return run;
}

}  // namespace

TEST(Runs, KeysAreUniqueWithoutRegardToCase)
{
    Runs runs;
    EXPECT_FALSE(runs.HasRuns());
    auto a = std::make_shared<TAL4objs::Run>();
    EXPECT_EQ(runs.Add(a, "Wind"), a);
    EXPECT_TRUE(runs.HasRuns());
    EXPECT_EQ(runs.count(), 1);
    EXPECT_EQ(errorNumber([&] { runs.Add(std::make_shared<TAL4objs::Run>(), "WIND"); }), qlm::errc::KeyAlreadyExists);
    EXPECT_EQ(runs.count(), 1);
    // An empty key counts as no key, so two such runs stand side by side and the count goes from 1
    // to 3.
    runs.Add(std::make_shared<TAL4objs::Run>(), "");
    runs.Add(std::make_shared<TAL4objs::Run>(), "");
    EXPECT_EQ(runs.count(), 3);
    EXPECT_EQ(runs.Item(qlm::Variant("wInD")), a);
    EXPECT_EQ(runs.Item(qlm::Variant(1)), a);
    // Numbers are 1-based positions, so with three runs 4 is the first one out of range. An
    // unknown name raises a different error from an unknown number.
    EXPECT_EQ(errorNumber([&] { runs.Item(qlm::Variant(4)); }), qlm::errc::SubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { runs.Item(qlm::Variant("other")); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(runs.NewEnum().size(), 3u);
    EXPECT_EQ(runs.NewEnum().front(), a);
}

TEST(Runs, RemoveDeletesOnlyAWorkingCopy)
{
    qlmtest::TempDir work, user;
    Runs runs;
    runs.setWorkingFolder(work.path().string() + "/");

    const std::string copy = work.file("copy.evx");
    const std::string mine = user.file("mine.evx");
    const std::string opened = work.file("opened-in-place.evx");
    for (const auto& p : {copy, mine, opened}) tal4objs_test::regressionRun().write(p);

    // Only this run meets both conditions for deletion: its file lies in the working folder and
    // its original path is another file. Each of the next two fails one of them.
    runs.Add(runAt(copy, mine), "copy");
    runs.Add(runAt(mine, mine), "user");
    runs.Add(runAt(opened, opened), "in place");

    runs.Remove(qlm::Variant("copy"));
    EXPECT_FALSE(std::filesystem::exists(copy));
    runs.Remove(qlm::Variant("user"));
    EXPECT_TRUE(std::filesystem::exists(mine));   // outside the working folder
    // Positions close up after a removal, so the run added third is now number 1.
    runs.Remove(qlm::Variant(1));
    EXPECT_TRUE(std::filesystem::exists(opened));  // the user's own file
    EXPECT_EQ(runs.count(), 0);

    // A run whose file is gone already goes quietly.
    const std::string gone = work.file("gone.evx");
    tal4objs_test::regressionRun().write(gone);
    runs.Add(runAt(gone, mine), "");
    std::filesystem::remove(gone);
    runs.Remove(qlm::Variant(1));
    EXPECT_FALSE(runs.HasRuns());
    EXPECT_EQ(errorNumber([&] { runs.Remove(qlm::Variant(1)); }), qlm::errc::SubscriptOutOfRange);
}
