#include "TAL4objs/EngineCalls.h"

#include "TAL4objs/Types.h"
#include "qlm/Error.h"

namespace TAL4objs {

namespace {

// No engine bridge: seeds cannot be tested and sizes cannot be computed.
class NoEngine : public IEngineCalls {
public:
    std::int32_t TestSeedModel(Run&, const std::vector<std::int32_t>&, double& fitness, std::int32_t&, bool) override
    {
        fitness = 0;
        return -3;
    }
    std::int32_t TestSeedModelRand(Run&, const std::vector<std::int32_t>&, const std::vector<double>&, double& fitness,
                                   std::int32_t&, bool) override
    {
        fitness = 0;
        return -3;
    }
    bool CalculateGeneSizes(Run&, const std::vector<std::int32_t>&) override { unavailable(); }
    bool CalculateGeneSizesRand(Run&, const std::vector<std::int32_t>&, const std::vector<double>&) override
    {
        unavailable();
    }

private:
    [[noreturn]] static void unavailable()
    {
        qlm::raise(453, kLibrarySource, "The evolution engine is not available.");
    }
};

std::shared_ptr<IEngineCalls>& current()
{
    static std::shared_ptr<IEngineCalls> calls = std::make_shared<NoEngine>();
    return calls;
}

}  // namespace

IEngineCalls& EngineCalls()
{
    return *current();
}

std::shared_ptr<IEngineCalls> SetEngineCalls(std::shared_ptr<IEngineCalls> calls)
{
    auto previous = current();
    current() = calls ? std::move(calls) : std::make_shared<NoEngine>();
    return previous;
}

std::string QuoteSql(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

}  // namespace TAL4objs
