// The analysis services.
#include "QLMAnalysis/Services.h"

#include "QLMAnalysis/Helpers.h"

#include "SqlSupport.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace QLMAnalysis {

namespace {

// A name checked against the run file's schema, quoted.
std::string quoted(const std::string& name)
{
    // Doubling an embedded quote keeps it inside the identifier: a"b becomes "a""b". Table and
    // column names have to go into the SQL text this way because only values can be bound as
    // parameters.
    std::string text = "\"";
    for (const char c : name) {
        if (c == '"') text += '"';
        text += c;
    }
    return text + "\"";
}

// Gives null when the file cannot be opened, so each caller tests the result before using it.
std::shared_ptr<Vellumdb::IConnection> open(const std::string& path)
{
    auto conn = Vellumdb::createConnection();
    if (!conn->Open(path)) return nullptr;
    return conn;
}

struct Target {
    std::string table;
    std::string column;
};

// The data set's table and target column, both found in the schema.
Target targetOf(Connection& conn, std::int32_t dataSet)
{
    // An empty or unknown column raises an error instead of returning a half-filled Target, so
    // code after this call can build SQL from both names. The callers turn the error into their
    // own failure result.
    Target t{Helper::GetDataSetTableName(conn, dataSet), Helper::GetTargetColumnName(conn, dataSet)};
    if (t.column.empty() || !Helper::ColumnExists(conn, t.table, t.column))
        qlm::raise(5, kSource, "The data set's table has no target column.");
    return t;
}

// One statement re-codes the table's target: the records of the class low
// take the new value of class "0" and those of high the new value of class
// "1" (the other way round when inverted), each record exactly once.
void recode(Connection& conn, const Target& t, double low, double high, double newMin, double newMax, bool inverted)
{
    // Both WHEN tests see the value from before the update, which is why this must stay one
    // statement. Swapping 0 and 1 with two updates would first turn every 0 into 1 and then every
    // 1 into 0. With low 0, high 1, newMin -1, newMax 1 and inverted set, 0 becomes 1 and 1
    // becomes -1. NULL and values equal to neither class fall to ELSE and stay unchanged.
    const std::string c = quoted(t.column);
    conn.Execute("UPDATE " + quoted(t.table) + " SET " + c + " = CASE WHEN " + c + " = ?1 THEN ?2 WHEN " + c +
                     " = ?3 THEN ?4 ELSE " + c + " END",
                 {qlm::Variant(low), qlm::Variant(inverted ? newMax : newMin), qlm::Variant(high),
                  qlm::Variant(inverted ? newMin : newMax)});
}

// Meant for catch blocks: it accepts a null connection and lets no exception out, so the caller
// can still return false. The depth test covers failures that happen before a transaction has
// begun.
void rollBackAndClose(const std::shared_ptr<Vellumdb::IConnection>& conn)
{
    if (!conn) return;
    try {
        if (conn->TransactionDepth() > 0) conn->Rollback();
        conn->Close();
    } catch (...) {
    }
}

// Raises when the run has no model list or no current model, so the returned id can be used
// without a further check.
std::int32_t currentModelId(TAL4objs::Run& run)
{
    const auto models = run.RunModels();
    const auto model = models ? models->CurrentModel() : nullptr;
    if (!model) qlm::raise(91, kSource, "The run has no current model.");
    return model->Id();
}

// Requires all three tables, since the scoring and threshold methods read results derived from
// them. The views that RemoveAnalysis drops are not looked at.
bool hasAnalysisTables(Connection& conn)
{
    return conn.TableExists("ModelDecileValues") && conn.TableExists("ModelROCValues") &&
           conn.TableExists("ModelDecileTable");
}

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The local handle ends with this function, so the returned reference relies on the caller's args
// still holding the object. GetValue keeps args alive for the whole call.
TAL4objs::Run& runArgument(const qlm::VariantArray& args, std::size_t i)
{
    if (args.size() <= i) qlm::raise(449, kSource, "Argument not optional");
    const auto run = qlm::require<TAL4objs::Run>(args[i].toObject(), "Run");
    return *run;
}

}  // namespace

