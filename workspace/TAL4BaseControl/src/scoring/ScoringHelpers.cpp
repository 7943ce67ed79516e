/*
 * Scores records one at a time against a model translated to script and hands each result to the
 * caller, an optional output file and an optional results grid. TranslateModel produces the
 * program text; EvaluateRecord expects the engine to have it loaded already, since it calls
 * evxModel by name. A record's fields are parsed, passed to the script and, when a logistic
 * service is given, the model's value goes on to it for probabilities and a class. The logistic
 * factory and the grid with its limits are process-wide state, so a change to either affects later
 * calls everywhere.
 */
#include "TAL4BaseControl/scoring/ScoringHelpers.h"

#include "TAL4BaseControl/shared/Services.h"

#include "CoreUtility/CoreUtility.h"
#include "GridControl/RecordGrid.h"
#include "ScriptControl/ScriptControl.h"
#include "TAL4CodeGen/Translator.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace TAL4BaseControl {

namespace {

const char* const kObject = "ScoringHelpers";
constexpr std::size_t kBufferSize = 1 << 16;

// Turns an errno value into a numbered error carrying the path and the system's text. ENOENT gives
// 76, EACCES or EPERM 70, ENOSPC 61, and other codes fall back to 75.
[[noreturn]] void raiseFileError(const std::string& path, int error)
{
    const std::int32_t number = error == ENOENT ? 76 : error == EACCES || error == EPERM ? 70 : error == ENOSPC ? 61 : 75;
    qlm::raise(number, kObject, path + ": " + std::strerror(error));
}

// "QLMAnalysis.Services" reached by name.
class LateBoundScoring : public LogisticScoring {
public:
    explicit LateBoundScoring(std::shared_ptr<CoreInterfaces::IBaseSetter> services) : services_(std::move(services)) {}
    bool ReadyForScoring(const std::shared_ptr<TAL4objs::Run>& run) override
    {
        return call("ReadyForScoring", qlm::ObjectPtr(run)).toBool();
    }
    void InitLRScoring(const std::shared_ptr<TAL4objs::Run>& run) override { call("InitLRScoring", qlm::ObjectPtr(run)); }
    // The service answers with one array in the order p0, p1, class, so [0.3, 0.7, 1] gives p0 =
    // 0.3, p1 = 0.7 and class 1. A shorter or non-array answer raises before the outputs are
    // touched.
    void GetLRScoring(double value, double& p0, double& p1, std::int32_t& likelyClass) override
    {
        const qlm::Variant answer = call("GetLRScoring", qlm::Variant(value));
        if (!answer.isArray() || answer.toArray().size() < 3) qlm::raise(5, kObject, "The logistic scoring failed.");
        const auto& a = answer.toArray();
        p0 = a[0].toDouble();
        p1 = a[1].toDouble();
        likelyClass = static_cast<std::int32_t>(a[2].toDouble());
    }

private:
    qlm::Variant call(const std::string& member, const qlm::Variant& argument)
    {
        return services_->GetValue(member, CoreInterfaces::CallKind::Method, argument);
    }
    std::shared_ptr<CoreInterfaces::IBaseSetter> services_;
};

// The function-local static is built on first use, so it is ready even if another static
// initializer asks for it. An empty function means the real component is created.
std::function<std::shared_ptr<LogisticScoring>()>& factory()
{
    static std::function<std::shared_ptr<LogisticScoring>()> value;
    return value;
}

// The grid pointer is borrowed, and null switches the display off. Limits stay 0 until
// AddResultRow loads them.
struct GridState {
    GridControl::RecordGrid* grid = nullptr;
    std::int32_t maxRows = 0;
    std::int32_t maxColumns = 0;
    bool limitsLoaded = false;
};
GridState& gridState()
{
    static GridState state;
    return state;
}

// Leaves the limit as it was when the setting can't be read or parsed. Values outside 32 bits are
// clamped before the cast, so 3000000000 becomes 2147483647.
bool readLimit(const char* key, std::int32_t& limit)
{
    try {
        const auto value = qlm::number::parseInteger(Library::appSetting(key, kObject));
        if (!value) return false;
        limit = static_cast<std::int32_t>(std::clamp<std::int64_t>(*value, INT32_MIN, INT32_MAX));
        return true;
    } catch (const qlm::Error&) {
        return false;
    }
}

// Trims spaces from text but keeps tabs and other whitespace. A Boolean true becomes "-1", not
// "1", and that is also the number passed on to logistic scoring.
std::string resultText(const qlm::Variant& value)
{
    if (value.isText()) {
        const std::string& t = value.toText();
        const auto first = t.find_first_not_of(' ');
        if (first == std::string::npos) return {};
        return t.substr(first, t.find_last_not_of(' ') - first + 1);
    }
    if (value.type() == qlm::VarType::Boolean) return value.toBool() ? "-1" : "0";
    return qlm::number::toText(value.toDouble(), 15);
}

}  // namespace

