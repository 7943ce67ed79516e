/*
 * Drives a JScript host from C++ and checks what comes back: values as qlm::Variant, failures as a
 * thrown qlm::Error together with the control's own error record. A test usually builds a fresh
 * control, defines functions with AddCode, then calls them through Run or evaluates text with
 * Eval, so definitions left in the engine by one call are what the next one uses. Failing calls go
 * through one helper that ties the exception to the record and hands the record back for closer
 * checks. After forcing a time-out, a memory stop or a refusal, many tests make one more ordinary
 * call on the same control, because surviving a failure is part of the contract. Time-outs are in
 * milliseconds and memory limits in megabytes, and both are set before the call they are meant to
 * bound.
 */
#include "ScriptControl/ScriptControl.h"

#include "qlm/Component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using ScriptControl::IScriptControl;
using qlm::Variant;
using qlm::VariantArray;
namespace errnum = ScriptControl::errnum;

namespace {

// Gives a test its own engine, so globals and replaced built-ins cannot leak between tests. The
// default of 2000 ms leaves room for ordinary calls; tests that provoke a time-out pass a smaller
// value, and those that must end for another reason pass a larger one.
std::shared_ptr<IScriptControl> newControl(std::int32_t timeout = 2000)
{
    auto control = ScriptControl::create();
    control->SetLanguage("JScript");
    control->SetAllowUI(false);
    control->SetTimeout(timeout);
    return control;
}

// Runs the call, expects it to fail, and answers the error record.
template <class F>
ScriptControl::ScriptError expectScriptError(IScriptControl& control, F&& call)
{
    // Only qlm::Error is caught here. An exception of another type passes through and fails the
    // test by itself, so a call that fails in the wrong way is not taken for a script error.
    try {
        call();
    } catch (const qlm::Error& e) {
        // The exception and the record are two views of one failure and must agree. The record is
        // read before anything else runs on the control, since the next operation clears it.
        EXPECT_EQ(e.number(), control.Error().Number) << e.description();
        EXPECT_EQ(e.description(), control.Error().Description);
        return control.Error();
    }
    // Reached only when the call returned normally. The failure is noted without ending the test,
    // and the empty record lets the caller's own comparisons go on and show what they expected.
    ADD_FAILURE() << "the call did not fail";
    return {};
}

}  // namespace

// ---- errors ---------------------------------------------------------------

TEST(ScriptControlErrors, SyntaxErrorReportsItsLineAndACompilationNumber)
{
    auto control = newControl();
    // The fault sits in the second of three lines. The first line is valid by itself, yet the
    // later typeof shows that a is undefined too: text is compiled as a whole before any of it
    // runs.
    const auto error = expectScriptError(*control, [&] { control->AddCode("var a = 1;\nvar b = ;\nvar c = 3;"); });
    EXPECT_EQ(error.Number, errnum::SyntaxError);
    // Numbers from 520 up mark errors that come from the script, while a refused property value
    // stays below 520, as the language test checks. Callers can tell the two apart by that bound.
    EXPECT_GE(error.Number, 520);
    EXPECT_EQ(error.Line, 2);
    EXPECT_GT(error.Column, 0);
    EXPECT_EQ(error.Source, "JScript compilation error");
    EXPECT_FALSE(error.Description.empty());
    // Nothing of the failed text was defined.
    EXPECT_EQ(control->Eval("typeof a").toText(), "undefined");
}

