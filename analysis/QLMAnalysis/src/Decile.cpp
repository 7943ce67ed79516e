// Buckets and quantiles: the bucket of every record, the quantile table, its
// running totals and log odds, the decile statistics, the spreads and the
// direction of the model.
#include "QLMAnalysis/Helpers.h"

#include "SqlSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace QLMAnalysis::DecileHelper {

using detail::columnDouble;
using detail::columnInt;
using detail::key;

namespace {

// The connections whose ranking is kept, and what it ranks when it is there.
struct Ranking {
    bool kept = false;
    std::int32_t model = 0;
    std::int32_t dataSet = 0;
    // The buckets of the ranked records, once read.
    std::optional<std::vector<QuantileRow>> buckets;
    std::optional<std::vector<RankedRecord>> records;
    bool rocRanked = false;
    bool bucketRows = false;  // temp.BucketRows holds the grouped buckets
    bool bucketLogOdds = false;  // and their records' log odds
    // temp.BucketRows also counts each bucket's targets 0 (Zeros) and the
    // others (Others), over every rank.
    bool classCounts = false;
    bool probabilities = false;  // the ranking holds the records' probabilities
    // The buckets are bounded in temp.BucketBounds but not yet written to
    // the records.
    bool pendingBuckets = false;
    // The first and last rank of each bucket, bucket 1 first.
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    // The connection answers the SQL functions of the ranked buckets
    // (rankedBucket, rankedBucketLogOdds).
    bool functions = false;
    // The records of this model and data set hold no bucket and no log odds
    // (SetFreshValues).
    std::optional<std::pair<std::int32_t, std::int32_t>> fresh;
    // The pending bucket of each analysed row, by Id from firstRowId (0:
    // none), and the log odds of each bucket (bucket 1 first; unset: NULL),
    // when the ranked rows' Ids are dense enough to be indexed.
    std::int64_t firstRowId = 0;
    std::vector<std::int32_t> bucketOfRow;
    std::vector<std::optional<double>> logOddsOfBucket;
    // The rank of each indexed row, by Id from firstRowId (0: none), and the
    // probability each ranked row took in the probability step, by rank
    // from 1 (NaN: none or NULL; read in rank order), and whether the step
    // filled them.
    std::vector<std::int32_t> rankOfRow;
    std::vector<double> probabilityOfRank;
    bool keptProbabilities = false;
};
std::map<const Connection*, Ranking> rankings;

// The SQL function names the ranked buckets are looked up by.
constexpr const char* kRankedBucket = "qlm_ranked_bucket";
constexpr const char* kRankedBucketLogOdds = "qlm_ranked_bucket_log_odds";
constexpr const char* kKeepProbability = "qlm_keep_probability";
constexpr const char* kRankedProbability = "qlm_ranked_probability";

Ranking* rankingOf(sqlite3_context* context)
{
    const auto found = rankings.find(static_cast<const Connection*>(sqlite3_user_data(context)));
    return found == rankings.end() ? nullptr : &found->second;
}

// qlm_ranked_bucket(Id): the pending bucket of the ranked row, NULL for any
// other.
void rankedBucket(sqlite3_context* context, int, sqlite3_value** args)
{
    const Ranking* ranking = rankingOf(context);
    if (!ranking || sqlite3_value_type(args[0]) != SQLITE_INTEGER) return sqlite3_result_null(context);
    const std::int64_t k = sqlite3_value_int64(args[0]) - ranking->firstRowId;
    if (k < 0 || k >= static_cast<std::int64_t>(ranking->bucketOfRow.size()) ||
        ranking->bucketOfRow[static_cast<std::size_t>(k)] == 0)
        return sqlite3_result_null(context);
    sqlite3_result_int(context, ranking->bucketOfRow[static_cast<std::size_t>(k)]);
}

// qlm_ranked_bucket_log_odds(bucket): the log odds the bucket's records
// take, NULL where it has none.
void rankedBucketLogOdds(sqlite3_context* context, int, sqlite3_value** args)
{
    const Ranking* ranking = rankingOf(context);
    if (!ranking || sqlite3_value_type(args[0]) != SQLITE_INTEGER) return sqlite3_result_null(context);
    const std::int64_t b = sqlite3_value_int64(args[0]);
    if (b < 1 || b > static_cast<std::int64_t>(ranking->logOddsOfBucket.size()) ||
        !ranking->logOddsOfBucket[static_cast<std::size_t>(b - 1)])
        return sqlite3_result_null(context);
    sqlite3_result_double(context, *ranking->logOddsOfBucket[static_cast<std::size_t>(b - 1)]);
}

// qlm_keep_probability(Id, value): keeps the value for the row (SQLite's
// NULL as none) and answers it unchanged.
void keepProbability(sqlite3_context* context, int, sqlite3_value** args)
{
    Ranking* ranking = rankingOf(context);
    if (ranking && sqlite3_value_type(args[0]) == SQLITE_INTEGER) {
        const auto& ranks = ranking->rankOfRow;
        auto& kept = ranking->probabilityOfRank;
        const std::int64_t k = sqlite3_value_int64(args[0]) - ranking->firstRowId;
        const std::int32_t rank = k >= 0 && k < static_cast<std::int64_t>(ranks.size()) ? ranks[static_cast<std::size_t>(k)] : 0;
        if (rank >= 1 && rank <= static_cast<std::int32_t>(kept.size()))
            kept[static_cast<std::size_t>(rank - 1)] = sqlite3_value_type(args[1]) == SQLITE_NULL
                                                           ? std::numeric_limits<double>::quiet_NaN()
                                                           : sqlite3_value_double(args[1]);
    }
    sqlite3_result_value(context, args[1]);
}

// qlm_ranked_probability(Rank): the kept probability of the ranked record,
// NULL when it has none.
void rankedProbability(sqlite3_context* context, int, sqlite3_value** args)
{
    const Ranking* ranking = rankingOf(context);
    if (!ranking || sqlite3_value_type(args[0]) != SQLITE_INTEGER) return sqlite3_result_null(context);
    const std::int64_t rank = sqlite3_value_int64(args[0]);
    if (rank < 1 || rank > static_cast<std::int64_t>(ranking->probabilityOfRank.size()))
        return sqlite3_result_null(context);
    const double p = ranking->probabilityOfRank[static_cast<std::size_t>(rank - 1)];
    if (std::isnan(p)) return sqlite3_result_null(context);
    sqlite3_result_double(context, p);
}

// The functions on the connection, callable by the analysis's own
// statements only (not from the schema of a file). False when SQLite
// refuses (a statement of the connection still running).
bool registerFunctions(Connection& conn)
{
    sqlite3* db = conn.handle();
    if (!db) return false;
    constexpr int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    return sqlite3_create_function_v2(db, kRankedBucket, 1, flags, &conn, rankedBucket, nullptr, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, kRankedBucketLogOdds, 1, flags, &conn, rankedBucketLogOdds, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, kKeepProbability, 2, flags, &conn, keepProbability, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, kRankedProbability, 1, flags, &conn, rankedProbability, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}

// A ranking made anew; the functions stay registered on the connection.
void resetRanking(Ranking& ranking)
{
    const bool functions = ranking.functions;
    ranking = Ranking{};
    ranking.functions = functions;
}

void dropRanking(Connection& conn)
{
    conn.Execute("DROP TABLE IF EXISTS temp.BucketOrder");
    conn.Execute("DROP TABLE IF EXISTS temp.BucketRows");
}

// Numbers the analysed records by the bounds of temp.BucketBounds, and gives
// them the log odds the bounds hold (NULL where none): each record takes
// the first bucket whose bound it does not follow in the ranking's order
// (the bound keys negate the model value, so that the order of value
// descending, then Id, is the ascending order of the key). The records
// after the last bound take none.
// With `also` the same pass makes that assignment too.
// A ranking that indexes its rows' buckets gives them without a search
// (the same bucket: ranks follow that order).
void writeBuckets(Connection& conn, std::int32_t model, std::int32_t dataSet, const std::string& also = {},
                  const Vellumdb::Params& params = {}, const Ranking* ranking = nullptr)
{
    const bool indexed = ranking && ranking->functions && !ranking->bucketOfRow.empty();
    const std::string assign =
        indexed ? std::string("(BucketNumber, LogOdds) = (") + kRankedBucket + "(Id), " + kRankedBucketLogOdds + "(" +
                      kRankedBucket + "(Id)))"
                : "(BucketNumber, LogOdds) = (SELECT Bucket, LogOdds FROM temp.BucketBounds WHERE (NegatedValue, LastId) "
                  ">= (-ModelDecileValues.ModelValue, ModelDecileValues.Id) ORDER BY NegatedValue, LastId LIMIT 1)";
    conn.Execute("UPDATE ModelDecileValues SET " + assign + (also.empty() ? std::string() : ", " + also) +
                     " WHERE ModelId = ?1 AND DataSet = ?2 AND CalculationError = 0",
                 also.empty() ? key(model, dataSet) : params);
}

// The buckets of a ranking that SetBucketLogOdds has not written yet are
// written without log odds.
void writePendingBuckets(Connection& conn, Ranking& ranking)
{
    if (!ranking.pendingBuckets) return;
    writeBuckets(conn, ranking.model, ranking.dataSet, {}, {}, &ranking);
    ranking.pendingBuckets = false;
    conn.Execute("DROP TABLE IF EXISTS temp.BucketBounds");
}

// A stored value as the ranking keeps it, read from SQLite directly: a
// plain number, one that reads back as the same number and is bound back as
// the same storage class (SQLite's integers within 32 bits, and reals that
// are no whole number: a whole real of a NUMERIC column is stored as an
// integer, one beyond 32 bits reads as a double), or NULL.
struct StoredNumber {
    enum class Kind : std::uint8_t { Other, Null, Integer, Real } kind = Kind::Other;
    double value = 0;

    bool number() const { return kind == Kind::Integer || kind == Kind::Real; }
    bool numberOrNull() const { return number() || kind == Kind::Null; }
    // Bound back as the variant of the value would be.
    detail::RowValue bound() const
    {
        static const qlm::Variant null = qlm::Variant::null();
        if (kind == Kind::Integer) return static_cast<std::int32_t>(value);
        if (kind == Kind::Real) return value;
        return null;
    }
};

StoredNumber storedNumber(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: {
        const std::int64_t i = sqlite3_column_int64(statement, column);
        if (i < INT32_MIN || i > INT32_MAX) return {};  // read as a whole double
        return {StoredNumber::Kind::Integer, static_cast<double>(i)};
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(statement, column);
        if (std::isfinite(d) && d == std::floor(d)) return {};
        return {StoredNumber::Kind::Real, d};
    }
    case SQLITE_NULL: return {StoredNumber::Kind::Null, 0};
    default: return {};
    }
}

// Fills temp.BucketOrder with the analysed records in the order of the
// statement it stands for (INSERT ... SELECT ... ORDER BY ModelValue DESC,
// Id), each value as stored, and answers them as RankedRecords reads them.
// SQLite's sort of the records costs several times what reading and
// writing them does; numbers sort alike in both. Empty (nothing written)
// when some value is not a plain number: SQLite then sorts them itself, in
// its order of storage classes.
std::optional<std::vector<RankedRecord>> rankInOrder(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    struct Row {
        std::int64_t id;
        StoredNumber recordId, target, value;
    };
    std::vector<Row> records;
    bool plain = true;
    auto select = conn.Prepare("SELECT Id, RecordId, TargetValue, ModelValue FROM ModelDecileValues WHERE "
                               "ModelId = ?1 AND DataSet = ?2 AND CalculationError = 0");
    select->bind(1, model).bind(2, dataSet);
    sqlite3_stmt* statement = select->handle();
    while (plain && select->step()) {
        const StoredNumber id = storedNumber(statement, 0);
        Row r{0, storedNumber(statement, 1), storedNumber(statement, 2), storedNumber(statement, 3)};
        plain = id.kind == StoredNumber::Kind::Integer && r.value.number() && r.recordId.numberOrNull() &&
                r.target.numberOrNull();
        r.id = static_cast<std::int64_t>(id.value);
        records.push_back(r);
    }
    select.reset();
    if (!plain) return std::nullopt;
    // The sort moves small keys, not the rows.
    struct Key {
        double value;
        std::int64_t id;
        std::size_t row;
    };
    std::vector<Key> order;
    order.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) order.push_back({records[k].value.value, records[k].id, k});
    std::sort(order.begin(), order.end(),
              [](const Key& a, const Key& b) { return a.value > b.value || (a.value == b.value && a.id < b.id); });
    detail::RowBatch insert(conn, "INSERT INTO temp.BucketOrder (RowId, RecordId, TargetValue, ModelValue) VALUES ", 4,
                            {});
    std::vector<RankedRecord> ranked;
    ranked.reserve(records.size());
    for (const auto& key : order) {
        const Row& r = records[key.row];
        insert.add({static_cast<std::int32_t>(r.id), r.recordId.bound(), r.target.bound(), r.value.bound()});
        ranked.push_back({r.id, r.recordId.value, r.target.value, key.value, 0.0});
    }
    insert.flush();
    return ranked;
}

}  // namespace

