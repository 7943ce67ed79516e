// Makes the conversion template: the tables of an empty run file, the two
// tables older runs bring along (TemplateInfo, DataSetLabels) and one
// RunParameters row for every run parameter of the current format, with its
// type code and a neutral default in the column the code selects (0, 0.0,
// or a text; data#load_data 1: "0" where the text is a number, else empty) and the fillers -1, -1, '--' in the others. The file is
// written under a temporary name and renamed into place.
//
//   ConversionTemplateMaker <path>

#include "RunFileFormat/ParameterKeys.h"
#include "RunFixture/RunFixture.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kExtraTables =
    "CREATE TABLE TemplateInfo (Id INTEGER PRIMARY KEY, name TEXT, description TEXT, version TEXT);"
    "CREATE TABLE DataSetLabels (SetId INTEGER, [column] INTEGER, label TEXT);"
    "INSERT INTO TemplateInfo (name, description, version) VALUES ('Conversion', '', '4.0');";

// The neutral text of a parameter kept in longtextvalue: "0" for the
// switches (11) and the number texts (26 to 29 and the figures of the last
// run), the empty text for names, paths, scripts and chart states.
const char* defaultText(const RunFileFormat::ParameterKey& key)
{
    if (key.type == 11 || (key.type >= 26 && key.type <= 29)) return "0";
    const std::string_view ns = key.nameSpace();
    const std::string_view element = key.element();
    if (ns == "set_calc") return "0";
    if (ns == "run_status") {
        for (const char* figure : {"Generation", "BestFitness", "RSquare", "ProgramSize", "NoLiterals", "UsedVariables",
                                   "ChangedGen", "BestOfRunTrainFitness", "BestOfRunTrainRsquare",
                                   "BestOfRunTestFitness", "BestOfRunTestRsquare"})
            if (element == figure) return "0";
    }
    return "";
}

bool fill(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO RunParameters (namespace, element, elemtype, valtype, intvalue, floatvalue, "
                           "longtextvalue) VALUES (?, ?, ?, ?, ?, ?, ?)",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (const RunFileFormat::ParameterKey* key : RunFileFormat::kCatalogue) {
        const std::string nameSpace(key->nameSpace());
        const std::string element(key->element());
        const std::string type = std::to_string(key->type);
        const auto column = RunFileFormat::columnOf(key->type);
        sqlite3_bind_text(stmt, 1, nameSpace.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, element.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, type.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, type.c_str(), -1, SQLITE_TRANSIENT);
        // The data of a converted run are in the run file (0 would mean
        // external data).
        const std::int64_t whole = key->text() == "data#load_data" ? 1 : 0;
        sqlite3_bind_int64(stmt, 5, column == RunFileFormat::ValueColumn::Integer ? whole : -1);
        sqlite3_bind_double(stmt, 6, column == RunFileFormat::ValueColumn::Real ? 0.0 : -1.0);
        sqlite3_bind_text(stmt, 7, column == RunFileFormat::ValueColumn::Text ? defaultText(*key) : "--", -1, SQLITE_STATIC);
        ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ConversionTemplateMaker <path>\n");
        return 2;
    }
    const std::filesystem::path target = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const std::string temporary = target.string() + ".part";
    std::filesystem::remove(temporary, ec);
    sqlite3* db = nullptr;
    char* error = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, &error);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, qlm::runFileSchemaSql(), nullptr, nullptr, &error);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kExtraTables, nullptr, nullptr, &error);
    if (rc == SQLITE_OK && !fill(db)) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "ConversionTemplateMaker: %s\n", error ? error : (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_free(error);
        sqlite3_close(db);
        std::filesystem::remove(temporary, ec);
        return 1;
    }
    sqlite3_close(db);
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::fprintf(stderr, "ConversionTemplateMaker: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
