// largesetbrowser_bench [--rows N] [--pages N] [--repeat N] [--step-api]
//
// A SQLite table of N rows (1,000,000 unless told): an INTEGER key and 9
// REAL columns, read through the ODBC driver manager and the SQLite driver
// (a data source as a user sets it up; --step-api writes the driver's StepAPI
// into the data source, which previews ask for anyway). Offscreen at
// 900 x 600:
//
//   first rows  LargeSetBrowser::ShowData of all rows (-1) to the first paint,
//               against the SQLite C interface reading the first 512 records
//               into a vector and a plain table view over it, painted;
//   paging      N pages (200 unless told) of Page Down, each painted, the
//               browser reading on as it goes, against the table view over a
//               vector that holds every record already;
//   data set    GetDatasSet of all 1,000,000 x 10 after ShowData, against the
//               SQLite C interface reading every record into a vector, and
//               (for the share of ODBC) against our data-access layer alone
//               reading the records into a vector on a read-only connection.
//
// The yardsticks are built -O3 -march=native. Each time is the best of the
// repeats (default 3). Printed: the times and the ratios ours / yardstick.
#include "DataParts/LargeSetBrowser.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataAccess/DataAccess.h"
#include "DataPartsLib/DataSourceItems.h"
#include "TALInterfaces/DataSet.h"
#include "Yardstick.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double best(int repeat, const std::function<double()>& work)
{
    double out = 1e300;
    for (int i = 0; i < repeat; ++i) out = std::min(out, work());
    return out;
}

void makeTable(const std::string& file, long rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string create = "CREATE TABLE big (id INTEGER PRIMARY KEY";
    for (int c = 1; c < 10; ++c) create += ", c" + std::to_string(c) + " REAL";
    sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &stmt, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    for (long r = 0; r < rows; ++r) {
        sqlite3_bind_int64(stmt, 1, r + 1);
        for (int c = 2; c <= 10; ++c) sqlite3_bind_double(stmt, c, value(random));
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::string sqliteDriver()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"})
        if (fs::exists(p)) return p;
    return "libsqlite3odbc.so";
}

double page(QTableView& view, int pages)
{
    view.setFocus();
    const auto start = Clock::now();
    for (int p = 0; p < pages; ++p) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        view.viewport()->repaint();
    }
    return since(start) / pages;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    long rows = 1000000;
    int pages = 200, repeat = 3;
    bool stepApi = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--step-api") stepApi = true;
        else if (i + 1 < argc && a == "--rows") rows = std::atol(argv[++i]);
        else if (i + 1 < argc && a == "--pages") pages = std::atoi(argv[++i]);
        else if (i + 1 < argc && a == "--repeat") repeat = std::atoi(argv[++i]);
    }
    std::string tmpl = (fs::temp_directory_path() / "quillmar-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;
    // Settings of this run only.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const std::string db = (dir / "big.db").string();
    std::printf("writing %ld rows x 10 columns into SQLite ...\n", rows);
    makeTable(db, rows);
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" << sqliteDriver() << "\n";
    std::ofstream(dir / "odbc.ini") << "[Bench]\nDriver=SQLite3\nDatabase=" << db << "\n" << (stepApi ? "StepAPI=1\n" : "");
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

    QApplication app(argc, argv);
    auto info = std::make_shared<DataPartsLib::ConnectionInfo>();
    info->setDriver(1);
    info->setConnection("Bench");
    auto table = std::make_shared<DataPartsLib::DataSourceItem>();
    table->Init({qlm::Variant(1), qlm::Variant("big")});
    auto columns = std::make_shared<DataPartsLib::DataSourceItems>();
    for (int c = 0; c < 10; ++c) {
        auto item = std::make_shared<DataPartsLib::DataSourceItem>();
        item->Init({qlm::Variant(0), qlm::Variant(c == 0 ? std::string("id") : "c" + std::to_string(c)), qlm::Variant(5),
                    qlm::Variant(table)});
        columns->Add(item);
    }
    const std::string sql = "SELECT * FROM big";

    double browserPage = 0, setSeconds = 0;
    std::int32_t setRows = 0;
    const double browserFirst = best(repeat, [&] {
        DataParts::LargeSetBrowser browser;
        browser.resize(900, 600);
        browser.show();
        QApplication::processEvents();
        const auto start = Clock::now();
        browser.ShowData(info, table, columns, -1);
        browser.repaint();
        const double first = since(start);
        browserPage = page(*browser.dgData(), pages);
        const auto setStart = Clock::now();
        const auto set = browser.GetDatasSet(1);
        const double s = since(setStart);
        if (setSeconds == 0 || s < setSeconds) setSeconds = s;
        setRows = set ? set->Rows() : 0;
        return first;
    });
    // GetDatasSet above followed paging; once more straight after ShowData.
    const double setAfterShow = best(repeat, [&] {
        DataParts::LargeSetBrowser browser;
        browser.ShowData(info, table, columns, -1);
        const auto start = Clock::now();
        const auto set = browser.GetDatasSet(1);
        return since(start);
    });

    const double layerAll = best(repeat, [&] {
        const auto start = Clock::now();
        const auto rs = info->Open(true)->Execute(sql);
        std::vector<double> values;
        for (; !rs->IsEOF(); rs->MoveNext())
            for (std::size_t f = 0; f < 10; ++f) values.push_back(rs->GetDouble(f));
        return since(start);
    });

    std::vector<double> firstValues, allValues;
    const double yardFirst = best(repeat, [&] {
        QTableView view;
        view.resize(900, 600);
        view.show();
        QApplication::processEvents();
        const auto start = Clock::now();
        firstValues = yardstick::sqliteRows(db, sql, 512);
        yardstick::VectorModel model(firstValues, 10);
        view.setModel(&model);
        view.repaint();
        const double t = since(start);
        view.setModel(nullptr);
        return t;
    });
    const double yardAll = best(repeat, [&] {
        const auto start = Clock::now();
        allValues = yardstick::sqliteRows(db, sql, -1);
        return since(start);
    });
    QTableView view;
    view.resize(900, 600);
    view.show();
    yardstick::VectorModel model(allValues, 10);
    view.setModel(&model);
    QApplication::processEvents();
    const double yardPage = page(view, pages);

    std::printf("rows %ld, columns 10, pages %d, StepAPI in the data source %s, best of %d\n", rows, pages,
                stepApi ? "on" : "off", repeat);
    std::printf("first rows  browser %.4f s  yardstick %.4f s  ratio %.1f\n", browserFirst, yardFirst, browserFirst / yardFirst);
    std::printf("page        browser %.5f s  yardstick %.5f s  ratio %.2f\n", browserPage, yardPage, browserPage / yardPage);
    std::printf("data set    browser %.3f s (after paging %.3f s; %d rows)  yardstick %.3f s  ratio %.2f\n", setAfterShow,
                setSeconds, setRows, yardAll, setAfterShow / yardAll);
    std::printf("            data-access layer alone %.3f s  ratio browser / layer %.2f\n", layerAll, setAfterShow / layerAll);
    fs::remove_all(dir);
    return 0;
}