RankingScope::RankingScope(Connection& conn) : conn_(conn)
{
    rankings[&conn_] = Ranking{};
    rankings[&conn_].functions = registerFunctions(conn_);
}

RankingScope::~RankingScope()
{
    const bool kept = rankings[&conn_].kept;
    rankings.erase(&conn_);
    try {
        if (kept) dropRanking(conn_);
    } catch (...) {
    }
}

void ForgetRanking(Connection& conn)
{
    const auto found = rankings.find(&conn);
    if (found == rankings.end() || !found->second.kept) return;
    writePendingBuckets(conn, found->second);
    resetRanking(found->second);
    dropRanking(conn);
}

void SetFreshValues(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    const auto found = rankings.find(&conn);
    if (found != rankings.end()) found->second.fresh.emplace(model, dataSet);
}

void WritePendingBuckets(Connection& conn)
{
    const auto found = rankings.find(&conn);
    if (found != rankings.end() && found->second.kept) writePendingBuckets(conn, found->second);
}

bool WritePendingBucketsWith(Connection& conn, std::int32_t model, std::int32_t dataSet, const std::string& also,
                             const Vellumdb::Params& params)
{
    if (!HasRanking(conn, model, dataSet)) return false;
    auto& ranking = rankings.find(&conn)->second;
    if (!ranking.pendingBuckets) return false;
    // Still pending if the pass fails.
    writeBuckets(conn, model, dataSet, also, params, &ranking);
    ranking.pendingBuckets = false;
    conn.Execute("DROP TABLE IF EXISTS temp.BucketBounds");
    return true;
}

