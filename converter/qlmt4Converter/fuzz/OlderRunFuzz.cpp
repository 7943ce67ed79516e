// The converter on older run files from outside. The option byte picks:
//   0  the bytes are an older run file (an SQLite snapshot of the older
//      tables, a Jet file or anything else), converted into a fresh copy of
//      the conversion template: a failed copy must leave the copy byte for
//      byte as it was, a successful conversion a run file that opens;
//   1  the bytes are a Jet first page: the header checks and the password
//      comparison;
//   2  the bytes are a data set's stored query over a small snapshot: it
//      is refused or gives records, and the snapshot never changes.
#include "qlmt4Converter/Converter.h"
#include "qlmt4Converter/OlderRunReader.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] void fault(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

void convertFile(const std::string& bytes)
{
    static const std::string templateBytes =
        readAll(TAL4objs::Utility::LocationsHelper()->DataPath() + "templates/ConversionTemplate.db");
    if (templateBytes.empty()) fault("no conversion template");
    const fs::path dir = qlmfuzz::subDir("convert");
    qlmfuzz::clearDir(dir);
    const fs::path older = dir / "older.evr", target = dir / "converted.evx";
    writeAll(older, bytes);
    writeAll(target, templateBytes);
    qlmt4Converter::Converter converter;
    converter.setOlderRunPassword("pw");
    std::string error = "untouched";
    if (!converter.Convert(older.string(), target.string(), error)) {
        if (error.empty() || error == "untouched") fault("a failed conversion without a reason");
        // Only a copied run that does not open comes after the commit.
        if (error.rfind("The converted run cannot be opened: ", 0) != 0 && readAll(target) != templateBytes)
            fault("a failed conversion changed the template copy", error);
        return;
    }
    if (error != "untouched") fault("a conversion that succeeded changed the error text");
    TAL4objs::Run run;
    bool loaded = false;
    try {
        loaded = run.Load(target.string(), true);
    } catch (const qlm::Error&) {
    }
    try {
        run.Dispose(true);
    } catch (...) {
    }
    if (!loaded) fault("a converted run does not open", converter.Warning());
}

void checkHeader(const std::string& bytes)
{
    try {
        const auto header = qlmt4Converter::readJetHeader(bytes);
        (void)qlmt4Converter::passwordMatches(header, "Qm4$vR8!zKp2wX\xC2\xA7");
        (void)qlmt4Converter::passwordMatches(header, bytes.substr(0, 24));
    } catch (const qlm::Error& error) {
        if (error.number() != qlmt4Converter::ErrNotOlderRun && error.number() != qlmt4Converter::ErrDamaged)
            fault("an unexpected error", error.description());
    }
}

void storedQuery(const std::string& query)
{
    static const fs::path snapshot = [] {
        const fs::path path = qlmfuzz::subDir("query") / "snapshot.evr";
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE TrainData (x REAL, y REAL); INSERT INTO TrainData VALUES (1, 2), (3, 4.5);"
                     "CREATE TABLE Other (a TEXT); INSERT INTO Other VALUES ('text');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return path;
    }();
    static const std::string before = readAll(snapshot);
    try {
        auto reader = qlmt4Converter::openSnapshot(snapshot.string());
        (void)reader->RunStoredQuery(query, "Training");
    } catch (const qlm::Error& error) {
        if (error.number() != qlmt4Converter::ErrStoredQuery) fault("an unexpected error", error.description());
    }
    if (readAll(snapshot) != before) fault("a stored query changed the file", query);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qlmfuzz::Input input(data, size);
    switch (input.option() % 3) {
    case 0: convertFile(input.rest()); break;
    case 1: checkHeader(input.rest()); break;
    default: storedQuery(input.rest()); break;
    }
    return 0;
}
