/*
 * Runs private PostgreSQL and MariaDB servers in folders under /tmp, builds SQL that gives them
 * and SQLite the same tables, and writes the unixODBC files through which they are reached. A
 * server's constructor looks for the installed programs, makes the folder, starts the server,
 * waits until it answers and creates the test user and database; available_ is set as the very
 * last step. loadScript turns the CSV data sets into one text for a dialect, which runScript or
 * runSqliteScript can carry out. OdbcConfig gathers data sources in memory, and they take effect
 * only with write.
 */
#include "qlmtest/DatabaseServers.h"

#include "qlmtest/TestSupport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qlmtest {

namespace fs = std::filesystem;

namespace {

const fs::path kStatsmodels = "/usr/lib/python3/dist-packages/statsmodels/datasets";
const fs::path kSklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data";

// Empty fields are dropped for blanks alone, where runs of spaces align the columns: two numbers
// with three spaces between them give two fields, but 1,,2 gives three. Quotes are not regarded,
// and a separator at the end of the line adds no field.
std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) {
        if (separator == ' ' && field.empty()) continue;
        out.push_back(field);
    }
    return out;
}

// The carriage return and blanks go first, or a closing quote before them would not be the last
// character. The length test keeps a lone quote as it is.
std::string unquote(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

// Numbers of the SQL in the fixed form, whatever locale the test program runs
// under (as fixedNumber reads them).
std::string exact(double value)
{
    // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
    // so the buffer is large enough.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The order is that of the values in the file. target has to stay last, since loadScript takes the
// last value of an iris row as its species key.
const std::vector<std::string> kIrisColumns = {"sepal length (cm)", "sepal width (cm)", "petal length (cm)",
                                               "petal width (cm)", "target"};
const std::vector<std::string> kWineColumns = {
    "alcohol",    "malic_acid",      "ash", "alcalinity_of_ash", "magnesium", "total_phenols", "flavanoids",
    "nonflavanoid_phenols", "proanthocyanins", "color_intensity", "hue", "od280/od315_of_diluted_wines", "proline",
    "target"};

fs::path fileOf(const std::string& name)
{
    if (name == "longley") return kStatsmodels / "longley" / "longley.csv";
    if (name == "spector") return kStatsmodels / "spector" / "spector.csv";
    if (name == "iris") return kSklearn / "iris.csv";
    if (name == "wine") return kSklearn / "wine_data.csv";
    throw std::runtime_error("no such data set: " + name);
}

}  // namespace

DebianDataSet debianDataSet(const std::string& name)
{
    DebianDataSet set;
    set.name = name;
    set.file = fileOf(name);
    std::ifstream in(set.file);
    if (!in) throw std::runtime_error("cannot read " + set.file.string());
    const char separator = name == "spector" ? ' ' : ',';
    std::string line;
    // The first line is taken off for all four sets, so the rows start at the second; for iris and
    // wine it is dropped and the fixed names are used instead.
    std::getline(in, line);
    if (name == "iris") set.columns = kIrisColumns;
    else if (name == "wine") set.columns = kWineColumns;
    else
        for (const std::string& f : split(line, separator)) set.columns.push_back(unquote(f));
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::vector<double> row;
        for (const std::string& f : split(line, separator)) row.push_back(fixedNumber(unquote(f)));
        // Rows as wide as the column list are what loadScript counts on: its INSERT statements
        // name no columns.
        if (row.size() != set.columns.size())
            throw std::runtime_error(set.file.string() + ": a row of " + std::to_string(row.size()) + " values");
        set.rows.push_back(std::move(row));
    }
    return set;
}

std::vector<DebianDataSet> debianDataSets()
{
    return {debianDataSet("longley"), debianDataSet("spector"), debianDataSet("iris"), debianDataSet("wine")};
}

// Empty when all files are there; otherwise a text fit for a skip message, so a test can find out
// before debianDataSet throws.
std::string debianDataSetsMissing()
{
    std::string out;
    for (const char* name : {"longley", "spector", "iris", "wine"})
        if (!fs::exists(fileOf(name))) out += fileOf(name).string() + " ";
    return out.empty() ? out : "missing data files (python3-statsmodels, python3-sklearn): " + out;
}

// A quote character within the name is doubled: a"b becomes "a""b" for PostgreSQL and SQLite,
// while MariaDB doubles the backtick.
std::string quoteName(const std::string& name, Dialect dialect)
{
    const char q = dialect == Dialect::MariaDB ? '`' : '"';
    std::string out(1, q);
    for (const char c : name) {
        out += c;
        if (c == q) out += q;
    }
    return out + q;
}

