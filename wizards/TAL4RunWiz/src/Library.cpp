// The classes of the run-wizard library that the workbench creates by
// identifier ("TAL4RunWiz.<Class>").
#include <qlm/Component.h>

QLM_COMPONENT_LIBRARY(TAL4RunWiz)
{
    // Templates and utilities.

    // Wizards.
}
