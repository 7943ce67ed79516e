/*
 * Times two ways of calling into a script: Run with an argument array, and Run to store a record
 * followed by Eval. Controls are created and their code added before the timed loops.
 */
#include "ScriptControl/ScriptControl.h"

#include <benchmark/benchmark.h>

namespace {

// A two-argument function called with the four-element argument array.
void RunFunction(benchmark::State& state)
{
    auto control = ScriptControl::create();
    control->SetTimeout(3000);
    control->AddCode("function ddf(x0, x1) { return x0 * x1 + 1; }");
    qlm::VariantArray args(4, qlm::Variant(0.0));
    double x = 0.0;
    for (auto _ : state) {
        args[0] = qlm::Variant(x);
        args[1] = qlm::Variant(2.0);
        // Each result feeds the next call: (2x + 1) * 0.5 adds 0.5, so x goes 0, 0.5, 1.
        x = control->Run("ddf", args).toDouble() * 0.5;
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(RunFunction);

// A user-defined function: the record's values handed in, then an Eval.
void SetTerminalsAndEval(benchmark::State& state)
{
    auto control = ScriptControl::create();
    control->SetTimeout(3000);
    control->AddCode("function udf() { return 2 * terminals[0]; }");
    control->AddCode("var terminals;");
    control->AddCode("function SetTerminals(terms){terminals = terms.toArray();}");
    qlm::VariantArray record(10, qlm::Variant(1.5));
    for (auto _ : state) {
        // Leaves the record in the global terminals, where udf reads it: 2 * 1.5 = 3.
        control->Run("SetTerminals", {qlm::Variant(record)});
        benchmark::DoNotOptimize(control->Eval("udf();").toDouble());
    }
}
BENCHMARK(SetTerminalsAndEval);

}  // namespace
