/*
 * Fills two event-argument objects from arrays of variants and gives the serializable objects text
 * functions that tolerate a null pointer. Both Init methods build local values first and assign
 * the fields last, so a refused value leaves the object with its earlier contents. Object values
 * of the tree arguments pass through one helper, which accepts an absent value but refuses an
 * object of another class.
 */
#include "DataPartsLib/EventArgs.h"

#include "qlm/Error.h"

namespace DataPartsLib {

namespace {

template <class T>
std::shared_ptr<T> objectOrNone(const qlm::Variant& value, const char* what)
{
    if (value.isEmpty() || value.isNull()) return nullptr;
    if (!value.isObject()) qlm::raise(qlm::errc::TypeMismatch, kSource, std::string("Type mismatch: ") + what);
    const qlm::ObjectPtr object = value.toObject();
    auto typed = std::dynamic_pointer_cast<T>(object);
    // A variant may hold a null object reference; that passes as absent, and just a real object of
    // the wrong class is an error.
    if (object && !typed) qlm::raise(qlm::errc::TypeMismatch, kSource, std::string("Type mismatch: ") + what);
    return typed;
}

}  // namespace

qlm::Variant SimpleTextFileEventArgs::Init(const qlm::VariantArray& params)
{
    if (params.size() != 4) qlm::raise(450, kSource, "Wrong number of arguments or invalid property assignment");
    std::string path = params[0].toText();
    const std::int32_t separator = params[1].toInt32();
    const bool hasLabels = params[2].toBool();
    const std::int32_t dataType = params[3].toInt32();
    path_ = std::move(path);
    separator_ = separator;
    hasLabels_ = hasLabels;
    dataType_ = dataType;
    return {};
}

qlm::Variant DataTreeEventArgs::Init(const qlm::VariantArray& params)
{
    if (params.empty()) qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
    // Every value is converted before any field changes.
    auto connection = objectOrNone<ConnectionInfo>(params[0], "the first value is not a connection.");
    DataSourceItemPtr table;
    DataSourceItemsPtr columns;
    std::int32_t showWhat = 0, showWhich = 0, maxRows = -1;
    const std::size_t highest = params.size() - 1;
    // Five values give a highest index of 4 and fill everything up to showWhich. With two to four
    // values those after the connection are ignored and the defaults above stand.
    if (highest >= 4) {
        table = objectOrNone<DataSourceItem>(params[1], "the second value is not a data-source item.");
        columns = objectOrNone<DataSourceItems>(params[2], "the third value is not a collection of items.");
        showWhat = params[3].toInt32();
        showWhich = params[4].toInt32();
    }
    if (highest >= 5) maxRows = params[5].toInt32();
    // Fields without a supplied value are overwritten too, so a second Init with one value clears
    // the table and columns and puts maxRows_ back to -1.
    connection_ = std::move(connection);
    table_ = std::move(table);
    columns_ = std::move(columns);
    showWhat_ = showWhat;
    showWhich_ = showWhich;
    maxRows_ = maxRows;
    return {};
}

namespace Utility {

std::string ObjectToString(const TALInterfaces::ISimpleSerializable* obj) { return obj ? obj->ToString() : std::string(); }

void ObjectFromString(const std::string& text, TALInterfaces::ISimpleSerializable* obj)
{
    if (obj) obj->FromString(text);
}

}  // namespace Utility

}  // namespace DataPartsLib
