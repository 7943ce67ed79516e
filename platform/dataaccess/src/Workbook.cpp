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
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pugixml.hpp>
#include <signal.h>
#include <spawn.h>
#include <string_view>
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

[[noreturn, gnu::cold]] void bad(const std::string& path, const std::string& why)
{
    qlm::raise(ErrBadFile, kSource, "The workbook " + qlm::outsideText(path) + " cannot be read: " + why);
}

// Cells of one sheet, row by row; a row holds cells up to its last one.
struct Grid {
    std::string name;
    std::vector<std::vector<qlm::Variant>> rows;
    std::size_t cells = 0;
    // What the values below the first row are, column by column, noted as
    // they are set: any, all numbers, all Booleans. A value set over
    // another one makes them unknown (found again from the rows).
    std::vector<char> any, numbers, booleans;
    bool kindsKnown = true;

    void note(std::size_t row, std::size_t column, const qlm::Variant& value)
    {
        if (row == 0 || !kindsKnown) return;
        const auto t = value.type();
        if (t == qlm::VarType::Null) return;
        if (any.size() <= column) {
            any.resize(column + 1, 0);
            numbers.resize(column + 1, 1);
            booleans.resize(column + 1, 1);
        }
        any[column] = 1;
        if (t != qlm::VarType::Double) numbers[column] = 0;
        if (t != qlm::VarType::Boolean) booleans[column] = 0;
    }

    // The row whose next cell is `column` when numbers can be put there at
    // once: below the first row, the row's cells so far before it, the
    // kinds known. A new row is made here (its first cell), with room for as
    // many cells as the row before it holds, as set() gives it. Whoever puts
    // a number there keeps to the row's room and to the columns noted
    // (`any`), counts the cell and notes it as number() does.
    std::vector<qlm::Variant>* numberRow(std::size_t row, std::size_t column)
    {
        if (row == 0 || !kindsKnown || column >= any.size()) return nullptr;
        if (row == rows.size() && column == 0 && row < kMaxRows) {
            auto& r = rows.emplace_back();
            r.reserve(std::max<std::size_t>(1, rows[row - 1].size()));
            return &r;
        }
        if (row < rows.size() && rows[row].size() == column && rows[row].capacity() > column) return &rows[row];
        return nullptr;
    }

    // A number in a cell, as set() puts it, by numberRow() where it can.
    void number(const std::string& path, std::size_t row, std::size_t column, double value)
    {
        if (std::vector<qlm::Variant>* r = numberRow(row, column)) {
            if (++cells > kMaxCells) bad(path, "the sheet holds too many cells.");
            r->emplace_back(value);
            any[column] = 1;
            booleans[column] = 0;
            return;
        }
        set(path, row, column, value);
    }

    // The cell's value is made from `value` (a qlm::Variant or what makes one).
    template <class Value>
    void set(const std::string& path, std::size_t row, std::size_t column, Value&& value)
    {
        if (row >= kMaxRows || column >= kMaxColumns) bad(path, "a cell lies outside the largest sheet.");
        if (rows.size() <= row) rows.resize(row + 1);
        auto& r = rows[row];
        // Most cells come in order: the next one of their row.
        if (r.size() == column && r.capacity() > column) {
            if (++cells > kMaxCells) bad(path, "the sheet holds too many cells.");
            note(row, column, r.emplace_back(std::forward<Value>(value)));
            return;
        }
        if (r.size() > column && !r[column].isNull()) kindsKnown = false;
        if (r.size() <= column) {
            cells += column + 1 - r.size();
            if (cells > kMaxCells) bad(path, "the sheet holds too many cells.");
            // A new row gets room for as many cells as the row before it
            // holds (counted above), so most rows are sized once.
            if (r.capacity() <= column)
                r.reserve(std::max(column + 1, r.empty() && row > 0 ? rows[row - 1].size() : 0));
            r.resize(column + 1, qlm::Variant::null());
        }
        r[column] = qlm::Variant(std::forward<Value>(value));
        note(row, column, r[column]);
    }
};

