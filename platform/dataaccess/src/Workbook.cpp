// Workbooks: .xlsx and .ods read in process through libzip and pugixml, .xls
// through FreeXL in a child process of our own. Archive member names are only
// looked up, never turned into paths; sizes and cell positions are checked
// before anything is allocated for them.
#include "Internal.h"
#include "XlsStream.h"

#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <pugixml.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

extern char** environ;

namespace DataAccess {

namespace {

using xlsstream::kMaxCells;
using xlsstream::kMaxColumns;
using xlsstream::kMaxRows;
constexpr zip_uint64_t kMaxMemberBytes = 1ull << 30;
// The most the .xls reader may answer.
constexpr std::size_t kMaxStreamBytes = std::size_t{1} << 32;

[[noreturn]] void bad(const std::string& path, const std::string& why)
{
    qlm::raise(ErrBadFile, kSource, "The workbook " + qlm::outsideText(path) + " cannot be read: " + why);
}

// Cells of one sheet, row by row; a row holds cells up to its last one.
struct Grid {
    std::string name;
    std::vector<std::vector<qlm::Variant>> rows;
    std::size_t cells = 0;

    void set(const std::string& path, std::size_t row, std::size_t column, qlm::Variant value)
    {
        if (row >= kMaxRows || column >= kMaxColumns) bad(path, "a cell lies outside the largest sheet.");
        if (rows.size() <= row) rows.resize(row + 1);
        auto& r = rows[row];
        if (r.size() <= column) {
            cells += column + 1 - r.size();
            if (cells > kMaxCells) bad(path, "the sheet holds too many cells.");
            r.resize(column + 1, qlm::Variant::null());
        }
        r[column] = std::move(value);
    }
};

MemoryTable toTable(Grid grid)
{
    MemoryTable table;
    table.Name = grid.name;
    std::size_t width = 0;
    for (const auto& r : grid.rows) width = std::max(width, r.size());
    // Rows with nothing in them at the end are not records.
    while (!grid.rows.empty() &&
           std::all_of(grid.rows.back().begin(), grid.rows.back().end(), [](const qlm::Variant& v) { return v.isNull(); }))
        grid.rows.pop_back();
    for (std::size_t c = 0; c < width; ++c) {
        ColumnInfo info;
        const qlm::Variant head =
            !grid.rows.empty() && c < grid.rows[0].size() ? grid.rows[0][c] : qlm::Variant::null();
        if (head.isNull()) info.Name = "F" + std::to_string(c + 1);
        else if (head.type() == qlm::VarType::Double) info.Name = qlm::number::toTextExact(head.toDouble());
        else info.Name = head.toText();
        if (info.Name.empty()) info.Name = "F" + std::to_string(c + 1);
        info.Position = static_cast<std::int32_t>(c + 1);
        bool numbers = true, booleans = true, any = false;
        for (std::size_t r = 1; r < grid.rows.size(); ++r) {
            if (c >= grid.rows[r].size() || grid.rows[r][c].isNull()) continue;
            any = true;
            const auto t = grid.rows[r][c].type();
            if (t != qlm::VarType::Double) numbers = false;
            if (t != qlm::VarType::Boolean) booleans = false;
        }
        info.Type = !any || numbers ? adDouble : booleans ? adBoolean : adVarWChar;
        info.TypeName = info.Type == adDouble ? "DOUBLE" : info.Type == adBoolean ? "BIT" : "VARCHAR";
        table.Columns.push_back(std::move(info));
    }
    for (std::size_t r = 1; r < grid.rows.size(); ++r) {
        std::vector<qlm::Variant> row(width, qlm::Variant::null());
        for (std::size_t c = 0; c < grid.rows[r].size(); ++c) {
            qlm::Variant& v = grid.rows[r][c];
            if (!v.isNull() && table.Columns[c].Type == adVarWChar && v.type() == qlm::VarType::Double)
                row[c] = qlm::Variant(qlm::number::toTextExact(v.toDouble()));
            else if (!v.isNull() && table.Columns[c].Type == adVarWChar && v.type() == qlm::VarType::Boolean)
                row[c] = qlm::Variant(std::string(v.toBool() ? "TRUE" : "FALSE"));
            else row[c] = std::move(v);
        }
        table.Rows.push_back(std::move(row));
    }
    return table;
}

std::optional<double> parseNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '+')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> timeOfDay(const std::string& text)
{
    unsigned h = 0, m = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "%u:%u:%lf", &h, &m, &s) != 3) return std::nullopt;
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

// ---- .xls ---------------------------------------------------------------
// FreeXL reads the file in a child process of our own (quillmar-xls-reader,
// beside this library); its answer is checked here as any outside input.

