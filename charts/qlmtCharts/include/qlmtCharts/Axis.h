#pragma once
// One vertical value axis of the real-time line chart: its range, caption,
// the format of its top label, and its side (main on the left, secondary on
// the right). Created directly by hosts and registered with an RTChart.

#include "TALInterfaces/Controls.h"
#include "qlm/Object.h"

#include <memory>
#include <string>

namespace qlmtCharts {

class Axis : public qlm::Object, public TALInterfaces::ISimpleSerializable {
public:
    double Maximum() const { return maximum_; }
    double Minimum() const { return minimum_; }
    bool IsSecondaryAxis() const { return isSecondary_; }
    const std::string& Name() const { return name_; }
    void setName(const std::string& RHS) { name_ = RHS; }
    // The text of the top label: the maximum in the user's number format, or
    // for the format "percent" (any letter case) the maximum / 100 as a
    // whole percentage; any other format gives an empty text.
    std::string MaxValueFormatted() const;
    const std::string& Format() const { return format_; }
    void setFormat(const std::string& RHS) { format_ = RHS; }

    // Name and Format stay.
    void Init(double pMinimum, double pMaximum, bool pIsSecondaryAxis = false);

    // <axis min='' max='' issecax='' name='' format=''/> with the attributes in
    // that order; FromString reads them by position and never raises.
    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

private:
    double maximum_ = 0;
    double minimum_ = 0;
    bool isSecondary_ = false;
    std::string name_;
    std::string format_;
};

using AxisPtr = std::shared_ptr<Axis>;

}  // namespace qlmtCharts
