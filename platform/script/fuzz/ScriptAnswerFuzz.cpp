// A script's answer, as the host reads it back: the input is script code
// whose value is answered by Eval, returned from a function by Run and
// thrown from one. Whatever it is, each call ends within its time-out and
// a moment, fails only with the host's error (its record filled in, no
// other exception), and the control works afterwards. A plain answer (no
// object) handed back into a script comes out as it went in.
#include "ScriptControl/ScriptControl.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kTimeout = 200;  // ms
// The time-out, the time a stopped call is given to end, and room for a
// loaded machine and the sanitizers.
constexpr auto kHeld = std::chrono::milliseconds(4000);

[[noreturn]] void finding(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

bool same(const qlm::Variant& a, const qlm::Variant& b)
{
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case qlm::VarType::Empty:
    case qlm::VarType::Null: return true;
    case qlm::VarType::Boolean: return a.toBool() == b.toBool();
    case qlm::VarType::Int16:
    case qlm::VarType::Int32: return a.toInt32() == b.toInt32();
    case qlm::VarType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    case qlm::VarType::Date: return true;  // through milliseconds of local time
    case qlm::VarType::Text: return a.toText() == b.toText();
    case qlm::VarType::Array: {
        const auto& x = a.toArray();
        const auto& y = b.toArray();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    }
    case qlm::VarType::Object: return true;
    }
    return false;
}

bool holdsObject(const qlm::Variant& v)
{
    if (v.isObject()) return true;
    if (v.type() != qlm::VarType::Array) return false;
    for (const auto& item : v.toArray())
        if (holdsObject(item)) return true;
    return false;
}

template <class F>
void call(ScriptControl::IScriptControl& control, const char* what, F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        f();
        if (control.Error().Number != 0) finding("a call that succeeded left an error", what);
    } catch (const qlm::Error& e) {
        if (e.number() == 0 || e.number() != control.Error().Number || e.description() != control.Error().Description)
            finding("a failure whose record does not match it", what);
    } catch (const std::exception& e) {
        finding("an exception other than the host's error", std::string(what) + ": " + e.what());
    }
    if (std::chrono::steady_clock::now() - start > kHeld) finding("a call held its caller", what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string code(reinterpret_cast<const char*>(data), size);
    // A control of its own for each input: an engine left alive between
    // inputs holds allocations the leak check cannot see the owner of.
    auto control = ScriptControl::create();
    control->SetTimeout(kTimeout);
    control->SetMemoryLimit(64);
    control->AddCode("function same(x) { return x; }");

    qlm::Variant answer;
    bool answered = false;
    call(*control, "Eval", [&] {
        answer = control->Eval(code);
        answered = true;
    });
    // The same code as the body of a function: its value returned, and thrown.
    try {
        control->AddCode("function answer() { return eval(arguments[0]); }"
                         "function thrown() { throw eval(arguments[0]); }");
    } catch (const qlm::Error&) {
        finding("the host's own functions do not compile");
    }
    call(*control, "Run answer", [&] { (void)control->Run("answer", {qlm::Variant(code)}); });
    call(*control, "Run thrown", [&] { (void)control->Run("thrown", {qlm::Variant(code)}); });

    if (answered && !holdsObject(answer)) {
        qlm::Variant back;
        bool crossed = false;
        call(*control, "Run same", [&] {
            back = control->Run("same", {answer});
            crossed = true;
        });
        // Nested deeper than the host takes, or too large for the cap: refused.
        if (crossed && !same(answer, back)) finding("a plain answer did not come back as it went in");
    }
    try {
        if (control->Eval("6 * 7").toInt32() != 42) finding("the control answers wrongly after the input");
    } catch (const qlm::Error& e) {
        finding("the control does not work after the input", e.description());
    }
    return 0;
}
