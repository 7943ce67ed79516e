/*
 * Registers the six classes of this library under their "TAL4objs." names, so that a component can
 * be created from its name without its C++ type.
 */
#include "TAL4objs/Dictionary.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Runs.h"

#include "qlm/Component.h"

QLM_COMPONENT_LIBRARY(TAL4objs)
{
    registry.add<TAL4objs::Run>("TAL4objs.Run");
    registry.add<TAL4objs::Runs>("TAL4objs.Runs");
    registry.add<TAL4objs::Dictionary>("TAL4objs.Dictionary");
    registry.add<TAL4objs::FunctionSet>("TAL4objs.FunctionSet");
    registry.add<TAL4objs::Models>("TAL4objs.Models");
    registry.add<TAL4objs::Model>("TAL4objs.Model");
}
