/*
 * Offers the delimited text files of a folder as tables of an in-memory connection. A registered
 * factory takes the folder from the connection attributes and the schema text from the options,
 * and the connection parses the schema once, when it is built, into one format per file. A file is
 * read when its table is looked up and not yet held, then handed to the base class, which is asked
 * first at the next lookup. Listing the tables uses the same lookup and so reads the files named
 * in the schema.
 */
#include "DataPartsLib/TextProvider.h"

#include "DataPartsLib/DataPartsCommon.h"
#include "DataAccess/DataAccess.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>

namespace DataPartsLib {

namespace {

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, so a byte above 127 has to
    // become unsigned first; trim does the same for std::isspace.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// One file's section of the schema text.
struct FileFormat {
    std::int32_t separator = 2;  // SeparatorEnum; comma unless told
    bool hasLabels = true;
    // Position 0 holds the name given as Col1; a number the schema skips leaves an empty string.
    // These names are used just for files without labels.
    std::vector<std::string> columnNames;
};

// Reads sections of key=value lines into a map keyed by lower-case file name. "[Sales.csv]"
// followed by "Format=Delimited(;)" sets the separator of "sales.csv" to 3. Unknown keys are
// passed over, but an unknown format raises an error.
std::map<std::string, FileFormat> readSchema(const std::string& schema)
{
    std::map<std::string, FileFormat> out;
    std::istringstream in(schema);
    std::string line;
    // Points into the map; std::map keeps its elements in place on insertion, so the pointer stays
    // valid while sections are added.
    FileFormat* current = nullptr;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            // One character cannot be both brackets, so the line has at least two and the
            // subtraction cannot wrap. A section that occurs twice continues the same entry.
            current = &out[lower(line.substr(1, line.size() - 2))];
            continue;
        }
        // Lines ahead of the first section belong to no file and are dropped.
        if (!current) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "format") {
            // Trimming touches only the ends, so the blank inside "delimited( )" survives to be
            // compared below.
            const std::string f = lower(value);
            if (f == "tabdelimited") current->separator = 1;
            else if (f == "csvdelimited") current->separator = 2;
            else if (f == "delimited(;)") current->separator = 3;
            else if (f == "delimited(|)") current->separator = 4;
            else if (f == "delimited( )") current->separator = 0;
            else if (f == "delimited(,)") current->separator = 2;
            else qlm::raise(DataAccess::ErrConnect, kSource, "The text format " + qlm::outsideText(value) + " is not known.");
        } else if (key == "colnameheader") {
            current->hasLabels = lower(value) == "true";
        } else if (key.rfind("col", 0) == 0 && key.size() > 3 &&
                   std::all_of(key.begin() + 3, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            const std::size_t index = std::stoul(key.substr(3));
            // Column numbers count from one, and the upper bound limits how far a single line can
            // make the vector grow.
            if (index < 1 || index > 100000) continue;
            const std::size_t blank = value.find(' ');
            if (current->columnNames.size() < index) current->columnNames.resize(index);
            // "Col2=Price Double" stores "Price" at position 1; the type after the blank is not
            // kept.
            current->columnNames[index - 1] = blank == std::string::npos ? value : value.substr(0, blank);
        }
    }
    return out;
}

class TextConnection final : public DataAccess::MemoryConnection {
public:
    TextConnection(std::string folder, const std::string& schema)
        : MemoryConnection("Text"), folder_(std::move(folder)), formats_(readSchema(schema))
    {
        // The closing slash lets FindTable append a bare file name to the folder.
        if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    }

    std::vector<DataAccess::TableInfo> Tables(const std::string& type) override
    {
        std::vector<DataAccess::TableInfo> out;
        if (!type.empty() && lower(type) != "table") return out;
        for (const auto& entry : formats_) {
            if (const DataAccess::MemoryTable* t = FindTable(entry.first)) out.push_back({t->Name, "TABLE", {}});
        }
        return out;
    }

protected:
    const DataAccess::MemoryTable* FindTable(const std::string& name) override
    {
        if (const DataAccess::MemoryTable* t = MemoryConnection::FindTable(name)) return t;
        // A table is a file of the folder, named alone: never a path elsewhere.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
        // A file the schema does not mention is still readable, with the defaults of FileFormat:
        // comma and a label line.
        const auto format = formats_.find(lower(name));
        const FileFormat f = format == formats_.end() ? FileFormat{} : format->second;
        auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
        set->Parse(folder_ + name, f.separator, f.hasLabels, 1, 0);
        DataAccess::MemoryTable table;
        table.Name = name;
        const std::int32_t columns = set->Columns();
        const std::int32_t rows = set->Rows();
        for (std::int32_t c = 0; c < columns; ++c) {
            DataAccess::ColumnInfo info;
            // A label from the file wins over a schema name, and a generated name comes last: the
            // third column with neither is called F3.
            if (set->HasLabels()) info.Name = set->GetLabel(c);
            else if (static_cast<std::size_t>(c) < f.columnNames.size() && !f.columnNames[c].empty())
                info.Name = f.columnNames[c];
            else info.Name = "F" + std::to_string(c + 1);
            info.Type = DataAccess::adDouble;
            info.TypeName = "Double";
            info.Position = c + 1;
            table.Columns.push_back(std::move(info));
        }
        table.Rows.reserve(static_cast<std::size_t>(rows));
        for (std::int32_t r = 0; r < rows; ++r) {
            std::vector<qlm::Variant> row;
            row.reserve(static_cast<std::size_t>(columns));
            // The set is addressed by column and then row while the table stores whole rows, so
            // the indexes swap here.
            for (std::int32_t c = 0; c < columns; ++c) row.emplace_back(set->GetItem(c, r));
            table.Rows.push_back(std::move(row));
        }
        // The local table is moved from and ends here; the returned address is that of the table
        // addTable refers to.
        return &addTable(std::move(table));
    }

private:
    std::string folder_;
    std::map<std::string, FileFormat> formats_;
};

}  // namespace

void RegisterTextProvider()
{
    // Registration is asked for both by the component library and by a static initializer, and the
    // flag lets it happen once. If the registration throws, std::call_once leaves the flag unset
    // and a later call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        DataAccess::registerProvider("Quillmar.Text", [](const std::map<std::string, std::string>& attributes,
                                                         const DataAccess::OpenOptions& options) -> DataAccess::ConnectionPtr {
            const auto folder = attributes.find("dbq");
            if (folder == attributes.end() || folder->second.empty())
                qlm::raise(DataAccess::ErrConnect, kSource, "The connection text names no folder.");
            return std::make_shared<TextConnection>(folder->second, options.schema);
        });
    });
}

}  // namespace DataPartsLib