std::mutex readerMutex;
detail::XlsReaderSettings& readerSettings()
{
    // The project's libraries share one folder; the reader is installed there.
    static detail::XlsReaderSettings settings{qlm::Registry::libraryFolder() + "quillmar-xls-reader",
                                              std::chrono::seconds(120)};
    return settings;
}

class Cursor {
public:
    Cursor(const std::string& path, std::string_view bytes) : path_(path), bytes_(bytes) {}
    std::size_t left() const { return bytes_.size() - at_; }
    [[noreturn]] void malformed() const { bad(path_, "the answer of its reader is malformed."); }
    std::string_view take(std::size_t n)
    {
        if (n > left()) malformed();
        const std::string_view out = bytes_.substr(at_, n);
        at_ += n;
        return out;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
    std::uint32_t u32()
    {
        const std::string_view b = take(4);
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return v;
    }
    std::uint64_t u64()
    {
        const std::uint64_t low = u32();
        return low | (std::uint64_t{u32()} << 32);
    }
    std::string text() { return std::string(take(u32())); }
    void expect(const char (&word)[4])
    {
        if (take(4) != std::string_view(word, 4)) malformed();
    }

private:
    const std::string& path_;
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Why the reader stopped, from its exit status.
std::string readerFailure(int code)
{
    using namespace xlsstream;
    switch (code) {
    case Password: return "it is protected by a password.";
    case NoSheets: return "it holds no sheets.";
    case NoSheetName: return "a sheet has no name.";
    case NoSelect: return "a sheet cannot be selected.";
    case NoSize: return "a sheet has no size.";
    case TooLarge: return "a sheet is larger than the largest sheet.";
    case BadCell: return "a cell cannot be read.";
    default: return "it is damaged or not an Excel 97-2003 workbook.";
    }
}

std::string tooLong(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    return "its reader took longer than " + (ms % 1000 ? std::to_string(ms) + " ms." : std::to_string(ms / 1000) + " s.");
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Runs the reader on the file; its stdout, or an error for any way it fails.
std::string runXlsReader(const std::string& path)
{
    const detail::XlsReaderSettings settings = detail::xlsReaderSettings();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) bad(path, "its reader cannot be started.");
    Descriptor in{ends[0]}, out{ends[1]};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd, 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // A group of its own, so that a time-out ends whatever it started too.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string program = settings.program, file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    out.reset();
    if (spawned != 0)
        bad(path, "its reader " + qlm::outsideText(program) + " cannot be started (" + std::strerror(spawned) + ").");

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + settings.timeout;
    const auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    };
    std::string bytes;
    std::string failure;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const auto wait = remaining();
        if (wait <= 0) {
            failure = tooLong(settings.timeout);
            break;
        }
        pollfd p{in.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(wait, 1000)));
        if (ready < 0 && errno != EINTR) {
            failure = "its reader cannot be heard.";
            break;
        }
        if (ready <= 0) continue;
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            failure = "its reader cannot be heard.";
            break;
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxStreamBytes) {
            failure = "it holds more than a workbook may.";
            break;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    in.reset();
    if (!failure.empty()) ::kill(-pid, SIGKILL);
    // The reader has closed its output; give it the rest of the time to end.
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            bad(path, "its reader is lost.");
        }
        if (done == 0 && remaining() <= 0) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (failure.empty())
                failure = tooLong(settings.timeout);
            break;
        }
        if (done == 0) ::usleep(2000);
    }
    if (!failure.empty()) bad(path, failure);
    if (WIFSIGNALED(status))
        bad(path, "it is damaged or not an Excel 97-2003 workbook (its reader stopped on signal " +
                      std::to_string(WTERMSIG(status)) + ").");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bad(path, readerFailure(WEXITSTATUS(status)));
    return bytes;
}

std::vector<MemoryTable> readXls(const std::string& path)
{
    return detail::decodeXlsStream(path, runXlsReader(path));
}

// ---- zip members ----------------------------------------------------------

