/*
 * Reads tables and worksheets by the shortest route each library offers, as reference work for a
 * caller to time. The two database readers return all values row by row in one flat vector. The
 * two .xlsx readers share one inflating step and the same DOM parse, so their difference is the
 * cost of reading the cells. Each function opens and closes its own source, so a timed call
 * includes that work, and a source that cannot be opened raises std::runtime_error.
 */
#include "Yardstick.h"

#include <freexl.h>
#include <pugixml.hpp>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <zip.h>

namespace yardstick {

std::vector<double> sqliteDirect(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) throw std::runtime_error("open");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    // The width comes from the prepared statement, so the caller need not pass a column count as
    // odbcBound requires.
    const int n = sqlite3_column_count(stmt);
    std::vector<double> out;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < n; ++i) out.push_back(sqlite3_column_double(stmt, i));
    // The statement must go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

std::vector<double> odbcBound(const std::string& connection, const std::string& sql, int columns)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The driver manager needs the ODBC version declared before a connection handle can be
    // allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string text = connection;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT)))
        throw std::runtime_error("connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::string query = sql;
    SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS);
    // SQLBindCol stores the addresses of these elements and each SQLFetch writes into them, so
    // neither vector may be resized while the statement is in use.
    std::vector<double> row(static_cast<std::size_t>(columns));
    std::vector<SQLLEN> lengths(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i)
        SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_DOUBLE, &row[static_cast<std::size_t>(i)], 0,
                   &lengths[static_cast<std::size_t>(i)]);
    std::vector<double> out;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) out.insert(out.end(), row.begin(), row.end());
    // Handles are released from the inside out: statement, connection (disconnected first), then
    // environment.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

namespace {

// The first sheet's part of a workbook, inflated.
std::string inflatedSheet(const std::string& path)
{
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) throw std::runtime_error("zip");
    zip_stat_t st;
    zip_stat(zip, "xl/worksheets/sheet1.xml", 0, &st);
    // st.size is the uncompressed size, so the buffer holds the whole part and a single read can
    // fill it.
    std::string text(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* file = zip_fopen(zip, "xl/worksheets/sheet1.xml", 0);
    zip_fread(file, text.data(), text.size());
    zip_fclose(file);
    // Closes the archive without writing anything back.
    zip_discard(zip);
    return text;
}

}  // namespace

long xlsxInflateAndParse(const std::string& path)
{
    // The in-place parse leaves the DOM pointing into this buffer, so text must outlive doc; being
    // declared first, it is destroyed last.
    std::string text = inflatedSheet(path);
    pugi::xml_document doc;
    doc.load_buffer_inplace(text.data(), text.size());
    long rows = 0;
    for (pugi::xml_node r : doc.document_element().child("sheetData").children("row")) rows += r ? 1 : 0;
    return rows;
}

std::vector<double> xlsxPlainRead(const std::string& path)
{
    std::string text = inflatedSheet(path);
    pugi::xml_document doc;
    doc.load_buffer_inplace(text.data(), text.size());
    std::vector<double> values;
    for (pugi::xml_node r : doc.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : r.children("c")) {
            // A cell without a v element yields an empty string here; from_chars then leaves d at
            // 0, so the cell still contributes one value.
            const char* v = c.child_value("v");
            double d = 0;
            std::from_chars(v, v + std::strlen(v), d);
            values.push_back(d);
        }
    return values;
}

long xlsFreeXLInProcess(const std::string& path)
{
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) throw std::runtime_error("freexl_open");
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Dimensions and cell reads refer to the active worksheet, so sheet 0 has to be selected
    // first.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw std::runtime_error("freexl sheet");
    long numbers = 0;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) throw std::runtime_error("freexl cell");
            // The comparison adds 1 for a double or integer cell and 0 for other types; every cell
            // is fetched either way, so the read covers the full grid.
            numbers += cell.type == FREEXL_CELL_DOUBLE || cell.type == FREEXL_CELL_INT;
        }
    freexl_close(handle);
    return numbers;
}

}  // namespace yardstick
