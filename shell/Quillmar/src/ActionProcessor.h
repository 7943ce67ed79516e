#pragma once
// Action contexts: named lists of changes to command-bar entries kept in the
// configuration (//configuration/Commands/Context[@key]/Action).

#include <string>

namespace Shell {
class MainForm;
}

namespace Shell::ActionProcessor {

// Runs the actions of the context; true when all ran without error (also
// when there are none). A context that is already running (a cycle through
// nested "Action" entries) is refused and logged.
bool RunContext(const std::string& key, MainForm& mainForm);

}  // namespace Shell::ActionProcessor