// Reports nothing to the caller: a file that cannot be opened and a failed commit both end in a
// silent return.
void Services::RemoveAnalysis(const std::string& pRunPath)
{
    try {
        auto conn = open(pRunPath);
        if (!conn) return;
        // One transaction: a missing object fails only its own statement.
        try {
            conn->BeginTransaction();
            for (const char* sql : {"DROP VIEW QuantileTable", "DROP VIEW LiftView",
                                    "DROP VIEW ModelROCValuesWithStats", "DROP TABLE ModelDecileValues",
                                    "DROP TABLE ModelROCValues", "DROP TABLE ModelDecileTable"}) {
                // Each drop has its own handler so that the loop goes on; a file with the tables
                // but no views still loses its tables.
                try {
                    conn->Execute(sql);
                } catch (...) {
                }
            }
            conn->Commit();
        } catch (...) {
            // The rollback is guarded separately so that a failure here still reaches the Close
            // below.
            try {
                if (conn->TransactionDepth() > 0) conn->Rollback();
            } catch (...) {
            }
        }
        conn->Close();
    } catch (...) {
    }
}

// Returns true only after both limits have been read. An unopened file, a missing target column,
// an empty table and a column of NULLs all give false.
bool Services::GetLimits(double& pMin, double& pMax, const std::string& pRunPath, std::int32_t pDataSet)
{
    try {
        auto conn = open(pRunPath);
        if (!conn) return false;
        bool read = false;
        try {
            const auto t = targetOf(*conn, pDataSet);
            auto reader = conn->ExecuteReader("SELECT MIN(" + quoted(t.column) + "), MAX(" + quoted(t.column) +
                                              ") FROM " + quoted(t.table));
            // An aggregate without GROUP BY yields one row even for an empty table, so Read alone
            // proves nothing; the NULL test is what detects that there are no values.
            if (reader->Read() && !reader->FieldAt(0).isNull()) {
                pMin = detail::columnDouble(*reader, 0);
                pMax = detail::columnDouble(*reader, 1);
                read = true;
            }
            reader->Close();
        } catch (...) {
        }
        conn->Close();
        return read;
    } catch (...) {
        return false;
    }
}

bool Services::ChangeClasses(double pNewMin, double pNewMax, const std::string& pRunPath, std::int32_t pDataSet,
                             bool pInverted)
{
    double low = 0, high = 0;
    if (!GetLimits(low, high, pRunPath, pDataSet)) return false;
    // Declared outside the try block so that the handler can roll back and close it.
    std::shared_ptr<Vellumdb::IConnection> conn;
    try {
        conn = open(pRunPath);
        if (!conn) return false;
        conn->BeginTransaction();
        const auto t = targetOf(*conn, pDataSet);
        const std::string column = quoted(t.column), table = quoted(t.table);
        // COUNT(DISTINCT) ignores NULL, so records without a target do not count as a class and
        // recode leaves them as they are. The check matters because MIN and MAX would miss any
        // class between them: with 0, 1 and 2, the 1 would stay uncoded.
        const std::int32_t classes =
            Helper::ScalarInt(*conn, "SELECT COUNT(DISTINCT " + column + ") FROM " + table);
        if (classes > 2) qlm::raise(5, kSource, "The target holds more than two classes.");
        recode(*conn, t, low, high, pNewMin, pNewMax, pInverted);
        conn->Commit();
        conn->Close();
        return true;
    } catch (...) {
        rollBackAndClose(conn);
        return false;
    }
}

