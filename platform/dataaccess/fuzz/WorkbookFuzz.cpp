// A workbook as a user gives it: the bytes as a file, read by content, and
// every cell of every sheet looked at. An .xls file is read by FreeXL in the
// reader program, so here the input that begins as the reader's answer does
// ("QLXS") is decoded as the library decodes that answer; FreeXL itself is
// not fuzzed in this process (it over-reads a stack buffer on damaged files,
// which is why it runs in a process of its own).
#include "DataAccess/DataAccess.h"
#include "Internal.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void look(const std::vector<DataAccess::MemoryTable>& sheets)
{
    std::size_t seen = 0;
    for (const DataAccess::MemoryTable& sheet : sheets) {
        seen += sheet.Name.size();
        for (const DataAccess::ColumnInfo& c : sheet.Columns) seen += c.Name.size();
        for (const auto& row : sheet.Rows)
            for (const qlm::Variant& v : row) seen += v.isNull() ? 0 : 1;
    }
    (void)seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const std::uint8_t ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (size >= 8 && std::equal(ole, ole + 8, data)) return -1;  // not added to the corpus
    try {
        if (bytes.substr(0, 4) == "QLXS") {
            // The answer arrives in pieces of any size: decoded in small
            // pieces it gives what it gives whole (the same tables or the
            // same message).
            std::string whole, pieces;
            std::size_t sheets = 0;
            try {
                const auto tables = DataAccess::detail::decodeXlsStream("book.xls", bytes);
                look(tables);
                sheets = tables.size();
            } catch (const qlm::Error& e) {
                whole = e.description();
            }
            try {
                if (DataAccess::detail::decodeXlsStream("book.xls", bytes, 7).size() != sheets) __builtin_trap();
            } catch (const qlm::Error& e) {
                pieces = e.description();
            }
            if (whole != pieces) __builtin_trap();
            return 0;
        }
        const std::string path = (qlmfuzz::privateDir() / "book").string();
        qlmfuzz::writeFile(path, bytes);
        look(DataAccess::readWorkbook(path).Sheets);
    } catch (const qlm::Error&) {
    }
    return 0;
}