class Archive {
public:
    explicit Archive(const std::string& path) : path_(path)
    {
        int error = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!zip_) bad(path, "it is damaged or not a workbook archive.");
    }
    ~Archive()
    {
        if (zip_) zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool has(const std::string& name) { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    std::string read(const std::string& name)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            bad(path_, "its part " + qlm::outsideText(name) + " is missing.");
        if (st.size > kMaxMemberBytes) bad(path_, "its part " + qlm::outsideText(name) + " is too large.");
        zip_file_t* file = zip_fopen(zip_, name.c_str(), 0);
        if (!file) bad(path_, "its part " + qlm::outsideText(name) + " cannot be opened.");
        std::string out(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t got = out.empty() ? 0 : zip_fread(file, out.data(), out.size());
        char extra = 0;
        const zip_int64_t more = zip_fread(file, &extra, 1);
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(out.size()) || more != 0)
            bad(path_, "its part " + qlm::outsideText(name) + " is damaged.");
        return out;
    }

    pugi::xml_document xml(const std::string& name)
    {
        const std::string text = read(name);
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype))
            bad(path_, "its part " + qlm::outsideText(name) + " is not well-formed XML.");
        return doc;
    }

private:
    std::string path_;
    zip_t* zip_ = nullptr;
};

// The element's name without its namespace prefix.
const char* local(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}
bool is(const pugi::xml_node& node, const char* name) { return std::strcmp(local(node), name) == 0; }
pugi::xml_node child(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && is(c, name)) return c;
    return {};
}
const char* attribute(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        const char* colon = std::strrchr(n, ':');
        if (std::strcmp(colon ? colon + 1 : n, name) == 0) return a.value();
    }
    return nullptr;
}
// The text of every element of that local name below the node, in order.
void texts(const pugi::xml_node& node, const char* name, std::string& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (is(c, "rPh")) continue;  // phonetic hints are not the cell's text
        if (is(c, name)) out += c.text().get();
        else texts(c, name, out);
    }
}

// Every piece of character data below the node, in document order.
void allText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
        else if (c.type() == pugi::node_element) {
            if (is(c, "s")) out += ' ';
            else allText(c, out);
        }
    }
}

// ---- .xlsx --------------------------------------------------------------

std::vector<MemoryTable> readXlsx(const std::string& path, Archive& zip)
{
    std::vector<std::string> shared;
    if (zip.has("xl/sharedStrings.xml")) {
        const pugi::xml_document doc = zip.xml("xl/sharedStrings.xml");
        for (pugi::xml_node si = child(doc.document_element(), "si"); si; si = si.next_sibling()) {
            if (!is(si, "si")) continue;
            std::string text;
            texts(si, "t", text);
            shared.push_back(std::move(text));
        }
    }
    std::map<std::string, std::string> targets;  // relationship id -> member name
    {
        const pugi::xml_document rels = zip.xml("xl/_rels/workbook.xml.rels");
        for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling()) {
            const char* id = attribute(r, "Id");
            const char* target = attribute(r, "Target");
            if (!id || !target) continue;
            std::string member = target;
            if (!member.empty() && member.front() == '/') member.erase(0, 1);
            else member = "xl/" + member;
            targets[id] = member;
        }
    }
    const pugi::xml_document book = zip.xml("xl/workbook.xml");
    const pugi::xml_node sheets = child(book.document_element(), "sheets");
    if (!sheets) bad(path, "its workbook part lists no sheets.");
    std::vector<MemoryTable> out;
    for (pugi::xml_node sheet = sheets.first_child(); sheet; sheet = sheet.next_sibling()) {
        if (!is(sheet, "sheet")) continue;
        const char* name = attribute(sheet, "name");
        const char* rid = attribute(sheet, "id");
        if (!name || !rid || !targets.count(rid)) bad(path, "a sheet has no part of its own.");
        Grid grid;
        grid.name = name;
        const pugi::xml_document doc = zip.xml(targets[rid]);
        const pugi::xml_node data = child(doc.document_element(), "sheetData");
        std::size_t nextRow = 0;
        for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
            if (!is(row, "row")) continue;
            std::size_t r = nextRow;
            if (const char* rr = attribute(row, "r")) {
                std::size_t n = 0;
                const auto [end, ec] = std::from_chars(rr, rr + std::strlen(rr), n);
                if (ec != std::errc() || *end || n < 1 || n > kMaxRows) bad(path, "a row has no valid number.");
                r = n - 1;
            }
            nextRow = r + 1;
            std::size_t nextColumn = 0;
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (!is(c, "c")) continue;
                std::size_t column = nextColumn;
                if (const char* ref = attribute(c, "r")) {
                    std::size_t n = 0;
                    const char* p = ref;
                    for (; *p >= 'A' && *p <= 'Z'; ++p) {
                        n = n * 26 + static_cast<std::size_t>(*p - 'A' + 1);
                        if (n > kMaxColumns) bad(path, "a cell lies outside the largest sheet.");
                    }
                    if (n == 0) bad(path, "a cell has no valid reference.");
                    column = n - 1;
                }
                nextColumn = column + 1;
                const std::string type = attribute(c, "t") ? attribute(c, "t") : "n";
                const pugi::xml_node v = child(c, "v");
                qlm::Variant value;
                if (type == "inlineStr") {
                    std::string text;
                    texts(child(c, "is"), "t", text);
                    value = qlm::Variant(std::move(text));
                } else if (!v) {
                    continue;  // empty
                } else if (type == "s") {
                    std::size_t index = 0;
                    const char* t = v.text().get();
                    const auto [end, ec] = std::from_chars(t, t + std::strlen(t), index);
                    if (ec != std::errc() || *end || index >= shared.size()) bad(path, "a cell names a text that is not there.");
                    value = qlm::Variant(shared[index]);
                } else if (type == "b") {
                    value = qlm::Variant(std::strcmp(v.text().get(), "1") == 0);
                } else if (type == "str" || type == "e") {
                    value = qlm::Variant(std::string(v.text().get()));
                } else if (type == "d") {
                    const auto serial = detail::isoDateSerial(v.text().get());
                    value = serial ? qlm::Variant(*serial) : qlm::Variant(std::string(v.text().get()));
                } else {
                    const auto number = parseNumber(v.text().get());
                    if (!number) bad(path, "a number cell holds no number.");
                    value = qlm::Variant(*number);
                }
                grid.set(path, r, column, std::move(value));
            }
        }
        out.push_back(toTable(std::move(grid)));
    }
    return out;
}