bool HasRanking(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    const auto found = rankings.find(&conn);
    return found != rankings.end() && found->second.kept && found->second.model == model &&
           found->second.dataSet == dataSet;
}

namespace {

// The kept ranking of the model and data set whose buckets wait for their
// log odds, or null.
Ranking* pendingRanking(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (!HasRanking(conn, model, dataSet)) return nullptr;
    auto& ranking = rankings.find(&conn)->second;
    return ranking.pendingBuckets ? &ranking : nullptr;
}

}  // namespace

const std::vector<RankedRecord>& RankedRecords(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (!HasRanking(conn, model, dataSet)) qlm::raise(5, kSource, "The records of this model are not ranked.");
    auto& ranking = rankings.find(&conn)->second;
    if (!ranking.records) {
        std::vector<RankedRecord> records;
        auto reader = conn.ExecuteReader("SELECT RowId, RecordId, TargetValue, ModelValue, CalculationError FROM "
                                         "temp.BucketOrder ORDER BY Rank");
        detail::eachRow(*reader, [&](const Vellumdb::IReader& row) {
            records.push_back({row.GetInt64At(0), columnDouble(row, 1), columnDouble(row, 2), columnDouble(row, 3),
                               columnDouble(row, 4)});
        });
        ranking.records = std::move(records);
    }
    return *ranking.records;
}

