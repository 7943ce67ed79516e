#pragma once
// A model's random constants found by gene and Dc code: for each pair the
// first constant in array order, the one a scan of the constants finds. The
// index is built on the first search, once for a whole walk over the genes;
// a scan per placeholder made such a walk grow with the square of the genes.

#include "TAL4objs/Model.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace TAL4objs {

class ConstantIndex {
public:
    explicit ConstantIndex(const std::vector<RndConstant>& constants) : constants_(constants) {}

    // Null when the gene has no constant of that code.
    const RndConstant* find(std::int32_t gene, std::int32_t code)
    {
        if (!indexed_) {
            for (std::size_t i = 0; i < constants_.size(); ++i)
                positions_.try_emplace(key(constants_[i].Gene, constants_[i].Index), i);
            indexed_ = true;
        }
        const auto found = positions_.find(key(gene, code));
        return found == positions_.end() ? nullptr : &constants_[found->second];
    }

private:
    static std::uint64_t key(std::int32_t gene, std::int32_t code)
    {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(gene)) << 32 | static_cast<std::uint32_t>(code);
    }

    const std::vector<RndConstant>& constants_;
    std::unordered_map<std::uint64_t, std::size_t> positions_;
    bool indexed_ = false;
};

}  // namespace TAL4objs