TEST(ScriptControlErrors, RuntimeErrorsHaveFixedNumbersAndLines)
{
    // A snippet with the number and the line, counted from 1 within the snippet, that its failure
    // must report.
    struct Case {
        const char* name;
        const char* code;
        std::int32_t number;
        std::int32_t line;
    };
    const Case cases[] = {
        {"reference", "var x = 1;\n\nnotDefined + 1", errnum::ReferenceError, 3},
        {"type", "null.x", errnum::TypeError, 1},
        {"type: not a function", "var n = 3;\nn()", errnum::TypeError, 2},
        {"range", "new Array(-1)", errnum::RangeError, 1},
        {"range: endless recursion", "function f() { return f() + 1; }\nf()", errnum::RangeError, 1},
        {"thrown text", "\nthrow 'oops'", errnum::Exception, 2},
        {"thrown Error", "throw new Error('bad value')", errnum::Exception, 1},
        {"URI error", "decodeURIComponent('%')", errnum::Exception, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for each row keeps variables such as x and n, and the aftermath of the
        // endless recursion, out of the rows that follow.
        auto control = newControl();
        const auto error = expectScriptError(*control, [&] { control->Eval(c.code); });
        EXPECT_EQ(error.Number, c.number);
        EXPECT_GE(error.Number, 520);
        EXPECT_EQ(error.Line, c.line);
        EXPECT_EQ(error.Source, "JScript runtime error");
        EXPECT_FALSE(error.Description.empty());
    }
}

TEST(ScriptControlErrors, RunReportsTheLineWithinTheCodeThatHoldsTheFunction)
{
    auto control = newControl();
    // Added as a separate text first, so that a line counted over everything added so far would
    // differ from one counted within the text that defines g.
    control->AddCode("var unused = 0;");
    control->AddCode("function g(x) {\n  if (x > 1)\n    throw new Error('too big');\n  return lookup;\n}");
    // With 5 the condition holds and the throw on the third line of g's text runs. With 1 it is
    // skipped and the unknown name on the fourth line fails instead.
    auto error = expectScriptError(*control, [&] { control->Run("g", {Variant(5)}); });
    EXPECT_EQ(error.Number, errnum::Exception);
    EXPECT_EQ(error.Line, 3);
    EXPECT_EQ(error.Description, "too big");

    error = expectScriptError(*control, [&] { control->Run("g", {Variant(1)}); });
    EXPECT_EQ(error.Number, errnum::ReferenceError);
    EXPECT_EQ(error.Line, 4);

    // Run tells a name that does not exist from one that exists but cannot be called: the first is
    // a reference error, the second, a variable holding 0, a type error.
    error = expectScriptError(*control, [&] { control->Run("missing", {}); });
    EXPECT_EQ(error.Number, errnum::ReferenceError);
    error = expectScriptError(*control, [&] { control->Run("unused", {}); });
    EXPECT_EQ(error.Number, errnum::TypeError);
}

TEST(ScriptControlErrors, ThrownValuesOfAnyKindAreErrors)
{
    auto control = newControl();
    control->AddCode("function t(kind) { if (kind == 1) throw 'text'; if (kind == 2) throw 42;"
                     " if (kind == 3) throw null; return kind; }");
    // Text, a number and null have no message property as an Error has, and reading a property of
    // null would itself fail, so the host must build its record without relying on one.
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        const auto error = expectScriptError(*control, [&] { control->Run("t", {Variant(kind)}); });
        EXPECT_EQ(error.Number, errnum::Exception);
    }
    // The value 7 matches none of the conditions and is returned, which shows that the function
    // fails because of what it throws and not because of how it is called.
    EXPECT_EQ(control->Run("t", {Variant(7)}).toInt32(), 7);
}

TEST(ScriptControlErrors, AReturnedErrorObjectIsAValueNotAFailure)
{
    auto control = newControl();
    // What counts as failure is throwing, not the type of the result. The Error object comes back
    // as an ordinary object and the record stays at zero.
    const Variant v = control->Eval("new Error('only a value')");
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(control->Error().Number, 0);
}

TEST(ScriptControlErrors, TheRecordIsClearedByTheNextOperation)
{
    auto control = newControl();
    expectScriptError(*control, [&] { control->Eval("nope"); });
    // A successful call wipes number, line and description together, so a caller never reads a
    // stale error after a call that worked.
    EXPECT_EQ(control->Eval("1 + 1").toInt32(), 2);
    EXPECT_EQ(control->Error().Number, 0);
    EXPECT_EQ(control->Error().Line, 0);
    EXPECT_TRUE(control->Error().Description.empty());

    // Fills the record a second time, so that ClearError has something to remove and is tested
    // without the help of a following operation.
    expectScriptError(*control, [&] { control->Eval("nope"); });
    control->ClearError();
    EXPECT_EQ(control->Error().Number, 0);
}

TEST(ScriptControlErrors, OnlyJScriptIsOffered)
{
    // Made without the helper, which would set the language itself and hide the default checked on
    // the next line.
    auto control = ScriptControl::create();
    EXPECT_EQ(control->Language(), "JScript");
    // The name is accepted in any case, but Language goes on answering the canonical spelling, as
    // the check after the refused change shows.
    control->SetLanguage("jscript");
    // A refused setter reports through the same exception and record as a script failure, and
    // leaves the language and the working engine as they were.
    const auto error = expectScriptError(*control, [&] { control->SetLanguage("VBScript"); });
    EXPECT_EQ(error.Number, errnum::InvalidPropertyValue);
    EXPECT_LT(error.Number, 520);
    EXPECT_EQ(control->Language(), "JScript");
    EXPECT_EQ(control->Eval("2 * 3").toInt32(), 6);
}

// ---- time-out -------------------------------------------------------------

