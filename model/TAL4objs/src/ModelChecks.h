#pragma once
// Checks shared by the source files of Model: the subscript error of a
// position outside the model's arrays, and whole numbers read from stored
// texts.

#include <cstdint>
#include <string_view>

namespace TAL4objs {

[[noreturn]] void subscriptOutOfRange();

// A whole number written in decimal (an optional "+" before it), nothing
// else; a type mismatch otherwise.
std::int32_t parseInt(std::string_view text);

}  // namespace TAL4objs
