// Reading through the data-access layer, in rows per second and as ratios:
//
//   dataaccess_bench [--rows N] [--sheet-rows N] [--xls-rows N] [--repeat N]
//
// 1. N x 10 random doubles (default 1,000,000) from a SQLite file through
//    the ODBC driver manager into doubles, against the SQLite C interface and
//    against ODBC with bound columns (both built -O3 -march=native).
// 2. A sheet of N x 10 doubles (default 100,000) in an .xlsx workbook written
//    by openpyxl, read into a recordset of doubles, against inflating and
//    parsing the sheet alone, against a plain read of its cells into doubles
//    with libzip and pugixml (both -O3 -march=native) and against openpyxl's
//    read-only reader.
// 3. A sheet of N x 10 doubles (default 60,000) in an .xls workbook written by
//    xlwt, read through the reader program into a recordset of doubles,
//    against reading every cell with FreeXL in process (-O3 -march=native):
//    the price of keeping FreeXL out of the process.
// Each time is the best of the repeats (default 3; at least 15 for the .xls
// sheet, whose read is short), in a heap that is never
// trimmed (so alike for every reader and yardstick). The goal lines: each
// workbook read within 1.5 times its yardstick (the plain read, FreeXL).

#include "../BenchTable.h"
#include "../BestTime.h"

#include "DataAccess/DataAccess.h"
#include "Yardstick.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <malloc.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using benchtime::best;

void makeTable(const std::string& file, long rows, int columns)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    benchtable::writeTable(file, rows, columns, [&](long, int) { return value(random); });
}

std::vector<double> throughRecordset(DataAccess::Connection& c, const std::string& sql)
{
    const DataAccess::RecordsetPtr rs = c.Execute(sql);
    const std::size_t n = rs->Fields().size();
    std::vector<double> out;
    // A recordset in memory knows its records at once (a forward ODBC one
    // only those read so far): collecting the values costs no regrowth then.
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, rs->RecordCount())) * n);
    for (; !rs->IsEOF(); rs->MoveNext())
        for (std::size_t i = 0; i < n; ++i) out.push_back(rs->GetDouble(i));
    return out;
}

std::string sqliteDriver()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"})
        if (fs::exists(p)) return p;
    return "libsqlite3odbc.so";
}

}  // namespace

