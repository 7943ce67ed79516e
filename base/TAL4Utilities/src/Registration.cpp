// The library's creatable classes.
#include "TAL4Utilities/ControlsShared.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/ErrorsShared.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/LocalShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4Utilities/Resources.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4Utilities/StringShared.h"
#include "TAL4Utilities/Templates.h"
#include "TAL4Utilities/XMLShared.h"

#include "qlm/Component.h"

// Registers the library's classes with the component registry, each under a text name made of the
// library name, a dot and the class name. The compiler checks the type but not the text, so a
// misspelt name still builds. When a class is renamed, its string has to be considered separately,
// since lookups by the old text depend on it. DebugShared has its own entry although it is
// implemented beside LocalShared.
QLM_COMPONENT_LIBRARY(TAL4Utilities)
{
    using namespace TAL4Utilities;
    registry.add<ErrorsShared>("TAL4Utilities.ErrorsShared");
    registry.add<Prompt>("TAL4Utilities.Prompt");
    registry.add<FileShared>("TAL4Utilities.FileShared");
    registry.add<StringShared>("TAL4Utilities.StringShared");
    registry.add<LocalShared>("TAL4Utilities.LocalShared");
    registry.add<DebugShared>("TAL4Utilities.DebugShared");
    registry.add<XMLShared>("TAL4Utilities.XMLShared");
    registry.add<Templates>("TAL4Utilities.Templates");
    registry.add<RunHelpers>("TAL4Utilities.RunHelpers");
    registry.add<Versions>("TAL4Utilities.Versions");
    registry.add<RegistryShared>("TAL4Utilities.RegistryShared");
    registry.add<DatabaseShared>("TAL4Utilities.DatabaseShared");
    registry.add<ControlsShared>("TAL4Utilities.ControlsShared");
    registry.add<Resources>("TAL4Utilities.Resources");
}
