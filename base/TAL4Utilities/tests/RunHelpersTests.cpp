/*
 * Checks the name and code tables of RunHelpers and the file detection of Versions. Fitness
 * function codes are walked through in both forms, plain and with parsimony pressure, so that the
 * mapping between the two ranges and their names stays consistent. Versions is given real files of
 * several kinds and has to tell the generation from their content, answering 0 where it recognises
 * nothing.
 */
#include "TAL4Utilities/RunHelpers.h"

#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using TAL4Utilities::RunHelpers;
using TAL4Utilities::Versions;

TEST(RunHelpers, FitnessFunctionNames)
{
    // The index is the code. Some names occur twice, such as "R-square" at 4 and 15, so a name
    // cannot be turned back into a single code.
    const char* plain[34] = {
        "Relative with SR", "Relative/Hits", "Absolute with SR", "Absolute/Hits", "R-square", "MSE", "RMSE", "MAE",
        "RSE", "RRSE", "RAE", "Hits with Penalty", "Sensitivity/Specificity", "Custom", "PPV/NPV", "R-square", "MSE",
        "RMSE", "MAE", "RSE", "RRSE", "RAE", "SSPN", "Number of Hits", "Accuracy", "Squared Accuracy",
        "Correlation Coefficient", "Correlation Coefficient", "Relative MSE", "Relative RMSE", "Relative MAE",
        "Relative RSE", "Relative RRSE", "Relative RAE"};
    RunHelpers h;
    for (int code = 0; code <= 33; ++code) {
        EXPECT_EQ(h.FitnessFunctionToString(code), plain[code]) << code;
        const int variant = h.GetFitnessFunctionWithParsimony(code);
        // Code 13 has no parsimony variant and is returned unchanged, which also shifts the offset
        // for the codes after it.
        if (code == 13) {
            EXPECT_EQ(variant, 13);
            continue;
        }
        // The variants fill 34 to 66 without a gap: 12 becomes 46, 14 becomes 14 + 33 = 47, and 33
        // becomes 66.
        EXPECT_EQ(variant, code < 13 ? code + 34 : code + 33) << code;
        EXPECT_EQ(h.FitnessFunctionToString(variant), std::string(plain[code]) + " with Parsimony Pressure") << code;
        EXPECT_EQ(h.GetFitnessFunctionWithParsimony(variant), variant);  // a variant stays as it is
    }
    // Literal codes repeat part of the check without the offset formula: 38 is 4 + 34, while 48 is
    // 15 + 33.
    EXPECT_EQ(h.FitnessFunctionToString(34), "Relative with SR with Parsimony Pressure");
    EXPECT_EQ(h.FitnessFunctionToString(38), "R-square with Parsimony Pressure");
    EXPECT_EQ(h.FitnessFunctionToString(48), "R-square with Parsimony Pressure");
    EXPECT_EQ(h.FitnessFunctionToString(45), "Hits with Penalty with Parsimony Pressure");
    EXPECT_EQ(h.FitnessFunctionToString(47), "PPV/NPV with Parsimony Pressure");
    EXPECT_EQ(h.FitnessFunctionToString(60), "Correlation Coefficient with Parsimony Pressure");
    EXPECT_EQ(h.FitnessFunctionToString(66), "Relative RAE with Parsimony Pressure");
    // Valid codes run from 0 to 66. Outside them the name is empty and the code comes back as
    // given.
    for (int code : {-1, 67, 1000}) {
        EXPECT_EQ(h.FitnessFunctionToString(code), "");
        EXPECT_EQ(h.GetFitnessFunctionWithParsimony(code), code);
    }
    EXPECT_EQ(h.GetFitnessFunctionWithParsimony(14), 47);
    EXPECT_EQ(h.GetFitnessFunctionWithParsimony(40), 40);
}

TEST(RunHelpers, CategoryPrefixes)
{
    RunHelpers h;
    EXPECT_EQ(h.GetCategoryPrefix(0), "FF");
    EXPECT_EQ(h.GetCategoryPrefix(1), "CL");
    EXPECT_EQ(h.GetCategoryPrefix(2), "TS");
    EXPECT_EQ(h.GetCategoryPrefix(3), "LS");
    EXPECT_EQ(h.GetCategoryPrefix(4), "");
    EXPECT_EQ(h.GetCategoryPrefix(-1), "");
}

TEST(Versions, TellsTheGenerationOfARunFile)
{
    qlmtest::TempDir dir;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("run.evx").c_str(), &db), SQLITE_OK);
    // SQLite writes the file only on the first change, so without a table there would be an empty
    // file and no header to recognise. The handle is closed before Versions reads the file.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    qlmtest::writeFile(dir.path() / "gen2.xml", "<?xml version=\"1.0\"?>\r\n<Run><VERSION>2.0</VERSION></Run>\r\n");
    // This file has no VERSION element, so the second generation must also be recognised by its
    // other markup.
    qlmtest::writeFile(dir.path() / "gen2b.xml", "<Tarnwik><TAL version='x'/></Tarnwik>");
    qlmtest::writeFile(dir.path() / "later.xml", "<a/>\n<b/>\n<VERSION>2.0</VERSION>\n");  // only two lines are read
    // The explicit length carries the embedded zero byte into the file; a string built from the
    // bare literal would stop there.
    qlmtest::writeFile(dir.path() / "garbage.bin", std::string("\x01\x02garbage\0\xff", 12));
    qlmtest::writeFile(dir.path() / "empty.evx", "");
    Versions v;
    EXPECT_EQ(v.GetMajor(dir.file("run.evx")), 4);
    EXPECT_EQ(v.GetMajor(dir.file("gen2.xml")), 2);
    EXPECT_EQ(v.GetMajor(dir.file("gen2b.xml")), 2);
    EXPECT_EQ(v.GetMajor(dir.file("later.xml")), 0);
    // Unknown content, an empty file, a missing file and a folder give 0 and raise no error.
    EXPECT_EQ(v.GetMajor(dir.file("garbage.bin")), 0);
    EXPECT_EQ(v.GetMajor(dir.file("empty.evx")), 0);
    EXPECT_EQ(v.GetMajor(dir.file("missing.evx")), 0);
    EXPECT_EQ(v.GetMajor(dir.path().string()), 0);  // a folder
}

}  // namespace
