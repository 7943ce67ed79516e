#pragma once
// Neutral gene addition: lengthens a model by a gene (or two) that leaves its
// output unchanged, chosen by the run's problem category and the model's
// linking function, built from the catalogue functions "-", "One" and "Zero"
// on the terminal d0 (each added to the run's function set when missing).
// The run is then saved for the engine, which computes the new gene sizes.

#include <cstdint>
#include <vector>

namespace TAL4objs {

class Model;
class Run;

namespace ModelAddGeneHelper {

// True when a gene was added and the engine computed the new gene sizes.
// Errors of the save and of the engine call are raised; a function that the
// catalogue lacks ends the addition quietly.
bool AddNeutralGene(const std::vector<std::int32_t>& sizes, Model& model, Run& run);

}  // namespace ModelAddGeneHelper

}  // namespace TAL4objs
