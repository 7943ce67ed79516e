// The library's creatable classes.
#include "TAL4UtilitiesUI/HistoryList.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4UtilitiesUI/ValidationHelper.h"

#include "qlm/Component.h"

// The text is the name a class is registered under: library name, dot, class name. Renaming a C++
// class leaves that name as it is until the string changes too.
QLM_COMPONENT_LIBRARY(TAL4UtilitiesUI)
{
    registry.add<TAL4UtilitiesUI::ParamsShared>("TAL4UtilitiesUI.ParamsShared");
    registry.add<TAL4UtilitiesUI::ValidationHelper>("TAL4UtilitiesUI.ValidationHelper");
    registry.add<TAL4UtilitiesUI::HistoryList>("TAL4UtilitiesUI.HistoryList");
    registry.add<TAL4UtilitiesUI::HistoryListItem>("TAL4UtilitiesUI.HistoryListItem");
}
