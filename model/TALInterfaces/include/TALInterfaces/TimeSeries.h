#pragma once
// Resetting a time-series set to its raw series, with one level of undo.

namespace TALInterfaces {

class ITimeSeriesChanges {
public:
    virtual ~ITimeSeriesChanges() = default;
    virtual bool ResetTimeSeries() = 0;
    virtual void UndoReset() = 0;
    virtual void ClearReset() = 0;
};

}  // namespace TALInterfaces
