#pragma once
// The events a data set raises to its callers. A caller derives from
// IDataSetEvents, overrides what it handles and subscribes through the set's
// IDataSetEventSource; the set raises synchronously and reads Cancel (and,
// for RecordParsed, Error) right after each handler returns.
//
// Event texts callers match: "Data load succeded.", "Data load failed.",
// "Data changing succeded.", "Data changing failed.", "Data check
// cancelled.", "Data check completed.".

#include "TALInterfaces/EventArgs.h"

namespace TALInterfaces {

class IDataSet;

class IDataSetEvents {
public:
    virtual ~IDataSetEvents() = default;
    virtual void BeforeDataCheck(IParseEventArgs& /*e*/) {}
    virtual void AfterDataCheck(IParseEventArgs& /*e*/) {}
    virtual void LoadFeedback(IParseEventArgs& /*e*/) {}
    // e is null when the caller of ParseString gave no argument object.
    virtual void BeforeDataLoad(IDataSet& /*sender*/, IParseEventArgs* /*e*/) {}
    virtual void AfterDataLoad(IDataSet& /*sender*/, IParseEventArgs* /*e*/) {}
    virtual void DataLoadCancelled(IDataSet& /*sender*/, IParseEventArgs* /*e*/) {}
    virtual void RecordParsed(IRecordParsedEventArgs& /*e*/) {}
};

// Subscribers are not owned: a subscriber unsubscribes before it goes.
class IDataSetEventSource {
public:
    virtual ~IDataSetEventSource() = default;
    virtual void Subscribe(IDataSetEvents* sink) = 0;
    virtual void Unsubscribe(IDataSetEvents* sink) = 0;
};

}  // namespace TALInterfaces
