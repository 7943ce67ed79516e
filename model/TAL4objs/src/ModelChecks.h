#pragma once
// Checks shared by the source files of Model: the subscript error of a
// position outside the model's arrays, and whole numbers read from stored
// texts.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace TAL4objs {

[[noreturn]] void subscriptOutOfRange();

// A whole number written in decimal (an optional "+" before it), nothing
// else; a type mismatch otherwise.
std::int32_t parseInt(std::string_view text);

// The number of random constants of `genes` genes of `perGene` constants
// each (none for a count below one). More than 65,536 a gene, as the engine
// takes them, or more than a 32-bit count in all, is a run whose parameters
// are not ready.
std::size_t constantCount(std::int32_t genes, std::int32_t perGene);

}  // namespace TAL4objs
