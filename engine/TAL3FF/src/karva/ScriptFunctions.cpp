/*
 * Runs script-defined functions for the engine and evaluates chromosomes that contain them.
 * User-defined functions are computed per record into the run state's value table before
 * evaluation, while dynamically defined ones are called from inside the tree walk through the
 * session's host. Sessions form a stack through a process-wide pointer, and the evaluation entry
 * points ask the innermost one whether it has a host, falling back to the native path if not. A
 * stopped script sets a flag in the run state that makes later calls from the tree walk return NaN
 * without running a script.
 */
#include "ScriptFunctions.h"

#include "Functions.h"
#include "Karva.h"
#include "KarvaLevels.h"
#include "Population.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tal3ff {

namespace {

// The innermost active session; each session remembers the one it displaced.
ScriptSession* activeSession = nullptr;

constexpr const char* kTerminalsDeclaration = "var terminals;";
// The host hands the values over as an automation array, which JScript can index only after
// toArray() has turned it into a native array.
constexpr const char* kSetTerminals = "function SetTerminals(terms){terminals = terms.toArray();}";

const double* UdfValuesOfRecord(int32_t record) {
    if (runState.udfCount == 0 || runState.udfValues.empty()) return nullptr;
    return runState.udfValues.data() + static_cast<size_t>(record) * static_cast<size_t>(runState.udfSlots);
}

// The catalogue entries of the user-defined functions, in code order.
const FunctionEntry& UdfEntry(int32_t u) {
    // User-defined functions follow the ordinary ones in the catalogue: with 12 functions, the
    // first is entry 12.
    return runState.catalogue[static_cast<size_t>(runState.functionCount + u)];
}

// A host with the code of every user-defined function added; null when the
// host cannot be created or a definition does not compile.
ScriptHostPtr UdfHost() {
    ScriptHostPtr host = CreateScriptHost();
    if (!host) return nullptr;
    try {
        for (int32_t u = 0; u < runState.udfCount; ++u) host->AddCode(UdfEntry(u).scriptText);
    } catch (...) {
        return nullptr;
    }
    return host;
}

double& UdfSlot(int32_t record, int32_t u) {
    return runState.udfValues[static_cast<size_t>(record) * static_cast<size_t>(runState.udfSlots) +
                              static_cast<size_t>(u)];
}

}  // namespace

int32_t ScriptTimeout() { return runState.cffTimeout > 0 ? runState.cffTimeout : kDefaultScriptTimeout; }

// Reads the error the host still holds, so call it before the host is used again. An ordinary
// script error returns false and leaves the run's flag as it was.
bool NoteScriptStop(const ScriptControl::IScriptControl& host) {
    const int32_t number = host.Error().Number;
    if (number != ScriptControl::errnum::Timeout && number != ScriptControl::errnum::OutOfMemory &&
        number != ScriptControl::errnum::Stopped)
        return false;
    runState.scriptStopped = true;
    return true;
}

int32_t ScriptStopStatus() { return runState.scriptStopped ? StatusScriptStopped : StatusOk; }

ScriptHostPtr CreateScriptHost() {
    try {
        ScriptHostPtr host = ScriptControl::create();
        host->SetLanguage("JScript");
        host->SetAllowUI(false);
        host->SetTimeout(ScriptTimeout());
        return host;
    } catch (...) {
        return nullptr;
    }
}

int32_t CheckScriptArities() {
    const RunState& s = runState;
    // Stops at functionCount, so the user-defined functions behind it, which are called without
    // arguments, are not checked.
    for (int32_t i = 0; i < s.functionCount && i < static_cast<int32_t>(s.catalogue.size()); ++i) {
        const FunctionEntry& e = s.catalogue[static_cast<size_t>(i)];
        if (e.itemType == kItemScript && e.arity > kMaxScriptArity) return StatusScriptArity;
    }
    return StatusOk;
}

int32_t PrepareScriptFunctions(ScriptControl::IScriptControl& host) {
    RunState& s = runState;
    // The default is written back, so later readers of the setting see 3000 instead of 0. A
    // negative setting stays, and ScriptTimeout replaces it at each use.
    if (s.cffTimeout == 0) s.cffTimeout = kDefaultScriptTimeout;
    try {
        host.SetLanguage("JScript");
        host.SetAllowUI(false);
        host.SetTimeout(ScriptTimeout());
        for (int32_t i = 0; i < s.functionCount && i < static_cast<int32_t>(s.catalogue.size()); ++i) {
            const FunctionEntry& e = s.catalogue[static_cast<size_t>(i)];
            if (e.itemType == kItemScript && !e.scriptText.empty()) host.AddCode(e.scriptText);
        }
    } catch (...) {
        return StatusScriptHost;
    }
    return StatusOk;
}

