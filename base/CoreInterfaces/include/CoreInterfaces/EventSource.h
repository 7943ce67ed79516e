#pragma once
// How a control hosted in a child window raises events: the window that
// hosts it gives it an IEventHost, and the control passes each event (itself
// as sender and an arguments object made by the hub's CreateArgs) to the
// host's RaiseEvent, which sends it through the hub. The control keeps the
// host as a weak reference: the window owns the control, not the other way.

#include "CoreInterfaces/CoreInterfaces.h"

#include <memory>

namespace CoreInterfaces {

class IEventHost {
public:
    virtual ~IEventHost() = default;
    virtual void RaiseEvent(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args) = 0;
};

class IEventSource {
public:
    virtual ~IEventSource() = default;
    virtual void SetEventHost(const std::weak_ptr<IEventHost>& host) = 0;
};

}  // namespace CoreInterfaces
