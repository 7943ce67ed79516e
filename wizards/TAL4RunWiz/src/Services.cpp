/*
 * Holds the library-wide state of the wizard (configuration, resources, application title) and the
 * small services built on it: the log, the wait cursor, the locations helper and the 0/1 checks on
 * data rows. The state lives in one function-local object that the Library functions read and
 * replace. The log configures itself from that state on its first write, so setConfiguration
 * should come before anything that logs.
 */
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/Utility.h"

#include "CoreInterfaces/LogFile.h"
#include "TAL4Utilities/Prompt.h"
#include "CoreUtility/CoreUtility.h"
#include "qlm/Component.h"

#include <QApplication>
#include <QCursor>

namespace TAL4RunWiz {

namespace {

struct State {
    std::shared_ptr<CoreInterfaces::IConfigurationSettings> configuration;
    std::shared_ptr<CoreInterfaces::IResources> resources;
    std::string appTitle = TAL4Utilities::LibraryAppTitle;
};

// Created on first use, so it does not depend on the order in which static objects of different
// sources are initialised.
State& state()
{
    static State value;
    return value;
}

}  // namespace

namespace Library {

std::shared_ptr<CoreInterfaces::IConfigurationSettings> configuration() { return state().configuration; }

void setConfiguration(std::shared_ptr<CoreInterfaces::IConfigurationSettings> settings)
{
    // Stored before the title is looked up: if the check below raises, the new settings are
    // already in place and the title is still the earlier one. Null settings also keep the title.
    state().configuration = std::move(settings);
    if (!state().configuration) return;
    const auto appSettings = state().configuration->AppSettings();
    // A configuration without "App.Title" is an error for its reader.
    if (!appSettings || !appSettings->contains("App.Title"))
        qlm::raise(qlm::errc::InvalidProcedureCall, "TAL4RunWiz", "The configuration has no \"App.Title\".");
    state().appTitle = appSettings->item("App.Title").toText();
}

std::shared_ptr<CoreInterfaces::IResources> resources() { return state().resources; }
void setResources(std::shared_ptr<CoreInterfaces::IResources> resources) { state().resources = std::move(resources); }
std::string appTitle() { return state().appTitle; }
void setAppTitle(const std::string& title) { state().appTitle = title; }

std::string resourceText(const std::string& key)
{
    // Without resources the caller gets a visible marker text instead of an error.
    const auto texts = state().resources;
    return texts ? texts->GetString(key) : std::string("RESOURCE NOT FOUND");
}

void reset() { state() = State{}; }

}  // namespace Library

namespace Logger {

void Log(const std::string& context, const std::string& message)
{
    // One log file object serves the whole process. Once it is configured, a later
    // setConfiguration or reset does not configure it again.
    static CoreInterfaces::LogFile file(false, "\n");
    try {
        if (!file.configured()) {
            const auto settings = Library::configuration();
            // The path is passed as a function, so the locations helper is not needed just to make
            // this call. Any failure here or in the write is swallowed: logging must not disturb
            // the work being logged.
            file.configure(settings ? settings->AppSettings() : nullptr,
                           [] { return Utility::LocationsHelper().LogPath() + "TAL4RunWiz.log"; });
        }
        file.write(context, message);
    } catch (...) {
    }
}

}  // namespace Logger

Hourglass::Hourglass(bool stoppable)
{
    if (stoppable)
        WaitStoppable();
    else
        Wait();
}

Hourglass::~Hourglass()
{
    // Restores only a cursor this object has set, and only while an application exists. Qt stacks
    // override cursors, so an extra restore would take away one set elsewhere.
    if (set_ && QApplication::instance()) QApplication::restoreOverrideCursor();
}

namespace {

// Sets or changes the application's override cursor; false without a
// widget application.
bool overrideCursor(bool alreadySet, Qt::CursorShape shape)
{
    if (!qobject_cast<QApplication*>(QApplication::instance())) return false;
    // Changing replaces the top of Qt's cursor stack, setting pushes a new entry. One object
    // therefore pushes at most once, which matches the single restore in the destructor.
    if (alreadySet)
        QApplication::changeOverrideCursor(shape);
    else
        QApplication::setOverrideCursor(shape);
    return true;
}

}  // namespace

void Hourglass::Wait()
{
    if (!overrideCursor(set_, Qt::WaitCursor)) return;
    set_ = true;
    // Lets the new cursor appear before the caller starts long work. Pending events are handled
    // here too, so handlers can run inside this call.
    QApplication::processEvents();
}

void Hourglass::WaitStoppable()
{
    if (overrideCursor(set_, Qt::BusyCursor)) set_ = true;
}

namespace Utility {

CoreUtility::ILocationsHelper& LocationsHelper()
{
    // Created once and kept. If the creation throws, the static stays uninitialised and the next
    // call tries again.
    static const auto helper = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
    return *helper;
}

namespace {

double lastValue(TALInterfaces::IDataSet& set, std::int32_t column, std::int32_t row)
{
    return set.GetItem(column, row);
}

}  // namespace

// Checks the last column alone, the place of the dependent variable. The column count must be at
// least 1.
bool IsZeroOrOne(TALInterfaces::IDataSet& set, std::int32_t columns, std::int32_t row)
{
    const double value = lastValue(set, columns - 1, row);
    return value == 0.0 || value == 1.0;
}

// Compares exactly, so 0.5 or 2 fails the row. A row without columns passes.
bool AllZeroOrOne(TALInterfaces::IDataSet& set, std::int32_t columns, std::int32_t row)
{
    for (std::int32_t c = 0; c < columns; ++c) {
        const double value = set.GetItem(c, row);
        if (value != 0.0 && value != 1.0) return false;
    }
    return true;
}

}  // namespace Utility

}  // namespace TAL4RunWiz
