// Expression-tree layout for drawing: one gene of a model at a time, leaves
// side by side two units apart in their left-to-right order, every function
// centred over its children (over the middle child for an odd arity, midway
// between the first and last child for an even one).
#pragma once

#include <cstdint>

namespace tal3ff {

// The 40-byte node record the exports write (little-endian):
//   0 int32 gene, 4 int32 kind (1 leaf, 2 function, -1 no node),
//   8 int32 function symbol id (-1 for a leaf), 12 int32 terminal symbol id
//   (-1 for a function), 16 float x, 20 float level, 24 4 x float x of the
//   first four children (-10000 where there is none; non-finite as 0).
// For a position without a node only the kind is written.
constexpr int32_t kTreeNodeRecordSize = 40;

// Loads the run's settings (no data) and chromosome 0 from the caller's
// symbol ids. 0 or the first failing step's status; StatusUnknownSymbol for
// an id the function set does not have.
int32_t TreeLayoutInit(const char* runPath, const int32_t* chromosome);
// Lays out gene `gene` of the loaded model; the iterator restarts at (0, 0).
// 0, or -1 when no model is loaded or the gene does not exist.
int32_t TreeLayoutGene(int32_t gene);
// The record at (level, column): 0, or -1 outside level 0..levelCount and
// column 0..levelWidth.
int32_t TreeLayoutPosition(int32_t level, int32_t column, void* record);
// The next position row by row; -1 after the last one.
int32_t TreeLayoutNext(void* record);
// Frees the tables; 0.
int32_t TreeLayoutEnd();

}  // namespace tal3ff
