#pragma once
// Services of a data set for logistic-regression analysis.

namespace QLMInterfaces {

class ILRServices {
public:
    virtual ~ILRServices() = default;
    // The dependent column holds exactly two distinct values.
    virtual bool IsBinary() = 0;
};

}  // namespace QLMInterfaces
