// The library's creatable classes.
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4UtilitiesUI/ValidationHelper.h"

#include "qlm/Component.h"

QLM_COMPONENT_LIBRARY(TAL4UtilitiesUI)
{
    registry.add<TAL4UtilitiesUI::ParamsShared>("TAL4UtilitiesUI.ParamsShared");
    registry.add<TAL4UtilitiesUI::ValidationHelper>("TAL4UtilitiesUI.ValidationHelper");
}
