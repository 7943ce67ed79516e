/*
 * Holds what the library's classes share, a title guarded by a mutex and two helper services
 * created by name, and registers the classes under the names by which callers create them.
 */
#include "Library.h"

#include "BaseMRU.h"
#include "ConfigurationSettings.h"
#include "EventArgs.h"
#include "Resources.h"
#include "StateManager.h"

#include "qlm/Component.h"

#include <mutex>

namespace CoreObjects {

namespace {
std::mutex titleMutex;
std::string& title()
{
    // Local to the function, so it is initialised on first use, even during the start-up of other
    // static objects.
    static std::string value = "CoreObjects";
    return value;
}
}  // namespace

std::string applicationTitle()
{
    // The text is copied out under the lock, so no caller keeps a reference to a string that
    // setApplicationTitle() may change.
    std::lock_guard lock(titleMutex);
    return title();
}

void setApplicationTitle(const std::string& newTitle)
{
    std::lock_guard lock(titleMutex);
    title() = newTitle;
}

CoreUtility::ILocationsHelper& locations()
{
    static auto helper = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
    return *helper;
}

CoreUtility::IFileHelper& files()
{
    static auto helper = qlm::createObjectAs<CoreUtility::IFileHelper>("CoreUtility.FileHelper");
    return *helper;
}

}  // namespace CoreObjects

QLM_COMPONENT_LIBRARY(CoreObjects)
{
    registry.add<CoreObjects::ConfigurationSettings>("CoreObjects.ConfigurationSettings");
    registry.add<CoreObjects::Resources>("CoreObjects.Resources");
    registry.add<CoreObjects::EventArgs>("CoreObjects.EventArgs");
    registry.add<CoreObjects::StateManager>("CoreObjects.StateManager");
    registry.add<CoreObjects::BaseMRU>("CoreObjects.BaseMRU");
}