TEST(ScriptControlTimeout, EndlessLoopsStopWithTheTimeoutNumber)
{
    // When run is true, code holds the name of a function that setup has defined; otherwise it is
    // script text.
    struct Case {
        const char* name;
        const char* setup;
        const char* code;
        bool run;
    };
    // The last two rows matter most. If the time-out were an ordinary script exception, the catch
    // inside the endless loop would swallow it and the loop would start again, so the stop must be
    // one that script code cannot catch.
    const Case cases[] = {
        {"Eval", "", "while(true){}", false},
        {"AddCode", "", "for (;;) {}", false},
        {"Run", "function spin(){ var i = 0; while (true) { i++; } }", "spin", true},
        {"a loop that catches everything", "", "for (;;) { try { while (true) {} } catch (e) {} }", false},
        {"a loop in a finally", "", "try { throw 1; } finally { while (true) {} }", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = newControl(100);
        if (*c.setup) control->AddCode(c.setup);
        // The row named AddCode is chosen by its label, so renaming it would silently send it
        // through Eval. Rows with run set are called by function name without arguments.
        const auto error = expectScriptError(*control, [&] {
            if (c.run)
                control->Run(c.code, {});
            else if (std::string(c.name) == "AddCode")
                control->AddCode(c.code);
            else
                control->Eval(c.code);
        });
        EXPECT_EQ(error.Number, errnum::Timeout);
        EXPECT_GE(error.Number, 520);
    }
}

TEST(ScriptControlTimeout, TheControlWorksAgainAfterATimeout)
{
    auto control = newControl(100);
    // Both definitions are made before the time-out and used after it: twice(kept) gives 2 * 21 =
    // 42 only if the stop left the engine's globals in place.
    control->AddCode("var kept = 21; function twice(x) { return 2 * x; }");
    expectScriptError(*control, [&] { control->Eval("while(true){}"); });
    EXPECT_EQ(control->Eval("twice(kept)").toInt32(), 42);
    EXPECT_EQ(control->Run("twice", {Variant(2.5)}).toDouble(), 5.0);
    // A loop that ends within the time-out runs to its end.
    EXPECT_EQ(control->Eval("var s = 0; for (var i = 0; i < 1000; i++) s += i; s").toInt32(), 499500);
    // Again and again: each time-out stops only its own call.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(expectScriptError(*control, [&] { control->Eval("for(;;){}"); }).Number, errnum::Timeout);
    // Four time-outs have now passed over this control, and the variable from its first text still
    // has its value.
    EXPECT_EQ(control->Eval("kept").toInt32(), 21);
}

TEST(ScriptControlTimeout, ShortCallsUnderAShortTimeoutSucceed)
{
    // Short against the default, yet long enough that a busy machine's
    // scheduling delay is not taken for a runaway script.
    auto control = newControl(100);
    control->AddCode("function add(a, b) { return a + b; }");
    // The time-out applies to one call, not to the sum of the 200. ASSERT ends the test at the
    // first wrong answer instead of repeating the same failure up to 200 times.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(control->Run("add", {Variant(i), Variant(1)}).toInt32(), i + 1);
}

TEST(ScriptControlTimeout, ZeroMeansTheDefaultNotForever)
{
    auto control = newControl(0);
    // The property gives back the 0 it was given; the default is put in its place when a call
    // runs, not when the value is set.
    EXPECT_EQ(control->Timeout(), 0);
    EXPECT_EQ(control->Eval("3 + 4").toInt32(), 7);
    // A negative value is accepted as well, and must not make a call expire the moment it starts.
    control->SetTimeout(-1);
    EXPECT_EQ(control->Eval("3 + 5").toInt32(), 8);
}

TEST(ScriptControlTimeout, ControlsOnSeveralThreadsTimeOutIndependently)
{
    // One thread spins into its time-out while another keeps making short
    // calls: only the spinning one is stopped.
    std::int32_t spinNumber = 0;
    // Each of the two results is written by one thread and read only after both joins, so plain
    // integers are enough. Reading one before its join would be a data race.
    int shortCalls = 0;
    std::thread spinner([&] {
        auto control = newControl(300);
        // The error has to be caught inside the thread, because an exception that leaves a
        // thread's function ends the whole process.
        try {
            control->Eval("while (true) {}");
        } catch (const qlm::Error& e) {
            spinNumber = e.number();
        }
    });
    std::thread worker([&] {
        // The control is created on the thread that uses it. Its 500 calls overlap the other
        // thread's 300 ms spin, so a stop that reached every engine would cost at least one answer
        // here. The largest square, 499 * 499 = 249001, fits an Int32.
        auto control = newControl(200);
        control->AddCode("function sq(x) { return x * x; }");
        for (int i = 0; i < 500; ++i)
            if (control->Run("sq", {Variant(i)}).toInt32() == i * i) ++shortCalls;
    });
    spinner.join();
    worker.join();
    EXPECT_EQ(spinNumber, errnum::Timeout);
    EXPECT_EQ(shortCalls, 500);
}

// ---- memory ---------------------------------------------------------------

// Scripts that allocate without end are stopped with the out-of-memory
// number once they take more than the control's limit, well before their
// time-out; the control then works again and gives the memory back.
TEST(ScriptControlMemory, EndlessAllocationStopsAtTheMemoryLimit)
{
    // With run set, code only defines grow and the allocation starts with the later call;
    // otherwise evaluating code allocates at once.
    struct Case {
        const char* name;
        const char* code;
        bool run;
    };
    // Three ways of keeping memory alive, so that garbage collection cannot rescue the script:
    // many arrays reachable from a global, one string whose length goes 1, 2, 4, 8 and so on, and
    // objects reachable only from a running function's local variable.
    const Case cases[] = {
        {"arrays pushed onto a global", "var kept = []; for (;;) kept.push(new Array(1000).fill(1.5));", false},
        {"a string that doubles", "var s = 'x'; for (;;) { s = s + s + ''; s.charCodeAt(s.length - 1); }", false},
        {"objects held by a function's closure",
         "function grow() { var all = []; for (;;) all.push({a: [1, 2, 3], b: 'text' + all.length}); }", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The time-out is set far beyond the 10 seconds allowed below, so a stop that comes early
        // can only be the memory limit's doing.
        auto control = newControl(20000);
        control->SetMemoryLimit(64);
        EXPECT_EQ(control->MemoryLimit(), 64);
        const auto start = std::chrono::steady_clock::now();
        ScriptControl::ScriptError error;
        if (c.run) {
            // Defining grow stands outside the expected failure: it must succeed, and an error
            // here fails the test by itself.
            control->AddCode(c.code);
            error = expectScriptError(*control, [&] { control->Run("grow", {}); });
        } else {
            error = expectScriptError(*control, [&] { control->Eval(c.code); });
        }
        EXPECT_EQ(error.Number, errnum::OutOfMemory);
        EXPECT_EQ(error.Description, "Out of memory: the script took more than 64 MB and was stopped");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "stopped by the time-out";
        // Needs fresh allocations, so it fails if the engine still counts what the stopped script
        // had taken.
        EXPECT_EQ(control->Eval("6 * 7").toInt32(), 42);
    }
    // The default: 512 MB.
    EXPECT_EQ(ScriptControl::create()->MemoryLimit(), ScriptControl::kDefaultMemoryLimit);
}

// A call that stays within the limit is not stopped, however long it runs
// within its time-out.
TEST(ScriptControlMemory, CallsWithinTheLimitRunToTheirEnd)
{
    auto control = newControl(5000);
    control->SetMemoryLimit(64);
    EXPECT_EQ(control->Eval("var a = []; for (var i = 0; i < 100000; i++) a.push(i); a.length").toInt32(), 100000);
    // 3000000 is 7 * 428571 + 3. Each full round of remainders adds 0 + 1 + ... + 6 = 21, giving
    // 8999991, and the last three add 0 + 1 + 2, which makes 8999994.
    EXPECT_EQ(control->Eval("var t = 0; for (var i = 0; i < 3000000; i++) t += i % 7; t").toInt32(), 8999994);
}

// ---- hostile answers -------------------------------------------------------

// What a run file's script answers or throws is read under the call's
// time-out and memory cap: nothing the script does holds the caller longer
// than its time-out and a moment, every failure is a script error, and the
// control goes on working with its code.
TEST(ScriptControlHostile, AnswersAndThrownValuesCannotHoldTheCaller)
{
    // For a thrown value or an array, number is the expected error; the check below also lets the
    // other limit win where either may be reached first.
    struct Case {
        const char* name;
        const char* code;
        std::int32_t number;  // 0: the answer is an opaque object
    };
    // The first two rows answer objects that would loop only if the host looked inside them, so
    // the call has to return without doing so. Arrays are copied element by element, which is why
    // a looping getter or a vast length turns the same kind of answer into a failure.
    const Case cases[] = {
        {"an answer whose toString loops", "({ toString: function () { for (;;) {} } })", 0},
        {"a proxy whose every read loops", "new Proxy({}, { get: function () { for (;;) {} } })", 0},
        {"an array whose element getter loops",
         "var a = [1]; Object.defineProperty(a, 0, { get: function () { for (;;) {} } }); a", errnum::Timeout},
        {"an array of length 2^32-1", "var a = []; a.length = 4294967295; a", errnum::OutOfMemory},
        {"an array of length 10^7", "var a = []; a.length = 1e7; a", errnum::OutOfMemory},
        {"a thrown object whose toString loops", "throw { toString: function () { for (;;) {} } }", errnum::Timeout},
        {"a thrown error whose message loops",
         "var e = new Error('x'); Object.defineProperty(e, 'message', { get: function () { for (;;) {} } }); throw e",
         errnum::Timeout},
        {"filling 10^8 elements", "new Array(1e8).fill(0)", errnum::Timeout},
        // One native call of seconds, out of the interrupt's reach: given up on.
        {"a single built-in call that runs long", "JSON.stringify(new Array(3e7))", errnum::Timeout},
    };
    for (const auto& c : cases) {
        // Each snippet runs twice, once as evaluated text and once as the return value of a
        // function, since both paths read an answer or a thrown value.
        for (const bool run : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (run ? " (Run)" : " (Eval)"));
            auto control = newControl(1000);
            control->SetMemoryLimit(64);
            control->AddCode("function twice(x) { return 2 * x; }");
            std::string quoted;
            // Puts a backslash before each single quote so the snippet can stand inside a
            // single-quoted script literal: throw 'x' becomes throw \'x\'. Backslashes and line
            // breaks are not escaped, so the snippets must contain neither.
            for (const char* p = c.code; *p; ++p) quoted += *p == '\'' ? std::string("\\'") : std::string(1, *p);
            // eval answers the value of the last expression in the snippet, so a text ending in a
            // hands back that array just as the direct Eval does.
            control->AddCode("function answer() { return eval('" + quoted + "'); }");
            const auto start = std::chrono::steady_clock::now();
            if (c.number == 0) {
                const Variant v = run ? control->Run("answer", {}) : control->Eval(c.code);
                EXPECT_TRUE(v.isObject());
                // Asking for text is refused without running the script's toString, which would
                // loop here on the caller's thread with no call in progress to time it out.
                EXPECT_THROW(v.toText(), qlm::Error);
            } else {
                const auto error = expectScriptError(*control, [&] {
                    if (run)
                        control->Run("answer", {});
                    else
                        control->Eval(c.code);
                });
                // A huge array ends at the cap or, on a machine that allocates
                // faster than it is looked at, at the time-out.
                if (c.number == errnum::OutOfMemory)
                    EXPECT_TRUE(error.Number == errnum::OutOfMemory || error.Number == errnum::Timeout) << error.Number;
                else
                    EXPECT_TRUE(error.Number == c.number || error.Number == errnum::OutOfMemory) << error.Number;
            }
            // The 1000 ms time-out plus 1.5 seconds for stopping and cleaning up. The bound covers
            // reading the answer as well as running the script.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
            // twice was defined before the hostile call, so this shows that the control keeps its
            // code even when a call had to be given up on.
            EXPECT_EQ(control->Run("twice", {Variant(21)}).toInt32(), 42);
        }
    }
}

// A long wait serves the wait handler on the calling thread; a call on the
// same control from there is refused, one on another control runs, and
// stopRunningCalls stops the call at once.
TEST(ScriptControlHostile, TheWaitHandlerServesTheCallerAndCanStopTheCall)
{
    // The handler below captures nothing, so whatever it shares with the test has to be static.
    // Statics outlive the test, which is why they are assigned afresh here and released at its
    // end.
    static std::shared_ptr<IScriptControl> control;
    static std::shared_ptr<IScriptControl> other;
    static int served = 0;
    static std::int32_t nestedNumber = 0;
    static int otherAnswer = 0;
    static std::thread::id servedOn;
    control = newControl(20000);
    other = newControl(1000);
    served = 0;
    // The handler acts in steps by counting its own calls: the third tries the busy control and
    // then the free one, the tenth ends the script. A call refused as busy must not disturb the
    // one in progress, or the count would never reach ten.
    ScriptControl::setWaitHandler([] {
        servedOn = std::this_thread::get_id();
        if (++served == 3) {
            try {
                control->Eval("1");
            } catch (const qlm::Error& e) {
                nestedNumber = e.number();
            }
            otherAnswer = other->Eval("6 * 7").toInt32();
        }
        if (served == 10) ScriptControl::stopRunningCalls();
    });
    // Cleans up on every way out of the test, including an exception. The handler is removed
    // before the controls are released, because it dereferences both pointers, and a handler left
    // behind would be served by later tests' calls.
    struct Unset {
        ~Unset() { ScriptControl::setWaitHandler(nullptr); control.reset(); other.reset(); }
    } unset;
    // The first script can be interrupted between its steps; the second spends its time inside one
    // built-in call. Stopping has to work for both.
    const auto cases = {"for (;;) {}", "JSON.stringify(new Array(3e7))"};
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        // Starts the handler's steps again for this script; without it the count would already be
        // past ten and nothing would stop the call before its time-out.
        served = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto error = expectScriptError(*control, [&] { control->Eval(code); });
        EXPECT_EQ(error.Number, errnum::Stopped);
        EXPECT_EQ(error.Description, "The script was stopped");
        // Far below the 20 second time-out, so the end can only have come from the stop request.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        EXPECT_GE(served, 10);
        // The handler ran on the thread that called Eval, so it may touch state that belongs to
        // that thread.
        EXPECT_EQ(servedOn, std::this_thread::get_id());
        EXPECT_EQ(nestedNumber, errnum::Busy);
        EXPECT_EQ(otherAnswer, 42);
        EXPECT_EQ(control->Eval("2 + 2").toInt32(), 4);
    }
}