// The sheet as a table: its first row the names, the others the records,
// moved (not copied) from the grid.
MemoryTable toTable(Grid grid)
{
    MemoryTable table;
    table.Name = std::move(grid.name);
    std::size_t width = 0;
    for (const auto& r : grid.rows) width = std::max(width, r.size());
    // Rows with nothing in them at the end are not records.
    while (!grid.rows.empty() &&
           std::all_of(grid.rows.back().begin(), grid.rows.back().end(), [](const qlm::Variant& v) { return v.isNull(); }))
        grid.rows.pop_back();
    // What each column's values are: as noted, else from one pass over the records.
    std::vector<char>& numbers = grid.numbers;
    std::vector<char>& booleans = grid.booleans;
    std::vector<char>& any = grid.any;
    if (!grid.kindsKnown) {
        numbers.assign(width, 1);
        booleans.assign(width, 1);
        any.assign(width, 0);
    }
    numbers.resize(width, 1);
    booleans.resize(width, 1);
    any.resize(width, 0);
    for (std::size_t r = 1; !grid.kindsKnown && r < grid.rows.size(); ++r) {
        const auto& row = grid.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const auto t = row[c].type();
            if (t == qlm::VarType::Null) continue;
            any[c] = 1;
            if (t != qlm::VarType::Double) numbers[c] = 0;
            if (t != qlm::VarType::Boolean) booleans[c] = 0;
        }
    }
    for (std::size_t c = 0; c < width; ++c) {
        ColumnInfo info;
        const qlm::Variant head =
            !grid.rows.empty() && c < grid.rows[0].size() ? grid.rows[0][c] : qlm::Variant::null();
        if (head.isNull()) info.Name = "F" + std::to_string(c + 1);
        else if (head.type() == qlm::VarType::Double) info.Name = qlm::number::toTextExact(head.toDouble());
        else info.Name = head.toText();
        if (info.Name.empty()) info.Name = "F" + std::to_string(c + 1);
        info.Position = static_cast<std::int32_t>(c + 1);
        info.Type = !any[c] || numbers[c] ? adDouble : booleans[c] ? adBoolean : adVarWChar;
        info.TypeName = info.Type == adDouble ? "DOUBLE" : info.Type == adBoolean ? "BIT" : "VARCHAR";
        table.Columns.push_back(std::move(info));
    }
    if (grid.rows.size() > 1) table.Rows.reserve(grid.rows.size() - 1);
    const bool texts =
        std::any_of(table.Columns.begin(), table.Columns.end(), [](const ColumnInfo& c) { return c.Type == adVarWChar; });
    for (std::size_t r = 1; r < grid.rows.size(); ++r) {
        std::vector<qlm::Variant>& row = grid.rows[r];
        for (std::size_t c = 0; texts && c < row.size(); ++c) {
            if (table.Columns[c].Type != adVarWChar) continue;
            qlm::Variant& v = row[c];
            if (v.type() == qlm::VarType::Double) v = qlm::Variant(qlm::number::toTextExact(v.toDouble()));
            else if (v.type() == qlm::VarType::Boolean) v = qlm::Variant(std::string(v.toBool() ? "TRUE" : "FALSE"));
        }
        row.resize(width, qlm::Variant::null());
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

// Decodes the reader's answer as it arrives, so that the cells are taken
// while the reader still writes. Every count and length is checked against
// the limits before anything is allocated for it. A fault is kept and
// raised by finish(), once the answer has ended: the reader's own failure
// (its exit status) is told first, and the faults come in the order a
// decoding of the whole answer at once finds them.
class XlsDecoder {
public:
    explicit XlsDecoder(const std::string& path) : path_(path) {}

    void feed(std::string_view bytes)
    {
        total_ += bytes.size();
        if (fault_) return;
        // The piece is decoded where it lies; only what does not end in it
        // (part of an item) is kept, to be joined with the next piece.
        const bool joined = !buffer_.empty();
        if (!joined) {
            data_ = bytes.data();
            size_ = bytes.size();
        } else {
            buffer_.append(bytes);
            data_ = buffer_.data();
            size_ = buffer_.size();
        }
        at_ = 0;
        decode();
        if (fault_) {
            buffer_.clear();
        } else if (joined) {
            buffer_.erase(0, at_);
        } else {
            buffer_.assign(data_ + at_, size_ - at_);
        }
        data_ = nullptr;
        size_ = at_ = 0;
    }

    std::vector<MemoryTable> finish()
    {
        // A sheet takes at least its name's length and its size.
        if (state_ > State::Count && count_ > (total_ - kHeadBytes) / 12) bad(path_, kMalformed);
        if (fault_) bad(path_, *fault_);
        if (state_ != State::Done || !buffer_.empty()) bad(path_, kMalformed);
        return std::move(sheets_);
    }

private:
    enum class State { Head, Count, Name, Size, Cells, End, Done };
    static constexpr const char* kMalformed = "the answer of its reader is malformed.";
    static constexpr std::size_t kHeadBytes = 9;  // magic, version, sheet count

    std::size_t left() const { return size_ - at_; }
    // The little-endian number of `sizeof(T)` bytes at p.
    template <class T>
    static T load(const char* p)
    {
        T v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, p, sizeof v);
        } else {
            for (std::size_t i = sizeof v; i-- > 0;) v = static_cast<T>((v << 8) | static_cast<unsigned char>(p[i]));
        }
        return v;
    }
    // The value of the number cell at p (its tag first) within `left`
    // bytes, and the bytes the cell takes: 0 when no whole number cell
    // begins there.
    static std::size_t numberCell(const char* p, std::size_t left, double& value)
    {
        using xlsstream::Tag;
        const auto tag = static_cast<Tag>(p[0]);
        if (tag == Tag::Double && left >= 9) {
            value = std::bit_cast<double>(load<std::uint64_t>(p + 1));
            return 9;
        }
        if (tag == Tag::Integer && left >= 5) {
            value = static_cast<double>(static_cast<std::int32_t>(load<std::uint32_t>(p + 1)));
            return 5;
        }
        return 0;
    }
    std::uint32_t u32(std::size_t offset) const { return load<std::uint32_t>(data_ + at_ + offset); }
    std::uint64_t u64(std::size_t offset) const { return load<std::uint64_t>(data_ + at_ + offset); }
    void fail(std::string why) { fault_ = std::move(why); }
    // The text at the cursor (a length and its bytes) when all of it is there.
    bool text(std::size_t offset, std::string& out, std::size_t& used) const
    {
        if (left() < offset + 4) return false;
        const std::size_t n = u32(offset);
        if (left() - offset - 4 < n) return false;
        out.assign(data_ + at_ + offset + 4, n);
        used = offset + 4 + n;
        return true;
    }

    // Moves past the cell.
    void advance()
    {
        ++cell_;
        if (++column_ == columns_) {
            ++row_;
            column_ = 0;
        }
    }
    // Moves past n cells of the sheet (n >= 1).
    void advance(std::size_t n)
    {
        cell_ += n;
        column_ += n;
        if (column_ >= columns_) {
            row_ += column_ / columns_;
            column_ %= columns_;
        }
    }

    void decode()
    {
        using xlsstream::Tag;
        for (;;) {
            switch (state_) {
            case State::Head:
                if (left() < 5) return;
                if (std::string_view(data_ + at_, 4) != std::string_view(xlsstream::kMagic, 4) ||
                    static_cast<std::uint8_t>(data_[at_ + 4]) != xlsstream::kVersion)
                    return fail(kMalformed);
                at_ += 5;
                state_ = State::Count;
                break;
            case State::Count:
                if (left() < 4) return;
                count_ = u32(0);
                at_ += 4;
                if (count_ > xlsstream::kMaxSheets) return fail(kMalformed);
                sheets_.reserve(std::min<std::size_t>(count_, 64));
                state_ = count_ == 0 ? State::End : State::Name;
                break;
            case State::Name: {
                std::size_t used = 0;
                if (!text(0, grid_.name, used)) return;
                at_ += used;
                state_ = State::Size;
                break;
            }
            case State::Size: {
                if (left() < 8) return;
                const std::size_t rows = u32(0), columns = u32(4);
                at_ += 8;
                if (rows > kMaxRows || columns > kMaxColumns || rows * columns > kMaxCells)
                    return fail("a sheet is larger than the largest sheet.");
                columns_ = columns;
                cells_ = rows * columns;
                cell_ = row_ = column_ = 0;
                state_ = State::Cells;
                break;
            }
            case State::Cells: {
                while (cell_ < cells_) {
                    if (left() < 1) return;
                    const auto tag = static_cast<Tag>(data_[at_]);
                    // Numbers first: most cells are, most of them in runs
                    // that fill the rest of a row, taken here in one go.
                    double number;
                    if (const std::size_t width = numberCell(data_ + at_, left(), number)) {
                        if (std::vector<qlm::Variant>* r = grid_.numberRow(row_, column_)) {
                            // In locals: the notes below are bytes, which
                            // the compiler must assume alias everything.
                            const std::size_t first = column_;
                            const std::size_t end = std::min({columns_, r->capacity(), grid_.any.size()});
                            const char* const bytes = data_;
                            const std::size_t size = size_;
                            char* const any = grid_.any.data();
                            char* const booleans = grid_.booleans.data();
                            std::size_t at = at_, column = column_;
                            while (column < end && at < size) {
                                const std::size_t taken = numberCell(bytes + at, size - at, number);
                                if (taken == 0) break;
                                at += taken;
                                r->emplace_back(number);
                                any[column] = 1;
                                booleans[column] = 0;
                                ++column;
                            }
                            at_ = at;
                            column_ = column;
                            const std::size_t n = column_ - first;
                            grid_.cells += n;
                            if (grid_.cells > kMaxCells) bad(path_, "the sheet holds too many cells.");
                            cell_ += n;
                            if (column_ == columns_) {
                                ++row_;
                                column_ = 0;
                            }
                            continue;
                        }
                        at_ += width;
                        grid_.number(path_, row_, column_, number);
                        advance();
                        continue;
                    }
                    std::size_t used = 0;
                    const auto put = [&](auto&& value) {
                        at_ += used;
                        grid_.set(path_, row_, column_, std::forward<decltype(value)>(value));
                        advance();
                    };
                    switch (tag) {
                    case Tag::Empty: {
                        if (left() < 5) return;
                        const std::uint32_t n = u32(1);
                        if (n == 0 || n > cells_ - cell_) return fail(kMalformed);
                        at_ += 5;
                        advance(n);
                        break;
                    }
                    case Tag::Integer:
                        if (left() < 5) return;
                        used = 5;
                        put(static_cast<double>(static_cast<std::int32_t>(u32(1))));
                        break;
                    case Tag::Double:
                        if (left() < 9) return;
                        used = 9;
                        put(std::bit_cast<double>(u64(1)));
                        break;
                    case Tag::Text: {
                        std::string t;
                        if (!text(1, t, used)) return;
                        put(std::move(t));
                        break;
                    }
                    case Tag::DateText: {
                        std::string t;
                        if (!text(1, t, used)) return;
                        const auto serial = detail::isoDateSerial(t);
                        put(serial ? qlm::Variant(*serial) : qlm::Variant(std::move(t)));
                        break;
                    }
                    case Tag::TimeText: {
                        std::string t;
                        if (!text(1, t, used)) return;
                        const auto serial = timeOfDay(t);
                        put(serial ? qlm::Variant(*serial) : qlm::Variant(std::move(t)));
                        break;
                    }
                    default: return fail(kMalformed);
                    }
                }
                sheets_.push_back(toTable(std::move(grid_)));
                grid_ = Grid();
                state_ = sheets_.size() < count_ ? State::Name : State::End;
                break;
            }
            case State::End:
                if (left() < 4) return;
                if (std::string_view(data_ + at_, 4) != std::string_view(xlsstream::kEnd, 4)) return fail(kMalformed);
                at_ += 4;
                state_ = State::Done;
                break;
            case State::Done:
                if (left() > 0) return fail(kMalformed);
                return;
            }
        }
    }

    const std::string& path_;
    std::string buffer_;          // what is left of the pieces before, not decoded yet
    const char* data_ = nullptr;  // the bytes being decoded: the buffer or the piece
    std::size_t size_ = 0;
    std::size_t at_ = 0;
    std::size_t total_ = 0;
    State state_ = State::Head;
    std::size_t count_ = 0;
    Grid grid_;
    std::size_t columns_ = 0, cells_ = 0;
    std::size_t cell_ = 0, row_ = 0, column_ = 0;  // the next cell, its row and column
    std::vector<MemoryTable> sheets_;
    std::optional<std::string> fault_;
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

