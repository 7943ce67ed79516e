// A small library that the tests only ever reach by identifier.
#include "qlm/Component.h"

#include <string>

namespace {

class IGreeter {
public:
    virtual ~IGreeter() = default;
    virtual std::string greet() const = 0;
};

class Greeter : public qlm::Object, public IGreeter {
public:
    std::string greet() const override { return "hello from the probe"; }
};

}  // namespace

QLM_COMPONENT_LIBRARY(ComponentProbe)
{
    registry.add<Greeter>("ComponentProbe.Greeter");
}