void SetROCRanked(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (HasRanking(conn, model, dataSet)) rankings.find(&conn)->second.rocRanked = true;
}

bool HasBucketRows(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasRanking(conn, model, dataSet) && rankings.find(&conn)->second.bucketRows;
}

bool HasBucketClassCounts(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasBucketRows(conn, model, dataSet) && rankings.find(&conn)->second.classCounts;
}

bool HasBucketLogOdds(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasBucketRows(conn, model, dataSet) && rankings.find(&conn)->second.bucketLogOdds;
}

void SetRankedProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (!HasRanking(conn, model, dataSet)) return;
    rankings.find(&conn)->second.probabilities = true;
    rankings.find(&conn)->second.keptProbabilities = false;
}

std::string KeepingProbability(Connection& conn, std::int32_t model, std::int32_t dataSet,
                               const std::string& expression)
{
    if (!HasRanking(conn, model, dataSet)) return expression;
    auto& ranking = rankings.find(&conn)->second;
    if (!ranking.functions || ranking.rankOfRow.empty() || !ranking.records) return expression;
    ranking.keptProbabilities = false;
    ranking.probabilityOfRank.assign(ranking.records->size(), std::numeric_limits<double>::quiet_NaN());
    return std::string(kKeepProbability) + "(Id, " + expression + ")";
}

void SetKeptProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (!HasRanking(conn, model, dataSet)) return;
    auto& ranking = rankings.find(&conn)->second;
    if (ranking.probabilityOfRank.empty()) return;
    ranking.keptProbabilities = true;
    ranking.probabilities = true;
}

bool HasKeptProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasRanking(conn, model, dataSet) && rankings.find(&conn)->second.keptProbabilities;
}

std::string RankedProbability(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasKeptProbabilities(conn, model, dataSet) ? std::string(kRankedProbability) + "(Rank)" : "Probability";
}

bool HasRankedProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasRanking(conn, model, dataSet) && rankings.find(&conn)->second.probabilities;
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& BucketRanges(const Connection& conn, std::int32_t model,
                                                                      std::int32_t dataSet)
{
    if (!HasRanking(conn, model, dataSet)) qlm::raise(5, kSource, "The records of this model are not ranked.");
    return rankings.find(&conn)->second.ranges;
}

bool ROCRanked(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasRanking(conn, model, dataSet) && rankings.find(&conn)->second.rocRanked;
}

namespace {

// The bucket of each ranked row by its Id, when the Ids lie close enough
// together (they run without a gap when the values were just inserted).
void indexBuckets(Ranking& ranking, const std::vector<RankedRecord>& ranked,
                  const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges)
{
    if (ranked.empty()) return;
    const auto [low, high] = std::minmax_element(ranked.begin(), ranked.end(),
                                                 [](const RankedRecord& a, const RankedRecord& b) { return a.id < b.id; });
    const std::int64_t span = high->id - low->id + 1;
    if (span > 2 * static_cast<std::int64_t>(ranked.size()) + 1024) return;
    ranking.firstRowId = low->id;
    ranking.bucketOfRow.assign(static_cast<std::size_t>(span), 0);
    ranking.rankOfRow.assign(static_cast<std::size_t>(span), 0);
    for (std::size_t k = 0; k < ranked.size(); ++k)
        ranking.rankOfRow[static_cast<std::size_t>(ranked[k].id - low->id)] = static_cast<std::int32_t>(k + 1);
    std::int32_t bucket = 0;
    for (const auto& [first, last] : ranges) {
        ++bucket;
        for (std::int32_t rank = first; rank <= last && rank <= static_cast<std::int32_t>(ranked.size()); ++rank)
            ranking.bucketOfRow[static_cast<std::size_t>(ranked[static_cast<std::size_t>(rank - 1)].id - low->id)] =
                bucket;
    }
    ranking.logOddsOfBucket.assign(ranges.size(), std::nullopt);
}

}  // namespace

