/*
 * Builds a SELECT text from a collection of chosen columns and runs it on an open connection. Init
 * has to succeed first, because Create depends on the connection, its description, the columns and
 * the quote characters stored there. Create collects the distinct parent tables, writes the column
 * and table lists and, for two or more tables, adds join conditions taken from the foreign keys.
 * Execute sends that text on with a row cap, which stands in the text for SQL Server and goes to
 * the connection as a number for other drivers.
 */
#include "DataPartsLib/SQLAnalyser.h"

#include "Quoting.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "qlm/Error.h"

#include <algorithm>

namespace DataPartsLib {

namespace {

template <class T>
std::shared_ptr<T> required(const qlm::Variant& value, const char* what)
{
    // A value that is no object, a null reference and an object of another class all become null
    // here, so the single check below refuses all three.
    auto typed = value.isObject() ? std::dynamic_pointer_cast<T>(value.toObject()) : nullptr;
    if (!typed) qlm::raise(qlm::errc::TypeMismatch, kSource, std::string("Type mismatch: ") + what);
    return typed;
}

}  // namespace

qlm::Variant SQLAnalyser::Init(const qlm::VariantArray& params)
{
    if (params.size() != 3) qlm::raise(450, kSource, "Wrong number of arguments or invalid property assignment");
    auto connection = required<DataAccess::Connection>(params[0], "the first value is not an open connection.");
    auto info = required<ConnectionInfo>(params[1], "the second value is not a connection description.");
    auto columns = required<DataSourceItems>(params[2], "the third value is not a collection of items.");
    if (!connection->IsOpen()) qlm::raise(DataAccess::ErrClosed, kSource, "The connection is closed.");
    // Double quotes stay in force for drivers the switch does not name, and for an ODBC source
    // that reports neither a backquote nor a bracket.
    char open = '"', close = '"';
    switch (info->Driver()) {
    case TAL4Utilities::drvAccess:
    case TAL4Utilities::drvExcel: open = '[', close = ']'; break;
    case TAL4Utilities::drvMySQL: open = close = '`'; break;
    case TAL4Utilities::drvODBC: {
        // A data source of any dialect: the quote its driver reports.
        const std::string q = connection->IdentifierQuote();
        if (q == "`") open = close = '`';
        else if (q == "[") open = '[', close = ']';
        break;
    }
    default: break;
    }
    connection_ = std::move(connection);
    info_ = std::move(info);
    columns_ = std::move(columns);
    open_ = open;
    close_ = close;
    return {};
}

std::string SQLAnalyser::quote(const std::string& name) const { return detail::quoteIdentifier(name, open_, close_); }

std::string SQLAnalyser::fullPath(const DataSourceItem& item) const { return item.GetFullPath(info_->Driver(), open_, close_); }

std::int64_t SQLAnalyser::RowLimit(std::int32_t numRows) const
{
    // SQL Server gets -1 because Create has already put TOP in its text. The test of info_ lets
    // this be called before Init.
    if (numRows <= 0 || (info_ && info_->Driver() == TAL4Utilities::drvSQLsvr)) return -1;
    return numRows;
}

std::string SQLAnalyser::Create(std::int32_t numRows)
{
    if (!columns_ || columns_->Count() == 0)
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument: no columns are chosen.");
    const std::vector<DataSourceItemPtr> columns = columns_->NewEnum();
    std::vector<DataSourceItemPtr> tables;
    for (const DataSourceItemPtr& c : columns) {
        if (!c) qlm::raise(91, kSource, "Object variable or With block variable not set");
        const DataSourceItemPtr& parent = c->Parent();
        // A column without a parent adds nothing to the FROM list, though it still appears in the
        // column list.
        if (!parent) continue;
        // Tables are compared by Equals and not by pointer, since two columns may hold separate
        // objects for the same table. The list keeps the order of first appearance.
        if (std::none_of(tables.begin(), tables.end(), [&](const DataSourceItemPtr& t) { return t->Equals(parent); }))
            tables.push_back(parent);
    }
    // The Access driver (MDBTools) reads no column named with its table:
    // the columns of one table stand by their own names there.
    const bool bareColumns = info_->Driver() == TAL4Utilities::drvAccess && tables.size() == 1;
    std::string columnList;
    for (const DataSourceItemPtr& c : columns) {
        if (!columnList.empty()) columnList += ", ";
        columnList += bareColumns ? quote(c->Name()) : fullPath(*c);
    }
    std::string tableList;
    for (const DataSourceItemPtr& t : tables) tableList += (tableList.empty() ? "" : ", ") + fullPath(*t);

    std::string text = "SELECT ";
    // SQL Server alone knows TOP; the others' recordsets stop after the cap.
    if (numRows > 0 && info_->Driver() == TAL4Utilities::drvSQLsvr) text += " TOP " + std::to_string(numRows) + " ";
    text += columnList + " FROM " + tableList;

    const DataSourceItemPtr& first = columns.front()->Parent();
    // A column differs from the first when its parent is not equal to the first one's, or, if the
    // first has no parent, when it has one.
    const bool several = std::any_of(columns.begin(), columns.end(), [&](const DataSourceItemPtr& c) {
        return !(first ? first->Equals(c->Parent()) : !c->Parent());
    });
    if (!several || tables.size() < 2) return text;

    // Joins: each chosen table's foreign keys to other tables of the FROM
    // list, on every column of the key.
    std::vector<std::string> conditions;
    // The keys of each listed table are read, so a link is found whichever of the two tables
    // declares it.
    for (const DataSourceItemPtr& t : tables) {
        for (const DataAccess::ForeignKey& key : connection_->ForeignKeys(t->Name())) {
            const bool listed = std::any_of(tables.begin(), tables.end(),
                                            [&](const DataSourceItemPtr& other) { return other->Name() == key.RelatedTable; });
            if (!listed) continue;
            // A key over two columns gives two equalities, joined later by AND. With MySQL quotes,
            // a key from customer_id of orders to id of customers becomes `customers`.`id` =
            // `orders`.`customer_id`.
            for (std::size_t i = 0; i < key.Columns.size() && i < key.RelatedColumns.size(); ++i) {
                const std::string condition = quote(key.RelatedTable) + "." + quote(key.RelatedColumns[i]) + " = " +
                                              quote(t->Name()) + "." + quote(key.Columns[i]);
                // Two keys over the same pair of columns would give the same equality twice; it is
                // written once.
                if (std::find(conditions.begin(), conditions.end(), condition) == conditions.end())
                    conditions.push_back(condition);
            }
        }
    }
    if (conditions.empty()) return text;
    text += " WHERE ";
    for (std::size_t i = 0; i < conditions.size(); ++i) text += (i ? " AND " : "") + conditions[i];
    return text;
}

DataAccess::RecordsetPtr SQLAnalyser::Execute(std::int32_t numRows)
{
    const std::string sql = Create(numRows);
    // The same numRows goes to both calls, so the cap is applied in the text or by the connection,
    // not in both.
    return connection_->Execute(sql, RowLimit(numRows));
}

}  // namespace DataPartsLib
