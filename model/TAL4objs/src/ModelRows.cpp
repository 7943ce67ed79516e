// A model's stored rows: the tested flags, the item string, the reading of
// a model's row with its constants, gene sizes and outputs, and the writing
// of the constants, gene sizes and outputs.
#include "TAL4objs/Model.h"

#include "ItemCipher.h"
#include "ModelChecks.h"
#include "TAL4objs/Types.h"

#include "Encipherment/Encipherment.h"
#include "TAL4objs/Services.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"

#include <pugixml.hpp>

#include <cmath>

namespace TAL4objs {

namespace {

// A null or empty field reads as 0, so the caller cannot tell a missing value from a stored zero.
double fieldDouble(const Vellumdb::IRowReader& row, std::string_view name)
{
    const qlm::Variant value = row.Field(name);
    return value.isNull() || value.isEmpty() ? 0.0 : value.toDouble();
}

std::int32_t fieldInt(const Vellumdb::IRowReader& row, std::string_view name)
{
    const qlm::Variant value = row.Field(name);
    return value.isNull() || value.isEmpty() ? 0 : value.toInt32();
}

}  // namespace

// Packs four flags into two decimal digits: tens for tested, units for statistics, each digit
// being 1 for training plus 2 for testing. A model tested on both sets with statistics for
// training alone gives 3 * 10 + 1 = 31.
std::int32_t Model::TestedFlagsNumber() const
{
    const int tested = (testedTraining_ ? 1 : 0) + (testedTesting_ ? 2 : 0);
    const int stats = (statsTraining_ ? 1 : 0) + (statsTesting_ ? 2 : 0);
    return tested * 10 + stats;
}

// Keeps the leading zero that the plain number would lose: 1 becomes "01", since ReadTestedFlags
// tells the digits apart by position.
std::string Model::TestedFlagsText() const
{
    const std::int32_t n = TestedFlagsNumber();
    return std::to_string(n / 10) + std::to_string(n % 10);
}

// Inverse of TestedFlagsText. A missing character, or one outside '0' to '3', clears both flags of
// its pair instead of raising.
void Model::ReadTestedFlags(const std::string& text)
{
    auto flags = [](char c, bool& training, bool& testing) {
        const bool known = c >= '0' && c <= '3';
        training = known && ((c - '0') & 1);
        testing = known && ((c - '0') & 2);
    };
    flags(text.empty() ? '\0' : text[0], testedTraining_, testedTesting_);
    // The second digit counts only in a text of exactly two characters: "3" sets both tested flags
    // and clears both statistics flags.
    flags(text.size() == 2 ? text[1] : '\0', statsTraining_, statsTesting_);
}

// The order of the attributes is part of the format, because readItems takes them by position and
// not by name. The text has no root element, and needs no escaping as it holds only whole numbers.
std::string Model::ToItemString() const
{
    const auto& items = this->items();
    std::string out;
    // The markup of one item takes 31 characters, which leaves five for its five numbers; longer
    // numbers just make the string grow.
    out.reserve(items.size() * 36);
    for (const auto& item : items) {
        out += "<itm i=\"";
        out += std::to_string(item.Index);
        out += "\" t=\"";
        out += std::to_string(static_cast<std::int32_t>(item.Kind));
        out += "\" g=\"";
        out += std::to_string(item.Gene);
        out += "\" l=\"";
        out += std::to_string(static_cast<std::int32_t>(item.Region));
        out += "\">";
        out += std::to_string(item.Code);
        out += "</itm>";
    }
    return out;
}

// Constants, gene sizes and items go into arrays that must already have the model's size: a row
// too many raises, while too few leave the remaining entries as they were.
void Model::LoadFromRecordsets(const Vellumdb::IRowReader& row, const std::string& itemsText,
                               Vellumdb::IRecordset& constantRows, Vellumdb::IRecordset& sizeRows,
                               Vellumdb::IRecordset& outputRows)
{
    setId(fieldInt(row, "ModelIndex"));
    setSelected(fieldInt(row, "Selected") == 1);
    const qlm::Variant tested = row.Field("Tested");
    if (tested.isNull() || tested.isEmpty()) {
        ReadTestedFlags("");
    } else if (tested.isText()) {
        ReadTestedFlags(tested.toText());
    } else {
        // Stored as one number: tens and units are the two digits.
        const double n = tested.toDouble();
        // The number has lost any leading zero, so the digits are split by arithmetic: 1 gives
        // "01" and 31 gives "31". A fraction, a negative or a value above 99 clears all four
        // flags.
        if (n >= 0 && n <= 99 && n == std::floor(n)) {
            const int value = static_cast<int>(n);
            ReadTestedFlags(std::to_string(value / 10) + std::to_string(value % 10));
        } else {
            ReadTestedFlags("");
        }
    }
    setGenerations(fieldInt(row, "Generation"));
    // Written only when it differs, so that loading a run does not by itself
    // add the setting.
    if (const std::int32_t perGene = fieldInt(row, "RndConstPerGene"); perGene != RandomConstantsPerGene())
        setRandomConstantsPerGene(perGene);
    setTrainingFitness(fieldDouble(row, "TrainFitness"));
    setTestingFitness(fieldDouble(row, "TestFitness"));
    setTrainingRSquare(fieldDouble(row, "TrainRSquare"));
    setTestingRSquare(fieldDouble(row, "TestRSquare"));
    setTrainingFitnessMax(fieldDouble(row, "TrainMaxFitness"));
    setTestingFitnessMax(fieldDouble(row, "TestMaxFitness"));
    setTrainingAccuracy(fieldDouble(row, "TrainAccuracy"));
    setTestingAccuracy(fieldDouble(row, "TestAccuracy"));

    // The key depends on generations_, so the generation has to be set before this point.
    const std::string key = itemsText.empty() ? std::string() : ItemCipher::KeyFor(generations_);
    // Both cached texts belong to the items held before; left in place, EncipheredItems could
    // return one of them for the newly loaded model.
    storedItems_.reset();
    pendingItems_.reset();
    if (Encipherment::IsEnciphered(itemsText)) {
        // Deriving the key takes milliseconds: the items are deciphered when
        // something first needs them, and a run opens at the speed of its rows.
        pendingItems_ = PendingItems{key, itemsText};
    } else {
        // Items read here raise during the load if they are invalid, while deferred ones raise
        // from readPendingItems at first use.
        readItems(ItemCipher::DecipherItems(itemsText, key), items_);
    }

    // Must be asked before the loop below, which leaves the recordset at its end.
    constantsReady_ = !constantRows.IsEOF();
    for (std::size_t k = 0; !constantRows.IsEOF(); constantRows.MoveNext(), ++k) {
        if (k >= constants_.size()) subscriptOutOfRange();
        RndConstant& c = constants_[k];
        c.Index = fieldInt(constantRows, "index");
        c.Gene = fieldInt(constantRows, "gene");
        c.Char = constantRows.GetText("character");
        c.Value = fieldDouble(constantRows, "value");
    }
    // Rows are matched to genes by their order alone, so the recordset has to arrive in gene
    // order.
    for (std::size_t k = 0; !sizeRows.IsEOF(); sizeRows.MoveNext(), ++k) {
        if (k >= geneSizes_.size()) subscriptOutOfRange();
        geneSizes_[k] = fieldInt(sizeRows, "Size");
    }
    // Unlike the two loops above, rows beyond the limit are ignored without an error.
    outputs_.clear();
    for (; !outputRows.IsEOF() && outputs_.size() < kMaxModelOutputs; outputRows.MoveNext())
        outputs_.push_back(fieldDouble(outputRows, "Value"));
    // Comes last so that the setters called above cannot leave a freshly loaded model marked as
    // changed.
    changed_ = false;
}

// Fills `items` from the front in document order; the stored index is copied but does not choose
// the position. Entries are overwritten as they are read, so a failure halfway leaves a mixture,
// which is why readPendingItems passes a copy.
void Model::readItems(const std::string& plain, std::vector<ChromosomeItem>& items)
{
    pugi::xml_document document;
    // XML allows a single root element, and the stored text is a bare sequence of items.
    const std::string wrapped = "<Model>" + plain + "</Model>";
    if (!document.load_buffer(wrapped.data(), wrapped.size(), pugi::parse_default & ~pugi::parse_doctype))
        qlm::raise(ErrModelError, kLibrarySource, "The model's items are not valid.");
    std::size_t i = 0;
    for (const pugi::xml_node element : document.child("Model").children("itm")) {
        if (i >= items.size()) subscriptOutOfRange();
        std::int32_t fields[4];
        pugi::xml_attribute attribute = element.first_attribute();
        // Takes the first four attributes in the order ToItemString writes them: index, kind,
        // gene, region. Fewer than four raises; further ones are ignored.
        for (auto& field : fields) {
            if (!attribute) qlm::raise(ErrModelError, kLibrarySource, "The model's items are not valid.");
            field = parseInt(attribute.value());
            attribute = attribute.next_attribute();
        }
        ChromosomeItem& item = items[i];
        item.Index = fields[0];
        item.Kind = static_cast<ItemKind>(fields[1]);
        item.Gene = fields[2];
        item.Region = static_cast<ItemRegion>(fields[3]);
        item.Code = parseInt(element.text().get());
        ++i;
    }
}

// Call only while pendingItems_ holds a value, as it is dereferenced unchecked. The detailed cause
// of a failure goes to the log, and the caller gets a general error.
void Model::readPendingItems() const
{
    // Read into a copy: items that cannot be read leave the model as it was,
    // still waiting for them, so that every later use fails the same way and
    // a save writes the stored text back as it was read.
    std::vector<ChromosomeItem> items = items_;
    std::string plain;
    try {
        plain = ItemCipher::DecipherItems(pendingItems_->text, pendingItems_->key);
        readItems(plain, items);
    } catch (const std::exception& e) {
        Logger::WriteLog("Model.Items", e.what());
        qlm::raise(ErrLoadingEvxFile, kLibrarySource, "Invalid Run.");
    }
    items_ = std::move(items);
    // Pending state is cleared before ToItemString runs below, because that goes through items()
    // and must find the items already read.
    PendingItems read = std::move(*pendingItems_);
    pendingItems_.reset();
    // The stored text can be written again only when it holds what the
    // items write (an item text may hold fewer items than the model).
    if (plain == ToItemString()) storedItems_ = StoredItems{std::move(read.key), items_, std::move(read.text)};
}

// Tries the cheapest source first: the unread text, then the text kept from an earlier read or
// save, then a new encipherment. Either kept text serves only under the same key.
std::string Model::EncipheredItems(const std::string& key) const
{
    // Items never needed since they were read are written back as read.
    if (pendingItems_ && pendingItems_->key == key) return pendingItems_->text;
    const auto& items = this->items();
    // Comparing the items themselves means that code changing an item has no cache to invalidate.
    if (storedItems_ && storedItems_->key == key && storedItems_->items == items) return storedItems_->text;
    std::string text = ItemCipher::EncipherItems(ToItemString(), key);
    if (text.empty())
        storedItems_.reset();
    else
        storedItems_ = StoredItems{key, items, text};
    return text;
}

// The statements are meant to be reused from model to model; the Save methods bind by position, so
// the column order here and their bind numbers must change together.
Model::RowStatements Model::PrepareRowStatements(Vellumdb::IConnection& connection)
{
    RowStatements statements;
    statements.sizes = connection.Prepare("INSERT INTO ModelSizes (ModelId, Gene, Size) VALUES (?, ?, ?);");
    statements.results = connection.Prepare("INSERT INTO ModelResults (ModelId, Value) VALUES (?, ?);");
    statements.constants =
        connection.Prepare("INSERT INTO ModelRndConsts (ModelId, [index], gene, character, value) VALUES (?, ?, ?, ?, ?);");
    return statements;
}

// Genes are numbered from 1 in this table: geneSizes_[0] is stored as gene 1.
void Model::SaveGeneSizes(std::int32_t rowId, RowStatements& statements) const
{
    auto& statement = statements.sizes;
    for (std::size_t i = 0; i < geneSizes_.size(); ++i) {
        statement->bind(1, rowId).bind(2, static_cast<std::int32_t>(i + 1)).bind(3, geneSizes_[i]);
        statement->execute();
    }
}

// The table gets no position column, so the order of the outputs is carried only by the order of
// insertion.
void Model::SaveResults(std::int32_t rowId, RowStatements& statements) const
{
    auto& statement = statements.results;
    for (const double value : outputs_) {
        statement->bind(1, rowId).bind(2, value);
        statement->execute();
    }
}

// The gene is stored as held, counted from 0, unlike in ModelSizes. Rows are written whatever
// constantsReady_ says, and a single row is enough to set it on loading.
void Model::SaveRandomConstants(std::int32_t rowId, RowStatements& statements) const
{
    auto& statement = statements.constants;
    for (const auto& c : constants_) {
        statement->bind(1, rowId).bind(2, c.Index).bind(3, c.Gene).bind(4, c.Char).bind(5, c.Value);
        statement->execute();
    }
}

}  // namespace TAL4objs
