/*
 * Decides what the user sees and what the log records for an error, using messages kept in an XML
 * document. The constructor loads that document, and load fills the title, log path, generic
 * message and tree that the other methods share. Handle passes each error to report, which looks
 * for the number under the given context, then among entries common to all contexts, and otherwise
 * falls back to a general message. The result tells whether the number was recognised; failures
 * inside the handler are caught and also give false.
 */
#include "TAL4Utilities/ErrorsShared.h"

#include "TAL4Utilities/Prompt.h"
#include "Utility.h"

#include "CoreInterfaces/Xml.h"

#include "qlm/NumberForm.h"

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

namespace TAL4Utilities {

namespace {

constexpr const char* Crlf = "\r\n";
constexpr const char* HandlerSource = "ErrHandler";

// Message texts mark line breaks with a placeholder: One{CRLF}Two is shown on two lines.
std::string withLineBreaks(const std::string& text) { return detail::replaceAll(text, "{CRLF}", Crlf); }

// The message-box style of an element: its third attribute, a whole number.
int styleOf(const pugi::xml_node& err)
{
    // Attributes of an err element are read by position, not by name, so their order in the XML
    // matters: 0 is written to the log as its id, 1 controls silence and logging, 2 is the style
    // and 3 refers to a main message.
    const auto value = qlm::number::parseInteger(detail::attributeAt(err, 2));
    if (!value) qlm::raise(qlm::errc::TypeMismatch, HandlerSource, "Invalid message style in the error data.");
    return static_cast<int>(*value);
}

}  // namespace

// An error raised by load leaves the constructor, so no handler exists without valid error data.
ErrorsShared::ErrorsShared()
{
    errorListPath_ = detail::locations().ResourcePath() + "en-us.errors.xml";
    load();
}

ErrorsShared::~ErrorsShared() = default;

std::shared_ptr<CoreInterfaces::IPrompt> ErrorsShared::prompt() const { return prompt_ ? prompt_ : messageDisplay(); }

// Loads the document again before returning the path, so this getter raises if the file has since
// gone missing or become invalid.
std::string ErrorsShared::ErrorListPath() const
{
    std::string path = errorListPath_;
    load();
    return path;
}

void ErrorsShared::load() const
{
    // The new document is parsed on its own and replaces the loaded one only
    // when it is sound, so a bad path leaves the handler working.
    std::error_code ec;
    if (errorListPath_.empty() || !std::filesystem::is_regular_file(errorListPath_, ec)) {
        // During the first load no log path is known yet, so appendToLog falls back to its default
        // file. After a successful load the entry goes to the log named in the data.
        appendToLog(detail::regionalShortDate() + " - ErrHandler - Error data not found.");
        qlm::raise(BaseErrHandlerErrNumberValue, HandlerSource, "Error data not found.");
    }
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed = doc->load_file(errorListPath_.c_str());
    pugi::xml_node root;
    pugi::xml_node generic;
    if (parsed) {
        root = CoreInterfaces::selectNode(*doc, "//errors");
        // The message with id 1 is required because it is the last resort when no other text can
        // be shown.
        generic = CoreInterfaces::selectNode(*doc, "//errors/main/err[@id='1']");
    }
    // The root's second attribute is the log file's name; without it the log path would be just
    // the folder.
    if (!parsed || !root || !detail::hasAttributeAt(root, 1) || !generic) {
        appendToLog(detail::regionalShortDate() + " - ErrHandler - Invalid error data.");
        qlm::raise(BaseErrHandlerErrNumberValue + 1, HandlerSource, "Invalid error data.");
    }
    messageTitle_ = detail::attributeAt(root, 0);
    logPath_ = detail::locations().LogPath() + detail::attributeAt(root, 1);
    genericMessage_ = generic.text().get();
    doc_ = std::move(doc);
}

bool ErrorsShared::Handle(std::int32_t pErrNumber, const std::string& pSource, const std::string& pDescription,
                          const std::string& pContext, bool pLogToFile)
{
    try {
        return report(pErrNumber, pSource, pDescription, pContext, pLogToFile);
    } catch (...) {
        // The handler's own failure (bad error data) never reaches the caller.
        try {
            // Logging comes before the prompt, so the entry is kept even if showing the message
            // fails. The prompt uses the stored generic text and a fixed style, and so does not
            // depend on the lookup that may have just failed.
            writeUnhandled(pContext, pErrNumber, pSource, pDescription);
            prompt()->Show(withLineBreaks(genericMessage_), mb::Critical, messageTitle_);
        } catch (...) {
        }
        return false;
    }
}

bool ErrorsShared::HandleError(const qlm::Error& pErr, const std::string& pContext, bool pLogToFile)
{
    return Handle(pErr.number(), pErr.source(), pErr.description(), pContext, pLogToFile);
}

// Returns true when the number has an entry, even one that asks for silence. A false result means
// the error was logged as unhandled.
bool ErrorsShared::report(std::int32_t number, const std::string& source, const std::string& description,
                          const std::string& context, bool logToFile)
{
    pugi::xpath_variable_set vars;
    // Binding the values as XPath variables keeps quotes in a context name from changing the
    // query. The number is bound as text, so ids compare as strings: an id of 013 does not match
    // 13.
    vars.set("context", context.c_str());
    vars.set("number", qlm::number::toText(static_cast<std::int64_t>(number)).c_str());

    const pugi::xml_node ctx = doc_ ? CoreInterfaces::selectNode(*doc_, "//errors/ctx[@id=$context]", &vars)
                                    : pugi::xml_node();
    // An unknown context is logged whatever logToFile says, and no message is shown.
    if (!ctx) {
        writeUnhandled(context, number, source, description);
        return false;
    }
    if (const pugi::xml_node err = CoreInterfaces::selectNode(ctx, "err[@id=$number]", &vars)) {
        // A second attribute of -1 marks an expected error: it counts as handled, with neither a
        // prompt nor a log entry.
        if (detail::attributeAt(err, 1) == "-1") return true;
        // A fourth attribute replaces the element's own text with a shared one: 5 shows the main
        // message whose id is 5.
        const std::string mainRef = detail::attributeAt(err, 3);
        if (!mainRef.empty()) {
            const auto mainNumber = qlm::number::parseInteger(mainRef);
            if (!mainNumber) qlm::raise(qlm::errc::TypeMismatch, HandlerSource, "Invalid main message number.");
            showMain(static_cast<long>(*mainNumber));
        } else {
            showElement(ctx, err, number, source, description);
        }
        if (logToFile) writeHandled(ctx, err, number, source, description);
        return true;
    }
    // These entries serve every context, but are reached only when the context exists and has no
    // entry of its own for the number.
    if (const pugi::xml_node other = CoreInterfaces::selectNode(*doc_, "//errors/other/err[@id=$number]", &vars)) {
        if (detail::attributeAt(other, 1) != "-1") {
            showElement(ctx, other, number, source, description);
            if (logToFile) writeHandled(ctx, other, number, source, description);
        }
        return true;
    }
    writeUnhandled(context, number, source, description);
    showMain(1);
    return false;
}

// The style is read before the prompt, so a bad style raises before anything is shown and ends in
// the fallback of Handle. A second attribute of 2 asks for a log entry even if the caller did not.
void ErrorsShared::showElement(const pugi::xml_node& ctx, const pugi::xml_node& err, std::int32_t number,
                               const std::string& source, const std::string& description)
{
    const int style = styleOf(err);
    prompt()->Show(withLineBreaks(err.text().get()), style, messageTitle_);
    if (detail::attributeAt(err, 1) == "2") writeHandled(ctx, err, number, source, description);
}

// A number without a main entry shows the generic message, so a wrong reference in the data still
// gives the user something to read.
void ErrorsShared::showMain(long number)
{
    pugi::xpath_variable_set vars;
    vars.set("number", qlm::number::toText(static_cast<std::int64_t>(number)).c_str());
    const pugi::xml_node main = CoreInterfaces::selectNode(*doc_, "//errors/main/err[@id=$number]", &vars);
    if (main)
        prompt()->Show(withLineBreaks(main.text().get()), styleOf(main), messageTitle_);
    else
        prompt()->Show(withLineBreaks(genericMessage_), mb::Critical, messageTitle_);
}

// The message is logged as stored, with its {CRLF} marks unexpanded, which keeps it on one line if
// the XML text has no breaks of its own.
void ErrorsShared::writeHandled(const pugi::xml_node& ctx, const pugi::xml_node& err, std::int32_t number,
                                const std::string& source, const std::string& description)
{
    std::string block;
    for (const std::string& line :
         {messageTitle_, detail::regionalShortDate(), detail::regionalTime(), detail::attributeAt(ctx, 0),
          detail::attributeAt(err, 0) + " - " + err.text().get(),
          "Err.Number: " + qlm::number::toText(static_cast<std::int64_t>(number)), "Err.Source: " + source,
          "Err.Description: " + description, std::string("END OF ERROR")}) {
        block += line + Crlf;
    }
    appendToLog(block);
}

// Takes the context as plain text and needs no element of the document, so it also works when the
// lookup found nothing or failed.
void ErrorsShared::writeUnhandled(const std::string& context, std::int32_t number, const std::string& source,
                                  const std::string& description)
{
    std::string block;
    for (const std::string& line :
         {messageTitle_ + " - Unhandled Error ", detail::regionalShortDate(), detail::regionalTime(),
          "Location: " + context, "Err.Number: " + qlm::number::toText(static_cast<std::int64_t>(number)),
          "Err.Source: " + source, "Err.Description: " + description, std::string("END OF ERROR")}) {
        block += line + Crlf;
    }
    appendToLog(block);
}

void ErrorsShared::appendToLog(const std::string& text) const
{
    try {
        if (logPath_.empty()) logPath_ = detail::locations().LogPath() + "ErrorsShared.log";
        std::ofstream out(logPath_, std::ios::binary | std::ios::app);
        // Blocks already end in a line break, so this extra one leaves a blank line between
        // entries. Binary mode writes the CR LF pairs unchanged.
        out << text << Crlf;
    } catch (...) {
        // A log that cannot be written never stops the report.
    }
}

}  // namespace TAL4Utilities