// Fills one row of the value table per loaded record; the table must already have room for
// sampleCount rows of udfSlots values. Its host is local and separate from a session's host.
int32_t LoadUdfValues(int32_t category) {
    RunState& s = runState;
    if (s.udfCount == 0) return StatusOk;
    ScriptHostPtr host = UdfHost();
    if (!host) return StatusScriptUdf;
    try {
        host->AddCode(kTerminalsDeclaration);
        host->AddCode(kSetTerminals);
    } catch (...) {
        return StatusScriptUdf;
    }
    // The call texts are the same for every record, so they are built once.
    std::vector<std::string> calls;
    for (int32_t u = 0; u < s.udfCount; ++u) calls.push_back(UdfEntry(u).symbol + "();");
    // The record's values as the script sees them: every column, the target last.
    const int32_t columns = s.terminalCount + 1;
    qlm::VariantArray parameters(1);
    for (int32_t r = 0; r < s.sampleCount; ++r) {
        const double* row = s.dataRow(r);
        qlm::VariantArray values;
        values.reserve(static_cast<size_t>(columns));
        for (int32_t j = 0; j < columns; ++j) values.emplace_back(row[j]);
        // The whole row travels as a single argument that is itself an array, matching the one
        // parameter of SetTerminals.
        parameters[0] = qlm::Variant(std::move(values));
        try {
            // Must precede the calls below: they take no arguments and find the record only in the
            // global array.
            host->Run("SetTerminals", parameters);
            for (int32_t u = 0; u < s.udfCount; ++u) {
                double v = host->Eval(calls[static_cast<size_t>(u)]).toDouble();
                // A script true reads as -1: logic synthesis wants 1.
                if (category == kCategoryLogic && v == -1.0) v = 1.0;
                UdfSlot(r, u) = v;
            }
        } catch (...) {
            // Stopped by the user: the run ends as at any stopped script.
            if (host->Error().Number == ScriptControl::errnum::Stopped && NoteScriptStop(*host))
                return StatusScriptStopped;
            return StatusScriptUdfRun;
        }
    }
    return StatusOk;
}

// Passes the terminals as script text instead of an array argument, so the text itself creates the
// global. Two terminals give an array creation followed by assignments to terminals[0] and
// terminals[1]. Unlike LoadUdfValues, it leaves out the target and stores a script true as -1.
int32_t RecomputeUdfValuesFromText() {
    RunState& s = runState;
    if (s.udfCount == 0) return StatusOk;
    ScriptHostPtr host = UdfHost();
    if (!host) return StatusScriptUdf;
    // Only the prediction window (row 0) is evaluated again; the other rows
    // were computed before the predictions began and are not read after.
    const double* row = s.dataRow(0);
    std::string text = "terminals = new Array();";
    for (int32_t j = 0; j < s.terminalCount; ++j)
        text += "terminals[" + IntegerText(j) + "]=" + RealText(row[j]) + ";";
    for (int32_t u = 0; u < s.udfCount; ++u) {
        try {
            // The array is rebuilt in front of each call, so a function that changes it does not
            // affect the next one.
            UdfSlot(0, u) = host->Eval(text + UdfEntry(u).symbol + "();").toDouble();
        } catch (...) {
            return StatusScriptUdfRun;
        }
    }
    return StatusOk;
}

// --- ScriptSession -------------------------------------------------------------

ScriptSession::ScriptSession() = default;

// Restores the displaced session, which is right only if nested sessions end in reverse order of
// their activation.
ScriptSession::~ScriptSession() {
    if (active_) activeSession = previous_;
}

void ScriptSession::Activate() {
    // Start can get here after StartHostOnly has already activated the session. A second pass
    // would make previous_ point to this object, and the destructor would then leave a dangling
    // pointer behind.
    if (active_) return;
    previous_ = activeSession;
    activeSession = this;
    active_ = true;
}

int32_t ScriptSession::Start(int32_t category) {
    int32_t status = CheckScriptArities();
    if (status != StatusOk) return status;
    if (UsesScriptFunctions()) {
        status = StartHostOnly();
        if (status != StatusOk) return status;
    }
    // Active even without a host, so that an outer call's host is not used.
    Activate();
    return LoadUdfValues(category);
}

int32_t ScriptSession::StartHostOnly() {
    const RunState& s = runState;
    int32_t status = CheckScriptArities();
    if (status != StatusOk) return status;
    host_ = CreateScriptHost();
    if (!host_) return StatusScriptHost;
    status = PrepareScriptFunctions(*host_);
    if (status != StatusOk) return status;
    // An empty symbol means that the code is native; Apply relies on this to choose its path.
    ddfSymbols_.assign(static_cast<size_t>(s.functionCount), std::string());
    ddfArities_.assign(static_cast<size_t>(s.functionCount), 0);
    // Codes start at 1 and the tables at 0, so code 3 is described by functionIds[2].
    for (int32_t code = 1; code <= s.functionCount; ++code) {
        // The entry that answers for the code's id: the first with that id.
        const int32_t entry = FindFunctionEntry(s.functionIds[static_cast<size_t>(code - 1)]);
        if (entry < 0) continue;
        const FunctionEntry& e = s.catalogue[static_cast<size_t>(entry)];
        if (e.itemType != kItemScript) continue;
        ddfSymbols_[static_cast<size_t>(code - 1)] = e.symbol;
        // The clamp bounds the loop in Apply that writes into the four-element argument array.
        ddfArities_[static_cast<size_t>(code - 1)] = std::clamp(e.arity, 0, kMaxScriptArity);
    }
    arguments_.assign(kMaxScriptArity, qlm::Variant());
    Activate();
    return StatusOk;
}