// ---- output file ---------------------------------------------------------------------------

ScoringOutputFile::~ScoringOutputFile()
{
    // Closes without reporting, since a destructor must not throw. Call Close explicitly to learn
    // whether the last buffered data reached the disk.
    if (file_) std::fclose(file_);
}

void ScoringOutputFile::Open(const std::string& path)
{
    if (file_) Close();
    // Binary mode keeps the "\r\n" from WriteLine as it is; text mode on Windows would expand it
    // to "\r\r\n".
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) raiseFileError(path, errno);
    path_ = path;
    // The stream uses this memory until fclose, so the buffer must not be resized or freed while
    // the file is open. setvbuf must also come before the first write.
    buffer_.resize(kBufferSize);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

void ScoringOutputFile::WriteLine(std::string_view line)
{
    if (!file_) qlm::raise(52, kObject, "Bad file name or number");
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fwrite("\r\n", 1, 2, file_) != 2)
        raiseFileError(path_, errno ? errno : EIO);
}

void ScoringOutputFile::Close()
{
    if (!file_) return;
    // The error flag has to be read before fclose, after which the stream is gone. It catches
    // earlier failed writes even when the closing flush succeeds.
    const bool failed = std::ferror(file_) != 0;
    const int closed = std::fclose(file_);
    const int error = errno;
    // Cleared before raising, so neither the destructor nor a second Close closes the stream
    // again.
    file_ = nullptr;
    if (failed || closed != 0) raiseFileError(path_, error ? error : EIO);
}

