#pragma once
// Stand-ins for the workspace library in the shell's tests: a document
// control, a navigator that answers the shell's document events the way the
// workspace's run navigator does, a document creator and a recording error
// handler. Their knobs and records are process-wide, for the tests to read.

#include "CoreInterfaces/CoreInterfaces.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ShellTestDocs {

struct ErrorRecord {
    std::int32_t number;
    std::string description;
    std::string context;
};

struct Knobs {
    // Navigator
    bool failCloseWithError = false;  // raise an error while asked to close
    bool refuseSaveAs = false;        // report a failed Save As
    std::function<void(std::int32_t)> onClosed;  // called after a run was closed
    // Creator
    bool creatorFinishes = true;
    std::string creatorContent = "new run";
    std::string creatorTempPath;  // written by Init
};

Knobs& knobs();
std::vector<ErrorRecord>& errors();
// Every event id the navigator received, in order.
std::vector<std::int32_t>& navigatorEvents();
// Every event the stand-in controls received (id), in order.
std::vector<std::int32_t>& controlEvents();
// Print events: the number received with a printer in Ext.
int& printsWithPrinter();

// The text a document control shows, by window id; and editing it.
std::string documentText(std::int32_t handle);
void editDocument(std::int32_t handle, const std::string& text);
// Raises an event from the control of that window (through its host).
void raiseFromControl(std::int32_t handle, std::int32_t eventId, const std::string& name);
void reset();

}  // namespace ShellTestDocs
