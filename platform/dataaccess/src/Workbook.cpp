// Workbooks read in process: .xls through FreeXL, .xlsx and .ods through
// libzip and pugixml. Archive member names are only looked up, never turned
// into paths; sizes and cell positions are checked before anything is
// allocated for them.
#include "Internal.h"

#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

namespace DataAccess {

namespace {

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kMaxCells = 200'000'000;
constexpr zip_uint64_t kMaxMemberBytes = 1ull << 30;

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

std::vector<MemoryTable> readXls(const std::string& path)
{
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        bad(path, "it is damaged or not an Excel 97-2003 workbook.");
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{handle};
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        bad(path, "it is protected by a password.");
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) bad(path, "it holds no sheets.");
    std::vector<MemoryTable> out;
    for (unsigned short s = 0; s < count; ++s) {
        Grid grid;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, s, &name) != FREEXL_OK || !name) bad(path, "a sheet has no name.");
        grid.name = name;
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK) bad(path, "a sheet cannot be selected.");
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) bad(path, "a sheet has no size.");
        if (rows > kMaxRows || columns > kMaxColumns || static_cast<std::size_t>(rows) * columns > kMaxCells)
            bad(path, "a sheet is larger than the largest sheet.");
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) bad(path, "a cell cannot be read.");
                qlm::Variant value;
                switch (cell.type) {
                case FREEXL_CELL_INT: value = qlm::Variant(static_cast<double>(cell.value.int_value)); break;
                case FREEXL_CELL_DOUBLE: value = qlm::Variant(cell.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    value = qlm::Variant(std::string(cell.value.text_value ? cell.value.text_value : ""));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME: {
                    const std::string text = cell.value.text_value ? cell.value.text_value : "";
                    const auto serial = detail::isoDateSerial(text);
                    value = serial ? qlm::Variant(*serial) : qlm::Variant(text);
                    break;
                }
                case FREEXL_CELL_TIME: {
                    const std::string text = cell.value.text_value ? cell.value.text_value : "";
                    const auto serial = timeOfDay(text);
                    value = serial ? qlm::Variant(*serial) : qlm::Variant(text);
                    break;
                }
                default: continue;  // empty
                }
                grid.set(path, r, c, std::move(value));
            }
        }
        out.push_back(toTable(std::move(grid)));
    }
    return out;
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

ConnectionPtr openWorkbook(const std::map<std::string, std::string>& attributes, const OpenOptions&)
{
    const auto source = attributes.find("data source");
    if (source == attributes.end() || source->second.empty())
        qlm::raise(ErrConnect, kSource, "The connection text names no workbook.");
    return std::make_shared<WorkbookConnection>(readWorkbook(source->second).Sheets);
}

}  // namespace detail

}  // namespace DataAccess