namespace ScoringHelpers {

std::shared_ptr<LogisticScoring> CreateLogisticScoring()
{
    if (factory()) {
        auto made = factory()();
        if (!made) qlm::raise(429, kObject, "ActiveX component can't create object: QLMAnalysis.Services");
        return made;
    }
    auto setter = qlm::query<CoreInterfaces::IBaseSetter>(qlm::createObject("QLMAnalysis.Services"));
    if (!setter) qlm::raise(429, kObject, "ActiveX component can't create object: QLMAnalysis.Services");
    return std::make_shared<LateBoundScoring>(std::move(setter));
}

void setLogisticScoringFactory(std::function<std::shared_ptr<LogisticScoring>()> value) { factory() = std::move(value); }

// Tests availability by creating the object and discarding it, so it costs as much as a real
// creation and honours an installed factory.
std::string LogisticUnavailableReason()
{
    try {
        CreateLogisticScoring();
        return {};
    } catch (const std::exception&) {
        return "The logistic regression analysis library (QLMAnalysis.Services) is not installed.";
    }
}

// Returns no text when the translator can't be constructed, whereas an error from Translate itself
// reaches the caller. The closing assignment rebinds evxModel to evxModelOutput where the program
// has one, so EvaluateRecord can use the same name for both kinds of model.
std::string TranslateModel(const std::shared_ptr<TAL4objs::Run>& run)
{
    auto translator = std::make_shared<TAL4CodeGen::Translator>();
    bool constructed = false;
    try {
        constructed = InterfaceHelpers::ConstructObject(
            translator, {qlm::Variant(Utility::LocationsHelper().DataPath() + "grammars"), qlm::Variant(run)});
    } catch (const qlm::Error&) {
        constructed = false;
    }
    if (!constructed) return {};
    translator->setAddComments(false);
    const std::int32_t category = run->ProblemCategory();
    std::string code = translator->Translate("Javascript", false, run, TAL4CodeGen::cfText, category == 3 ? "All Gates" : "");
    // a classification model's program gives the class; scoring works on the model's output
    if (code.find("function evxModelOutput(") != std::string::npos) code += "\r\nevxModel = evxModelOutput;\r\n";
    return code;
}

// A comma counts as a decimal separator, never as grouping: "3,5" reads as 3.5 and "1,234" as
// 1.234.
std::optional<double> ReadScoringNumber(std::string_view field)
{
    std::string text(field);
    std::replace(text.begin(), text.end(), ',', '.');
    return qlm::number::parse(text);
}

// Returns the model's result or an "#ERROR: " text. Bad input and script or logistic failures
// become that text, so a batch can go on, but a failed file write still raises.
std::string EvaluateRecord(const EvaluateOptions& options, const ScoringRecord& values,
                           ScriptControl::IScriptControl& engine, ScoringOutputFile* output, LogisticScoring* services,
                           std::string* lineOut)
{
    const std::int32_t count = options.count;
    const std::string& sep = options.separator;
    // Slots hold the model's value, p1, p0 and the likely class. Note that p1 comes before p0.
    std::vector<std::string> results(services ? 4 : 1);
    bool logistic = false;
    std::string line = options.prefix.empty() ? std::string() : options.prefix + sep;
    const char* marker = nullptr;

    qlm::VariantArray terms;
    terms.reserve(static_cast<std::size_t>(std::max(count, 0)));
    bool invalid = false;
    bool null = false;
    // Unusable fields are skipped in terms, which would shift later ones, but each such field also
    // leads to a marker that keeps the script from running. The loop still goes on, so the echoed
    // inputs are complete.
    for (std::int32_t i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(i) >= values.size()) {
            marker = kInvalidNumber;
            break;
        }
        const auto& value = values[static_cast<std::size_t>(i)];
        if (!value) {
            null = true;
        } else if (const auto number = ReadScoringNumber(*value)) {
            terms.emplace_back(*number);
        } else {
            invalid = true;
        }
        if (options.includeInputs) {
            if (value) line += *value;
            if (i < count - 1) line += sep;
        }
    }
    // A wrong field count outranks a null, and a null outranks unparsable text. This also catches
    // surplus fields: with count 3 and four values the loop ends normally and the size check marks
    // the record.
    if (!marker) {
        if (values.size() != static_cast<std::size_t>(count)) marker = kInvalidNumber;
        else if (null) marker = kNullSample;
        else if (invalid) marker = kInvalidSample;
    }
    if (!marker) {
        try {
            const qlm::Variant value = engine.Run("evxModel", {qlm::Variant(std::move(terms))});
            if (value.isNull() || value.isEmpty()) {
                marker = kNullSample;
            } else if (value.isObject() || value.isArray()) {
                marker = kInvalidSample;
            } else {
                results[0] = resultText(value);
                if (services) {
                    const auto number = qlm::number::parse(results[0]);
                    if (!number) qlm::raise(13, kObject, "Type mismatch");
                    double p0 = 0, p1 = 0;
                    std::int32_t likely = 0;
                    services->GetLRScoring(*number, p0, p1, likely);
                    results[1] = qlm::number::toText(p1, 15);
                    results[2] = qlm::number::toText(p0, 15);
                    results[3] = std::to_string(likely);
                    // Set last, after everything that can throw, so a record with a marker reaches
                    // the grid as non-logistic and its error goes into the last column.
                    logistic = true;
                }
            }
        } catch (const std::exception&) {
            marker = kInvalidSample;
        }
        // Runs after success and failure alike, so an error from one record does not linger into
        // the next.
        engine.ClearError();
    }

    if (marker) {
        const std::string error = std::string("#ERROR: ") + marker;
        line = options.includeInputs ? line + sep + error : error;
        results[0] = error;
        for (std::size_t i = 1; i < results.size(); ++i) results[i].clear();
        if (!logistic) results.resize(services ? 4 : 1);
        AddResultRow(values, results, options.includeInputs, logistic);
    } else {
        std::string joined;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i) joined += sep;
            joined += results[i];
        }
        if (options.includeInputs) {
            line += sep + joined;
            AddResultRow(values, results, true, logistic);
        } else {
            line = options.prefix.empty() ? joined : options.prefix + sep + joined;
            AddResultRow(values, results, false, logistic);
        }
    }
    if (output) output->WriteLine(line);
    // Moved only after the file write, which still needs the text.
    if (lineOut) *lineOut = std::move(line);
    return results[0];
}

