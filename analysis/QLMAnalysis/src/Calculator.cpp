// Model evaluation through the engines' testing export, and the R-square of
// two series through the plain engine.
#include "QLMAnalysis/Calculator.h"
#include "QLMAnalysis/Helpers.h"

#include "TAL4objs/EngineLibraries.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/NativeLibrary.h"

#include <exception>
#include <mutex>
#include <vector>

namespace QLMAnalysis {

namespace {

// One shared instance serves Init, Release, Calculate and TestRecordProc. The engine's callback
// signature has no parameter for a caller's context, so the listener and a caught exception can
// pass between Calculate and the callback only through here.
struct CalculatorState {
    ICalculator* listener = nullptr;
    std::vector<std::int32_t> chromosome;
    std::vector<double> constants;
    std::vector<double> results;
    std::exception_ptr failure;
    bool running = false;
};

CalculatorState& state()
{
    static CalculatorState s;
    return s;
}

// The per-record callback handed to the engine: nothing may leave it.
void TestRecordProc(std::int32_t record, double value, std::int32_t errorFlag, std::int32_t* continueFlag) noexcept
{
    auto& s = state();
    // After a failed Notify the listener gets no more records. The flag is set to 0 again on each
    // further call, and the first exception is the one kept.
    if (s.failure) {
        if (continueFlag) *continueFlag = 0;
        return;
    }
    try {
        // Notify takes the flag by reference, so a null pointer from the engine is replaced by a
        // local whose value is dropped.
        std::int32_t dummy = CTRUE;
        std::int32_t& flag = continueFlag ? *continueFlag : dummy;
        if (s.listener) s.listener->Notify(record, value, errorFlag, flag);
    } catch (...) {
        // An exception leaving this noexcept function would end the process; Calculate rethrows it
        // once the engine has returned.
        s.failure = std::current_exception();
        if (continueFlag) *continueFlag = 0;
    }
}

}  // namespace

namespace Calculator {

// Keeps the bare pointer without owning it: the listener must live until Release or the next Init.
void Init(ICalculator* listener)
{
    auto& s = state();
    s.listener = listener;
    s.chromosome.clear();
    s.constants.clear();
    s.results.clear();
    s.failure = nullptr;
}

void Release() { state().listener = nullptr; }

void Calculate(TAL4objs::Run& run, std::int32_t dataSet)
{
    auto& s = state();
    // Refuses a nested call, for instance from within Notify, which would overwrite the buffers
    // the engine is using.
    if (s.running) qlm::raise(5, kSource, "A model evaluation is already running.");
    const auto models = run.RunModels();
    const auto model = models ? models->CurrentModel() : nullptr;
    if (!model) qlm::raise(91, kSource, "The run has no current model.");
    const std::int32_t algorithm = static_cast<std::int32_t>(run.Algorithm());
    if (algorithm < 0 || algorithm > 3)
        qlm::raise(5, kSource, "The run's algorithm " + std::to_string(algorithm) + " is not one the engines know.");
    model->GetModel(s.chromosome);
    if (s.chromosome.empty()) qlm::raise(5, kSource, "The current model has no chromosome.");
    if (algorithm >= 2) {
        model->GetRandomConstants(s.constants);
        // Gives the engine a readable element, since data() of an empty vector may be null.
        if (s.constants.empty()) s.constants.push_back(0.0);
    }
    s.results.assign(23, 0.0);
    s.failure = nullptr;

    const std::string path = run.Path();
    std::int32_t programSize = 0;
    std::int32_t outcome = 0;
    // Set after the checks that raise, so that none of them can leave it on.
    s.running = true;
    try {
        if (algorithm <= 1) {
            const auto& engine = TAL4objs::engines::Plain();
            outcome = engine.TestingMainFF(&TestRecordProc, dataSet, 0, path.c_str(), &programSize, s.results.data(),
                                           s.chromosome.data());
        } else {
            const auto& engine = TAL4objs::engines::Rand();
            outcome = engine.TestingMainFF(&TestRecordProc, dataSet, 0, path.c_str(), &programSize, s.results.data(),
                                           s.chromosome.data(), s.constants.data());
        }
    } catch (...) {
        // Left on, the flag would make each later Calculate raise error 5.
        s.running = false;
        throw;
    }
    s.running = false;
    if (s.failure) {
        // Taken out of the shared state before the rethrow, so that the next evaluation starts
        // without it.
        auto failure = s.failure;
        s.failure = nullptr;
        std::rethrow_exception(failure);
    }
    if (s.listener) s.listener->CalculationStoppped(outcome);
}

}  // namespace Calculator

namespace StatsCalculations {

namespace {

using RSquareFn = double (*)(std::int32_t, std::int32_t, std::int32_t*, double*, double*);

// Loads the library on the first call and keeps it in a static, because the function pointer is
// valid only while the library stays loaded.
RSquareFn rsquareExport()
{
    static std::mutex mutex;
    static std::unique_ptr<qlm::NativeLibrary> library;
    static RSquareFn function = nullptr;
    std::lock_guard lock(mutex);
    if (!function) {
        library = std::make_unique<qlm::NativeLibrary>(qlm::NativeLibrary::inLibraryFolder("TAL3FF"), kSource);
        library->bind(function, "CalcularRSquare");
    }
    return function;
}

}  // namespace

// Compares the first n values of both series. Failures give -1.0 instead of an exception: n = 5
// with four values in a returns -1.0.
double RSquare(std::int32_t n, const std::vector<double>& a, const std::vector<double>& b)
{
    try {
        if (n < 0 || static_cast<std::size_t>(n) > a.size() || static_cast<std::size_t>(n) > b.size()) return -1.0;
        std::vector<double> x(a.begin(), a.begin() + n), y(b.begin(), b.begin() + n);
        // Makes data() point at a real element; the export is still told n = 0.
        if (n == 0) {
            x.push_back(0);
            y.push_back(0);
        }
        std::int32_t error = 0;
        const double value = rsquareExport()(0, n, &error, x.data(), y.data());
        return error != 0 ? -1.0 : value;
    } catch (...) {
        return -1.0;
    }
}

}  // namespace StatsCalculations

}  // namespace QLMAnalysis
