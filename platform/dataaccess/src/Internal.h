#pragma once
// What the providers of this layer share.

#include "DataAccess/DataAccess.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DataAccess::detail {

ConnectionPtr openOdbc(const std::string& connectionString, const std::map<std::string, std::string>& attributes,
                       const OpenOptions& options);
ConnectionPtr openWorkbook(const std::map<std::string, std::string>& attributes, const OpenOptions& options);

// The attributes of a connection text in their order, keys as written.
std::vector<std::pair<std::string, std::string>> connectionAttributes(const std::string& text);
// The text as drivers read it best: values braced only where they must be.
std::string driverConnectionText(const std::string& text);

// A value as a double by the rules of Recordset::GetDouble.
double toDouble(const qlm::Variant& value);

// Days since 1899-12-30 of an ISO date ("yyyy-mm-dd[Thh:mm:ss[.fff]]"), or
// nothing for a text that is not one.
std::optional<double> isoDateSerial(const std::string& text);

// The program that reads .xls files and how long it may take.
struct XlsReaderSettings {
    std::string program;
    std::chrono::milliseconds timeout;
};
XlsReaderSettings xlsReaderSettings();
// Replaces the settings (tests give another program); returns the former ones.
XlsReaderSettings setXlsReaderSettings(XlsReaderSettings settings);

// The sheets of an .xls file from its reader's answer; a malformed answer
// raises the error of a damaged workbook, naming the file. The answer is
// decoded as it arrives: in pieces of `piece` bytes when not 0 (as the
// reader's pipe may give it), else whole; the same outcome either way.
std::vector<MemoryTable> decodeXlsStream(const std::string& path, std::string_view bytes, std::size_t piece = 0);

}  // namespace DataAccess::detail
