#pragma once
// The scoring evaluator: the run's current model as a Javascript program,
// evaluated record by record in a script control, one output line per
// record, and the results grid that shows the first records of a run.
//
// A record's fields never become script text. The model's program is added
// to the engine once per run (AddCode) and `evxModel` is called with the
// record's numbers as one array (Run). A field is read as a number after
// every "," became "." (so "1,5" is 1.5), strictly: an empty field, a field
// with grouping ("1,234.5") or any other text fails the record with
// "INVALID SAMPLE". The inputs are written to the output line as they were
// read; the results are written in the fixed number form ("." decimals, at
// most 15 significant digits), whatever the user's locale.
//
// Output lines end with CR LF and are UTF-8; the file is written through a
// buffer and closed (flushed) by its owner.

#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ScriptControl {
class IScriptControl;
}
namespace GridControl {
class RecordGrid;
}
namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

// An output file written line by line through a buffer. Opening replaces
// nothing: the caller deletes an existing file first (with the user's
// consent). Every failure raises a numbered file error.
class ScoringOutputFile {
public:
    ScoringOutputFile() = default;
    ~ScoringOutputFile();
    ScoringOutputFile(const ScoringOutputFile&) = delete;
    ScoringOutputFile& operator=(const ScoringOutputFile&) = delete;

    void Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    void WriteLine(std::string_view line);  // the line and CR LF
    void Close();                           // raises when the last writes failed

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
};

// The logistic scoring of the analysis services, late-bound.
class LogisticScoring {
public:
    virtual ~LogisticScoring() = default;
    virtual bool ReadyForScoring(const std::shared_ptr<TAL4objs::Run>& run) = 0;
    virtual void InitLRScoring(const std::shared_ptr<TAL4objs::Run>& run) = 0;
    virtual void GetLRScoring(double value, double& p0, double& p1, std::int32_t& likelyClass) = 0;
};

namespace ScoringHelpers {

// The analysis services as the panel reaches them: "QLMAnalysis.Services"
// unless a test installs its own maker. Raises 429 when the library cannot
// be created.
std::shared_ptr<LogisticScoring> CreateLogisticScoring();
void setLogisticScoringFactory(std::function<std::shared_ptr<LogisticScoring>()> factory);
// Why the logistic option is not available (empty when it is).
std::string LogisticUnavailableReason();

// The "Javascript" program of the run's current model; empty when the
// translator cannot be set up. A translation failure raises.
std::string TranslateModel(const std::shared_ptr<TAL4objs::Run>& run);

// A field as the model receives it: "," read as ".", then the strict number
// form. No value for anything else.
std::optional<double> ReadScoringNumber(std::string_view field);

// The markers of a failed record.
inline constexpr const char* kInvalidNumber = "INVALID NUMBER OF INDEPENDENT VARIABLES";
inline constexpr const char* kNullSample = "NULL SAMPLE";
inline constexpr const char* kInvalidSample = "INVALID SAMPLE";

// One record's fields: a missing value (a database NULL) has none.
using ScoringRecord = std::vector<std::optional<std::string>>;

struct EvaluateOptions {
    std::int32_t count = 0;  // the model's independent variables
    bool includeInputs = false;
    std::string prefix;
    std::string separator;
};

// Evaluates one record in an engine that holds the model's program, writes
// its line (when a file is given), adds its grid row and returns the model
// output as text, or "#ERROR: " and the marker.
std::string EvaluateRecord(const EvaluateOptions& options, const ScoringRecord& values,
                           ScriptControl::IScriptControl& engine, ScoringOutputFile* output,
                           LogisticScoring* services, std::string* line = nullptr);

// Logic-synthesis fields: numbers 0 and 1 (in the fixed form or the user's
// locale) and the words true and false become "0"/"1"; anything else
// "INVALID SAMPLE".
void ConvertLogicValues(ScoringRecord& values);

// ---- the results grid -------------------------------------------------------
void ResetGridLimits();
void SetResultsGrid(GridControl::RecordGrid* grid);
bool gridIs(const GridControl::RecordGrid* grid);
void AddResultRow(const ScoringRecord& values, const std::vector<std::string>& results, bool includeInputs,
                  bool logistic);

}  // namespace ScoringHelpers

}  // namespace TAL4BaseControl
