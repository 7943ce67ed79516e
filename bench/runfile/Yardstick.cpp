/*
 * Copies the model tables of a run file into plain records and back through the SQLite C
 * interface. The read first makes one record for each joined row of Models and ModelStats, then
 * hangs the constants, sizes and outputs on them by model id. The write empties the five tables
 * and inserts every record again. Sizes and outputs carry no number of their own, so their place
 * in the list is what ties them to a gene or an output.
 */
#include "Yardstick.h"

#include <sqlite3.h>

#include <unordered_map>

namespace yardstick {

namespace {

std::string text(sqlite3_stmt* st, int column)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    // A NULL column comes as a null pointer and becomes an empty string. The byte count is asked
    // for after the text, so it is the length of that text form, and zero bytes inside it are
    // kept.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string();
}

// The callback gets the statement standing on a row. Text pointers from it last only until the
// next step, so callbacks copy what they keep.
template <class Row>
void each(sqlite3* db, const char* sql, Row&& row)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
    sqlite3_finalize(st);
}

}  // namespace

std::vector<Model> readModels(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<Model> models;
    // Maps a model's id to its position in the vector, not to its address, since push_back can
    // move the records.
    std::unordered_map<std::int64_t, std::size_t> byRow;
    // The inner join leaves out a model without a ModelStats row.
    each(db,
         "SELECT m.Id, ModelIndex, Selected, Tested, Generation, RndConstPerGene, Items, TestAccuracy, TestFitness, "
         "TestMaxFitness, TestRSquare, TrainAccuracy, TrainFitness, TrainMaxFitness, TrainRSquare FROM Models m, "
         "ModelStats s WHERE m.Id = s.ModelId ORDER BY ModelIndex;",
         [&](sqlite3_stmt* st) {
             Model m;
             m.id = sqlite3_column_int64(st, 0);
             m.index = sqlite3_column_int64(st, 1);
             m.selected = sqlite3_column_int64(st, 2);
             m.tested = sqlite3_column_int64(st, 3);
             m.generation = sqlite3_column_int64(st, 4);
             m.perGene = sqlite3_column_int64(st, 5);
             m.items = text(st, 6);
             // Columns 7 to 14 of the select, TestAccuracy to TrainRSquare; writeModels binds them
             // in this same order.
             for (int i = 0; i < 8; ++i) m.stats[i] = sqlite3_column_double(st, 7 + i);
             // Runs before the push_back, so size() is the position the record is about to take.
             byRow.emplace(m.id, models.size());
             models.push_back(std::move(m));
         });
    // Answers null for rows whose model was not read above, and the callbacks then pass over them.
    auto owner = [&](sqlite3_stmt* st) -> Model* {
        const auto found = byRow.find(sqlite3_column_int64(st, 0));
        return found == byRow.end() ? nullptr : &models[found->second];
    };
    each(db, "SELECT ModelId, [index], gene, character, value FROM ModelRndConsts ORDER BY ModelId, gene, [index] DESC;",
         [&](sqlite3_stmt* st) {
             if (Model* m = owner(st))
                 m->constants.push_back({sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2), text(st, 3),
                                         sqlite3_column_double(st, 4)});
         });
    // The gene number is not kept: ordering by Gene makes the position stand for it.
    each(db, "SELECT ModelId, Size FROM ModelSizes ORDER BY ModelId, Gene;", [&](sqlite3_stmt* st) {
        if (Model* m = owner(st)) m->sizes.push_back(sqlite3_column_int64(st, 1));
    });
    each(db, "SELECT ModelId, Value FROM ModelResults ORDER BY ModelId, Id;", [&](sqlite3_stmt* st) {
        if (Model* m = owner(st)) m->outputs.push_back(sqlite3_column_double(st, 1));
    });
    sqlite3_close(db);
    return models;
}

void writeModels(const std::string& file, const std::vector<Model>& models)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // One transaction spans the deletes and all inserts; without it SQLite would commit each
    // insert separately, and the time would be mostly commits.
    sqlite3_exec(db, "BEGIN; DELETE FROM ModelRndConsts; DELETE FROM ModelStats; DELETE FROM ModelSizes; "
                     "DELETE FROM ModelResults; DELETE FROM Models;", nullptr, nullptr, nullptr);
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    };
    sqlite3_stmt* model = prepare("INSERT INTO Models VALUES (?, ?, ?, ?, ?, ?, ?);");
    sqlite3_stmt* stats = prepare("INSERT INTO ModelStats VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
    sqlite3_stmt* constant = prepare("INSERT INTO ModelRndConsts (ModelId, [index], gene, character, value) VALUES (?, ?, ?, ?, ?);");
    sqlite3_stmt* size = prepare("INSERT INTO ModelSizes VALUES (?, ?, ?);");
    sqlite3_stmt* output = prepare("INSERT INTO ModelResults (ModelId, Value) VALUES (?, ?);");
    // The reset makes the statement ready to run again. Bindings outlast a reset, but each
    // parameter is bound anew before every run here.
    auto run = [](sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    for (const Model& m : models) {
        const std::int64_t fields[] = {m.id, m.index, m.selected, m.tested, m.generation, m.perGene};
        for (int i = 0; i < 6; ++i) sqlite3_bind_int64(model, i + 1, fields[i]);
        // SQLITE_STATIC spares a copy; the string belongs to models, which stays unchanged until
        // the statement has run.
        sqlite3_bind_text(model, 7, m.items.data(), static_cast<int>(m.items.size()), SQLITE_STATIC);
        run(model);
        sqlite3_bind_int64(stats, 1, m.id);
        for (int i = 0; i < 8; ++i) sqlite3_bind_double(stats, i + 2, m.stats[i]);
        run(stats);
        for (const auto& c : m.constants) {
            sqlite3_bind_int64(constant, 1, m.id);
            sqlite3_bind_int64(constant, 2, c.index);
            sqlite3_bind_int64(constant, 3, c.gene);
            sqlite3_bind_text(constant, 4, c.character.data(), static_cast<int>(c.character.size()), SQLITE_STATIC);
            sqlite3_bind_double(constant, 5, c.value);
            run(constant);
        }
        for (std::size_t g = 0; g < m.sizes.size(); ++g) {
            sqlite3_bind_int64(size, 1, m.id);
            // Genes are numbered from 1: sizes {3, 1} become the rows (id, 1, 3) and (id, 2, 1).
            sqlite3_bind_int64(size, 2, static_cast<std::int64_t>(g + 1));
            sqlite3_bind_int64(size, 3, m.sizes[g]);
            run(size);
        }
        for (const double v : m.outputs) {
            sqlite3_bind_int64(output, 1, m.id);
            sqlite3_bind_double(output, 2, v);
            run(output);
        }
    }
    // Statements are finalized first, since sqlite3_close refuses a connection that still has
    // some.
    for (sqlite3_stmt* st : {model, stats, constant, size, output}) sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace yardstick
