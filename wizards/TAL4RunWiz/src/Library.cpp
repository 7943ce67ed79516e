// The classes of the run-wizard library that the workbench creates by
// identifier ("TAL4RunWiz.<Class>").
#include "TAL4RunWiz/ChangeSetWiz.h"
#include "TAL4RunWiz/NewRunWiz.h"
#include "TAL4RunWiz/TemplateFile.h"

#include <qlm/Component.h>

QLM_COMPONENT_LIBRARY(TAL4RunWiz)
{
    // Templates and utilities.
    registry.add<TAL4RunWiz::TemplateFile>("TAL4RunWiz.TemplateFile");

    // Wizards.
    registry.add<TAL4RunWiz::NewRunWiz>("TAL4RunWiz.NewRunWiz");
    registry.add<TAL4RunWiz::ChangeSetWiz>("TAL4RunWiz.ChangeSetWiz");
}