CalculationResultEnum AssignBuckets(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                                    std::int32_t dataSet, std::int32_t buckets, std::int32_t /*rowCount*/)
{
    bool cancel = false;
    try {
        listener.BeforeDecileCalculation(buckets);
        // Only the records that hold a bucket or log odds are rewritten:
        // none when they were just inserted.
        const auto within = rankings.find(&conn);
        const bool fresh = within != rankings.end() && within->second.fresh == std::make_pair(model, dataSet);
        if (within != rankings.end()) within->second.fresh.reset();
        if (!fresh)
            conn.Execute("UPDATE ModelDecileValues SET BucketNumber = NULL, LogOdds = NULL WHERE ModelId = ?1 AND "
                         "DataSet = ?2 AND (BucketNumber IS NOT NULL OR LogOdds IS NOT NULL)",
                         key(model, dataSet));
        // The analysed records, ranked once: model value descending, then Id.
        // The ranks are the rowids of the ranking table, given in the order
        // the rows are inserted (from 1); their count is the analysed count.
        ForgetRanking(conn);
        conn.Execute("DROP TABLE IF EXISTS temp.BucketOrder");
        // It also holds the columns the later steps read of each record, each
        // value as stored (untyped columns); CalculationError is the 0 the
        // records are chosen by. Its probabilities hold a stand-in of a
        // real's size until the probability step writes them
        // (HasRankedProbabilities), which then rewrites the rows in place
        // (a row that keeps its size is overwritten where it stands).
        // Neither constant goes through the sort.
        conn.Execute("CREATE TEMP TABLE BucketOrder (Rank INTEGER PRIMARY KEY, RowId INTEGER, RecordId, TargetValue, "
                     "ModelValue, CalculationError DEFAULT 0, Probability NUMERIC DEFAULT 0.5)");
        std::optional<std::vector<RankedRecord>> ranked = rankInOrder(conn, model, dataSet);
        const std::int32_t rows =
            ranked ? static_cast<std::int32_t>(ranked->size())
                   : conn.Execute("INSERT INTO temp.BucketOrder (RowId, RecordId, TargetValue, ModelValue) SELECT Id, "
                                  "RecordId, TargetValue, ModelValue FROM ModelDecileValues WHERE ModelId = ?1 AND "
                                  "DataSet = ?2 AND CalculationError = 0 ORDER BY ModelValue DESC, Id",
                                  key(model, dataSet));
        if (buckets < 1 || rows < buckets) {
            dropRanking(conn);
            return crError;
        }
        const std::int32_t q = rows / buckets;
        std::int32_t m = rows - q * buckets;
        std::int32_t offset = 0;
        std::int32_t previous = 0;
        // Each bucket is a range of ranks, bounded by its last record, so
        // that one pass over the table numbers every record (writeBuckets).
        const auto scope = rankings.find(&conn);
        const bool scoped = scope != rankings.end();
        conn.Execute("DROP TABLE IF EXISTS temp.BucketBounds");
        conn.Execute("CREATE TEMP TABLE BucketBounds (NegatedValue, LastId, Bucket, LogOdds REAL, PRIMARY KEY "
                     "(NegatedValue, LastId)) WITHOUT ROWID");
        auto bound = conn.Prepare("INSERT INTO temp.BucketBounds SELECT -ModelValue, RowId, ?1, NULL FROM "
                                  "temp.BucketOrder WHERE Rank = ?2");
        // Within a calculation the ranges are grouped as they are bounded,
        // each value as SQLite computes it (untyped columns), for the
        // quantile table, the fits and the log-odds table.
        std::unique_ptr<Vellumdb::Statement> group;
        if (scoped) {
            conn.Execute("DROP TABLE IF EXISTS temp.BucketRows");
            conn.Execute("CREATE TEMP TABLE BucketRows (BucketNumber NUMERIC, Items, Positives, High, Low, LogOdds "
                         "NUMERIC, Zeros, Others)");
            group = conn.Prepare("INSERT INTO temp.BucketRows SELECT ?1, COUNT(*), SUM(TargetValue), MAX(ModelValue), "
                                 "MIN(ModelValue), NULL, SUM(CASE WHEN TargetValue = 0 THEN 1 ELSE 0 END), SUM(CASE "
                                 "WHEN TargetValue <> 0 THEN 1 ELSE 0 END) FROM temp.BucketOrder WHERE Rank >= ?2 AND "
                                 "Rank < ?3");
        }
        std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
        auto close = [&](std::int32_t bucket, std::int32_t first, std::int32_t last) {
            bound->reset();
            bound->bind(1, bucket).bind(2, last).execute();
            if (group) {
                group->reset();
                group->bind(1, bucket).bind(2, first).bind(3, last + 1).execute();
            }
            ranges.emplace_back(first, last);
        };
        for (std::int32_t i = 1; i <= buckets - 1; ++i) {
            listener.NotifyProgress(i, cancel);
            if (cancel) break;
            offset += previous;
            std::int32_t size = q;
            if (m > 0) {
                ++size;
                --m;
            }
            close(i, offset + 1, offset + size);
            previous = size;
        }
        if (!cancel) {
            // The last bucket takes the rest, also when this report asks to stop.
            listener.NotifyProgress(buckets, cancel);
            offset += previous;
            close(buckets, offset + 1, rows);
        }
        bound.reset();
        group.reset();
        if (scoped && !cancel) {
            // Within a calculation the records take their buckets together
            // with the buckets' log odds (SetBucketLogOdds), in one pass.
            resetRanking(scope->second);
            if (scope->second.functions && ranked) indexBuckets(scope->second, *ranked, ranges);
            scope->second.kept = true;
            scope->second.model = model;
            scope->second.dataSet = dataSet;
            scope->second.bucketRows = true;
            scope->second.classCounts = true;
            scope->second.pendingBuckets = true;
            scope->second.ranges = std::move(ranges);
            scope->second.records = std::move(ranked);
        } else {
            if (!ranges.empty()) writeBuckets(conn, model, dataSet);
            conn.Execute("DROP TABLE IF EXISTS temp.BucketBounds");
            dropRanking(conn);
        }
    } catch (...) {
        try {
            ForgetRanking(conn);
            dropRanking(conn);
            conn.Execute("DROP TABLE IF EXISTS temp.BucketBounds");
        } catch (...) {
        }
        return cancel ? crCancelled : crError;
    }
    return cancel ? crCancelled : crOK;
}

