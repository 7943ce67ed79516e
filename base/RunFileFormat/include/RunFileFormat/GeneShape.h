#pragma once
// The shape of a gene, from the run's head length and the greatest arity of
// its function set: a head of `head` positions (functions and terminals), a
// tail of head * (maxArity - 1) + 1 positions (terminals only), and, in runs
// with random numerical constants, a Dc domain as long as the tail. A
// chromosome is `genes` genes in a row. Plain C++, no Qt.

#include <cstdint>

namespace RunFileFormat {

constexpr std::int64_t tailLength(std::int64_t head, std::int64_t maxArity) { return head * (maxArity - 1) + 1; }

struct GeneShape {
    std::int64_t head = 0;
    std::int64_t tail = 0;
    std::int64_t dc = 0;  // 0 without random constants

    constexpr std::int64_t geneLength() const { return head + tail + dc; }
    constexpr std::int64_t chromosomeLength(std::int64_t genes) const { return geneLength() * genes; }
};

constexpr GeneShape geneShape(std::int64_t head, std::int64_t maxArity, bool withDc = false)
{
    const std::int64_t tail = tailLength(head, maxArity);
    return {head, tail, withDc ? tail : 0};
}

}  // namespace RunFileFormat
