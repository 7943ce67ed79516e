/*
 * Exercises the SQLite wrapper that reads run files. Before each fixture test a fresh run file
 * with two parameters and one function is written to a temporary directory and opened; the tests
 * then step queries over it and compare field values, the end-of-rows state and exception texts.
 * RunQuery hands back a query the caller owns, so each successful one goes into a unique_ptr. The
 * code-name test needs no file.
 */
#include "RunFileAccess.h"

#include <gtest/gtest.h>
#include <RunFixture/RunFixture.h>
#include <qlmtest/TestSupport.h>

#include <memory>

using namespace tal3ff;

namespace {

class RunFileAccess : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("run.evx");
        qlm::RunFixture()
            .set("set_gen#Head", 7)
            .setTyped("x#nullint", 3, int64_t{0})
            .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
            .write(path);
        db.OpenFile(path.c_str());
    }
    // Members are destroyed in reverse order: db goes before the directory that holds its file,
    // and the queries, being locals of a test, go before db.
    qlmtest::TempDir dir;
    std::string path;
    CppSQLite3DB db;
};

TEST_F(RunFileAccess, QueryWithoutRowsIsAtEndAtOnce) {
    std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT intvalue FROM RunParameters WHERE element = 'none'"));
    EXPECT_TRUE(q->AtEnd());
    EXPECT_EQ(q->FieldCount(), 1);
}

TEST_F(RunFileAccess, ReadsFieldsByPositionAndName) {
    std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT * FROM FunctionSet"));
    ASSERT_FALSE(q->AtEnd());
    EXPECT_EQ(q->IntField("arity"), 2);
    EXPECT_EQ(q->TextField("symbol"), "*");
    EXPECT_EQ(q->IntField(q->FieldIndexOf("idx")), 2);
    q->StepRow();
    EXPECT_TRUE(q->AtEnd());
}

TEST_F(RunFileAccess, NullFieldsGiveTheCallersDefault) {
    std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT NULL, NULL, NULL"));
    EXPECT_EQ(q->FieldType(0), SQLITE_NULL);
    EXPECT_EQ(q->IntField(0, 17), 17);
    EXPECT_EQ(q->RealField(1, 2.5), 2.5);
    EXPECT_EQ(q->TextField(2, "dflt"), "dflt");
}

TEST_F(RunFileAccess, LayerErrorsCarryCode1000AndTheirText) {
    std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT weight FROM FunctionSet"));
    try {
        q->FieldIndexOf("Weight");
        FAIL() << "field names are case-sensitive";
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.ErrorCode(), 1000);
        EXPECT_EQ(e.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    }
    // The query has a single column, so index 1 is the first one past the end.
    EXPECT_THROW(q->IntField(1), CppSQLite3Exception);
    EXPECT_THROW(q->FieldType(-1), CppSQLite3Exception);

    CppSQLite3DB closed;
    try {
        closed.RunQuery("SELECT 1");
        FAIL();
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    }
}

TEST_F(RunFileAccess, SqlErrorsAndMissingFilesRaise) {
    try {
        db.RunQuery("SELECT * FROM NoSuchTable");
        FAIL();
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_ERROR);
        // Nothing follows the colon here, so the name and number are all the message tells about
        // the error.
        EXPECT_EQ(e.ErrorMessage(), "SQLITE_ERROR[1]: ");
    }
    CppSQLite3DB missing;
    EXPECT_THROW(missing.OpenFile(dir.file("missing.evx").c_str()), CppSQLite3Exception);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.evx"))) << "opening never creates a run file";
}

TEST(RunFileAccessNames, CodeNames) {
    EXPECT_STREQ(CppSQLite3Exception::CodeName(14), "SQLITE_CANTOPEN");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(101), "SQLITE_DONE");
    // A number without an entry gives a fallback text, so the result can still be compared as a
    // string.
    EXPECT_STREQ(CppSQLite3Exception::CodeName(26), "UNKNOWN_ERROR");
}

}  // namespace
