// File > Open of a run whose script function holds code where its symbol
// belongs: generated programs call a script function by its symbol, so such
// a run is refused with a message that names the function, and nothing of
// it is ever written into a program.

#include "WorkbenchFixture.h"

#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>

namespace wb {
namespace {

using namespace std::chrono_literals;

class HostileFunctionSet : public Workbench {};

TEST_F(HostileFunctionSet, AScriptFunctionWhoseSymbolIsCodeIsRefusedNamingIt)
{
    start();
    struct Case {
        const char* shot;
        std::string symbol, paramlst, says;
    } cases[] = {
        {"hostile-ddf-symbol", "__import__('os').system('touch x') or mine\nimport os", "(x0,x1)",
         "The script function DDF1 of the run file has the symbol '__import__('os').system('touch x') or mine import "
         "os', which is no name: a symbol is letters, digits and single underscores, starting "
             "with a letter."},
        {"hostile-ddf-parameters", "DDF1", "(x0) */ import os #",
         "The script function DDF1 of the run file has the parameter list '(x0) */ import os #', which is no list of "
         "names."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        prompt_->shown.clear();
        const std::string path = sampleRun(std::string(c.shot) + ".evx");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO FunctionSet (type, idx, name, arity, selected, editable, shortdef, "
                                     "symbol, weight, itemtype, paramlst, definition) VALUES (0, 400, 'DDF1', 2, 1, 1, "
                                     "'mine', ?1, 1, 1, ?2, '{ return x0; }');",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(st, 1, c.symbol.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, c.paramlst.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
        const std::string before = qlmtest::readFile(path);
        prompt_->shots.push_back(shotName(c.shot));
        {
            qlmtest::HangWatchdog guard(5s, "File > Open of a run whose script function's symbol is code");
            EXPECT_EQ(openThroughMenu(path), 0);
        }
        ASSERT_EQ(prompt_->shown.size(), 1u);
        EXPECT_EQ(prompt_->shown[0].text, "Invalid evx file.\r\n" + c.says);
        EXPECT_EQ(nav()->TreeRuns().Count(), 0);
        EXPECT_TRUE(workingFiles().empty());
        EXPECT_EQ(qlmtest::readFile(path), before);
    }
    EXPECT_TRUE(main().queryUnload());
}

}  // namespace
}  // namespace wb
