#pragma once
// Reloading an object's data from its storage (a run: its data sets).

namespace QLMInterfaces {

class IReload {
public:
    virtual ~IReload() = default;
    virtual void Reload() = 0;
};

}  // namespace QLMInterfaces