// Filling a hundred million elements under a 1 s / 512 MB limit ends within
// the limits, in time and in memory (the process's peak).
TEST(ScriptControlMemory, ALargeFillStopsWithinTheLimits)
{
    // Reads one field of Linux's process status, whose lines look like "VmRSS:   123456 kB": the
    // text after the field name goes to atoll, which skips the blanks and stops at the unit,
    // giving 123456. The answer is 0 if the file cannot be opened or has no such field.
    const auto kilobytes = [](const char* field) {
        std::FILE* file = std::fopen("/proc/self/status", "r");
        long long value = 0;
        char line[256];
        while (file && std::fgets(line, sizeof line, file))
            if (std::strncmp(line, field, std::strlen(field)) == 0) value = std::atoll(line + std::strlen(field));
        if (file) std::fclose(file);
        return value;
    };
    // No memory limit is set here, so the control's default of 512 MB applies.
    auto control = newControl(1000);
    const long long before = kilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const auto error = expectScriptError(*control, [&] { control->Eval("new Array(1e8).fill(0)"); });
    EXPECT_TRUE(error.Number == errnum::Timeout || error.Number == errnum::OutOfMemory) << error.Number;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    // VmHWM is the highest resident size so far, so it catches a peak that was already freed when
    // the call returned. The bound is 819200 kB, which leaves room above the 512 MB limit for what
    // is taken between two checks.
    EXPECT_LT(kilobytes("VmHWM:") - before, 800LL * 1024) << "kB above the resident size before the call";
}