// Runs the reader on the file, handing each piece of its stdout to take as
// it comes; an error for any way the reader fails.
void runXlsReader(const std::string& path, const std::function<void(std::string_view)>& take)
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
    // The program's environment, and unless it says otherwise, malloc's
    // settings for a process that allocates much and briefly: memory from
    // the heap in large steps and in large pages, which a new process would
    // otherwise fault in page by page (most of FreeXL's time in it).
    static char tunables[] =
        "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=1073741824:glibc.malloc.top_pad=67108864";
    std::vector<char*> environment;
    bool ownTunables = false;
    for (char** e = environ; e && *e; ++e) {
        ownTunables = ownTunables || std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0;
        environment.push_back(*e);
    }
    if (!ownTunables) environment.push_back(tunables);
    environment.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environment.data());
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
    // A larger pipe lets the reader write on while this process decodes.
    ::fcntl(in.fd, F_SETPIPE_SZ, 1 << 20);
    std::size_t bytes = 0;
    std::string failure;
    std::vector<char> buffer(1 << 18);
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
        if (bytes + static_cast<std::size_t>(got) > kMaxStreamBytes) {
            failure = "it holds more than a workbook may.";
            break;
        }
        bytes += static_cast<std::size_t>(got);
        take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    in.reset();
    if (!failure.empty()) ::kill(-pid, SIGKILL);
    // The reader has closed its output; give it the rest of the time to end.
    int status = 0;
    unsigned pause = 25;  // microseconds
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
        // It ends soon after closing its output: look again soon, then less often.
        if (done == 0) ::usleep(pause = std::min(2000u, pause * 2));
    }
    if (!failure.empty()) bad(path, failure);
    if (WIFSIGNALED(status))
        bad(path, "it is damaged or not an Excel 97-2003 workbook (its reader stopped on signal " +
                      std::to_string(WTERMSIG(status)) + ").");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bad(path, readerFailure(WEXITSTATUS(status)));
}