// Codes without a script symbol go straight to the native function. A script call always passes
// all four argument slots, however few the function declares.
double ScriptSession::Apply(int32_t code, const double* args, int32_t n) {
    const size_t at = static_cast<size_t>(code - 1);
    if (!host_ || at >= ddfSymbols_.size() || ddfSymbols_[at].empty())
        return ApplyFunction(runState.functionIds[at], args, n);
    // After a stopped script the call is ending: no script runs again.
    if (runState.scriptStopped) return std::numeric_limits<double>::quiet_NaN();
    try {
        // Only the function's own arguments are overwritten. After a three-argument call, a
        // two-argument one still carries the old third value, until EvaluateGene empties the
        // slots.
        for (int32_t i = 0; i < ddfArities_[at]; ++i) arguments_[static_cast<size_t>(i)] = qlm::Variant(args[i]);
        double v = host_->Run(ddfSymbols_[at], arguments_).toDouble();
        // In logic problems a NaN result counts as 1 and so does not fail the gene, whereas the
        // NaN returned after an exception bypasses this line and does.
        if (runState.problemCategory == kCategoryLogic && (v == -1.0 || std::isnan(v))) v = 1.0;
        return v;
    } catch (...) {
        // A script error marks the chromosome as a non-finite value does.
        NoteScriptStop(*host_);
        return std::numeric_limits<double>::quiet_NaN();
    }
}

bool ScriptSession::EvaluateGene(int32_t chromosome, int32_t gene, int32_t record) {
    // A fresh argument array for each evaluation of a gene on a record.
    std::fill(arguments_.begin(), arguments_.end(), qlm::Variant());
    double value = 0.0;
    // The same level walk as for native genes, with each function node routed through Apply.
    const bool ok = EvaluateLevels(GeneKarvaCodes(chromosome, gene), RunLevelTable(), runState.dataRow(record),
                                   UdfValuesOfRecord(record), value,
                                   [this](int32_t code, const double* args, int32_t n) { return Apply(code, args, n); });
    if (!ok) {
        population.isErrorFree[static_cast<size_t>(chromosome)] = 0;
        return false;
    }
    population.geneOutput(record, gene) = value;
    return true;
}

// Follows the native order: clear mark and usage counts, then decode and evaluate gene by gene,
// then link. The result of EvaluateGene can be ignored here because it clears the mark that
// errorFree refers to.
bool ScriptSession::EvaluateChromosome(int32_t chromosome) {
    uint8_t& errorFree = population.isErrorFree[static_cast<size_t>(chromosome)];
    errorFree = 1;
    std::fill(population.symbolsUsageOf(chromosome), population.symbolsUsageOf(chromosome) + population.N, 0);
    for (int32_t gene = 0; gene < population.G; ++gene) {
        // Decoding goes on after an error so that every gene's size and usage are still recorded.
        DecodeGene(chromosome, gene);
        for (int32_t record = 0; record < population.R && errorFree != 0; ++record)
            EvaluateGene(chromosome, gene, record);
    }
    if (errorFree != 0)
        for (int32_t record = 0; record < population.R; ++record) LinkGenes(chromosome, record, runState.linkingFunction);
    return errorFree != 0;
}

ScriptSession* ActiveScriptSession() { return activeSession; }

// A session may be active without a host, when the function set has no script functions; that case
// takes the native path too.
bool EvaluateGeneForCall(int32_t chromosome, int32_t gene, int32_t record) {
    ScriptSession* session = ActiveScriptSession();
    if (session != nullptr && session->HasHost()) return session->EvaluateGene(chromosome, gene, record);
    return EvaluateGene(chromosome, gene, record);
}

void EvaluatePopulation() {
    if (ScriptSession* scripts = ActiveScriptSession(); scripts != nullptr && scripts->HasHost()) {
        for (int32_t c = 0; c < population.C; ++c) {
            // The chromosomes after a stopped script are not evaluated.
            if (runState.scriptStopped) {
                // Clears the mark explicitly, since one left from an earlier evaluation would make
                // this chromosome look valid.
                population.isErrorFree[static_cast<size_t>(c)] = 0;
                continue;
            }
            scripts->EvaluateChromosome(c);
        }
        return;
    }
    for (int32_t c = 0; c < population.C; ++c) EvaluateChromosome(c);
}

}  // namespace tal3ff