// ---- values ---------------------------------------------------------------

TEST(ScriptControlValues, ArraysHandedInOfferToArray)
{
    auto control = newControl();
    control->AddCode("var terminals;");
    // The array is kept in a global of the script, so the later evaluations work on values handed
    // over by an earlier call.
    control->AddCode("function SetTerminals(terms){terminals = terms.toArray();}");
    control->AddCode("function udf()" "{ return 2 * terminals[0] + terminals[terminals.length - 1]; }");
    // The outer braces are the argument list and the VariantArray inside is a single argument.
    // Without that nesting the three numbers would arrive as three parameters.
    control->Run("SetTerminals", {Variant(VariantArray{Variant(1.5), Variant(7), Variant(10.0)})});
    // 2 * 1.5 for the first terminal plus 10 for the last gives 13; the 7 in the middle takes no
    // part.
    EXPECT_DOUBLE_EQ(control->Eval("udf();").toDouble(), 13.0);
    EXPECT_EQ(control->Eval("terminals.length").toInt32(), 3);
    // toArray answers a copy, and is not an enumerable member.
    EXPECT_EQ(control->Eval("var a = [1, 2]; var b = a.toArray(); b[0] = 9; a[0]").toInt32(), 1);
    // for-in also visits enumerable members inherited from the prototype, so a visible toArray
    // would make this 3 instead of 2.
    EXPECT_EQ(control->Eval("var n = 0; for (var k in [5, 6]) n++; n").toInt32(), 2);
}

