// The classes of the data-source library, by programmatic identifier.
#include "DataPartsLib/DataPartsCommon.h"
#include "DataPartsLib/EventArgs.h"
#include "DataPartsLib/SQLAnalyser.h"
#include "DataPartsLib/TextProvider.h"
#include "qlm/Component.h"

QLM_COMPONENT_LIBRARY(DataPartsLib)
{
    using namespace DataPartsLib;
    RegisterTextProvider();
    registry.add<ConnectionInfo>("DataPartsLib.ConnectionInfo");
    registry.add<DataSourceItem>("DataPartsLib.DataSourceItem");
    registry.add<DataSourceItems>("DataPartsLib.DataSourceItems");
    registry.add<SQLAnalyser>("DataPartsLib.SQLAnalyser");
    registry.add<SimpleTextFileEventArgs>("DataPartsLib.SimpleTextFileEventArgs");
    registry.add<DataTreeEventArgs>("DataPartsLib.DataTreeEventArgs");
    registry.add<DataPartsCommon>("DataPartsLib.DataPartsCommon");
}

namespace {
// Loading the library makes its text provider available to the data-access layer.
const bool registered = (DataPartsLib::RegisterTextProvider(), true);
}  // namespace
