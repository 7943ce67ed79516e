#pragma once
// One line of the real-time line chart: drawing attributes and a buffer of
// values, filled one point at a time (drip feed: a ring buffer of Count
// slots, written once per generation) or all at once (bulk). Once a drip
// feed has wrapped, the buffer holds the last Count points, the oldest at
// LastPoint; the chart draws them in the order they came.

#include "TALInterfaces/Controls.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qlmtCharts {

enum DataSettingType : std::int32_t { DripFeed = 0, Bulk = 1 };
enum SeriesDataType : std::int32_t { Continuous = 0, NonContinuous = 1 };
enum PointType : std::int32_t { ptSquare = 0, ptRound = 1 };

class Series : public qlm::Object, public TALInterfaces::ISimpleSerializable {
public:
    // The most slots a series restored from a stored text may have (a damaged
    // run file must not make us allocate gigabytes).
    static constexpr std::int32_t kMaxStoredCount = 1 << 20;

    std::int32_t Count() const { return count_; }
    std::int32_t LastPoint() const { return lastPoint_; }
    double Maximum() const { return maximum_; }
    double Minimum() const { return minimum_; }
    DataSettingType SetType() const { return setType_; }
    bool DataReady() const { return dataReady_; }
    bool DrawOnSecondaryAxis() const { return drawOnSecondary_; }
    void setDrawOnSecondaryAxis(bool RHS) { drawOnSecondary_ = RHS; }
    // OLE colour: red + 256 green + 65536 blue, or a system colour code.
    std::int32_t Colour() const { return colour_; }
    void setColour(std::int32_t RHS) { colour_ = RHS; }
    const std::string& Name() const { return name_; }
    void setName(const std::string& RHS) { name_ = RHS; }
    SeriesDataType DataType() const { return dataType_; }
    void setDataType(SeriesDataType RHS) { dataType_ = RHS; }
    PointType Point() const { return point_; }
    void setPoint(PointType RHS) { point_ = RHS; }

    // Drip feed: the buffer is re-created with pCount zeroed slots. Bulk: the
    // values stay. DataReady becomes false, LastPoint 0. A negative count
    // raises 9.
    void Init(std::int32_t pCount, double pMinimum, double pMaximum, DataSettingType pSetType,
              bool pDrawOnSecondaryAxis = false);
    // values[LastPoint] = pValue and LastPoint moves on, wrapping to 0 at
    // Count (from then on Wrapped). Without a buffer (or outside it) raises 9
    // and changes nothing. Writes one slot and allocates nothing.
    void AddPoint(double pValue);
    // The drip feed went round at least once: every slot holds a point.
    // Init and ClearData end it.
    bool Wrapped() const { return wrapped_; }
    // The j-th point in the order the points came (0 the oldest shown):
    // slot (LastPoint + j) mod Count of a wrapped drip feed, slot j otherwise.
    std::int32_t SlotOf(std::int32_t j) const;
    // The buffer becomes a copy of pData (its existing capacity reused);
    // Count and LastPoint stay.
    void SetData(const std::vector<double>& pData);
    void SetData(const double* pData, std::size_t n);
    // Drops the buffer; Count and LastPoint stay.
    void ClearData();
    // 0 while DataReady is false; otherwise values[i], 9 outside the buffer.
    double GetValue(std::int32_t pIndex) const;

    // Direct read access for drawing.
    bool HasValues() const { return hasValues_; }
    const std::vector<double>& Values() const { return values_; }

    // <series name='' min='' max='' settype='' drawsec='' point='' colour=''
    // count='' datatype='' lastpoint=''>v0|v1|...</series>; empty while
    // DataReady is false. A wrapped series has an eleventh attribute,
    // wrapped='1' (readers of ten attributes pass it by). FromString reads
    // by position and never raises; a text without the eleventh attribute
    // counts as wrapped when its lastpoint is 0 and every slot has a value
    // (a drip feed that ends on a whole turn).
    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

private:
    std::vector<double> values_;
    bool hasValues_ = false;
    std::int32_t count_ = 0;
    double maximum_ = 0;
    double minimum_ = 0;
    bool drawOnSecondary_ = false;
    bool dataReady_ = false;
    DataSettingType setType_ = DripFeed;
    std::int32_t colour_ = 0;
    std::string name_;
    SeriesDataType dataType_ = Continuous;
    PointType point_ = ptSquare;
    std::int32_t lastPoint_ = 0;
    bool wrapped_ = false;
};

using SeriesPtr = std::shared_ptr<Series>;

}  // namespace qlmtCharts