TEST(ScriptControlValues, CustomFitnessArgumentsArriveAsNestedArrays)
{
    auto control = newControl();
    control->AddCode(
        "function CustomFitness(qlmtTarget, qlmtOutput, qlmtParams, qlmtModelInfo){var aOutputTarget = "
        "qlmtTarget.toArray(); var aOutputModel = qlmtOutput.toArray(); var aParameters = "
        "qlmtParams.toArray(); var aModelInfo = qlmtModelInfo.toArray(); "
        "var e = 0; for (var i = 0; i < aParameters[0]; i++) e += Math.abs(aOutputTarget[i] - aOutputModel[i]);"
        " return 1000 / (1 + e) + aModelInfo[0] + (aParameters[7] === undefined ? 100 : 0);}");
    const VariantArray target{Variant(1.0), Variant(2.0), Variant(3.0)};
    const VariantArray output{Variant(1.0), Variant(2.5), Variant(2.0)};
    // Ten entries of which two are set. The others stay Empty and reach the script as undefined,
    // which is what the test of aParameters[7] looks for to add its 100.
    VariantArray params(10);
    params[0] = Variant(3);
    params[1] = Variant(2.0);
    const VariantArray info{Variant(5), Variant(2), Variant(4)};
    const Variant v = control->Run("CustomFitness", {Variant(target), Variant(output), Variant(params), Variant(info)});
    // The differences are 0, 0.5 and 1, so e is 1.5 and 1000 / 2.5 gives 400. With 5 from the
    // model info and 100 for the undefined parameter the answer is 505.
    EXPECT_DOUBLE_EQ(v.toDouble(), 1000.0 / 2.5 + 5.0 + 100.0);
}

TEST(ScriptControlValues, TrueReadsAsMinusOne)
{
    auto control = newControl();
    control->AddCode("function isBig(x) { return x > 10; }");
    const Variant t = control->Eval("true");
    EXPECT_EQ(t.type(), qlm::VarType::Boolean);
    // Read as a number, a true Variant is -1, not the 1 a script would give. Formulas that use a
    // comparison's result as a number depend on this sign.
    EXPECT_EQ(t.toDouble(), -1.0);
    EXPECT_EQ(control->Run("isBig", {Variant(11)}).toDouble(), -1.0);
    EXPECT_EQ(control->Run("isBig", {Variant(9)}).toDouble(), 0.0);
    // A Boolean handed in is a script Boolean.
    EXPECT_EQ(control->Run("isBig", {Variant(true)}).toDouble(), 0.0);
}