std::vector<QuantileRow> QuantileRows(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    // The buckets stay as they are while their ranking is kept: the steps
    // after the assignment write only log odds and probabilities.
    Ranking* ranking = nullptr;
    if (HasRanking(conn, model, dataSet)) {
        ranking = &rankings.find(&conn)->second;
        if (ranking->buckets) return *ranking->buckets;
    }
    std::vector<QuantileRow> rows;
    std::shared_ptr<Vellumdb::IReader> reader;
    if (ranking && ranking->bucketRows) {
        reader = conn.ExecuteReader("SELECT BucketNumber, Items, Positives, 100.0 * Positives / Items, High, Low FROM "
                                    "temp.BucketRows ORDER BY rowid");
    } else if (ranking) {
        // The grouped rows are kept as SQLite computed them (the table's
        // untyped columns store each value as it is), for the fit of the
        // bucket points too.
        WritePendingBuckets(conn);
        conn.Execute("DROP TABLE IF EXISTS temp.BucketRows");
        conn.Execute("CREATE TEMP TABLE BucketRows (BucketNumber NUMERIC, Items, Positives, High, Low, LogOdds NUMERIC)");
        conn.Execute("INSERT INTO temp.BucketRows SELECT BucketNumber, COUNT(*), SUM(TargetValue), MAX(ModelValue), "
                     "MIN(ModelValue), NULL FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND CalculationError = "
                     "0 AND BucketNumber IS NOT NULL GROUP BY BucketNumber ORDER BY BucketNumber",
                     key(model, dataSet));
        ranking->bucketRows = true;
        ranking->bucketLogOdds = false;
        ranking->classCounts = false;
        reader = conn.ExecuteReader("SELECT BucketNumber, Items, Positives, 100.0 * Positives / Items, High, Low FROM "
                                    "temp.BucketRows ORDER BY rowid");
    } else {
        reader = conn.ExecuteReader("SELECT BucketNumber, COUNT(*), SUM(TargetValue), 100.0 * SUM(TargetValue) / "
                                    "COUNT(*), MAX(ModelValue), MIN(ModelValue) FROM ModelDecileValues WHERE ModelId "
                                    "= ?1 AND DataSet = ?2 AND CalculationError = 0 AND BucketNumber IS NOT NULL "
                                    "GROUP BY BucketNumber ORDER BY BucketNumber",
                                    key(model, dataSet));
    }
    while (reader->Read())
        rows.push_back({columnInt(*reader, 0), columnInt(*reader, 1), columnInt(*reader, 2), columnDouble(*reader, 3),
                        columnDouble(*reader, 4), columnDouble(*reader, 5)});
    reader->Close();
    if (ranking) ranking->buckets = rows;
    return rows;
}

bool HasPureBuckets(const std::vector<QuantileRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const QuantileRow& r) { return r.positives == 0 || r.positives == r.items; });
}

bool HasPureBuckets(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return HasPureBuckets(QuantileRows(conn, model, dataSet));
}

void LoadQuantileTable(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t buckets,
                       bool& useLaplace, VariantGrid& results)
{
    results = VariantGrid(1, buckets, 13);
    const auto rows = QuantileRows(conn, model, dataSet);
    useLaplace = HasPureBuckets(rows);
    // The smoothed share uses the positive rate of the analysed records.
    const double overall = detail::overallPositiveRate(conn, model, dataSet);
    std::int32_t r = 0;
    for (const auto& q : rows) {
        ++r;
        results.at(r, dcBucket) = qlm::Variant(q.bucket);
        results.at(r, dcItemsPerBucket) = qlm::Variant(q.items);
        results.at(r, dcPositiveCases) = qlm::Variant(q.positives);
        results.at(r, dcPositiveCasesPercent) = qlm::Variant(q.percent);
        results.at(r, dcLaplaceRepPercentPositiveCases) =
            qlm::Variant(detail::laplacePercent(q.positives, q.items, overall));
        results.at(r, dcNegativeCases) = qlm::Variant(q.items - q.positives);
        results.at(r, dcNegativeCasesPercent) = qlm::Variant(100.0 - q.percent);
        results.at(r, dcScoreHigh) = qlm::Variant(q.high);
        results.at(r, dcScoreLow) = qlm::Variant(q.low);
    }
}

void AddCumulativeColumns(VariantGrid& results)
{
    for (std::int32_t r = results.FirstRow(); r <= results.LastRow(); ++r) {
        if (results.at(r, dcItemsPerBucket).isEmpty()) continue;
        const bool first = r == results.FirstRow();
        const std::int32_t items =
            results.at(r, dcItemsPerBucket).toInt32() + (first ? 0 : results.at(r - 1, dcItemsPerBucketCumulative).toInt32());
        const std::int32_t positives =
            results.at(r, dcPositiveCases).toInt32() + (first ? 0 : results.at(r - 1, dcPositiveCasesCumulative).toInt32());
        results.at(r, dcItemsPerBucketCumulative) = qlm::Variant(items);
        results.at(r, dcPositiveCasesCumulative) = qlm::Variant(positives);
        if (items == 0) qlm::raise(11, kSource, "Division by zero");
        results.at(r, dcPositiveCasesCumulativePercent) = qlm::Variant(100.0 * positives / items);
    }
}

