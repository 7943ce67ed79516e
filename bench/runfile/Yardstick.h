#pragma once
// The floors a run's model tables are read and written against, built
// -O3 -march=native: the same rows through the SQLite C interface into and
// out of plain records.
#include <cstdint>
#include <string>
#include <vector>

namespace yardstick {

struct Model {
    std::int64_t id = 0, index = 0, selected = 0, tested = 0, generation = 0, perGene = 0;
    std::string items;
    double stats[8] = {};
    struct Constant {
        std::int64_t index, gene;
        std::string character;
        double value;
    };
    std::vector<Constant> constants;
    std::vector<std::int64_t> sizes;
    std::vector<double> outputs;
};

// Every model of the run file with its statistics, constants, gene sizes and
// outputs, in model-number order.
std::vector<Model> readModels(const std::string& file);
// Rewrites the five model tables from the records in one transaction.
void writeModels(const std::string& file, const std::vector<Model>& models);

}  // namespace yardstick
