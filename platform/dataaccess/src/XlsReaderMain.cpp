// quillmar-xls-reader FILE: reads an Excel 97-2003 workbook through FreeXL
// and writes its sheets on stdout in the form of XlsStream.h. The library
// starts it for every .xls file, so that a fault of FreeXL on a damaged file
// ends this process and not the program that asked. It needs nothing but the
// file and its stdout: it gains no privileges, keeps no other descriptors,
// writes no files (so its output goes to a pipe: `quillmar-xls-reader F | cat`)
// and has limits on CPU time and memory.
#include "XlsStream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <freexl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace DataAccess::xlsstream;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr rlim_t kCpuSeconds = 60;
constexpr rlim_t kMemoryBytes = rlim_t{4} << 30;

void limit(int resource, rlim_t value)
{
    const rlimit r{value, value};
    if (::setrlimit(resource, &r) != 0) std::_Exit(Usage);
}

void confine()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) std::_Exit(Usage);
    ::close_range(3, ~0u, 0);
    limit(RLIMIT_CPU, kCpuSeconds);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_NOFILE, 16);
    // AddressSanitizer reserves terabytes of address space for its shadow;
    // under it the CPU limit and the parent's time-out remain.
    if (!kSanitized) limit(RLIMIT_AS, kMemoryBytes);
}

// The answer, written to stdout in large pieces through a buffer of our
// own (a stdio call per value would cost more than FreeXL's reading).
}  // namespace

namespace {

// A file's bytes in memory, read through a stream (fopencookie).
struct InMemory {
    const char* bytes;
    std::size_t size;
    std::size_t at = 0;
};

std::size_t readFrom(InMemory& f, char* out, std::size_t n)
{
    const std::size_t k = std::min(n, f.size - f.at);
    std::memcpy(out, f.bytes + f.at, k);
    f.at += k;
    return k;
}

ssize_t readInMemory(void* cookie, char* out, std::size_t n)
{
    return static_cast<ssize_t>(readFrom(*static_cast<InMemory*>(cookie), out, n));
}

// Moves to the offset from the start, the place or the end; a place
// outside the file is refused.
bool seekTo(InMemory& f, off64_t& offset, int whence)
{
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return false;
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(f.at) : static_cast<off64_t>(f.size);
    if (offset < -base || offset > static_cast<off64_t>(f.size) - base) return false;
    offset += base;
    f.at = static_cast<std::size_t>(offset);
    return true;
}

int seekInMemory(void* cookie, off64_t* offset, int whence)
{
    return seekTo(*static_cast<InMemory*>(cookie), *offset, whence) ? 0 : -1;
}

int closeInMemory(void* cookie)
{
    auto* f = static_cast<InMemory*>(cookie);
    ::munmap(const_cast<char*>(f->bytes), f->size);
    delete f;
    return 0;
}

// The streams over mapped files that are open, with their bytes. FreeXL's
// reads, seeks and tells on them are served here at once: through the C
// library, a stream of our own is read through its buffer, each sector
// copied in and then out again. Any other stream goes to the C library.
struct Mapped {
    FILE* file = nullptr;
    InMemory* bytes = nullptr;
};
Mapped mappedFiles[8];

InMemory* mapped(FILE* file)
{
    if (!file) return nullptr;
    for (const Mapped& m : mappedFiles)
        if (m.file == file) return m.bytes;
    return nullptr;
}

bool remember(FILE* file, InMemory* bytes)
{
    for (Mapped& m : mappedFiles)
        if (!m.file) {
            m = {file, bytes};
            return true;
        }
    return false;
}

// The C library's own function of that name.
template <class Function>
Function library(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" std::size_t fread(void* out, std::size_t size, std::size_t n, FILE* file)
{
    if (InMemory* f = mapped(file)) {
        if (size == 0 || n == 0) return 0;
        const std::size_t want = n > SIZE_MAX / size ? SIZE_MAX : size * n;
        return readFrom(*f, static_cast<char*>(out), want) / size;
    }
    static const auto next = library<std::size_t (*)(void*, std::size_t, std::size_t, FILE*)>("fread");
    return next(out, size, n, file);
}

extern "C" int fseek(FILE* file, long offset, int whence)
{
    if (InMemory* f = mapped(file)) {
        off64_t to = offset;
        if (seekTo(*f, to, whence)) return 0;
        errno = EINVAL;
        return -1;
    }
    static const auto next = library<int (*)(FILE*, long, int)>("fseek");
    return next(file, offset, whence);
}

extern "C" long ftell(FILE* file)
{
    if (InMemory* f = mapped(file)) return static_cast<long>(f->at);
    static const auto next = library<long (*)(FILE*)>("ftell");
    return next(file);
}

extern "C" void rewind(FILE* file)
{
    if (InMemory* f = mapped(file)) {
        f->at = 0;
        return;
    }
    static const auto next = library<void (*)(FILE*)>("rewind");
    next(file);
}

extern "C" int fclose(FILE* file)
{
    for (Mapped& m : mappedFiles)
        if (file && m.file == file) m = {};
    static const auto next = library<int (*)(FILE*)>("fclose");
    return next(file);
}

// FreeXL reads the workbook sector by sector, with an fseek and an fread
// for each, and the C library makes a system call for every fseek. This
// program's own fopen, which the dynamic linker gives FreeXL in place of
// the C library's, maps a file of up to 256 MB with all its pages at once
// (no fault at each first touch, no copy of the file) and gives a stream
// over those bytes, whose seeks are no system calls; the bytes read are
// the same. A file cut short while it is read ends this program on a
// signal, which the library reports as a damaged workbook. It opens files
// for reading only (nothing else in this program needs it).
extern "C" FILE* fopen(const char* path, const char* mode)
{
    if (!path || !mode || mode[0] != 'r' || std::strchr(mode, '+')) {
        errno = EACCES;
        return nullptr;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    constexpr off_t kMostInMemory = off_t{256} << 20;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMostInMemory) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (bytes != MAP_FAILED) {
            ::close(fd);
            auto* cookie = new InMemory{static_cast<const char*>(bytes), size};
            if (FILE* file = ::fopencookie(cookie, "rb", {readInMemory, nullptr, seekInMemory, closeInMemory})) {
                // Read by the functions above while there is room to note it
                // (FreeXL opens one file), else through the C library, which
                // calls the cookie's functions.
                remember(file, cookie);
                return file;
            }
            closeInMemory(cookie);
            return nullptr;
        }
    }
    FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

namespace {

class Out {
public:
    Out() : buffer_(std::size_t{1} << 16) {}
    void bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const char*>(data);
        while (n > 0) {
            if (used_ == buffer_.size()) flush();
            const std::size_t k = std::min(n, buffer_.size() - used_);
            std::memcpy(buffer_.data() + used_, p, k);
            used_ += k;
            p += k;
            n -= k;
        }
    }
    void u8(std::uint8_t v)
    {
        room(1);
        buffer_[used_++] = static_cast<char>(v);
    }
    void u32(std::uint32_t v)
    {
        room(4);
        for (int i = 0; i < 4; ++i) buffer_[used_++] = static_cast<char>(v >> (8 * i));
    }
    // A cell of a number: its tag and the value's 4 or 8 bytes, at one look
    // at the room left (most of what is written).
    template <class Bits>
    void number(Tag tag, Bits v)
    {
        flushEmpty();
        room(1 + sizeof v);
        char* p = buffer_.data() + used_;
        p[0] = static_cast<char>(tag);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p + 1, &v, sizeof v);
        } else {
            for (std::size_t i = 0; i < sizeof v; ++i) p[1 + i] = static_cast<char>(v >> (8 * i));
        }
        used_ += 1 + sizeof v;
    }
    void text(Tag tag, const char* t)
    {
        flushEmpty();
        const std::size_t n = t ? std::strlen(t) : 0;
        if (n > 0xffffffffu) std::_Exit(TooLarge);
        u8(static_cast<std::uint8_t>(tag));
        u32(static_cast<std::uint32_t>(n));
        bytes(t, n);
    }
    void empty() { ++empty_; }
    void flushEmpty()
    {
        if (!empty_) [[likely]]
            return;
        u8(static_cast<std::uint8_t>(Tag::Empty));
        u32(empty_);
        empty_ = 0;
    }
    void finish()
    {
        bytes(kEnd, 4);
        flush();
    }

private:
    void room(std::size_t n)
    {
        if (buffer_.size() - used_ < n) flush();
    }
    void flush()
    {
        for (std::size_t at = 0; at < used_;) {
            const ssize_t wrote = ::write(1, buffer_.data() + at, used_ - at);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) std::_Exit(WriteFailed);
            at += static_cast<std::size_t>(wrote);
        }
        used_ = 0;
    }

    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::uint32_t empty_ = 0;
};