int main(int argc, char** argv)
{
    long rows = 1000000, sheetRows = 100000, xlsRows = 60000;
    int repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rows") rows = std::atol(argv[i + 1]);
        else if (a == "--sheet-rows") sheetRows = std::atol(argv[i + 1]);
        else if (a == "--xls-rows") xlsRows = std::min(65535L, std::atol(argv[i + 1]));
        else if (a == "--repeat") repeat = std::atoi(argv[i + 1]);
    }
    // Every allocation from the heap, which is never given back: each
    // reader and yardstick then runs in the same warm heap after its first
    // repeat, instead of in whatever state glibc's thresholds (moved by the
    // run before) leave (a yardstick took twice as long in a heap trimmed
    // after each run as in a kept one).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    const int columns = 10;
    std::string tmpl = (fs::temp_directory_path() / "quillmar-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;
    const std::string db = (dir / "bench.db").string();
    std::printf("writing %ld x %d doubles into SQLite ...\n", rows, columns);
    makeTable(db, rows, columns);
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" << sqliteDriver() << "\n";
    std::ofstream(dir / "odbc.ini") << "[Bench]\nDriver=SQLite3\nDatabase=" << db << "\n";
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    const std::string sql = "SELECT * FROM t";

    std::size_t count = 0;
    const double ours = best(repeat, [&] {
        const DataAccess::ConnectionPtr c = DataAccess::Open("DSN={Bench};");
        count = throughRecordset(*c, sql).size();
    });
    const double direct = best(repeat, [&] { count = yardstick::sqliteDirect(db, sql).size(); });
    const double bound = best(repeat, [&] { count = yardstick::odbcBound("DSN=Bench;", sql, columns).size(); });
    std::printf("odbc: %zu values\n", count);
    std::printf("odbc_ours_s=%.3f rows_per_s=%.0f\n", ours, rows / ours);
    std::printf("odbc_sqlite_c_s=%.3f ratio_ours_to_sqlite_c=%.2f\n", direct, ours / direct);
    std::printf("odbc_bound_columns_s=%.3f ratio_ours_to_bound_odbc=%.2f\n", bound, ours / bound);

    std::vector<std::pair<std::string, double>> goals;
    const std::string book = (dir / "sheet.xlsx").string();
    const std::string tools = std::string(QUILLMAR_SOURCE_DIR) + "/bench/dataaccess/";
    std::printf("writing a %ld x %d sheet with openpyxl ...\n", sheetRows, columns);
    if (std::system(("/usr/bin/python3 " + tools + "write_sheet.py '" + book + "' " + std::to_string(sheetRows) + " " +
                     std::to_string(columns))
                        .c_str()) != 0) {
        std::printf("xlsx: python3-openpyxl is missing\n");
    } else {
        std::size_t values = 0;
        const double sheet = best(repeat, [&] {
            const DataAccess::ConnectionPtr c = DataAccess::Open("Provider=Quillmar.Spreadsheet;Data Source={" + book + "};");
            values = throughRecordset(*c, "SELECT * FROM [data]").size();
        });
        long parsed = 0;
        const double floor = best(repeat, [&] { parsed = yardstick::xlsxInflateAndParse(book); });
        std::size_t plainValues = 0;
        const double plain = best(repeat, [&] { plainValues = yardstick::xlsxPlainRead(book).size(); });
        double peer = 0;
        FILE* pipe = popen(("/usr/bin/python3 " + tools + "read_sheet.py '" + book + "'").c_str(), "r");
        if (pipe) {
            long peerRows = 0;
            if (std::fscanf(pipe, "%lf %ld", &peer, &peerRows) != 2) peer = 0;
            pclose(pipe);
        }
        std::printf("xlsx: %zu values, %ld row elements\n", values, parsed);
        std::printf("xlsx_ours_s=%.3f rows_per_s=%.0f\n", sheet, sheetRows / sheet);
        std::printf("xlsx_inflate_parse_s=%.3f ratio_ours_to_inflate_parse=%.2f\n", floor, sheet / floor);
        std::printf("xlsx_plain_read_s=%.3f ratio_ours_to_plain_read=%.2f (%zu values)\n", plain, sheet / plain, plainValues);
        goals.push_back({"xlsx through the layer / plain libzip + pugixml read", sheet / plain});
        if (peer > 0) std::printf("xlsx_openpyxl_s=%.3f ratio_ours_to_openpyxl=%.3f\n", peer, sheet / peer);
    }

    const std::string xls = (dir / "sheet.xls").string();
    std::printf("writing a %ld x %d sheet with xlwt ...\n", xlsRows, columns);
    if (std::system(("/usr/bin/python3 " + tools + "write_xls.py '" + xls + "' " + std::to_string(xlsRows) + " " +
                     std::to_string(columns))
                        .c_str()) != 0) {
        std::printf("xls: python3-xlwt is missing\n");
    } else {
        // A read of the .xls sheet lasts some 30 ms, a start of the reader
        // program included: a few repeats leave its figure to where the
        // machine's other work happened to fall, so both sides get more.
        const int xlsRepeat = std::max(repeat, 15);
        std::size_t values = 0;
        const double xlsOurs = best(xlsRepeat, [&] {
            const DataAccess::ConnectionPtr c = DataAccess::Open("Provider=Quillmar.Spreadsheet;Data Source={" + xls + "};");
            values = throughRecordset(*c, "SELECT * FROM [data]").size();
        });
        long numbers = 0;
        const double inProcess = best(xlsRepeat, [&] { numbers = yardstick::xlsFreeXLInProcess(xls); });
        std::printf("xls: %zu values, %ld number cells\n", values, numbers);
        std::printf("xls_ours_s=%.3f rows_per_s=%.0f\n", xlsOurs, xlsRows / xlsOurs);
        std::printf("xls_freexl_in_process_s=%.3f ratio_ours_to_freexl_in_process=%.2f\n", inProcess, xlsOurs / inProcess);
        goals.push_back({"xls through the reader program / FreeXL in process", xlsOurs / inProcess});
    }
    for (const auto& [what, ratio] : goals)
        std::printf("goal: %-55s %5.2f (at most 1.5) %s\n", (what + ":").c_str(), ratio, ratio <= 1.5 ? "met" : "NOT met");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