std::vector<MemoryTable> readXls(const std::string& path)
{
    XlsDecoder decoder(path);
    runXlsReader(path, [&](std::string_view bytes) { decoder.feed(bytes); });
    return decoder.finish();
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

    // A part parsed in place: the document keeps the part's text.
    struct Xml {
        std::string text;
        pugi::xml_document doc;
        pugi::xml_node document_element() const { return doc.document_element(); }
    };
    std::unique_ptr<Xml> xml(const std::string& name)
    {
        auto out = std::make_unique<Xml>();
        out->text = read(name);
        if (!out->doc.load_buffer_inplace(out->text.data(), out->text.size(), pugi::parse_default & ~pugi::parse_doctype))
            bad(path_, "its part " + qlm::outsideText(name) + " is not well-formed XML.");
        return out;
    }

private:
    std::string path_;
    zip_t* zip_ = nullptr;
};

// The same text; names are short, compared here without a call.
bool same(const char* a, const char* b)
{
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
// The name after its last ':' (the whole name when it has none).
const char* localName(const char* name)
{
    const char* out = name;
    for (const char* p = name; *p; ++p)
        if (*p == ':') out = p + 1;
    return out;
}
// Whether an element's or attribute's name is `name`, with or without a
// prefix (most names have none: compared at once).
bool named(const char* qualified, const char* name)
{
    if (same(qualified, name)) return true;
    const char* l = localName(qualified);
    return l != qualified && same(l, name);
}
bool is(const pugi::xml_node& node, const char* name) { return named(node.name(), name); }
pugi::xml_node child(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && is(c, name)) return c;
    return {};
}
const char* attribute(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (named(a.name(), name)) return a.value();
    return nullptr;
}
// Two attributes in one pass, each the first of its name (as attribute()).
void attributes(const pugi::xml_node& node, const char* first, const char*& firstValue, const char* second,
                const char*& secondValue)
{
    firstValue = secondValue = nullptr;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        if (!firstValue && named(n, first)) firstValue = a.value();
        else if (!secondValue && named(n, second)) secondValue = a.value();
        if (firstValue && secondValue) return;
    }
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

