#pragma once
// The shared domain interfaces of the workbench, one header per group.
#include "TALInterfaces/Enumerations.h"
#include "TALInterfaces/EventArgs.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/DataSetEvents.h"
#include "TALInterfaces/Lifecycle.h"
#include "TALInterfaces/TimeSeries.h"
#include "TALInterfaces/LRServices.h"
#include "TALInterfaces/Dictionary.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Reload.h"
#include "TALInterfaces/RowsFill.h"
