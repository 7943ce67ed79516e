// wizardload_bench [--rows N] [--repeat N]
//
// N records (1,000,000 unless told) of 10 doubles, loaded into the training
// set of the wizard form offscreen, in records per second and as ratios:
//
// 1. A CSV file with a labels row, chosen in the training page's text
//    selector (the load the user starts; preview off, as the selector
//    starts), against the data-set library's own import (InMemorySet::Parse
//    with no form) and against reading the doubles with from_chars
//    (-O3 -march=native).
// 2. The same values as a SQLite table through the data tree (the ODBC
//    driver; the tree chooses the table, the form reads typed values and
//    fills the set), against the library path without the form (the
//    recordset read into doubles, then IRowsFill::FillRows) and against the
//    SQLite C interface (-O3 -march=native).
// Each time is the best of the repeats (default 3).
#include "../BenchTable.h"
#include "../BestTime.h"

#include "DataAccess/DataAccess.h"
#include "DataParts/DataSelector.h"
#include "DataParts/DataTree.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "TAL4RunWiz/frmWizard.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/RowsFill.h"
#include "Yardstick.h"
#include "qlm/Component.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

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

namespace {

namespace fs = std::filesystem;

using benchtime::best;

std::vector<double> values(long rows, int columns)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::vector<double> out(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (double& v : out) v = std::round(value(random) * 1000.0) / 1000.0;
    return out;
}

void writeCsv(const std::string& file, const std::vector<double>& v, int columns)
{
    std::ofstream out(file);
    for (int c = 0; c < columns; ++c) out << (c ? ",c" : "c") << c;
    out << "\n";
    char buffer[32];
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%.3f", v[i]);
        out << buffer << ((i + 1) % static_cast<std::size_t>(columns) ? ',' : '\n');
    }
}

void writeTable(const std::string& file, const std::vector<double>& v, int columns)
{
    benchtable::writeTable(file, static_cast<long>(v.size() / static_cast<std::size_t>(columns)), columns,
                           [&](long r, int c) {
                               return v[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                        static_cast<std::size_t>(c)];
                           });
}

std::string sqliteDriver()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"})
        if (fs::exists(p)) return p;
    return "libsqlite3odbc.so";
}

// A wizard on its training page with the given source type.
std::unique_ptr<TAL4RunWiz::frmWizard> wizardOnTrainingPage(int sourceType)
{
    auto form = std::make_unique<TAL4RunWiz::frmWizard>();
    form->show();
    QApplication::processEvents();
    form->cmbDataSourceType()->setCurrentIndex(sourceType);
    QTest::mouseClick(form->cmdNav(TAL4RunWiz::frmWizard::navNext), Qt::LeftButton);
    QApplication::processEvents();
    return form;
}

}  // namespace

int main(int argc, char** argv)
{
    long rows = 1000000;
    int repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rows") rows = std::atol(argv[i + 1]);
        else if (a == "--repeat") repeat = std::atoi(argv[i + 1]);
    }
    const int columns = 10;
    std::string tmpl = (fs::temp_directory_path() / "quillmar-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;
    // Private settings: the wizard remembers its choices.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        fs::create_directories(dir / name);
        setenv(name, (dir / name).c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::vector<double> data = values(rows, columns);
    const std::string csv = (dir / "bench.csv").string();
    const std::string db = (dir / "bench.db").string();
    std::printf("writing %ld x %d values as CSV and as a SQLite table ...\n", rows, columns);
    writeCsv(csv, data, columns);
    writeTable(db, data, columns);
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" << sqliteDriver() << "\n";
    std::ofstream(dir / "odbc.ini") << "[Bench]\nDriver=SQLite3\nDatabase=" << db << "\n";
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

    // 1. CSV.
    std::int32_t loadedRows = 0;
    const double wizardCsv = best(repeat, [&] {
        auto form = wizardOnTrainingPage(0);
        DataParts::DataSelector* selector = form->dsText(1);
        selector->setFileChooser([&](QWidget*) { return QString::fromStdString(csv); });
        QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
        loadedRows = form->GetDatasSet(1)->IsReady() ? form->GetDatasSet(1)->Rows() : -1;
    });
    std::printf("csv: the wizard loaded %d records\n", loadedRows);
    const double libraryCsv = best(repeat, [&] {
        auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
        set->Parse(csv, 2, true, 1, 0);
        loadedRows = set->Rows();
    });
    std::size_t parsed = 0;
    const double floorCsv = best(repeat, [&] { parsed = yardstick::csvDoubles(csv).size(); });
    std::printf("csv: the library %d records, the yardstick %zu values\n", loadedRows, parsed);
    std::printf("csv_wizard_s=%.3f records_per_s=%.0f\n", wizardCsv, rows / wizardCsv);
    std::printf("csv_library_s=%.3f records_per_s=%.0f ratio_wizard_to_library=%.2f\n", libraryCsv, rows / libraryCsv,
                wizardCsv / libraryCsv);
    std::printf("csv_from_chars_s=%.3f ratio_wizard_to_from_chars=%.2f\n", floorCsv, wizardCsv / floorCsv);

    // 2. SQLite through the data tree.
    auto connection = std::make_shared<DataPartsLib::ConnectionInfo>();
    connection->setDriver(TAL4Utilities::drvODBC);
    connection->setConnection("Bench");
    const double wizardDb = best(repeat, [&] {
        auto form = wizardOnTrainingPage(1);
        DataParts::DataTree* tree = form->dtTree(1);
        tree->setConnectionDialogRunner([&](QWidget*, const DataPartsLib::ConnectionInfo*) { return connection; });
        tree->executeCommand(DataParts::commands::AddSource);
        tree->executeCommand(DataParts::commands::ShowData);
        loadedRows = form->GetDatasSet(1)->IsReady() ? form->GetDatasSet(1)->Rows() : -1;
    });
    std::printf("sqlite: the wizard loaded %d records (tree, source and load)\n", loadedRows);
    const double libraryDb = best(repeat, [&] {
        const DataAccess::ConnectionPtr c = DataAccess::Open("DSN={Bench};");
        const DataAccess::RecordsetPtr rs = c->Execute("SELECT * FROM t");
        std::vector<double> v;
        for (; !rs->IsEOF(); rs->MoveNext())
            for (std::size_t i = 0; i < static_cast<std::size_t>(columns); ++i) v.push_back(rs->GetDouble(i));
        auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
        dynamic_cast<TALInterfaces::IRowsFill&>(*set).FillRows(std::move(v), columns, {}, 1);
        loadedRows = set->Rows();
    });
    const double floorDb = best(repeat, [&] { parsed = yardstick::sqliteDoubles(db, "SELECT * FROM t").size(); });
    std::printf("sqlite: the library %d records, the yardstick %zu values\n", loadedRows, parsed);
    std::printf("sqlite_wizard_s=%.3f records_per_s=%.0f\n", wizardDb, rows / wizardDb);
    std::printf("sqlite_library_s=%.3f records_per_s=%.0f ratio_wizard_to_library=%.2f\n", libraryDb, rows / libraryDb,
                wizardDb / libraryDb);
    std::printf("sqlite_c_s=%.3f ratio_wizard_to_sqlite_c=%.2f\n", floorDb, wizardDb / floorDb);
    fs::remove_all(dir);
    return 0;
}