// Both data sets change in one transaction, so a failure in either leaves both as they were. Data
// set 1 is the training set and data set 2 the testing set.
bool Services::ChangeAllClasses(double pNewMin, double pNewMax, const std::string& pRunPath, bool pWithTestingSet,
                                bool pInverted)
{
    std::shared_ptr<Vellumdb::IConnection> conn;
    try {
        conn = open(pRunPath);
        if (!conn) return false;
        conn->BeginTransaction();
        const auto training = targetOf(*conn, 1);
        const std::string column = quoted(training.column), table = quoted(training.table);
        // Stricter than ChangeClasses: exactly two classes and no NULL. The second query is needed
        // because the distinct count does not see NULL.
        if (Helper::ScalarInt(*conn, "SELECT COUNT(DISTINCT " + column + ") FROM " + table) != 2 ||
            Helper::ScalarInt(*conn, "SELECT COUNT(*) FROM " + table + " WHERE " + column + " IS NULL") != 0)
            qlm::raise(5, kSource, "The training set's target does not hold two classes.");
        // With exactly two distinct values, the minimum and maximum are the two classes
        // themselves.
        double low = 0, high = 0;
        {
            auto reader = conn->ExecuteReader("SELECT MIN(" + column + "), MAX(" + column + ") FROM " + table);
            if (!reader->Read()) qlm::raise(5, kSource, "The training set's classes cannot be read.");
            low = detail::columnDouble(*reader, 0);
            high = detail::columnDouble(*reader, 1);
            reader->Close();
        }
        std::vector<Target> sets{training};
        if (pWithTestingSet) {
            const auto testing = targetOf(*conn, 2);
            const std::string other = quoted(testing.column);
            // NULL needs its own test, because comparing it with <> gives NULL and WHERE would
            // drop the row. A testing set holding just one of the two classes passes.
            if (Helper::ScalarInt(*conn,
                                  "SELECT COUNT(*) FROM " + quoted(testing.table) + " WHERE " + other + " IS NULL OR (" +
                                      other + " <> ?1 AND " + other + " <> ?2)",
                                  {qlm::Variant(low), qlm::Variant(high)}) != 0)
                qlm::raise(5, kSource, "The testing set holds values that are neither class of the training set.");
            sets.push_back(testing);
        }
        // Both sets use the training set's low and high, so a class gets the same new code in
        // each. A testing set of only 1s, with training classes 0 and 1, is still treated as the
        // high class, which its own minimum would not show.
        for (const auto& t : sets) recode(*conn, t, low, high, pNewMin, pNewMax, pInverted);
        conn->Commit();
        conn->Close();
        return true;
    } catch (...) {
        rollBackAndClose(conn);
        return false;
    }
}

bool Services::ReadyForScoring(TAL4objs::Run& run)
{
    try {
        auto conn = open(run.Path());
        if (!conn) return false;
        bool ready = false;
        try {
            // The table test comes first so that the completeness check runs only when there is a
            // table to query. A run without a current model raises inside this block and ends as
            // false.
            ready = conn->TableExists("ModelDecileValues") &&
                    Helper::ModelValuesComplete(*conn, currentModelId(run), 1, Helper::GetSampleCount(run, 1));
        } catch (...) {
        }
        conn->Close();
        return ready;
    } catch (...) {
        return false;
    }
}

void Services::InitLRScoring(TAL4objs::Run& run)
{
    try {
        const std::int32_t model = currentModelId(run);
        const std::string path = run.Path();
        // A repeated call for the same path and model keeps the stored coefficients and does not
        // open the file.
        if (ready_ && path == readyPath_ && model == readyModel_) return;
        auto conn = open(path);
        if (!conn) return;
        try {
            if (hasAnalysisTables(*conn)) {
                const bool inverted = DecileHelper::IsInvertedByAUC(*conn, model, 1);
                double slope = 0, intercept = 0;
                WeightedLinearRegressionHelper::CalculateFromValues(*conn, model, 1, Helper::GetSampleCount(run, 1),
                                                                    inverted, slope, intercept);
                // The fields are set together and only from a finite fit, so ready_, the
                // coefficients and the path and model they belong to stay in step.
                if (std::isfinite(slope) && std::isfinite(intercept)) {
                    slope_ = slope;
                    intercept_ = intercept;
                    ready_ = true;
                    readyPath_ = path;
                    readyModel_ = model;
                }
            }
        } catch (...) {
        }
        conn->Close();
    } catch (...) {
    }
}

void Services::GetLRScoring(double pModelValue, double& pProbability0, double& pProbability1,
                            std::int32_t& pLikelyClass) const
{
    // Applies the logistic function to the line that InitLRScoring fitted, so that call has to
    // come first. With slope 2 and intercept -1, a model value of 0.5 gives x = 0, both
    // probabilities 0.5 and class 1, as a tie goes to class 1; a value of 1 gives about 0.731 for
    // class 1.
    const double x = pModelValue * slope_ + intercept_;
    pProbability1 = 1.0 / (1.0 + std::exp(-x));
    pProbability0 = 1.0 - pProbability1;
    pLikelyClass = pProbability1 >= 0.5 ? 1 : 0;
}

