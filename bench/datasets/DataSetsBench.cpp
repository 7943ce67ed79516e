// Checks and parses a generated numeric CSV file (rows x columns of random
// doubles, about 100 MB for a million rows of ten columns) into an in-memory
// set and into a run-file table, and prints the speed of each in MB/s.
//
//   datasets_bench [--rows N] [--columns N] [--file PATH] [--keep] [--reuse]
//                  [--only check|memory|runfile|copy[,...]]
//
// --keep leaves the file in place, --reuse times an existing file again,
// --only runs the phases named (for profiling).
//
// Output lines are "name: seconds s, MB/s" plus one "key=value" line per
// figure, for the runner script.

#include "DataSetLite.h"
#include "EventArgs.h"
#include "InMemorySet.h"
#include "RunFixture/RunFixture.h"
#include "Vellumdb/Vellumdb.h"

#include <QLocale>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void writeCsv(const std::string& path, long rows, int columns)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    char line[64];
    for (long r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int n = std::snprintf(line, sizeof line, c + 1 < columns ? "%.4f," : "%.4f\n", value(random));
            std::fwrite(line, 1, static_cast<std::size_t>(n), file);
        }
    }
    std::fclose(file);
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void report(const char* name, const char* key, double elapsed, double megabytes)
{
    std::printf("%-28s %7.3f s  %8.1f MB/s\n", name, elapsed, megabytes / elapsed);
    std::printf("%s=%.3f\n", key, megabytes / elapsed);
}

}  // namespace

int main(int argc, char** argv)
{
    long rows = 1000000;
    int columns = 10;
    std::string path = (std::filesystem::temp_directory_path() / "quillmar-datasets-bench.csv").string();
    bool keep = false;
    bool reuse = false;  // time an existing file again
    std::string only;  // one phase: check, memory, runfile (for profiling)
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) rows = std::atol(argv[++i]);
        else if (arg == "--columns" && i + 1 < argc) columns = std::atoi(argv[++i]);
        else if (arg == "--file" && i + 1 < argc) path = argv[++i];
        else if (arg == "--keep") keep = true;
        else if (arg == "--reuse") reuse = keep = true;
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    if (!reuse || !std::filesystem::exists(path)) writeCsv(path, rows, columns);
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::printf("file: %s, %ld rows x %d columns, %.1f MB\n", path.c_str(), rows, columns, megabytes);
    std::printf("file=%s\nmegabytes=%.3f\n", path.c_str(), megabytes);

    // --only takes one phase or several, separated by commas.
    auto phase = [&](const std::string& name) {
        return only.empty() || ("," + only + ",").find("," + name + ",") != std::string::npos;
    };
    try {
        auto set = std::make_shared<TAL4DataManager::InMemorySet>();
        if (phase("check")) {
            std::int32_t separator = 2;
            std::string message;
            const auto start = std::chrono::steady_clock::now();
            if (!set->IsValidDataSet(path, false, separator, message)) throw std::runtime_error("check: " + message);
            report("check (IsValidDataSet)", "check_mbps", seconds(start), megabytes);
        }
        if (phase("memory") || phase("copy")) {
            const auto start = std::chrono::steady_clock::now();
            set->Parse(path, 2, false, 1, 0);
            report("parse into InMemorySet", "memory_mbps", seconds(start), megabytes);
            if (set->Rows() != rows || set->Columns() != columns) throw std::runtime_error("wrong size");
            // The peak so far is the check's and the in-memory parse's: the
            // goal compares it with the doubles held plus the file.
            const double doubles = static_cast<double>(rows) * columns * sizeof(double) / 1e6;
            std::printf("peak memory after the in-memory parse: %ld MB (doubles %.1f MB + file %.1f MB)\n",
                        peakMegabytes(), doubles, megabytes);
            std::printf("memory_peak_mb=%ld\ndoubles_mb=%.3f\n", peakMegabytes(), doubles);
        }

        const std::string runPath = path + ".evx";
        std::filesystem::remove(runPath);
        auto connection = Vellumdb::createConnection();
        if (!connection->Create(runPath)) throw std::runtime_error("cannot create " + runPath);
        // A new run file as every new run file starts: the tables (and page
        // size) of the empty run template.
        connection->ExecuteScript(qlm::runFileSchemaSql());
        const qlm::Variant stream(std::dynamic_pointer_cast<qlm::Object>(connection));
        if (phase("runfile")) {
            auto lite = std::make_shared<TAL4DataManager::DataSetLite>();
            lite->Init({stream, qlm::Variant(1)});
            const auto start = std::chrono::steady_clock::now();
            lite->Parse(path, 2, false, 1, 0);
            report("parse into run-file table", "runfile_mbps", seconds(start), megabytes);
            if (lite->Rows() != rows) throw std::runtime_error("wrong run-file size");
        }
        if (phase("copy")) {
            auto copy = std::make_shared<TAL4DataManager::DataSetLite>();
            copy->Init({stream, qlm::Variant(2)});
            const auto start = std::chrono::steady_clock::now();
            copy->SetData(set, 2);
            report("copy InMemorySet to table", "copy_mbps", seconds(start), megabytes);
        }
        std::printf("peak memory: %ld MB\npeak_mb=%ld\n", peakMegabytes(), peakMegabytes());
        connection->Close();
        std::filesystem::remove(runPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "datasets_bench: %s\n", error.what());
        // Nothing is left behind on a failure either (but a file kept).
        std::error_code ignored;
        std::filesystem::remove(path + ".evx", ignored);
        if (!keep) std::filesystem::remove(path, ignored);
        return 1;
    }
    if (!keep) std::filesystem::remove(path);
    return 0;
}
