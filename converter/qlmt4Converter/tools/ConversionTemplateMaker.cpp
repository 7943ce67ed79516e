// Makes the conversion template: the tables of an empty run file, the two
// tables older runs bring along (TemplateInfo, DataSetLabels) and one
// RunParameters row for every run parameter of the current format, with its
// type code and a neutral default in the column the code selects (0, but 1
// for data#load_data; 0.0, but a new run's selection range 100 and precision
// 0.01; a text: "0" where the text is a number, else empty) and the fillers -1, -1, '--' in the others. The file is written
// under a temporary name and renamed into place.
//
//   ConversionTemplateMaker <path>

#include "RunFileFormat/ParameterKeys.h"
#include "RunFixture/RunFixture.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kExtraTables =
    "BEGIN;"
    "CREATE TABLE TemplateInfo (Id INTEGER PRIMARY KEY, name TEXT, description TEXT, version TEXT);"
    "CREATE TABLE DataSetLabels (SetId INTEGER, [column] INTEGER, label TEXT);"
    "INSERT INTO TemplateInfo (name, description, version) VALUES ('Conversion', '', '4.0');"
    "COMMIT;";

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

// The parameter rows: the type code, the default in its column (the fixture
// writes the fillers into the other two).
qlm::RunFixture parameters()
{
    qlm::RunFixture f;
    for (const RunFileFormat::ParameterKey* key : RunFileFormat::kCatalogue) {
        const std::string text(key->text());
        switch (RunFileFormat::columnOf(key->type)) {
        case RunFileFormat::ValueColumn::Integer:
            // The data of a converted run are in the run file (0 would mean
            // external data).
            f.setTyped(text, key->type, std::int64_t{text == "data#load_data" ? 1 : 0});
            break;
        case RunFileFormat::ValueColumn::Real:
            // A new run's selection range and precision (the fitness
            // functions divide by the range).
            f.setTyped(text, key->type, text == "set_ff#SelectionRange" ? 100.0 : text == "set_ff#Precision" ? 0.01 : 0.0);
            break;
        case RunFileFormat::ValueColumn::Text: f.setTyped(text, key->type, std::string(defaultText(*key))); break;
        }
    }
    return f;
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
    try {
        parameters().write(temporary);
        sqlite3* db = nullptr;
        char* error = nullptr;
        int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, kExtraTables, nullptr, nullptr, &error);
        const std::string message = error ? error : (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(message);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ConversionTemplateMaker: %s\n", e.what());
        std::filesystem::remove(temporary, ec);
        return 1;
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::fprintf(stderr, "ConversionTemplateMaker: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