std::optional<double> Services::OptimalModelThreshold(TAL4objs::Run& run)
{
    try {
        const std::int32_t model = currentModelId(run);
        auto conn = open(run.Path());
        if (!conn) return std::nullopt;
        std::optional<double> threshold;
        try {
            VariantList stats(17);
            // The threshold stays unset unless the tables exist and GetROCStats reports success,
            // so callers can tell a missing result from a threshold of 0.
            if (hasAnalysisTables(*conn) && ROCHelpers::GetROCStats(*conn, model, 1, stats))
                threshold = stats[rsModelValue].toDouble();
        } catch (...) {
        }
        conn->Close();
        return threshold;
    } catch (...) {
        return std::nullopt;
    }
}

void Services::SetValue(const std::string& key, const qlm::Variant&, std::int32_t, const qlm::Variant&)
{
    qlm::raise(438, kSource, "Object doesn't support this property or method: " + key);
}

bool Services::Exists(const std::string& key, std::int32_t CallType)
{
    // Names must be in lower case, since the key is lowered before comparing. A name added here
    // also needs its own branch in GetValue, where any name left over is handled as the threshold
    // request.
    static const char* members[] = {"removeanalysis", "getlimits",    "changeclasses",           "changeallclasses",
                                    "readyforscoring", "initlrscoring", "getlrscoring", "getoptimalmodelthreshold"};
    if (CallType != CoreInterfaces::CallKind::Method) return false;
    const std::string name = lower(key);
    return std::any_of(std::begin(members), std::end(members), [&](const char* m) { return name == m; });
}

qlm::Variant Services::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params)
{
    if (!Exists(key, CallType)) qlm::raise(438, kSource, "Object doesn't support this property or method: " + key);
    // Brings the three forms of Params to one list: an array is used as it is, an empty value
    // means no arguments, and a single value becomes a list of one.
    const qlm::VariantArray args = Params.isArray() ? Params.toArray()
                                   : Params.isEmpty() ? qlm::VariantArray{}
                                                      : qlm::VariantArray{Params};
    auto arg = [&](std::size_t i) -> const qlm::Variant& {
        if (args.size() <= i) qlm::raise(449, kSource, "Argument not optional");
        return args[i];
    };
    const std::string name = lower(key);
    if (name == "removeanalysis") {
        RemoveAnalysis(arg(0).toText());
        return {};
    }
    if (name == "getlimits") {
        // (path, data set) or (minimum, maximum, path, data set).
        const std::size_t first = args.size() >= 4 ? 2 : 0;
        double low = 0, high = 0;
        if (!GetLimits(low, high, arg(first).toText(), arg(first + 1).toInt32())) return {};
        return qlm::Variant(qlm::VariantArray{qlm::Variant(low), qlm::Variant(high)});
    }
    if (name == "changeclasses")
        return qlm::Variant(ChangeClasses(arg(0).toDouble(), arg(1).toDouble(), arg(2).toText(), arg(3).toInt32(),
                                          arg(4).toBool()));
    if (name == "changeallclasses")
        return qlm::Variant(ChangeAllClasses(arg(0).toDouble(), arg(1).toDouble(), arg(2).toText(), arg(3).toBool(),
                                             arg(4).toBool()));
    if (name == "readyforscoring") return qlm::Variant(ReadyForScoring(runArgument(args, 0)));
    if (name == "initlrscoring") {
        InitLRScoring(runArgument(args, 0));
        return {};
    }
    if (name == "getlrscoring") {
        double p0 = 0, p1 = 0;
        std::int32_t likely = 0;
        GetLRScoring(arg(0).toDouble(), p0, p1, likely);
        return qlm::Variant(qlm::VariantArray{qlm::Variant(p0), qlm::Variant(p1), qlm::Variant(likely)});
    }
    // Reached only by getoptimalmodelthreshold, as Exists has rejected unknown names and the other
    // members have returned. No threshold gives an empty variant.
    const auto threshold = OptimalModelThreshold(runArgument(args, 0));
    return threshold ? qlm::Variant(*threshold) : qlm::Variant();
}

}  // namespace QLMAnalysis
