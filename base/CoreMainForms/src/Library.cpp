/*
 * Registers BaseFormLoader under the name that createObject is given.
 */
#include "BaseFormLoader.h"

#include "qlm/Component.h"

QLM_COMPONENT_LIBRARY(CoreMainForms)
{
    registry.add<CoreMainForms::BaseFormLoader>("CoreMainForms.BaseFormLoader");
}