bool PercentToLogOdds(double percent, double& logOdds)
{
    if (!(percent < 100)) return false;
    const double p = percent / 100.0;
    const double odds = p / (1.0 - p);
    if (!(odds > 0)) return false;
    logOdds = std::log(odds);
    return true;
}

void SetBucketLogOdds(Connection& conn, VariantGrid& results, std::int32_t model, std::int32_t dataSet,
                      bool useLaplace)
{
    const int source = useLaplace ? dcLaplaceRepPercentPositiveCases : dcPositiveCasesPercent;
    // The buckets' log odds go to their records in one pass over the table.
    conn.Execute("DROP TABLE IF EXISTS temp.BucketLogOdds");
    conn.Execute("CREATE TEMP TABLE BucketLogOdds (Bucket INTEGER PRIMARY KEY, LogOdds REAL)");
    try {
        auto insert = conn.Prepare("INSERT INTO temp.BucketLogOdds (Bucket, LogOdds) VALUES (?1, ?2)");
        for (std::int32_t r = results.FirstRow(); r <= results.LastRow(); ++r) {
            if (results.at(r, dcBucket).isEmpty()) continue;
            double logOdds = 0;
            if (PercentToLogOdds(results.at(r, source).toDouble(), logOdds)) {
                results.at(r, dcLogOdds) = qlm::Variant(logOdds);
                insert->reset();
                insert->bind(1, results.at(r, dcBucket).toInt32()).bind(2, logOdds).execute();
            } else {
                results.at(r, dcLogOdds) = qlm::Variant("#ERROR");
            }
        }
        insert.reset();
        if (Ranking* pending = pendingRanking(conn, model, dataSet)) {
            // The indexed buckets take the values bound above.
            if (!pending->logOddsOfBucket.empty()) {
                for (std::int32_t r = results.FirstRow(); r <= results.LastRow(); ++r) {
                    const auto& bucket = results.at(r, dcBucket);
                    const auto& logOdds = results.at(r, dcLogOdds);
                    if (bucket.isEmpty() || logOdds.isText()) continue;
                    const std::int32_t b = bucket.toInt32();
                    if (b >= 1 && b <= static_cast<std::int32_t>(pending->logOddsOfBucket.size()))
                        pending->logOddsOfBucket[static_cast<std::size_t>(b - 1)] = logOdds.toDouble();
                }
            }
            // The records take their buckets and these log odds together,
            // in the probability step's pass (or WritePendingBuckets').
            conn.Execute("UPDATE temp.BucketBounds SET LogOdds = (SELECT b.LogOdds FROM temp.BucketLogOdds b WHERE "
                         "b.Bucket = BucketBounds.Bucket)");
        } else {
            conn.Execute("UPDATE ModelDecileValues SET LogOdds = (SELECT b.LogOdds FROM temp.BucketLogOdds b WHERE "
                         "b.Bucket = ModelDecileValues.BucketNumber) WHERE ModelId = ?1 AND Dataset = ?2 AND "
                         "BucketNumber IN (SELECT Bucket FROM temp.BucketLogOdds)",
                         key(model, dataSet));
        }
        // The grouped buckets take the same values through a column of the
        // same affinity: each bucket's records now hold its log odds alone.
        if (HasBucketRows(conn, model, dataSet)) {
            conn.Execute("UPDATE temp.BucketRows SET LogOdds = (SELECT b.LogOdds FROM temp.BucketLogOdds b WHERE "
                         "b.Bucket = BucketRows.BucketNumber)");
            rankings.find(&conn)->second.bucketLogOdds = true;
        }
    } catch (...) {
        conn.Execute("DROP TABLE IF EXISTS temp.BucketLogOdds");
        throw;
    }
    conn.Execute("DROP TABLE IF EXISTS temp.BucketLogOdds");
}