void runSqliteScript(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases it, and the database is closed before the throw, so a
    // failing script leaks neither. Statements before the failing one keep their effect unless the
    // script opened a transaction.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("SQL script failed in " + file.string() + ": " + message);
}

std::string loadScript(Dialect dialect)
{
    const auto q = [&](const std::string& n) { return quoteName(n, dialect); };
    // Eight-byte types throughout: PostgreSQL's REAL has only four bytes and would round the
    // values, while SQLite's REAL has eight.
    const char* real = dialect == Dialect::PostgreSQL ? "double precision" : dialect == Dialect::MariaDB ? "DOUBLE" : "REAL";
    const char* text = dialect == Dialect::MariaDB ? "VARCHAR(40)" : "VARCHAR(40)";
    const char* engine = dialect == Dialect::MariaDB ? " ENGINE=InnoDB" : "";
    std::string sql;
    // Comes before the iris table, whose foreign key refers to it.
    sql += "CREATE TABLE " + q("iris_species") + " (" + q("species") + " INTEGER PRIMARY KEY, " + q("name") + " " +
           text + ")" + engine + ";\n";
    sql += "INSERT INTO " + q("iris_species") + " VALUES (0, 'setosa'), (1, 'versicolor'), (2, 'virginica');\n";
    for (const DebianDataSet& set : debianDataSets()) {
        sql += "CREATE TABLE " + q(set.name) + " (";
        for (std::size_t i = 0; i < set.columns.size(); ++i) sql += (i ? ", " : "") + q(set.columns[i]) + " " + real;
        if (set.name == "iris")
            sql += ", " + q("species") + " INTEGER, FOREIGN KEY (" + q("species") + ") REFERENCES " + q("iris_species") +
                   " (" + q("species") + ")";
        sql += std::string(")") + engine + ";\n";
        // At most 50 rows go into one INSERT: 178 rows make statements that start at 0, 50, 100
        // and 150, and the min in the inner loop cuts the last to 28.
        for (std::size_t r = 0; r < set.rows.size(); r += 50) {
            sql += "INSERT INTO " + q(set.name) + " VALUES ";
            for (std::size_t k = r; k < std::min(set.rows.size(), r + 50); ++k) {
                sql += k > r ? ", (" : "(";
                for (std::size_t i = 0; i < set.rows[k].size(); ++i) sql += (i ? ", " : "") + exact(set.rows[k][i]);
                // The target is written a second time as the species key. A row ending in 2 refers
                // to virginica, and a value other than 0, 1 or 2 would break the foreign key.
                if (set.name == "iris") sql += ", " + exact(set.rows[k].back());
                sql += ")";
            }
            sql += ";\n";
        }
    }
    sql += "CREATE TABLE " + q("periods") + " (" + q("yr") + " INTEGER NOT NULL, " + q("qtr") + " INTEGER NOT NULL, " +
           q("label") + " " + text + ", PRIMARY KEY (" + q("yr") + ", " + q("qtr") + "))" + engine + ";\n";
    sql += "INSERT INTO " + q("periods") + " VALUES (2020, 1, '2020Q1'), (2020, 2, '2020Q2'), (2021, 1, '2021Q1'), (2021, 2, '2021Q2');\n";
    // A foreign key of two columns, which must match a period as a pair; readings 1 and 5 share
    // the period 2020, 1.
    sql += "CREATE TABLE " + q("readings") + " (" + q("id") + " INTEGER PRIMARY KEY, " + q("yr") + " INTEGER, " +
           q("qtr") + " INTEGER, " + q("reading") + " " + real + ", FOREIGN KEY (" + q("yr") + ", " + q("qtr") +
           ") REFERENCES " + q("periods") + " (" + q("yr") + ", " + q("qtr") + "))" + engine + ";\n";
    sql += "INSERT INTO " + q("readings") + " VALUES (1, 2020, 1, 1.5), (2, 2020, 2, 2.5), (3, 2021, 1, 3.5), (4, 2021, 2, 4.5), (5, 2020, 1, 5.5);\n";
    sql += "CREATE TABLE " + q(kOddTable) + " (";
    for (std::size_t i = 0; i < kOddColumns.size(); ++i) sql += (i ? ", " : "") + q(kOddColumns[i]) + " INTEGER";
    sql += std::string(")") + engine + ";\n";
    // Four values a row, so kOddColumns must hold exactly four names.
    sql += "INSERT INTO " + q(kOddTable) + " VALUES (1, 2, 3, 4), (5, 6, 7, 8);\n";
    return sql;
}

