// The function catalogue: every built-in numeric and Boolean function that a
// node of an expression tree (or the linking of genes) can apply.
//
// Functions are known only by their id, the function set's idx: 0..278 are
// the numeric functions, 10000..10257 the Boolean ones. There are no protected
// operations: division by zero, logarithms of negative numbers and the like
// give the ordinary IEEE results, and the caller treats any non-finite value
// as an error of the whole chromosome.
#pragma once

#include <cstdint>

namespace tal3ff {

constexpr int32_t kFirstNumericFunction = 0;
constexpr int32_t kLastNumericFunction = 278;
constexpr int32_t kFirstLogicFunction = 10000;
constexpr int32_t kLastLogicFunction = 10257;

// Line written to standard output for an id outside every table.
inline constexpr const char* kUnknownFunctionMessage = "Switch calculadora vazio!";

// Value of function `id` over args[0..n-1]. Numeric ids 0..278; 10000..10999 go
// to ApplyLogicFunction; any other id prints kUnknownFunctionMessage and gives 0.0.
double ApplyFunction(int32_t id, const double* args, int32_t n);

// Value (1.0 or 0.0) of Boolean function `id`; an argument is true only when it
// is exactly 1.0, positions beyond n count as false; 10258..10999 give 0.0 silently.
double ApplyLogicFunction(int32_t id, const double* args, int32_t n);

// The truth table of Boolean function `id`: its input count and its output
// bits (bit c for the combination c, the first argument the most significant
// bit of c). False for an id without a table (10258..10999 and non-Boolean ids).
bool LogicTruthTable(int32_t id, int32_t& inputs, uint32_t& outputs);

// True when the value counts as a Boolean true: exactly 1.0.
inline bool IsLogicTrue(double value) { return value == 1.0; }

}  // namespace tal3ff