// ---- .ods ---------------------------------------------------------------

std::size_t repeat(const pugi::xml_node& node, const char* name, const std::string& path)
{
    const char* text = attribute(node, name);
    if (!text) return 1;
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), n);
    if (ec != std::errc() || *end || n < 1) bad(path, "a repeat count is not a number.");
    return n;
}

void readOdsRows(const pugi::xml_node& parent, Grid& grid, std::size_t& r, const std::string& path)
{
    for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling()) {
        if (is(row, "table-header-rows") || is(row, "table-row-group") || is(row, "table-rows")) {
            readOdsRows(row, grid, r, path);
            continue;
        }
        if (!is(row, "table-row")) continue;
        const std::size_t rowsRepeated = repeat(row, "number-rows-repeated", path);
        // Cells of one instance of the row: (column, value) pairs.
        std::vector<std::pair<std::size_t, qlm::Variant>> cells;
        std::size_t column = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!is(cell, "table-cell") && !is(cell, "covered-table-cell")) continue;
            const std::size_t columnsRepeated = repeat(cell, "number-columns-repeated", path);
            const char* type = attribute(cell, "value-type");
            qlm::Variant value;
            bool empty = false;
            if (!type) {
                empty = true;
            } else if (!std::strcmp(type, "float") || !std::strcmp(type, "percentage") || !std::strcmp(type, "currency")) {
                const char* v = attribute(cell, "value");
                const auto number = v ? parseNumber(v) : std::nullopt;
                if (!number) bad(path, "a number cell holds no number.");
                value = qlm::Variant(*number);
            } else if (!std::strcmp(type, "boolean")) {
                const char* v = attribute(cell, "boolean-value");
                value = qlm::Variant(v && !std::strcmp(v, "true"));
            } else if (!std::strcmp(type, "date")) {
                const char* v = attribute(cell, "date-value");
                const auto serial = v ? detail::isoDateSerial(v) : std::nullopt;
                value = serial ? qlm::Variant(*serial) : qlm::Variant(std::string(v ? v : ""));
            } else {
                std::string text;
                bool first = true;
                for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) {
                    if (!is(p, "p")) continue;
                    if (!first) text += '\n';
                    first = false;
                    allText(p, text);
                }
                value = qlm::Variant(std::move(text));
            }
            if (!empty) {
                if (column + columnsRepeated > kMaxColumns) bad(path, "a cell lies outside the largest sheet.");
                for (std::size_t k = 0; k < columnsRepeated; ++k) cells.emplace_back(column + k, value);
            }
            column += std::min(columnsRepeated, kMaxColumns + 1);
        }
        if (!cells.empty()) {
            if (r + rowsRepeated > kMaxRows) bad(path, "a row lies outside the largest sheet.");
            for (std::size_t k = 0; k < rowsRepeated; ++k)
                for (const auto& [c, v] : cells) grid.set(path, r + k, c, v);
        }
        r += std::min(rowsRepeated, kMaxRows + 1);
    }
}

