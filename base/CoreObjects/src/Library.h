#pragma once
// What the classes of this library share: the library's application title,
// the folder and file services, and the default prompt.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreUtility/CoreUtility.h"

#include <memory>
#include <string>

namespace CoreObjects {

// The title that the per-user settings of this library are stored under; set
// from the configuration setting "App.Title".
std::string applicationTitle();
void setApplicationTitle(const std::string& title);

// The outside folder and file services, created on first use and kept.
CoreUtility::ILocationsHelper& locations();
CoreUtility::IFileHelper& files();

// A message box when the program has a user interface, standard error otherwise.
std::shared_ptr<CoreInterfaces::IPrompt> defaultPrompt();

}  // namespace CoreObjects