// ---- servers ----------------------------------------------------------------

int DatabaseServer::run(const std::string& command, std::string* output, bool asService) const
{
    std::string line = command;
    // The whole command becomes one quoted argument, so its own quotes and redirections are read
    // by the inner shell under the service account. Without a service user it runs as the caller.
    if (asService && !serviceUser_.empty()) line = "runuser -u " + serviceUser_ + " -- sh -c " + shellQuote(command);
    line += " 2>&1";
    std::string out;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = out;
    // -1 stands for a shell that a signal ended, as it does above for one that could not be
    // started; other values are the command's own exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of ours for the server's account (none: it stays ours).
static void handFolder(const fs::path& folder, const std::string& user)
{
    if (user.empty()) return;
    const passwd* account = getpwnam(user.c_str());
    if (!account || chown(folder.c_str(), account->pw_uid, account->pw_gid) != 0)
        throw std::runtime_error("cannot hand " + folder.string() + " to " + user);
}

// mkdtemp gives the folder mode 0700, so after the handover only the service account and root get
// in. The servers' sockets lie in it, and a Linux socket path holds 108 bytes at most, so the
// prefix has to stay short.
void DatabaseServer::makeFolder(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    handFolder(folder_, serviceUser_);
}

void DatabaseServer::removeFolder()
{
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

namespace {

// Picks the greatest path as text, so 17 wins over 16. A missing folder sets ec instead of
// throwing, and the empty result makes the constructor skip.
std::string newestPostgresBin()
{
    std::string best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) best = bin.string();
    }
    return best;
}

void writeAs(const fs::path& path, const std::string& text, const std::string& user)
{
    writeFile(path, text);
    if (!user.empty()) {
        const passwd* account = getpwnam(user.c_str());
        if (account && chown(path.c_str(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + path.string() + " to " + user);
    }
}

}  // namespace

PostgresServer::PostgresServer()
{
    bin_ = newestPostgresBin();
    if (bin_.empty() || !fs::exists("/usr/bin/psql")) {
        // Missing programs are a reason to skip, not an error: the constructor returns with
        // available_ unset. Failures from here on throw.
        skipReason_ = "PostgreSQL's server programs (package postgresql) are not installed";
        return;
    }
    // PostgreSQL's server programs refuse to run as root, so root works through the postgres
    // account.
    if (geteuid() == 0) serviceUser_ = "postgres";
    makeFolder("quillmar-pg-");
    const std::string data = (folder_ / "data").string();
    std::string out;
    if (run(bin_ + "/initdb -D " + shellQuote(data) + " -A trust -U postgres -E UTF8 --locale=C --no-sync", &out) != 0)
        throw std::runtime_error("initdb failed: " + out);
    // The administrator comes in without a password, everyone else with one;
    // nothing but the socket in our folder.
    writeAs(fs::path(data) / "pg_hba.conf", "local all postgres trust\nlocal all all scram-sha-256\n", serviceUser_);
    // An empty listen_addresses turns TCP off; the port still forms the socket's file name, so
    // clients must give the same one. Without fsync a crash may ruin the data, which is thrown
    // away anyway.
    const std::string options = "-c listen_addresses='' -k " + folder_.string() + " -p " + std::to_string(kPort) +
                                " -c fsync=off -c full_page_writes=off -c synchronous_commit=off";
    // -w returns only when the server takes connections, or fails after 60 s. -l is needed beyond
    // the log: otherwise the server would inherit the pipe that run reads to its end, and run
    // would not return.
    if (run(bin_ + "/pg_ctl -D " + shellQuote(data) + " -l " + shellQuote((folder_ / "server.log").string()) +
                " -w -t 60 -o " + shellQuote(options) + " start",
            &out) != 0)
        throw std::runtime_error("the PostgreSQL server did not start: " + out);
    started_ = true;
    const std::string admin = "/usr/bin/psql -X -q -v ON_ERROR_STOP=1 -h " + shellQuote(folder_.string()) + " -p " +
                              std::to_string(kPort) + " -U postgres -d postgres -c ";
    // The user comes first, as the database names it as owner. Two calls are needed because psql
    // sends the statements of one -c as a single transaction, in which CREATE DATABASE is not
    // allowed.
    if (run(admin + shellQuote(std::string("CREATE USER ") + kUser + " PASSWORD '" + kPassword + "'"), &out) != 0 ||
        run(admin + shellQuote(std::string("CREATE DATABASE ") + kDatabase + " OWNER " + kUser), &out) != 0)
        throw std::runtime_error("cannot make the test database: " + out);
    available_ = true;
}

// The immediate mode skips the final checkpoint, since the data is deleted next; -w waits until
// the server is gone, so it no longer writes into the folder being removed.
PostgresServer::~PostgresServer()
{
    if (started_) run(bin_ + "/pg_ctl -D " + shellQuote((folder_ / "data").string()) + " -m immediate -w stop");
    removeFolder();
}

void PostgresServer::runScript(const std::string& sql)
{
    const fs::path file = folder_ / "script.sql";
    // psql runs under the service account, which must be able to read the file.
    writeAs(file, sql, serviceUser_);
    std::string out;
    // Tables belong to the test user, who reads them through ODBC.
    const int rc = run("PGPASSWORD=" + shellQuote(kPassword) + " /usr/bin/psql -X -q -v ON_ERROR_STOP=1 -h " +
                           shellQuote(folder_.string()) + " -p " + std::to_string(kPort) + " -U " + kUser + " -d " +
                           kDatabase + " -f " + shellQuote(file.string()),
                       &out);
    fs::remove(file);
    if (rc != 0) throw std::runtime_error("psql failed: " + out);
}

MariaDbServer::MariaDbServer()
{
    if (!fs::exists("/usr/sbin/mariadbd") || !fs::exists("/usr/bin/mariadb-install-db") || !fs::exists("/usr/bin/mariadb")) {
        skipReason_ = "MariaDB's server programs (package mariadb-server) are not installed";
        return;
    }
    if (geteuid() == 0) serviceUser_ = "mysql";
    makeFolder("quillmar-maria-");
    const std::string data = (folder_ / "data").string();
    // The server's temporary files go into our folder, which its account may
    // write: a TMPDIR of the caller's own (say a private one) it may not.
    const std::string temporary = (folder_ / "tmp").string();
    fs::create_directories(temporary);
    // makeFolder handed over the outer folder only; this one was made afterwards and still belongs
    // to the caller.
    handFolder(temporary, serviceUser_);
    const std::string user = serviceUser_.empty() ? std::string() : " --user=" + serviceUser_;
    std::string out;
    if (run("TMPDIR=" + shellQuote(temporary) + " /usr/bin/mariadb-install-db --no-defaults --datadir=" + shellQuote(data) + user +
                " --auth-root-authentication-method=normal --skip-test-db",
            &out, false) != 0)
        throw std::runtime_error("mariadb-install-db failed: " + out);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const std::string datadir = "--datadir=" + data;
        const std::string socket = "--socket=" + socketPath();
        const std::string pidFile = "--pid-file=" + (folder_ / "mysqld.pid").string();
        const std::string tmpdir = "--tmpdir=" + temporary;
        const std::string log = "--log-error=" + (folder_ / "error.log").string();
        const std::string account = "--user=" + (serviceUser_.empty() ? std::string(getpwuid(geteuid())->pw_name) : serviceUser_);
        execl("/usr/sbin/mariadbd", "mariadbd", "--no-defaults", datadir.c_str(), socket.c_str(), pidFile.c_str(),
              log.c_str(), tmpdir.c_str(), account.c_str(), "--skip-networking", "--skip-log-bin", "--innodb-buffer-pool-size=32M",
              "--innodb-log-file-size=8M", "--innodb-flush-log-at-trx-commit=0", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit keeps the child from running on in the parent's
        // code, and the loop below sees its end through waitpid.
        _exit(127);
    }
    pid_ = child;
    const std::string ping = "/usr/bin/mariadb-admin --no-defaults -S " + shellQuote(socketPath()) + " -u root ping";
    bool up = false;
    // 600 rounds of 100 ms make 60 s, plus the time the pings take.
    for (int i = 0; i < 600 && !up; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        // The server has ended and is collected here. pid_ goes to 0 because the system may give
        // the number to another process, which must not be waited for or killed.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            std::string log;
            try {
                log = readFile(folder_ / "error.log");
            } catch (const std::exception&) {
            }
            throw std::runtime_error("the MariaDB server stopped at start: " + log);
        }
        up = run(ping, nullptr, false) == 0;
    }
    if (!up) throw std::runtime_error("the MariaDB server did not answer within 60 s");
    const std::string sql = std::string("CREATE DATABASE ") + kDatabase + "; CREATE USER '" + kUser +
                            "'@'localhost' IDENTIFIED BY '" + kPassword + "'; GRANT ALL ON " + kDatabase + ".* TO '" +
                            kUser + "'@'localhost';";
    if (run("/usr/bin/mariadb --no-defaults -S " + shellQuote(socketPath()) + " -u root -e " + shellQuote(sql), &out,
            false) != 0)
        throw std::runtime_error("cannot make the test database: " + out);
    available_ = true;
}

MariaDbServer::~MariaDbServer()
{
    // Asks for an orderly shutdown and polls for 300 times 100 ms, 30 s; a server still there is
    // killed. Either way waitpid collects it before its folder goes.
    if (pid_ > 0) {
        run("/usr/bin/mariadb-admin --no-defaults -S " + shellQuote(socketPath()) + " -u root shutdown", nullptr, false);
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    removeFolder();
}

void MariaDbServer::runScript(const std::string& sql)
{
    const fs::path file = folder_ / "script.sql";
    writeFile(file, sql);
    std::string out;
    // The client runs as the caller, so the file needs no handover. Reading from a file puts it in
    // batch mode, where it stops at the first failing statement with a nonzero exit code.
    const int rc = run("/usr/bin/mariadb --no-defaults -S " + shellQuote(socketPath()) + " -u root " + kDatabase + " < " +
                           shellQuote(file.string()),
                       &out, false);
    fs::remove(file);
    if (rc != 0) throw std::runtime_error("mariadb failed: " + out);
}

// ---- ODBC configuration --------------------------------------------------------

OdbcConfig::OdbcConfig()
{
    std::string tmpl = (fs::temp_directory_path() / "quillmar-odbc-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    // The names become the section headings of odbcinst.ini, so a data source must give its driver
    // in exactly this spelling, as addServer does.
    const std::pair<const char*, const char*> known[] = {{"SQLite3", "libsqlite3odbc.so"},
                                                         {"PostgreSQL Unicode", "psqlodbcw.so"},
                                                         {"MariaDB Unicode", "libmaodbc.so"},
                                                         {"FreeTDS", "libtdsodbc.so"},
                                                         {"MDBTools", "libmdbodbc.so"}};
    const fs::path places[] = {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                               "/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib/odbc", "/usr/lib"};
    for (const auto& [name, library] : known) {
        for (const fs::path& place : places) {
            // The first place that has the library wins; a driver found nowhere is left out of
            // both the list and the file.
            if (!fs::exists(place / library)) continue;
            drivers_.push_back(name);
            driverText_ += std::string("[") + name + "]\nDriver=" + (place / library).string() + "\n\n";
            break;
        }
    }
}

// Takes the files away that ODBCSYSINI and ODBCINI point to, so the object has to live as long as
// connections are being opened.
OdbcConfig::~OdbcConfig()
{
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void OdbcConfig::addDataSource(const std::string& name, const std::string& driver,
                               const std::vector<std::pair<std::string, std::string>>& attributes)
{
    dataSources_ += "[" + name + "]\nDriver=" + driver + "\n";
    for (const auto& [key, value] : attributes) dataSources_ += key + "=" + value + "\n";
    dataSources_ += "\n";
}

void OdbcConfig::addServer(const PostgresServer& server)
{
    // A folder as Servername makes the driver use the socket in it, and Port completes the
    // socket's name. User and password are not stored here; whoever connects has to give them.
    addDataSource("QlmPostgres", "PostgreSQL Unicode",
                  {{"Servername", server.socketFolder()},
                   {"Port", std::to_string(PostgresServer::kPort)},
                   {"Database", DatabaseServer::kDatabase}});
}

void OdbcConfig::addServer(const MariaDbServer& server)
{
    addDataSource("QlmMariaDB", "MariaDB Unicode", {{"Socket", server.socketPath()}, {"Database", DatabaseServer::kDatabase}});
}

void OdbcConfig::write()
{
    writeFile(folder_ / "odbcinst.ini", driverText_);
    // The data sources as the user's; the system's list stays empty.
    writeFile(folder_ / "odbc.ini", "");
    // Data sources added after this call need another write. The variables set below hold for this
    // process and the programs it starts later.
    writeFile(folder_ / "user-odbc.ini", dataSources_);
    setenv("ODBCSYSINI", folder_.c_str(), 1);
    setenv("ODBCINI", (folder_ / "user-odbc.ini").c_str(), 1);
}

}  // namespace qlmtest
