// The classes of the analysis library created by identifier.
#include "QLMAnalysis/Presenters.h"
#include "QLMAnalysis/Services.h"

#include "qlm/Component.h"

// Binds each identifier string to the class created for it; changing a string still compiles but
// breaks any caller that asks for the old one.
QLM_COMPONENT_LIBRARY(QLMAnalysis)
{
    registry.add<QLMAnalysis::Services>("QLMAnalysis.Services");
    registry.add<QLMAnalysis::DecileLoadPresenter>("QLMAnalysis.DecileLoadPresenter");
    registry.add<QLMAnalysis::ModelChangedPresenter>("QLMAnalysis.ModelChangedPresenter");
    registry.add<QLMAnalysis::CalculatePresenter>("QLMAnalysis.CalculatePresenter");
}
