// Script functions: user-defined functions (leaves whose per-record values
// the script host computes once per call) and dynamically defined functions
// (functions of the head whose value the script host computes at every node).
//
// The script host is the platform's ScriptControl. Each engine call that
// needs one creates its own (a ScriptSession) and releases it before it
// returns; every host runs with a time-out (set_ff#CFFTimeout, 3000 ms when
// the setting is 0 or absent), so an endless script never holds the caller;
// the host runs the script on a thread of its own, and a caller on the
// user-interface thread serves its window meanwhile.
#pragma once

#include <ScriptControl/ScriptControl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tal3ff {

using ScriptHostPtr = std::shared_ptr<ScriptControl::IScriptControl>;

// The time-out of a run without its own setting.
constexpr int32_t kDefaultScriptTimeout = 3000;
// The argument array of a script function call holds four values.
constexpr int32_t kMaxScriptArity = 4;

// set_ff#CFFTimeout when above 0, else kDefaultScriptTimeout.
int32_t ScriptTimeout();

// After a failed host call: whether the script was stopped (it ran past its
// time-out or its memory cap, or the user stopped it), which it records in
// the run state. A stopped script ends the engine call: every later script call of
// it is skipped, so that one endless script costs one time-out, not one for
// every record of every chromosome.
bool NoteScriptStop(const ScriptControl::IScriptControl& host);
// StatusScriptStopped once a script of this call was stopped, else 0.
int32_t ScriptStopStatus();

// A new host: Language "JScript", AllowUI false, Timeout ScriptTimeout().
// Null when the host cannot be created.
ScriptHostPtr CreateScriptHost();

// StatusScriptArity when a dynamically defined function of the loaded
// function set takes more than kMaxScriptArity arguments, else 0.
int32_t CheckScriptArities();

// Sets CFFTimeout to 3000 when it is 0, sets up the host and adds the code of
// every dynamically defined function. 0, or StatusScriptHost.
int32_t PrepareScriptFunctions(ScriptControl::IScriptControl& host);

// The user-defined function values of every loaded record (all its columns,
// the target last, in the script array `terminals`). 0 when the run has none;
// StatusScriptUdfRun when a script fails on a record, StatusScriptUdf for
// any other failure.
int32_t LoadUdfValues(int32_t category);

// The time-series variant, between predictions: the user-defined function
// values of data row 0 (the prediction window) from its terminal values only.
// 0, StatusScriptUdfRun or StatusScriptUdf.
int32_t RecomputeUdfValuesFromText();

// The script side of one engine call: the host of the dynamically defined
// functions (when the function set has any) and the user-defined function
// values. While a session is active, gene evaluation goes through its host.
class ScriptSession {
public:
    ScriptSession();
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Checks the arities, prepares the host for dynamically defined
    // functions and computes the user-defined function values of the loaded
    // records. The first non-zero status is returned.
    int32_t Start(int32_t category);
    // Only the host of the dynamically defined functions, with their code.
    int32_t StartHostOnly();

    bool HasHost() const { return host_ != nullptr; }
    // Value of function code `code` over args (native unless a dynamically
    // defined function); NaN when its script fails.
    double Apply(int32_t code, const double* args, int32_t n);
    // Evaluates the gene decoded last for `record` of `chromosome`, storing
    // the gene output; clears the chromosome's error-free mark and returns
    // false on a non-finite value or a script error.
    bool EvaluateGene(int32_t chromosome, int32_t gene, int32_t record);
    // The script-aware twin of EvaluateChromosome.
    bool EvaluateChromosome(int32_t chromosome);

private:
    void Activate();
    ScriptHostPtr host_;
    std::vector<std::string> ddfSymbols_;  // by code - 1: the symbol of a dynamically defined function, else empty
    std::vector<int32_t> ddfArities_;
    std::vector<qlm::Variant> arguments_;  // the four-element argument array
    ScriptSession* previous_ = nullptr;
    bool active_ = false;
};

// The session of the running call, or null.
ScriptSession* ActiveScriptSession();

// Evaluates gene `gene` (decoded last) for `record` through the active
// session's host, or natively when there is none.
bool EvaluateGeneForCall(int32_t chromosome, int32_t gene, int32_t record);

// The reference evaluation of the population: decodes, evaluates and links
// every chromosome on the loaded records, through the active session's host
// when it has one, else natively. The store must hold its output matrix
// (KeepAllOutputs gives it back to a store that does without).
void EvaluatePopulation();

}  // namespace tal3ff