// What a cell's t attribute makes of it: "inlineStr", "s" (a shared text),
// "b", "str" or "e" (a text), "d" (an ISO date); anything else, or none, a number.
enum class CellType { Number, InlineText, Shared, Boolean, Text, Date };
CellType cellType(const char* t)
{
    if (!t) return CellType::Number;
    switch (t[0]) {
    case 'i': return std::strcmp(t, "inlineStr") == 0 ? CellType::InlineText : CellType::Number;
    case 's': return t[1] == 0 ? CellType::Shared : std::strcmp(t, "str") == 0 ? CellType::Text : CellType::Number;
    case 'b': return t[1] == 0 ? CellType::Boolean : CellType::Number;
    case 'e': return t[1] == 0 ? CellType::Text : CellType::Number;
    case 'd': return t[1] == 0 ? CellType::Date : CellType::Number;
    default: return CellType::Number;
    }
}

std::vector<MemoryTable> readXlsx(const std::string& path, Archive& zip)
{
    std::vector<std::string> shared;
    if (zip.has("xl/sharedStrings.xml")) {
        const auto doc = zip.xml("xl/sharedStrings.xml");
        for (pugi::xml_node si = child(doc->document_element(), "si"); si; si = si.next_sibling()) {
            if (!is(si, "si")) continue;
            std::string text;
            texts(si, "t", text);
            shared.push_back(std::move(text));
        }
    }
    std::map<std::string, std::string> targets;  // relationship id -> member name
    {
        const auto rels = zip.xml("xl/_rels/workbook.xml.rels");
        for (pugi::xml_node r = rels->document_element().first_child(); r; r = r.next_sibling()) {
            const char* id = attribute(r, "Id");
            const char* target = attribute(r, "Target");
            if (!id || !target) continue;
            std::string member = target;
            if (!member.empty() && member.front() == '/') member.erase(0, 1);
            else member = "xl/" + member;
            targets[id] = member;
        }
    }
    const auto book = zip.xml("xl/workbook.xml");
    const pugi::xml_node sheets = child(book->document_element(), "sheets");
    if (!sheets) bad(path, "its workbook part lists no sheets.");
    std::vector<MemoryTable> out;
    for (pugi::xml_node sheet = sheets.first_child(); sheet; sheet = sheet.next_sibling()) {
        if (!is(sheet, "sheet")) continue;
        const char* name = attribute(sheet, "name");
        const char* rid = attribute(sheet, "id");
        if (!name || !rid || !targets.count(rid)) bad(path, "a sheet has no part of its own.");
        Grid grid;
        grid.name = name;
        const auto doc = zip.xml(targets[rid]);
        const pugi::xml_node data = child(doc->document_element(), "sheetData");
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
                const char* ref = nullptr;
                const char* typeText = nullptr;
                attributes(c, "r", ref, "t", typeText);
                if (ref) {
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
                const CellType type = cellType(typeText);
                const pugi::xml_node v = child(c, "v");
                if (type == CellType::Number && v) {
                    const auto number = parseNumber(v.text().get());
                    if (!number) bad(path, "a number cell holds no number.");
                    grid.number(path, r, column, *number);
                    continue;
                }
                qlm::Variant value;
                if (type == CellType::InlineText) {
                    std::string text;
                    texts(child(c, "is"), "t", text);
                    value = qlm::Variant(std::move(text));
                } else if (!v) {
                    continue;  // empty
                } else if (type == CellType::Shared) {
                    std::size_t index = 0;
                    const char* t = v.text().get();
                    const auto [end, ec] = std::from_chars(t, t + std::strlen(t), index);
                    if (ec != std::errc() || *end || index >= shared.size()) bad(path, "a cell names a text that is not there.");
                    value = qlm::Variant(shared[index]);
                } else if (type == CellType::Boolean) {
                    value = qlm::Variant(std::strcmp(v.text().get(), "1") == 0);
                } else if (type == CellType::Text) {
                    value = qlm::Variant(std::string(v.text().get()));
                } else {  // a date (numbers are put above)
                    const auto serial = detail::isoDateSerial(v.text().get());
                    value = serial ? qlm::Variant(*serial) : qlm::Variant(std::string(v.text().get()));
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
    const auto doc = zip.xml("content.xml");
    const pugi::xml_node spreadsheet = child(child(doc->document_element(), "body"), "spreadsheet");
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

std::vector<MemoryTable> decodeXlsStream(const std::string& path, std::string_view bytes, std::size_t piece)
{
    XlsDecoder decoder(path);
    if (piece == 0) piece = std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.feed(bytes.substr(at, piece));
    return decoder.finish();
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
