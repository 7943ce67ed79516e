#pragma once
// The script host: runs JScript code for user-defined functions, custom
// fitness functions and model scoring. Created by "ScriptControl.ScriptControl"
// (component runtime) or by ScriptControl::create() (plain C++ callers such as
// the engines); this header needs no Qt.
//
// Use: set Language ("JScript", the only language and the default), add code
// with AddCode, then Eval an expression or Run a global function. Each of the
// three runs under the Timeout; a call that takes longer is stopped and fails
// with errnum::Timeout. Each also runs under the MemoryLimit: a call during
// which the process's resident memory grows by more than the limit (looked
// at every few milliseconds) is stopped and fails with errnum::OutOfMemory.
// The conversion of the answer and of a thrown value (getters, toString,
// long arrays) runs under the same time-out and cap; a value that cannot be
// held fails with errnum::OutOfMemory. Reset drops every definition (a fresh engine) and
// keeps Language, AllowUI and Timeout.
//
// Errors: a failing operation raises qlm::Error (source "ScriptControl") and
// leaves the same number, line and description in Error() until the next
// operation or ClearError. Errors of the script itself carry the numbers below
// (all 520 or above); errors of the host (a bad property value, a value that
// cannot cross) carry numbers below 520.
//
// The sandbox: only the standard ECMAScript objects; no host objects, no
// file, process or network access, nothing else installed except toArray()
// on arrays (scripts written for the system call it on the arrays they are
// handed; it answers a copy of the array). Promise is removed: its callbacks
// would run later, outside the call and its time-out.
//
// Values crossing the boundary (qlm::Variant):
// - in: Empty -> undefined, Null -> null, Boolean -> true/false, numbers ->
//   number, text -> string, date -> Date (local time), array -> Array (its
//   elements converted the same way); objects are refused (error 13).
// - out: undefined -> Empty, null -> Null, true/false -> Boolean (read as a
//   number, true is -1), an integral number within 32 bits -> Int32, any
//   other number -> Double, string -> Text, Date -> date, Array -> array;
//   any other object (functions and proxies included) -> an opaque object
//   whose conversions to numbers and texts fail with 13 (nothing of the
//   object is read).
//
// Threads: a control belongs to the thread that created it and is never
// shared. Its engine lives on a thread of its own, which runs one call at a
// time while the caller waits (serving the wait handler when the wait is
// long), so results are those of a call on the caller's thread. A
// process-wide watchdog thread enforces the time-outs and memory caps by
// interrupting the engine, and touches nothing else. A call that does not
// end within 250 ms of being stopped (a single built-in call that runs long,
// such as filling an array of a hundred million elements, which the
// interrupt does not reach) fails as stopped all the same: its engine's
// thread is left to finish it and end, and the control goes on with a fresh
// engine to which the code added since the last Reset is added again (values
// that calls stored in globals are lost).

#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ScriptControl {

namespace errnum {
inline constexpr std::int32_t SyntaxError = 1002;     // the code does not compile
inline constexpr std::int32_t TypeError = 5007;       // a value used as what it is not
inline constexpr std::int32_t ReferenceError = 5009;  // a name that is not defined
inline constexpr std::int32_t Exception = 5022;       // any other error thrown and not caught
inline constexpr std::int32_t RangeError = 5029;      // a value out of range, a too deep recursion
inline constexpr std::int32_t Timeout = 5900;         // the call ran longer than the Timeout
inline constexpr std::int32_t OutOfMemory = 7;        // the call took more memory than the MemoryLimit
inline constexpr std::int32_t InvalidPropertyValue = 380;  // a language other than JScript
inline constexpr std::int32_t TypeMismatch = 13;           // a value that cannot cross
inline constexpr std::int32_t Busy = 10;                   // a call made while the control's last call still runs
inline constexpr std::int32_t Stopped = 18;                // the call was stopped by stopRunningCalls
}  // namespace errnum

// Used when Timeout is set to 0 or a negative number: no call runs unbounded.
inline constexpr std::int32_t kDefaultTimeout = 10000;
// The memory a call may take, in megabytes, unless set otherwise.
inline constexpr std::int32_t kDefaultMemoryLimit = 512;

// The last error: Number 0 when the last operation succeeded.
struct ScriptError {
    std::int32_t Number = 0;
    std::int32_t Line = 0;    // 1-based line in the code (of AddCode, or the Eval text); 0 unknown
    std::int32_t Column = 0;  // 1-based column when the engine reports one; 0 otherwise
    std::string Description;
    std::string Source;  // "JScript compilation error", "JScript runtime error", "ScriptControl"
};

class IScriptControl {
public:
    virtual ~IScriptControl() = default;

    virtual std::string Language() const = 0;
    // Only "JScript" (any case); anything else raises InvalidPropertyValue.
    virtual void SetLanguage(std::string_view language) = 0;
    virtual bool AllowUI() const = 0;
    // Kept and answered; it has no effect (scripts have no user interface).
    virtual void SetAllowUI(bool allow) = 0;
    // Milliseconds; 0 or negative means kDefaultTimeout.
    virtual std::int32_t Timeout() const = 0;
    virtual void SetTimeout(std::int32_t milliseconds) = 0;
    // Megabytes; 0 or negative means kDefaultMemoryLimit.
    virtual std::int32_t MemoryLimit() const = 0;
    virtual void SetMemoryLimit(std::int32_t megabytes) = 0;

    // Drops all code and global values: a fresh engine.
    virtual void Reset() = 0;
    // Runs the code at global level: its functions and variables stay defined.
    virtual void AddCode(std::string_view code) = 0;
    // The value of the expression (or of the last statement of the text).
    virtual qlm::Variant Eval(std::string_view expression) = 0;
    // Calls the global function with the parameters as its arguments.
    virtual qlm::Variant Run(std::string_view procedure, const qlm::VariantArray& parameters) = 0;

    virtual const ScriptError& Error() const = 0;
    virtual void ClearError() = 0;
};

// A new control (Language "JScript", AllowUI false, Timeout kDefaultTimeout,
// MemoryLimit kDefaultMemoryLimit).
std::shared_ptr<IScriptControl> create();

// Called on the calling thread, about every 20 ms, while a call has waited
// for its script for more than 20 ms (the workbench serves its window there).
// A call made from the handler on a control whose call is waiting fails with
// errnum::Busy; calls on other controls run. Null (the default) for none.
using WaitHandler = void (*)();
void setWaitHandler(WaitHandler handler);

// Stops every call now running in the process, on any thread: each fails
// with errnum::Stopped ("The script was stopped"). Calls made later run.
void stopRunningCalls();

}  // namespace ScriptControl
