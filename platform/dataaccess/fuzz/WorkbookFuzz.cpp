// A workbook as a user gives it: the bytes as a file, read by content, and
// every cell of every sheet looked at.
#include "DataAccess/DataAccess.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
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