int read(const char* path)
{
    const void* handle = nullptr;
    if (freexl_open(path, &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        return Damaged;
    }
    // The program ends as soon as the answer is written, and its memory goes
    // with it: freeing FreeXL's cells one by one first would only take time
    // (a tenth of the read). The sanitizer builds close it, whose leak check
    // would count what is left.
    struct Closer {
        const void* h;
        ~Closer()
        {
            if (kSanitized) freexl_close(h);
        }
    } closer{handle};
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return Password;
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) return NoSheets;
    if (count > kMaxSheets) return TooLarge;
    Out out;
    out.bytes(kMagic, 4);
    out.u8(kVersion);
    out.u32(count);
    for (unsigned int s = 0; s < count; ++s) {
        const unsigned short index = static_cast<unsigned short>(s);
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK || !name) return NoSheetName;
        const std::size_t length = std::strlen(name);
        out.u32(static_cast<std::uint32_t>(length));
        out.bytes(name, length);
        if (freexl_select_active_worksheet(handle, index) != FREEXL_OK) return NoSelect;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) return NoSize;
        if (rows > kMaxRows || columns > kMaxColumns || static_cast<std::size_t>(rows) * columns > kMaxCells)
            return TooLarge;
        out.u32(rows);
        out.u32(columns);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) return BadCell;
                switch (cell.type) {
                case FREEXL_CELL_INT: out.number(Tag::Integer, static_cast<std::uint32_t>(cell.value.int_value)); break;
                case FREEXL_CELL_DOUBLE: out.number(Tag::Double, std::bit_cast<std::uint64_t>(cell.value.double_value)); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: out.text(Tag::Text, cell.value.text_value); break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME: out.text(Tag::DateText, cell.value.text_value); break;
                case FREEXL_CELL_TIME: out.text(Tag::TimeText, cell.value.text_value); break;
                default: out.empty(); break;
                }
            }
        }
        out.flushEmpty();
    }
    out.finish();
    return Ok;
}

}  // namespace

int main(int argc, char** argv)
{
    confine();
    if (argc != 2) {
        std::fputs("usage: quillmar-xls-reader FILE\n", stderr);
        return Usage;
    }
    return read(argv[1]);
}
