#pragma once
// The error handler: turns a numbered error caught at an entry point into the
// user message that the language's errors document holds for its context and
// number, and writes handled and unhandled error blocks to the error log.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Error.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace TAL4Utilities {

// Messages go through the prompt given with SetPrompt, else the library's display.
class ErrorsShared : public qlm::Object, public CoreInterfaces::IErrorHandler, public CoreInterfaces::IPromptConsumer {
public:
    static constexpr std::int32_t BaseErrHandlerErrNumberValue = 40000;  // errors file not found; +1 not valid
    static constexpr std::int32_t BaseErrNumberValue = 40100;

    // Loads "en-us.errors.xml" from the resource folder; raises 40000 or 40001.
    ErrorsShared();
    ~ErrorsShared() override;
    ErrorsShared(const ErrorsShared&) = delete;
    ErrorsShared& operator=(const ErrorsShared&) = delete;

    // True when the errors document knew the error. Never raises.
    bool Handle(std::int32_t pErrNumber, const std::string& pSource, const std::string& pDescription,
                const std::string& pContext, bool pLogToFile = false) override;
    // Returns the stored path, then reloads the errors document from it; a
    // document that is missing or invalid raises 40000 or 40001 and leaves
    // the loaded one in place.
    std::string ErrorListPath() const override;
    // Stores the path only.
    void ErrorListPath(const std::string& RHS) override { errorListPath_ = RHS; }
    std::string MessageTitle() const override { return messageTitle_; }
    void MessageTitle(const std::string& RHS) override { messageTitle_ = RHS; }
    std::string LogPath() const override { return logPath_; }
    void LogPath(const std::string& RHS) override { logPath_ = RHS; }
    void SetPrompt(const std::shared_ptr<CoreInterfaces::IPrompt>& pPrompt) override { prompt_ = pPrompt; }

    std::int32_t BaseErrHandlerErrNumber() const { return BaseErrHandlerErrNumberValue; }
    std::int32_t BaseErrNumber() const { return BaseErrNumberValue; }
    // As Handle, with number, source and description taken from the error.
    bool HandleError(const qlm::Error& pErr, const std::string& pContext, bool pLogToFile = false);

private:
    void load() const;
    std::shared_ptr<CoreInterfaces::IPrompt> prompt() const;
    bool report(std::int32_t number, const std::string& source, const std::string& description,
                const std::string& context, bool logToFile);
    void showElement(const pugi::xml_node& ctx, const pugi::xml_node& err, std::int32_t number,
                     const std::string& source, const std::string& description);
    void showMain(long number);
    void writeHandled(const pugi::xml_node& ctx, const pugi::xml_node& err, std::int32_t number,
                      const std::string& source, const std::string& description);
    void writeUnhandled(const std::string& context, std::int32_t number, const std::string& source,
                        const std::string& description);
    void appendToLog(const std::string& text) const;

    // Reading ErrorListPath reloads the document, which sets the fields below.
    std::string errorListPath_;
    mutable std::string messageTitle_;
    mutable std::string logPath_;
    mutable std::string genericMessage_;
    mutable std::unique_ptr<pugi::xml_document> doc_;
    std::shared_ptr<CoreInterfaces::IPrompt> prompt_;
};

}  // namespace TAL4Utilities