std::vector<MemoryTable> readOds(const std::string& path, Archive& zip)
{
    const pugi::xml_document doc = zip.xml("content.xml");
    const pugi::xml_node spreadsheet = child(child(doc.document_element(), "body"), "spreadsheet");
    if (!spreadsheet) bad(path, "it holds no spreadsheet.");
    std::vector<MemoryTable> out;
    for (pugi::xml_node table = spreadsheet.first_child(); table; table = table.next_sibling()) {
        if (!is(table, "table")) continue;
        Grid grid;
        const char* name = attribute(table, "name");
        grid.name = name ? name : "Sheet" + std::to_string(out.size() + 1);
        std::size_t r = 0;
        readOdsRows(table, grid, r, path);
        out.push_back(toTable(std::move(grid)));
    }
    return out;
}

class WorkbookConnection final : public MemoryConnection {
public:
    explicit WorkbookConnection(std::vector<MemoryTable> sheets) : MemoryConnection("Spreadsheet", std::move(sheets)) {}
    std::string IdentifierQuote() const override { return "["; }
};

}  // namespace

Workbook readWorkbook(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) qlm::raise(ErrBadFile, kSource, "The workbook " + qlm::outsideText(path) + " cannot be opened.");
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    in.close();
    static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    Workbook book;
    if (got == 8 && std::memcmp(head, ole, 8) == 0) {
        book.Sheets = readXls(path);
        return book;
    }
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) {
        Archive zip(path);
        if (zip.has("xl/workbook.xml")) book.Sheets = readXlsx(path, zip);
        else if (zip.has("content.xml")) book.Sheets = readOds(path, zip);
        else bad(path, "the archive is neither an Excel nor an OpenDocument workbook.");
        return book;
    }
    bad(path, "it is not an Excel or OpenDocument workbook.");
}

namespace detail {

XlsReaderSettings xlsReaderSettings()
{
    std::lock_guard lock(readerMutex);
    return readerSettings();
}

XlsReaderSettings setXlsReaderSettings(XlsReaderSettings settings)
{
    std::lock_guard lock(readerMutex);
    std::swap(readerSettings(), settings);
    return settings;
}

std::vector<MemoryTable> decodeXlsStream(const std::string& path, std::string_view bytes)
{
    using xlsstream::Tag;
    Cursor in(path, bytes);
    in.expect(xlsstream::kMagic);
    if (in.u8() != xlsstream::kVersion) in.malformed();
    const std::uint32_t count = in.u32();
    // A sheet takes at least its name's length and its size.
    if (count > xlsstream::kMaxSheets || count > in.left() / 12) in.malformed();
    std::vector<MemoryTable> out;
    out.reserve(count);
    for (std::uint32_t s = 0; s < count; ++s) {
        Grid grid;
        grid.name = in.text();
        const std::size_t rows = in.u32(), columns = in.u32();
        if (rows > kMaxRows || columns > kMaxColumns || rows * columns > kMaxCells)
            bad(path, "a sheet is larger than the largest sheet.");
        const std::size_t cells = rows * columns;
        for (std::size_t at = 0; at < cells;) {
            const auto tag = static_cast<Tag>(in.u8());
            qlm::Variant value;
            switch (tag) {
            case Tag::Empty: {
                const std::uint32_t n = in.u32();
                if (n == 0 || n > cells - at) in.malformed();
                at += n;
                continue;
            }
            case Tag::Integer: value = qlm::Variant(static_cast<double>(static_cast<std::int32_t>(in.u32()))); break;
            case Tag::Double: value = qlm::Variant(std::bit_cast<double>(in.u64())); break;
            case Tag::Text: value = qlm::Variant(in.text()); break;
            case Tag::DateText: {
                const std::string text = in.text();
                const auto serial = isoDateSerial(text);
                value = serial ? qlm::Variant(*serial) : qlm::Variant(text);
                break;
            }
            case Tag::TimeText: {
                const std::string text = in.text();
                const auto serial = timeOfDay(text);
                value = serial ? qlm::Variant(*serial) : qlm::Variant(text);
                break;
            }
            default: in.malformed();
            }
            grid.set(path, at / columns, at % columns, std::move(value));
            ++at;
        }
        out.push_back(toTable(std::move(grid)));
    }
    in.expect(xlsstream::kEnd);
    if (in.left() != 0) in.malformed();
    return out;
}

ConnectionPtr openWorkbook(const std::map<std::string, std::string>& attributes, const OpenOptions&)
{
    const auto source = attributes.find("data source");
    if (source == attributes.end() || source->second.empty())
        qlm::raise(ErrConnect, kSource, "The connection text names no workbook.");
    return std::make_shared<WorkbookConnection>(readWorkbook(source->second).Sheets);
}

}  // namespace detail

}  // namespace DataAccess
