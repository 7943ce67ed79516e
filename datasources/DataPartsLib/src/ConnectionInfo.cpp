/*
 * Turns the settings of one data source into connection texts, opens it, and writes and reads it
 * as a small XML element. Both connection texts come from the same DatabaseShared call, with or
 * without the password; opening uses the full one, hashing and comparing the other. Reading fills
 * a separate object and assigns it at the end, so a bad text leaves the current settings as they
 * were. Validate is the one step that sets the message Error returns.
 */
#include "DataPartsLib/ConnectionInfo.h"

#include "DataPartsLib/TextProvider.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/XMLShared.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

namespace DataPartsLib {

namespace {

// The element name, shared by ToString, IsTypeOf and FromString so that they agree on the format.
constexpr const char* kClass = "ConnectionInfo";

std::int32_t wholeNumber(const pugi::xml_attribute& attribute)
{
    const auto value = qlm::number::parseInteger(attribute.value());
    // The range is tested on the parsed value before it is narrowed: "2147483648" is refused
    // instead of wrapping to a negative number.
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        qlm::raise(qlm::errc::TypeMismatch, kSource,
                   std::string("Type mismatch: the attribute ") + attribute.name() + " is not a whole number.");
    return static_cast<std::int32_t>(*value);
}

// True exactly when the text reads as the number 1.
bool flag(const char* text)
{
    // Text that is no number counts as false and raises nothing, unlike in wholeNumber.
    const auto value = qlm::number::parse(text);
    return value && *value == 1.0;
}

}  // namespace

// For the text driver connection_ holds the path of the file itself. Other drivers have no file,
// so this and the two methods below answer an empty text.
std::string ConnectionInfo::FullPath() const { return driver_ == TAL4Utilities::drvText ? connection_ : std::string(); }

std::string ConnectionInfo::Filename() const
{
    return driver_ == TAL4Utilities::drvText ? TAL4Utilities::FileShared().FileNameFromPath(connection_) : std::string();
}

std::string ConnectionInfo::Path() const
{
    return driver_ == TAL4Utilities::drvText ? TAL4Utilities::FileShared().PathWithoutFileName(connection_) : std::string();
}

std::string ConnectionInfo::ConnectionString() const
{
    return TAL4Utilities::DatabaseShared().GetConnectionString2(connection_, driver_, database_, userId_, password_);
}

std::string ConnectionInfo::PasswordFreeConnectionString() const
{
    // The empty last argument stands in the password's place; everything else matches
    // ConnectionString.
    return TAL4Utilities::DatabaseShared().GetConnectionString2(connection_, driver_, database_, userId_, {});
}

std::string ConnectionInfo::HashCode() const
{
    // For text files the full path is added, so two files that yield the same connection text
    // still get different hash texts.
    const std::string text = PasswordFreeConnectionString();
    return driver_ == TAL4Utilities::drvText ? text + FullPath() : text;
}

bool ConnectionInfo::Equals(const qlm::ObjectPtr& pObj) const
{
    // No object, or one of another class, gives a null pointer here and is simply unequal.
    const auto other = std::dynamic_pointer_cast<ConnectionInfo>(pObj);
    if (!other) return false;
    // The file name and the reading settings count too: the same file read with another separator
    // is another source. The schema text is not compared.
    return PasswordFreeConnectionString() == other->PasswordFreeConnectionString() && Filename() == other->Filename() &&
           dataType_ == other->dataType_ && separator_ == other->separator_ && hasLabels_ == other->hasLabels_;
}

DataAccess::ConnectionPtr ConnectionInfo::Open(bool readOnly) const
{
    // The text provider must be registered before DataAccess::Open can find it. Calling this on
    // each opening is fine, as it registers only once.
    RegisterTextProvider();
    DataAccess::OpenOptions options;
    options.readOnly = readOnly;
    options.schema = schema_;
    return DataAccess::Open(ConnectionString(), options);
}

std::string ConnectionInfo::ToString() const
{
    // Numbers and flags become attributes, the schema text an element of its own. FromString
    // demands each attribute written here, so a name changed in one place must change in the
    // other.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kClass);
    root.append_attribute("Connection") = connection_.c_str();
    root.append_attribute("Database") = database_.c_str();
    root.append_attribute("Driver") = std::to_string(driver_).c_str();
    root.append_attribute("Separator") = std::to_string(separator_).c_str();
    root.append_attribute("UserId") = userId_.c_str();
    root.append_attribute("HasLabels") = hasLabels_ ? "1" : "0";
    root.append_attribute("DataType") = std::to_string(dataType_).c_str();
    TAL4Utilities::XMLShared xml;
    pugi::xml_node schema = xml.CreateNode(doc, "Schema", schema_);
    // pugixml moves nodes only within one document, which is why the Schema node is created in doc
    // before it is put under the root.
    root.append_move(schema);
    return xml.ToXmlText(doc);
}

bool ConnectionInfo::IsTypeOf(const std::string& value) const
{
    // A quick search, not a parse: the name may stand anywhere in the text. FromString therefore
    // checks the root's name again after loading.
    return value.find(std::string("<") + kClass + " ") != std::string::npos;
}

void ConnectionInfo::FromString(const std::string& value)
{
    if (!IsTypeOf(value))
        qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the text is not a connection description.");
    // Line ends are kept as written: the schema text's CR LF must survive.
    const auto doc = std::make_unique<pugi::xml_document>();
    if (!doc->load_buffer(value.data(), value.size(), pugi::parse_default & ~pugi::parse_eol) || !doc->document_element())
        qlm::raise(91, kSource, "Object variable or With block variable not set: the text is not well-formed XML.");
    const pugi::xml_node root = doc->document_element();
    if (std::string(root.name()) != kClass)
        qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the text is not a connection description.");
    // Everything is read first; the object changes only when the text is complete.
    const auto need = [&](const char* name) {
        // A missing attribute raises 91, but one that is present and empty is accepted, as a
        // source may have no user or database.
        const pugi::xml_attribute a = root.attribute(name);
        if (!a) qlm::raise(91, kSource, std::string("Object variable or With block variable not set: no attribute ") + name + ".");
        return a;
    };
    ConnectionInfo read;
    read.connection_ = need("Connection").value();
    read.database_ = need("Database").value();
    read.driver_ = wholeNumber(need("Driver"));
    read.separator_ = wholeNumber(need("Separator"));
    read.userId_ = need("UserId").value();
    read.hasLabels_ = flag(need("HasLabels").value());
    read.dataType_ = wholeNumber(need("DataType"));
    // Texts of earlier versions carry the password; it is still read.
    read.password_ = root.attribute("Password").value();
    // Nodes that are not elements, such as stray text, are passed over to reach the schema.
    pugi::xml_node schema = root.first_child();
    while (schema && schema.type() != pugi::node_element) schema = schema.next_sibling();
    if (!schema) qlm::raise(91, kSource, "Object variable or With block variable not set: no Schema element.");
    read.schema_ = schema.text().get();
    // The last validation message is not part of the text; without this line the assignment below
    // would wipe it.
    read.error_ = error_;
    *this = read;
}

bool ConnectionInfo::Validate()
{
    std::string message;
    const bool ok = TAL4Utilities::DatabaseShared().Validate(connection_, driver_, database_, userId_, password_, message);
    // Success clears the message, so Error speaks only of the latest validation.
    error_ = ok ? std::string() : message;
    return ok;
}

}  // namespace DataPartsLib
