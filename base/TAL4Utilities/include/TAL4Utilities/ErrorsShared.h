#pragma once
// The error handler: turns a numbered error caught at an entry point into the
// user message that the language's errors document holds for its context and
// number, and writes handled and unhandled error blocks to the error log.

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

// The application-base error-handler interfaces, as every component uses them.
class IErrorHandler {
public:
    virtual ~IErrorHandler() = default;
    // Reports one error; true when the errors document knew it. Never raises.
    virtual bool Handle(std::int32_t pErrNumber, const std::string& pSource, const std::string& pDescription,
                        const std::string& pContext, bool pLogToFile = false) = 0;
    // Returns the stored path and reloads the errors document from it.
    virtual std::string ErrorListPath() = 0;
    virtual void setErrorListPath(const std::string& value) = 0;
    virtual std::string MessageTitle() const = 0;
    virtual void setMessageTitle(const std::string& value) = 0;
    virtual std::string LogPath() const = 0;
    virtual void setLogPath(const std::string& value) = 0;
};

class IErrorHandlerConsumer {
public:
    virtual ~IErrorHandlerConsumer() = default;
    virtual void SetErrorHandler(std::shared_ptr<IErrorHandler> pErrorHandler) = 0;
};

class ErrorsShared : public qlm::Object, public IErrorHandler {
public:
    static constexpr std::int32_t BaseErrHandlerErrNumberValue = 40000;  // errors file not found; +1 not valid
    static constexpr std::int32_t BaseErrNumberValue = 40100;

    // Loads "en-us.errors.xml" from the resource folder; raises 40000 or 40001.
    ErrorsShared();
    ~ErrorsShared() override;
    ErrorsShared(const ErrorsShared&) = delete;
    ErrorsShared& operator=(const ErrorsShared&) = delete;

    bool Handle(std::int32_t pErrNumber, const std::string& pSource, const std::string& pDescription,
                const std::string& pContext, bool pLogToFile = false) override;
    std::string ErrorListPath() override;
    void setErrorListPath(const std::string& value) override { errorListPath_ = value; }
    std::string MessageTitle() const override { return messageTitle_; }
    void setMessageTitle(const std::string& value) override { messageTitle_ = value; }
    std::string LogPath() const override { return logPath_; }
    void setLogPath(const std::string& value) override { logPath_ = value; }

    std::int32_t BaseErrHandlerErrNumber() const { return BaseErrHandlerErrNumberValue; }
    std::int32_t BaseErrNumber() const { return BaseErrNumberValue; }
    // As Handle, with number, source and description taken from the error.
    bool HandleError(const qlm::Error& pErr, const std::string& pContext, bool pLogToFile = false);

private:
    void load();
    bool report(std::int32_t number, const std::string& source, const std::string& description,
                const std::string& context, bool logToFile);
    void showElement(const pugi::xml_node& ctx, const pugi::xml_node& err, std::int32_t number,
                     const std::string& source, const std::string& description);
    void showMain(long number);
    void writeHandled(const pugi::xml_node& ctx, const pugi::xml_node& err, std::int32_t number,
                      const std::string& source, const std::string& description);
    void writeUnhandled(const std::string& context, std::int32_t number, const std::string& source,
                        const std::string& description);
    void appendToLog(const std::string& text);

    std::string errorListPath_;
    std::string messageTitle_;
    std::string logPath_;
    std::string genericMessage_;
    std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace TAL4Utilities