void FillDecileTable(Connection& conn, std::int32_t model, std::int32_t dataSet, const VariantGrid& results)
{
    conn.Execute("DELETE FROM ModelDecileTable WHERE ModelId = ?1 AND DataSet = ?2", key(model, dataSet));
    auto insert = conn.Prepare(
        "INSERT INTO ModelDecileTable (Dataset, ModelId, Bucket, RecordCount, CumulativeCount, PositiveCases, "
        "PositiveCasesPercent, PositiveCasesCumulative, PositiveCasesCumulativePercent, ScoreLow, ScoreHigh, LogOdds) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    std::int32_t running = 0;
    for (std::int32_t r = results.FirstRow(); r <= results.LastRow(); ++r) {
        if (results.at(r, dcBucket).isEmpty()) continue;
        running += results.at(r, dcItemsPerBucket).toInt32();
        insert->reset();
        insert->bind(1, dataSet).bind(2, model);
        insert->bind(3, results.at(r, dcBucket).toInt32()).bind(4, results.at(r, dcItemsPerBucket).toInt32());
        insert->bind(5, running).bind(6, results.at(r, dcPositiveCases).toInt32());
        insert->bind(7, results.at(r, dcPositiveCasesPercent).toDouble());
        insert->bind(8, results.at(r, dcPositiveCasesCumulative).toInt32());
        insert->bind(9, results.at(r, dcPositiveCasesCumulativePercent).toDouble());
        insert->bind(10, results.at(r, dcScoreLow).toDouble()).bind(11, results.at(r, dcScoreHigh).toDouble());
        const auto& logOdds = results.at(r, dcLogOdds);
        if (logOdds.isText())
            insert->bind(12, logOdds.toText());
        else
            insert->bind(12, logOdds.toDouble());
        insert->execute();
    }
}

void SpreadsOf(std::vector<double> v, double& topToBottom, double& topToMiddle, double& middleToBottom)
{
    const std::size_t n = v.size();
    if (n == 0) return;
    const double middle = n % 2 == 0 ? (v[n / 2 - 1] + v[n / 2]) / 2 : v[(n + 1) / 2 - 1];
    if (v[0] == 0) v[0] = 1;
    topToBottom = (v[0] - v[n - 1]) / 100;
    topToMiddle = (v[0] - middle) / 100;
    middleToBottom = (middle - v[n - 1]) / 100;
}

void GetSpreads(Connection& conn, double& topToBottom, double& topToMiddle, double& middleToBottom,
                std::int32_t model, std::int32_t dataSet, std::int32_t buckets)
{
    try {
        if (buckets < 1) return;
        std::vector<double> v(static_cast<std::size_t>(buckets), 0.0);
        auto reader = conn.ExecuteReader("SELECT PositiveCasesPercent FROM ModelDecileTable WHERE ModelId = ?1 AND "
                                         "Dataset = ?2 ORDER BY Bucket",
                                         key(model, dataSet));
        std::size_t i = 0;
        while (i < v.size() && reader->Read()) v[i++] = columnDouble(*reader, 0);
        reader->Close();
        SpreadsOf(std::move(v), topToBottom, topToMiddle, middleToBottom);
    } catch (...) {
    }
}

void CalculateDecileStats(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet)
{
    try {
        VariantList stats(9);
        auto reader = conn.ExecuteReader(
            "SELECT  MAX(CumulativeCount) AS TotalCases,  MAX(Bucket) AS Buckets,  MAX(PositiveCasesCumulative) AS "
            "PositiveCases,  MAX(CumulativeCount) - MAX(PositiveCasesCumulative) AS NegativeCases,  1.0 * "
            "MAX(PositiveCasesCumulative) / MAX(CumulativeCount) AvgPositiveRate  FROM ModelDecileTable WHERE ModelId "
            "= ?1 AND Dataset = ?2",
            key(model, dataSet));
        if (reader->Read()) {
            for (int c = 0; c < 5; ++c) stats[static_cast<std::size_t>(c)] = qlm::Variant(columnDouble(*reader, c));
            stats[dsAvgNegativeRate] = qlm::Variant(1.0 - stats[dsAvgPositiveRate].toDouble());
        }
        reader->Close();
        double t2b = 0, t2m = 0, m2b = 0;
        GetSpreads(conn, t2b, t2m, m2b, model, dataSet, stats[dsBuckets].toInt32());
        stats[dsChangeFromTopToBottom] = qlm::Variant(t2b);
        stats[dsChangeFromTopToMiddle] = qlm::Variant(t2m);
        stats[dsChangeFromMiddleToBottom] = qlm::Variant(m2b);
        listener.AfterDecileStats(stats);
    } catch (...) {
    }
}

bool PositivesAreMajority(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    try {
        return Helper::ScalarDouble(conn,
                                    "SELECT 1.0 * MAX(PositiveCasesCumulative) / SUM(RecordCount) FROM "
                                    "ModelDecileTable WHERE ModelId = ?1 AND Dataset = ?2",
                                    key(model, dataSet)) >= 0.5;
    } catch (...) {
        return false;
    }
}

bool IsInvertedBySpread(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t buckets)
{
    double t2b = 0, t2m = 0, m2b = 0;
    GetSpreads(conn, t2b, t2m, m2b, model, dataSet, buckets);
    return PositivesAreMajority(conn, model, dataSet) ? t2b < 0 : t2b >= 0;
}

bool IsInvertedByAUC(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    const double auc = ROCHelpers::GetAUC(conn, model, dataSet);
    return PositivesAreMajority(conn, model, dataSet) ? auc < 0.5 : auc >= 0.5;
}

double GetDecileRSquare(const VariantGrid& results, bool inverted)
{
    std::vector<double> scores, shares;
    for (std::int32_t r = results.FirstRow(); r <= results.LastRow(); ++r) {
        const auto& score = results.at(r, inverted ? dcScoreLow : dcScoreHigh);
        const auto& share = results.at(r, dcPositiveCasesPercent);
        if (score.isEmpty() || share.isEmpty()) continue;
        scores.push_back(score.toDouble());
        shares.push_back(share.toDouble());
    }
    return StatsCalculations::RSquare(static_cast<std::int32_t>(scores.size()), scores, shares);
}

}  // namespace QLMAnalysis::DecileHelper
