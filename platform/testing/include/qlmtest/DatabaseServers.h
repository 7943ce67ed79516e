#pragma once
// Real databases for the tests: private PostgreSQL and MariaDB servers, a
// private ODBC configuration, and the data sets that Debian ships (statsmodels'
// longley and spector, scikit-learn's iris and wine) as load scripts.
//
// A server lives in a folder of its own under /tmp, listens only on a Unix
// socket in that folder (no TCP), runs under the package's service account
// when the tests run as root, and is stopped and removed when the object
// goes (also when a test failed). Start one per test program:
//
//     static qlmtest::PostgresServer* pg;                 // in SetUpTestSuite
//     pg = new qlmtest::PostgresServer;                   // starts it
//     if (!pg->available()) GTEST_SKIP() << pg->skipReason();
//     pg->runScript(qlmtest::loadScript(qlmtest::Dialect::PostgreSQL));
//
// The driver manager reads its files once per process: write the whole ODBC
// configuration (OdbcConfig) before the first ODBC call.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qlmtest {

// One Debian data set, all columns numeric.
struct DebianDataSet {
    std::string name;                  // "longley", "spector", "iris", "wine"
    std::vector<std::string> columns;  // as the file names them
    std::vector<std::vector<double>> rows;
    std::filesystem::path file;        // the CSV file it was read from
};

// The data set's file read as it ships; raises std::runtime_error when the
// package is missing (debianDataSetsMissing() tells beforehand).
DebianDataSet debianDataSet(const std::string& name);
std::vector<DebianDataSet> debianDataSets();
// Empty when all four files are there; else what is missing.
std::string debianDataSetsMissing();

enum class Dialect { SQLite, PostgreSQL, MariaDB };

// The name quoted as an identifier of the dialect, closing delimiter doubled.
std::string quoteName(const std::string& name, Dialect dialect);

// SQL that creates and fills, in one database:
// - the four data sets as tables of their names (REAL / double precision /
//   DOUBLE columns), iris with an extra INTEGER column "species" that refers
//   to the table "iris_species" (species INTEGER PRIMARY KEY, name text);
// - "periods" (yr, qtr) with a two-column primary key, and "readings" (id,
//   yr, qtr, reading) whose (yr, qtr) refers to it;
// - a table named `odd "name" [x]` with columns `a"b`, `c]d`, `e`f`, `g h`
//   holding (1, 2, 3, 4) and (5, 6, 7, 8).
std::string loadScript(Dialect dialect);
inline constexpr const char* kOddTable = "odd \"name\" [x]";
inline const std::vector<std::string> kOddColumns = {"a\"b", "c]d", "e`f", "g h"};

// Creates (or opens) the SQLite file and runs the SQL in it; throws
// std::runtime_error with SQLite's message when a statement fails.
void runSqliteScript(const std::filesystem::path& file, const std::string& sql);

class DatabaseServer {
public:
    virtual ~DatabaseServer() = default;
    // False when the server's programs are not installed; the reason then.
    bool available() const { return available_; }
    const std::string& skipReason() const { return skipReason_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The database the tests use, and a user with a password.
    static constexpr const char* kDatabase = "quillmar";
    static constexpr const char* kUser = "qlmuser";
    static constexpr const char* kPassword = "Sesame-7!";
    // Runs SQL through the server's own client as the administrator, in the
    // test database; throws std::runtime_error with the client's output on failure.
    virtual void runScript(const std::string& sql) = 0;

protected:
    bool available_ = false;
    std::string skipReason_;
    std::filesystem::path folder_;
    // Runs a shell command (under the service account when asked and we are
    // root); returns its exit status, its output in `output`.
    int run(const std::string& command, std::string* output = nullptr, bool asService = true) const;
    std::string serviceUser_;  // empty when we are not root
    void makeFolder(const char* prefix);
    void removeFolder();
};

class PostgresServer final : public DatabaseServer {
public:
    PostgresServer();
    ~PostgresServer() override;
    void runScript(const std::string& sql) override;
    // The folder of the socket (libpq's host) and the port that names it.
    std::string socketFolder() const { return folder_.string(); }
    static constexpr int kPort = 54329;

private:
    std::string bin_;
    bool started_ = false;
};

class MariaDbServer final : public DatabaseServer {
public:
    MariaDbServer();
    ~MariaDbServer() override;
    void runScript(const std::string& sql) override;
    std::string socketPath() const { return (folder_ / "mysqld.sock").string(); }

private:
    int pid_ = 0;
};

// A private ODBC configuration: odbcinst.ini with the drivers that Debian's
// packages install (SQLite3, PostgreSQL Unicode, MariaDB Unicode, FreeTDS,
// MDBTools; each by the full path of its library, those missing left out)
// and odbc.ini with the data sources added, pointed to by ODBCSYSINI and
// ODBCINI for the rest of the process.
class OdbcConfig {
public:
    OdbcConfig();
    ~OdbcConfig();
    OdbcConfig(const OdbcConfig&) = delete;
    OdbcConfig& operator=(const OdbcConfig&) = delete;

    // Adds a data source (call write() afterwards).
    void addDataSource(const std::string& name, const std::string& driver,
                       const std::vector<std::pair<std::string, std::string>>& attributes);
    // A data source for each server that runs: "QlmPostgres", "QlmMariaDB".
    void addServer(const PostgresServer& server);
    void addServer(const MariaDbServer& server);
    // Writes both files and sets the environment.
    void write();
    const std::filesystem::path& folder() const { return folder_; }
    // The drivers written to odbcinst.ini.
    const std::vector<std::string>& drivers() const { return drivers_; }

private:
    std::filesystem::path folder_;
    std::string dataSources_;
    std::vector<std::string> drivers_;
    std::string driverText_;
};

}  // namespace qlmtest