TEST(ScriptControlValues, ValuesCrossInBothDirections)
{
    auto control = newControl();
    // typeof answers "object" for null, dates and arrays alike, so kind adds a suffix to tell them
    // apart.
    control->AddCode("function kind(x) { return typeof x + (x === null ? ':null' : '') +"
                     " (x instanceof Date ? ':date' : '') + (Array.isArray(x) ? ':array' : ''); }"
                     " function same(x) { return x; }");
    struct Case {
        const char* name;
        Variant in;
        const char* kind;
    };
    const Case cases[] = {
        {"Empty", Variant(), "undefined"},
        {"Null", Variant::null(), "object:null"},
        {"Boolean", Variant(false), "boolean"},
        {"Int16", Variant(std::int16_t{-7}), "number"},
        {"Int32", Variant(123456), "number"},
        {"Double", Variant(0.125), "number"},
        {"Text", Variant("Grüße, Ωmega"), "string"},
        {"Date", Variant(qlm::DateValue{45000.75}), "object:date"},
        {"Array", Variant(VariantArray{Variant(1), Variant("x")}), "object:array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control->Run("kind", {c.in}).toText(), c.kind);
        const Variant back = control->Run("same", {c.in});
        // same returns its argument untouched, so a difference here comes from the conversion in
        // or out. Empty and Null have to stay distinct through undefined and null.
        EXPECT_TRUE(back == c.in) << back.typeName();
    }
    // A script has one number type, so the host picks the Variant type from the value: 42 is whole
    // and fits, so it is Int32, while 0.75 is not whole and 4294967296, which is 2^32, is too
    // large, so both are Double.
    EXPECT_EQ(control->Eval("0.5 + 0.25").type(), qlm::VarType::Double);
    EXPECT_EQ(control->Eval("6 * 7").type(), qlm::VarType::Int32);
    EXPECT_EQ(control->Eval("4294967296").type(), qlm::VarType::Double);
    // Counts characters as the script sees them. The same word takes 7 bytes in UTF-8, so a text
    // passed on byte by byte would give 7.
    EXPECT_EQ(control->Eval("'Grüße'.length").toInt32(), 5);
    EXPECT_TRUE(std::isnan(control->Eval("0/0").toDouble()));
    EXPECT_EQ(control->Eval("[1, [2, 3]]").toArray().at(1).toArray().at(1).toInt32(), 3);
}

TEST(ScriptControlValues, ObjectsDoNotCross)
{
    auto control = newControl();
    control->AddCode("function same(x) { return x; }");
    auto object = std::make_shared<qlm::Object>();
    auto error = expectScriptError(*control, [&] { control->Run("same", {Variant(object)}); });
    EXPECT_EQ(error.Number, errnum::TypeMismatch);
    // The object is now one level down, so the check has to reach into array elements and not just
    // the arguments themselves.
    error = expectScriptError(*control, [&] { control->Run("same", {Variant(VariantArray{Variant(object)})}); });
    EXPECT_EQ(error.Number, errnum::TypeMismatch);

    // A script object comes back opaque: it converts to nothing.
    const Variant v = control->Eval("({ a: 1 })");
    // ASSERT ends the test here, because the conversions below say nothing about opaque objects if
    // this is not one.
    ASSERT_TRUE(v.isObject());
    EXPECT_THROW(v.toDouble(), qlm::Error);
    EXPECT_THROW(v.toText(), qlm::Error);
    EXPECT_TRUE(control->Eval("(function () {})").isObject());

    // An array that holds itself is refused, not followed for ever.
    error = expectScriptError(*control, [&] { control->Eval("var a = []; a[0] = a; a"); });
    EXPECT_EQ(error.Number, errnum::TypeMismatch);
}

// ---- sandbox and reset ----------------------------------------------------

TEST(ScriptControlSandbox, NoHostObjectIsReachable)
{
    auto control = newControl();
    // typeof is the one way to ask about an undeclared name without a reference error, so a
    // missing object shows as text and not as a failed call.
    for (const char* name : {"require", "XMLHttpRequest", "ActiveXObject", "GetObject", "WScript", "Qt", "print",
                             "console", "gc", "qsTr", "QT_TR_NOOP", "process", "module", "exports", "importScripts",
                             "fetch", "load", "readline", "quit", "Worker", "WebSocket", "setTimeout", "Promise"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(control->Eval(std::string("typeof ") + name).toText(), "undefined");
    }
    // The global object holds the standard ECMAScript objects and nothing else.
    const std::string globals =
        control->Eval("Object.getOwnPropertyNames(this).sort().join(' ')").toText();
    // The check runs in one direction: a global that is not in this list fails, while a listed
    // name the engine lacks does not. A name added here becomes reachable for scripts without any
    // test objecting.
    const std::vector<std::string> allowed = {
        "Array", "ArrayBuffer", "Atomics", "Boolean", "DataView", "Date", "Error", "EvalError",
        "Float32Array", "Float64Array", "Function", "Infinity", "Int16Array", "Int32Array", "Int8Array",
        "JSON", "Map", "Math", "NaN", "Number", "Object", "Proxy", "RangeError",
        "ReferenceError", "Reflect", "RegExp", "Set", "SharedArrayBuffer", "String", "Symbol",
        "SyntaxError", "TypeError", "URIError", "URL", "URLSearchParams", "Uint16Array", "Uint32Array",
        "Uint8Array", "Uint8ClampedArray", "WeakMap", "WeakSet", "decodeURI", "decodeURIComponent",
        "encodeURI", "encodeURIComponent", "escape", "eval", "isFinite", "isNaN", "parseFloat", "parseInt",
        "undefined", "unescape"};
    // Cuts the joined names at the blanks. For "Array Map" start goes 0, 6, 10: the last name has
    // no blank after it, so the end of the text is used and start then passes it, which ends the
    // loop.
    std::size_t start = 0;
    while (start < globals.size()) {
        std::size_t end = globals.find(' ', start);
        if (end == std::string::npos) end = globals.size();
        const std::string name = globals.substr(start, end - start);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << "unexpected global " << name;
        start = end + 1;
    }
    // Nothing can be left to run after the call: no async functions (they do
    // not compile) and no Promise.
    EXPECT_EQ(expectScriptError(*control, [&] { control->AddCode("async function f() { await 0; }"); }).Number,
              errnum::SyntaxError);
    EXPECT_EQ(expectScriptError(*control, [&] { control->Eval("Promise.resolve(1)"); }).Number,
              errnum::ReferenceError);
    // Modules cannot be loaded from scripts.
    const auto error = expectScriptError(*control, [&] { control->Eval("import('/etc/hostname')"); });
    // The refusal comes while compiling, so no attempt is made to open the path.
    EXPECT_EQ(error.Number, errnum::SyntaxError);
}

TEST(ScriptControlSandbox, ResetDropsEarlierCodeAndKeepsTheSettings)
{
    auto control = newControl(100);
    control->AddCode("var x = 5; function f() { return x; }");
    EXPECT_EQ(control->Run("f", {}).toInt32(), 5);
    control->Reset();
    EXPECT_EQ(control->Eval("typeof f").toText(), "undefined");
    EXPECT_EQ(control->Eval("typeof x").toText(), "undefined");
    // Calling a dropped function fails just as calling one that was never defined, so nothing of
    // the old engine is left for Run to find.
    EXPECT_EQ(expectScriptError(*control, [&] { control->Run("f", {}); }).Number, errnum::ReferenceError);
    EXPECT_EQ(control->Timeout(), 100);
    EXPECT_EQ(control->Language(), "JScript");
    // The fresh engine has toArray and the time-out again.
    EXPECT_EQ(control->Eval("[3, 4].toArray()[1]").toInt32(), 4);
    EXPECT_EQ(expectScriptError(*control, [&] { control->Eval("while(1){}"); }).Number, errnum::Timeout);
    // A script that replaced the array helper does not outlive a reset.
    control->AddCode("Array.prototype.toArray = function () { return 'changed'; };");
    control->Reset();
    // The replaced helper would answer the text 'changed', whose first character is not a number,
    // so 7 can come only from a newly installed toArray.
    EXPECT_EQ(control->Eval("[7].toArray()[0]").toInt32(), 7);
}

// The host's own fill does what the standard's does.
TEST(ScriptControlSandbox, FillFillsAsTheStandardSays)
{
    auto control = newControl();
    // Bounds are first cut to whole numbers, so 1.5 and 2.5 act as 1 and 2 and NaN as 0. Negative
    // ones count from the end: -3 and -2 on three elements mean 0 up to 1. An undefined end means
    // the length, and a start at or after the end fills nothing. The last two rows check that the
    // replacement stays hidden from enumeration and reports one parameter, as a built-in does.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"[1, 2, 3].fill(4)", "4,4,4"},
        {"[1, 2, 3].fill(4, 1)", "1,4,4"},
        {"[1, 2, 3].fill(4, 1, 2)", "1,4,3"},
        {"[1, 2, 3].fill(4, 1, 1)", "1,2,3"},
        {"[1, 2, 3].fill(4, -3, -2)", "4,2,3"},
        {"[1, 2, 3].fill(4, NaN, NaN)", "1,2,3"},
        {"[1, 2, 3].fill(4, 3, 5)", "1,2,3"},
        {"[1, 2, 3].fill(4, 1.5, 2.5)", "1,4,3"},
        {"[1, 2, 3].fill(4, undefined, undefined)", "4,4,4"},
        {"Array.prototype.fill.call({ length: 3 }, 4)[2]", "4"},
        {"new Array(3).fill(0).join(',')", "0,0,0"},
        {"(function () { var a = [1, 2]; return a.fill(9) === a; })()", "true"},
        {"Object.keys(Array.prototype).indexOf('fill')", "-1"},
        {"Array.prototype.fill.length", "1"},
    };
    // String joins an array's elements with commas, so one text comparison covers all elements,
    // and single values pass through the same wrapper.
    for (const auto& c : cases) EXPECT_EQ(control->Eval(std::string("String(") + c.code + ")").toText(), c.expected) << c.code;
}

TEST(ScriptControlSandbox, ScriptsCannotChangeHowTheHostCallsThem)
{
    auto control = newControl();
    // Replaces the two functions a host might use to pass on arguments. Run must not look them up
    // where scripts can change them, or it would answer 'hijacked' instead of 1.
    control->AddCode("function one() { return 1; }"
                     "Function.prototype.apply = function () { return 'hijacked'; };"
                     "Reflect.apply = function () { return 'hijacked'; };");
    EXPECT_EQ(control->Run("one", {}).toInt32(), 1);
}

// ---- the component --------------------------------------------------------

TEST(ScriptControlComponent, CreatedByIdentifier)
{
    // Goes through the component registry instead of the factory the other tests use, so it also
    // covers the registration under this name.
    auto control = qlm::createObjectAs<IScriptControl>("ScriptControl.ScriptControl");
    control->SetLanguage("JScript");
    control->SetTimeout(500);
    // The function comes before the variable it assigns. That works because the declaration is
    // hoisted, and the assignment happens only in the later Run.
    control->AddCode("function SetTerminals(terms){terminals = terms.toArray();} var terminals;");
    control->Run("SetTerminals", {Variant(VariantArray{Variant(4.0)})});
    EXPECT_EQ(control->Eval("terminals[0] / 2").toInt32(), 2);
    // Each object is its own host.
    auto other = qlm::createObjectAs<IScriptControl>("ScriptControl.ScriptControl");
    EXPECT_EQ(other->Eval("typeof terminals").toText(), "undefined");
}

TEST(ScriptControlProcess, CreatingAHostKeepsTheProcessLocale)
{
    // A null second argument only asks for the locale. The result is copied into a string, because
    // a later setlocale may overwrite the buffer it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    auto control = newControl();
    EXPECT_EQ(control->Eval("1.5 * 2").toInt32(), 3);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
    char text[32];
    // The decimal sign printed here follows the process locale: one that uses a comma would give
    // "1,5", so this shows the effect on ordinary C formatting and not just the locale's name.
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
}
