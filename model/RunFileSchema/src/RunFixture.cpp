/*
 * Gathers run parameters, functions and data in memory and turns them into a SQLite run file in
 * one go. Each set() overload takes a type code from the key catalogue or a default, converts the
 * value to what that code's column holds and ends in setTyped(), which keeps one entry per key.
 * Nothing reaches the disk until write(), which works on a copy of the fixture and fills a
 * temporary database inside one transaction. Db and Statement own the SQLite handles, so an
 * exception closes them before the temporary file is removed.
 */
#include "RunFixture/RunFixture.h"

#include "RunFileFormat/ParameterKeys.h"

#include <sqlite3.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace qlm {

namespace {

using RunFileFormat::ValueColumn;

// Splits at the first '#', so a later one stays in the element: "a#b#c" gives "a" and "b#c". The
// throw for a key without '#' also reaches the callers of setTyped(), find() and remove().
std::pair<std::string, std::string> splitKey(const std::string& key) {
    auto hash = key.find('#');
    if (hash == std::string::npos) throw std::runtime_error("run parameter key without '#': " + key);
    return {key.substr(0, hash), key.substr(hash + 1)};
}

// Owns one SQLite connection and turns failures into std::runtime_error. Copying is deleted
// because two owners would close the same handle twice.
class Db {
public:
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed here: the destructor does not run when the constructor throws. The text is
            // copied before the close because it belongs to the handle.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot create run file " + path + ": " + msg);
        }
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied and freed before the throw.
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw std::runtime_error("run file SQL failed: " + msg);
        }
    }
    // The caller owns the result and should hand it to a Statement at once, so that it is
    // finalized on every path.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("run file SQL failed: ") + sqlite3_errmsg(db_));
        return stmt;
    }
    // Runs a prepared insert once and readies it for the next row. Bindings are cleared, so each
    // row must bind its parameters again; one left out would go in as NULL. The result is taken
    // before the reset, and anything but SQLITE_DONE throws.
    void step(sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string("run file SQL failed: ") + sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

// Finalizes a prepared statement at the end of its scope. Declare it after the Db it came from:
// sqlite3_close refuses a connection that still has open statements. Parameter indexes count from
// 1, as in SQLite.
struct Statement {
    sqlite3_stmt* stmt;
    explicit Statement(sqlite3_stmt* s) : stmt(s) {}
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so temporaries such as
    // std::to_string(...) may be passed.
    void text(int i, const std::string& s) { sqlite3_bind_text(stmt, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
    void integer(int i, int64_t v) { sqlite3_bind_int64(stmt, i, v); }
    void real(int i, double v) { sqlite3_bind_double(stmt, i, v); }
};

std::string valueText(const RunFixture::Value& v) {
    if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        char buf[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double: 0.044 becomes "0.044", not a long run of digits. That is at most 24 characters,
        // so the buffer cannot run out. No terminator is written, hence the end pointer.
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    return std::get<std::string>(v);
}

// Creates the table and inserts the rows in order. The first row fixes the width: for two columns
// the statements are "(d0 FLOAT, d1 FLOAT, row INTEGER PRIMARY KEY)" and "(d0, d1) VALUES (?, ?)".
// The table name goes into the SQL as it stands, so it must be a plain identifier.
void writeDataTable(Db& db, const std::string& table, const RunFixture::Rows& rows) {
    // With no rows there is no width to read; one column d0 keeps the SQL valid and the table is
    // created empty.
    size_t columns = rows.empty() ? 1 : rows.front().size();
    std::string create = "CREATE TABLE " + table + " (";
    std::string insert = "INSERT INTO " + table + " (";
    std::string values = ") VALUES (";
    for (size_t j = 0; j < columns; ++j) {
        const std::string column = std::to_string(j);
        create.append("d").append(column).append(" FLOAT, ");
        insert.append(j ? ", d" : "d").append(column);
        values += j ? ", ?" : "?";
    }
    // The insert leaves "row" out, and SQLite numbers an integer primary key itself: 1, 2, 3 and
    // so on in a new table.
    db.exec(create + "row INTEGER PRIMARY KEY)");
    Statement st(db.prepare(insert + values + ")"));
    for (const auto& row : rows) {
        if (row.size() != columns) throw std::runtime_error("data rows of " + table + " differ in length");
        for (size_t j = 0; j < columns; ++j) st.real(static_cast<int>(j) + 1, row[j]);
        db.step(st.stmt);
    }
}

// Accepts only a complete decimal number: "12a" stops before the end and is refused. A missing
// attribute reads as empty text and is refused too, so each attribute read through here is
// mandatory.
int32_t intAttribute(const pugi::xml_node& item, const char* name) {
    std::string text = item.attribute(name).value();
    int32_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw std::runtime_error(std::string("function-set item attribute ") + name + " is not a number: '" + text + "'");
    return v;
}

}  // namespace

const char* runFileSchemaSql();  // generated from RunFile.sql

int32_t RunFixture::knownType(const std::string& key) {
    const RunFileFormat::ParameterKey* known = RunFileFormat::findKey(key);
    return known ? known->type : 0;
}

// Replaces type and value in place when the key is already there, so the entry keeps its position
// and write() never emits two rows for one key. A new key goes to the end.
RunFixture& RunFixture::setTyped(const std::string& key, int32_t type, Value value) {
    auto [ns, element] = splitKey(key);
    for (auto& p : parameters_) {
        if (p.nameSpace == ns && p.element == element) {
            p.type = type;
            p.value = std::move(value);
            return *this;
        }
    }
    parameters_.push_back({ns, element, type, std::move(value)});
    return *this;
}

// The type code decides the stored alternative, not the argument: 1 for a key with a real column
// is kept as 1.0, and for a text column such as set_gen#SaveRunHistory as "1".
RunFixture& RunFixture::set(const std::string& key, int64_t value) {
    int32_t type = knownType(key);
    if (type == 0) type = 3;
    switch (RunFileFormat::columnOf(type)) {
    case ValueColumn::Integer: return setTyped(key, type, value);
    case ValueColumn::Real: return setTyped(key, type, static_cast<double>(value));
    case ValueColumn::Text: break;
    }
    return setTyped(key, type, std::to_string(value));
}

// For a key with an integer column the fraction is cut off: 2.9 for set_gen#ProblemCategory is
// stored as 2.
RunFixture& RunFixture::set(const std::string& key, double value) {
    int32_t type = knownType(key);
    if (type == 0) type = 5;
    switch (RunFileFormat::columnOf(type)) {
    case ValueColumn::Integer: return setTyped(key, type, static_cast<int64_t>(value));
    case ValueColumn::Real: return setTyped(key, type, value);
    case ValueColumn::Text: break;
    }
    return setTyped(key, type, valueText(value));
}

// Text given for a key with a numeric column changes its type to 8 instead of being parsed. To
// keep a numeric code with a text value, use setTyped().
RunFixture& RunFixture::set(const std::string& key, const std::string& value) {
    int32_t type = knownType(key);
    if (type == 0 || RunFileFormat::columnOf(type) != ValueColumn::Text) type = 8;
    return setTyped(key, type, value);
}

RunFixture& RunFixture::withUsualRates() {
    return set("set_gop#Mutation", 0.044)
        .set("set_gop#Inversion", 0.1)
        .set("set_gop#IS", 0.1)
        .set("set_gop#RIS", 0.1)
        .set("set_gop#GeneTransp", 0.1)
        .set("set_gop#OnePointRec", 0.3)
        .set("set_gop#TwoPointRec", 0.3)
        .set("set_gop#GeneRec", 0.1);
}

// Overwrites earlier values of these keys, the rates included, so a test that wants a different
// one must set it after this call.
RunFixture& RunFixture::withEvolution(int32_t category, int32_t chromosomes, int32_t head, int32_t genes,
                                      int32_t errorType) {
    return set("set_gen#ProblemCategory", category)
        .set("set_gen#Chromosomes", chromosomes)
        .set("set_gen#Head", head)
        .set("set_gen#Genes", genes)
        .set("set_gen#LinkingFunction", 0)
        .set("set_gen#SaveRunHistory", "1")
        .set("set_ff#ErrorType", errorType)
        .set("set_ff#SelectionRange", 100.0)
        .set("set_ff#Precision", 0.01)
        .withUsualRates();
}

RunFixture& RunFixture::remove(const std::string& key) {
    const auto name = splitKey(key);
    std::erase_if(parameters_,
                  [&](const Parameter& p) { return p.nameSpace == name.first && p.element == name.second; });
    return *this;
}

// The pointer leads into parameters_ and is good only until the next call that adds or removes a
// parameter.
const RunFixture::Parameter* RunFixture::find(const std::string& key) const {
    auto [ns, element] = splitKey(key);
    for (const auto& p : parameters_)
        if (p.nameSpace == ns && p.element == element) return &p;
    return nullptr;
}

RunFixture::Function RunFixture::builtIn(int32_t idx, const std::string& symbol, int32_t arity, int32_t weight) {
    Function f;
    f.idx = idx;
    f.name = symbol;
    f.symbol = symbol;
    f.shortdef = symbol;
    f.arity = arity;
    f.weight = weight;
    return f;
}

RunFixture& RunFixture::addFunction(Function function) {
    functions_.push_back(std::move(function));
    return *this;
}

// Items are collected first and appended only when the whole document has been read, so a bad
// attribute in the last item leaves the fixture as it was.
RunFixture& RunFixture::addFunctionSetXml(const std::string& xml) {
    pugi::xml_document doc;
    auto parsed = doc.load_string(xml.c_str());
    if (!parsed) throw std::runtime_error(std::string("function-set document is malformed: ") + parsed.description());
    auto root = doc.child("FunctionSet");
    if (!root) throw std::runtime_error("function-set document has no FunctionSet element");
    std::vector<Function> items;
    int32_t part = 0;
    // The order of the names gives the part number: 0 for Dynamic, 1 for Static. An absent element
    // simply has no items.
    for (const char* partName : {"Dynamic", "Static"}) {
        for (auto item : root.child(partName).children("item")) {
            Function f;
            f.part = part;
            f.idx = intAttribute(item, "idx");
            f.name = item.attribute("name").value();
            f.arity = intAttribute(item, "arity");
            // Only the exact text "1" counts as true; an item without the attribute is not
            // selected, although the default of Function is selected.
            f.selected = std::string(item.attribute("selected").value()) == "1";
            f.editable = std::string(item.attribute("editable").value()) == "1";
            f.shortdef = item.attribute("shortdef").value();
            f.symbol = item.attribute("symbol").value();
            f.weight = intAttribute(item, "weight");
            f.itemType = intAttribute(item, "itemtype");
            f.paramlst = item.attribute("paramlst").value();
            f.definition = item.text().get();
            items.push_back(std::move(f));
        }
        ++part;
    }
    for (auto& f : items) functions_.push_back(std::move(f));
    return *this;
}

std::string RunFixture::functionSetXml(const std::vector<Function>& items) {
    pugi::xml_document doc;
    auto root = doc.append_child("FunctionSet");
    pugi::xml_node parts[2] = {root.append_child("Dynamic"), root.append_child("Static")};
    for (const auto& f : items) {
        // Any part other than 0 goes under Static, the same rule write() uses for its rows.
        auto item = parts[f.part == 0 ? 0 : 1].append_child("item");
        item.append_attribute("idx") = std::to_string(f.idx).c_str();
        item.append_attribute("name") = f.name.c_str();
        item.append_attribute("arity") = std::to_string(f.arity).c_str();
        item.append_attribute("selected") = f.selected ? "1" : "0";
        item.append_attribute("editable") = f.editable ? "1" : "0";
        item.append_attribute("shortdef") = f.shortdef.c_str();
        item.append_attribute("symbol") = f.symbol.c_str();
        item.append_attribute("weight") = std::to_string(f.weight).c_str();
        item.append_attribute("itemtype") = std::to_string(f.itemType).c_str();
        item.append_attribute("paramlst") = f.paramlst.c_str();
        // Without a definition no text node is made, so the item is written as a self-closing
        // element.
        if (!f.definition.empty()) item.text().set(f.definition.c_str());
    }
    // Collects the pieces pugixml emits into one string; raw format adds no indentation or line
    // breaks.
    struct Writer : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return writer.out;
}

RunFixture& RunFixture::trainingSet(Rows rows) {
    training_ = std::move(rows);
    return *this;
}

RunFixture& RunFixture::testingSet(Rows rows) {
    testing_ = std::move(rows);
    return *this;
}

RunFixture& RunFixture::timeSeriesTestingSet(std::vector<double> values) {
    tsTesting_ = std::move(values);
    return *this;
}

RunFixture& RunFixture::selectedModel(double trainFitness, double testFitness) {
    selectedModel_ = std::make_pair(trainFitness, testFitness);
    return *this;
}

void RunFixture::write(const std::string& path) const {
    // The derived sample keys go into a copy. The fixture itself stays unchanged, so a later
    // write() with other rows derives them afresh.
    RunFixture all = *this;
    auto dataKeys = [&all](const char* prefix, const Rows& rows) {
        std::string samples = std::string("data#") + prefix + "_Samples";
        std::string terminals = std::string("data#") + prefix + "_TerminalCount";
        // Terminals are the columns less the target: rows {1, 2, 3} and {4, 5, 6} give 2 samples
        // and 2 terminals.
        if (!all.find(samples)) all.set(samples, static_cast<int64_t>(rows.size()));
        if (!all.find(terminals))
            all.set(terminals, static_cast<int64_t>(rows.empty() ? 0 : rows.front().size() - 1));
    };
    if (training_) dataKeys("train", *training_);
    if (testing_) dataKeys("test", *testing_);

    std::string temp = path + ".part";
    // Db opens an existing file without emptying it, so a leftover from an interrupted write would
    // mix with the new tables.
    std::remove(temp.c_str());
    try {
        Db db(temp);
        // One transaction spans schema and rows, which spares a commit per insert. SQLite does not
        // nest BEGIN, so the schema text must not open a transaction itself.
        db.exec("BEGIN");
        db.exec(runFileSchemaSql());
        {
            Statement st(db.prepare(
                "INSERT INTO RunParameters (namespace, element, elemtype, valtype, intvalue, floatvalue, longtextvalue) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)"));
            for (const auto& p : all.parameters_) {
                st.text(1, p.nameSpace);
                st.text(2, p.element);
                st.text(3, std::to_string(p.type));
                st.text(4, std::to_string(p.type));
                // All three value columns get their fillers first; binding the same index again
                // below replaces one of them. Type 5 with 0.044 ends as -1, 0.044, "--".
                st.integer(5, -1);
                st.real(6, -1.0);
                st.text(7, "--");
                switch (RunFileFormat::columnOf(p.type)) {
                case ValueColumn::Integer:
                    // set() always stores the alternative that fits the column, so the text branch
                    // is reached only through setTyped() with a value of another kind.
                    if (auto i = std::get_if<int64_t>(&p.value)) st.integer(5, *i);
                    else st.text(5, valueText(p.value));
                    break;
                case ValueColumn::Real:
                    if (auto d = std::get_if<double>(&p.value)) st.real(6, *d);
                    else st.text(6, valueText(p.value));
                    break;
                case ValueColumn::Text: st.text(7, valueText(p.value)); break;
                }
                db.step(st.stmt);
            }
        }
        {
            Statement st(db.prepare(
                "INSERT INTO FunctionSet (type, [idx], [name], arity, selected, editable, shortdef, symbol, weight, "
                "itemtype, paramlst, definition) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // Two passes put the dynamic items before the static ones and keep the given order
            // within each part.
            for (int32_t part : {0, 1}) {
                for (const auto& f : functions_) {
                    if ((f.part == 0 ? 0 : 1) != part) continue;
                    st.integer(1, part);
                    st.integer(2, f.idx);
                    st.text(3, f.name);
                    st.integer(4, f.arity);
                    st.integer(5, f.selected ? 1 : 0);
                    st.integer(6, f.editable ? 1 : 0);
                    st.text(7, f.shortdef);
                    st.text(8, f.symbol);
                    st.integer(9, f.weight);
                    st.integer(10, f.itemType);
                    st.text(11, f.paramlst);
                    st.text(12, f.definition);
                    db.step(st.stmt);
                }
            }
        }
        db.exec("INSERT INTO RunSettings (HashCode) VALUES ('default')");
        if (training_) writeDataTable(db, "TrainingSet", *training_);
        if (testing_) writeDataTable(db, "TestingSet", *testing_);
        if (tsTesting_) {
            Rows rows;
            // Each value becomes a row of one column, d0. Unlike the training and testing sets,
            // this table sets no data# parameters.
            for (double v : *tsTesting_) rows.push_back({v});
            writeDataTable(db, "TimeSeriesTestingSet", rows);
        }
        if (selectedModel_) {
            db.exec("INSERT INTO Models (Id, ModelIndex, Selected, Tested, Generation, RndConstPerGene, Items) "
                    "VALUES (1, 1, 1, 0, 0, 0, '')");
            Statement st(db.prepare("INSERT INTO ModelStats (ModelId, TestAccuracy, TestFitness, TestMaxFitness, "
                                    "TestRSquare, TrainAccuracy, TrainFitness, TrainMaxFitness, TrainRSquare) "
                                    "VALUES (1, 0, ?, 0, 0, 0, ?, 0, 0)"));
            // The pair holds training first, but the statement names TestFitness first, hence the
            // swapped order.
            st.real(1, selectedModel_->second);
            st.real(2, selectedModel_->first);
            db.step(st.stmt);
        }
        // Both rows are fixed and do not depend on which data sets the fixture has.
        if (dataSetsTable_) {
            db.exec("CREATE TABLE DataSets (DataSetId NUMERIC, DataSetName TEXT, TableName TEXT)");
            db.exec("INSERT INTO DataSets (DataSetId, DataSetName, TableName) VALUES (1, 'Training Set', 'TrainingSet')");
            db.exec("INSERT INTO DataSets (DataSetId, DataSetName, TableName) VALUES (2, 'Testing Set', 'TestingSet')");
        }
        db.exec("COMMIT");
    } catch (...) {
        // Unwinding has already destroyed the statements and db, so the file is closed when it is
        // removed.
        std::remove(temp.c_str());
        throw;
    }
    // This must stay after the try block: db closes at its end, and only then is the file complete
    // and free to move.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw std::runtime_error("cannot move run file into place: " + path);
    }
}

}  // namespace qlm
