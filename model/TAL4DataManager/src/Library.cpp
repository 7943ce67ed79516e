// The classes of the data-set library, by programmatic identifier.
#include "DataSetLite.h"
#include "EventArgs.h"
#include "InMemorySet.h"
#include "qlm/Component.h"

// Binds four concrete classes to the text identifiers they are requested by; code that asks for
// one depends on the exact string, so changing it breaks that request.
QLM_COMPONENT_LIBRARY(TAL4DataManager)
{
    using namespace TAL4DataManager;
    registry.add<InMemorySet>("TAL4DataManager.InMemorySet");
    registry.add<DataSetLite>("TAL4DataManager.DataSetLite");
    registry.add<ParseEventArgs>("TAL4DataManager.ParseEventArgs");
    registry.add<RecordParsedEventArgs>("TAL4DataManager.RecordParsedEventArgs");
}
