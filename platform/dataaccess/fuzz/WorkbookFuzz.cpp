// A workbook as a user gives it: the bytes as a file, read by content, and
// every cell of every sheet looked at. Only our own readers (.xlsx, .ods)
// are fuzzed: FreeXL 1.0.6, which reads .xls, over-reads a stack buffer in
// its string conversion on damaged files within seconds, a fault of that
// library that we cannot mend here.
#include "DataAccess/DataAccess.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (size >= 8 && std::equal(ole, ole + 8, data)) return -1;  // not added to the corpus
    const std::string path = (qlmfuzz::privateDir() / "book").string();
    qlmfuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const DataAccess::Workbook book = DataAccess::readWorkbook(path);
        std::size_t seen = 0;
        for (const DataAccess::MemoryTable& sheet : book.Sheets) {
            seen += sheet.Name.size();
            for (const DataAccess::ColumnInfo& c : sheet.Columns) seen += c.Name.size();
            for (const auto& row : sheet.Rows)
                for (const qlm::Variant& v : row) seen += v.isNull() ? 0 : 1;
        }
        (void)seen;
    } catch (const qlm::Error&) {
    }
    return 0;
}
