/*
 * Stops exceptions where Qt delivers events: notify runs the base class delivery inside
 * DeliverGuarded, which hands whatever comes out to report and answers false.
 */
#include "Application.h"

#include "Logger.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Error.h"

#include <exception>
#include <string>

namespace Shell {

namespace {

constexpr const char* kContext = "Application_Notify";

void report(const qlm::Error& error) noexcept
{
    try {
        Logger::Log(kContext, error.description());
        if (auto handler = Services::instance().errorHandler) {
            handler->Handle(error.number(), error.source(), error.description(), kContext, true);
            return;
        }
        // Handler and prompt may raise themselves. The function is noexcept, so an exception
        // leaving it would end the program.
        Services::instance().defaultPrompt().PromptWarn(error.description());
    } catch (...) {
    }
}

}  // namespace

bool DeliverGuarded(const std::function<bool()>& deliver) noexcept
{
    try {
        return deliver && deliver();
    } catch (const qlm::Error& error) {
        // Keeps the error's own number and source; the other two catches have none to pass on and
        // use 5.
        report(error);
    } catch (const std::exception& error) {
        report(qlm::Error(5, "Quillmar", error.what()));
    } catch (...) {
        report(qlm::Error(5, "Quillmar", "Unexpected failure"));
    }
    return false;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

}  // namespace Shell