// Rewrites fields in place to "0", "1" or the invalid marker; nulls stay null. Neutral number
// parsing comes first, then the system locale, then the words, so " TRUE " becomes "1" and "1.0"
// becomes "1", while 0.5 and 2 are invalid.
void ConvertLogicValues(ScoringRecord& values)
{
    const QLocale locale = QLocale::system();
    for (auto& value : values) {
        if (!value) continue;
        std::optional<double> number = qlm::number::parse(*value);
        if (!number) {
            bool ok = false;
            const double d = locale.toDouble(QString::fromStdString(*value).trimmed(), &ok);
            if (ok) number = d;
        }
        if (number) {
            value = *number == 0.0 ? "0" : *number == 1.0 ? "1" : kInvalidSample;
            continue;
        }
        const QString word = QString::fromStdString(*value).trimmed().toLower();
        value = word == QLatin1String("true") ? "1" : word == QLatin1String("false") ? "0" : kInvalidSample;
    }
}

// ---- the results grid -----------------------------------------------------------------------

void ResetGridLimits() { gridState().limitsLoaded = false; }

// Ownership stays with the caller, who must pass null here before the grid is destroyed.
void SetResultsGrid(GridControl::RecordGrid* grid) { gridState().grid = grid; }

bool gridIs(const GridControl::RecordGrid* grid) { return grid && gridState().grid == grid; }

// Does nothing without a grid, and swallows every exception so that display trouble can't stop
// scoring.
void AddResultRow(const ScoringRecord& values, const std::vector<std::string>& results, bool includeInputs,
                  bool logistic)
{
    GridState& s = gridState();
    if (!s.grid) return;
    try {
        // Read once and kept until ResetGridLimits. A failed read still counts as loaded and keeps
        // the earlier value; with the initial 0, a grid that has its heading row accepts no rows.
        if (!s.limitsLoaded) {
            readLimit("Scoring.Grid.MaxRows", s.maxRows);
            readLimit("Scoring.Grid.MaxColumns", s.maxColumns);
            s.limitsLoaded = true;
        }
        GridControl::RecordGrid& grid = *s.grid;
        // Row 0 is not counted: with a limit of 100, a grid of 100 rows takes one more, and at 101
        // rows further records are dropped.
        if (grid.Rows() - 1 > s.maxRows - 1) return;
        grid.setRows(grid.Rows() + 1);
        const std::int32_t r = grid.Rows() - 1;
        const std::int32_t cols = grid.Cols();
        // A record wider than the limit shows none of its inputs, though its results still appear.
        // Column 0 is kept for the row number, so input i goes to column i + 1.
        if (includeInputs && static_cast<std::int64_t>(values.size()) <= s.maxColumns) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                const auto c = static_cast<std::int32_t>(i) + 1;
                if (c < cols) grid.setTextMatrix(r, c, values[i] ? *values[i] : std::string());
            }
        }
        grid.setTextMatrix(r, 0, std::to_string(r));
        if (logistic) {
            // Results fill the last four columns: with 10 columns, slots 0 to 3 land in 6 to 9.
            // They are written after the inputs and replace any that reach that far; the check on
            // c protects the row number in a narrow grid.
            for (std::int32_t k = 0; k < 4 && k < static_cast<std::int32_t>(results.size()); ++k) {
                const std::int32_t c = cols - 4 + k;
                if (c >= 1) grid.setTextMatrix(r, c, results[static_cast<std::size_t>(k)]);
            }
        } else if (!results.empty() && cols > 1) {
            grid.setTextMatrix(r, cols - 1, results[0]);
        }
        // The newest row in sight.
        if (grid.isVisible() && grid.rowViewportPosition(r - 1) + grid.rowHeight(r - 1) > grid.viewport()->height())
            grid.setTopRow(r);
    } catch (...) {
        // A row that does not fit is left as far as it went.
    }
}

}  // namespace ScoringHelpers

}  // namespace TAL4BaseControl
