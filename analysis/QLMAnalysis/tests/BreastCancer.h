#pragma once
// scikit-learn's breast cancer set as rows of a run's data set (the cross
// check of the tests and the analysis figures of bench/analysis read it).

#include "RunFixture/RunFixture.h"
#include "qlm/NumberForm.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace analysis_data {

inline const char* kBreastCancer = "/usr/lib/python3/dist-packages/sklearn/datasets/data/breast_cancer.csv";

// The 569 records: 30 measurements and the class (0 malignant, 1 benign).
inline qlm::RunFixture::Rows breastCancer()
{
    std::ifstream in(kBreastCancer);
    if (!in) throw std::runtime_error(std::string("cannot read ") + kBreastCancer);
    qlm::RunFixture::Rows rows;
    std::string line;
    std::getline(in, line);  // count, features, class names
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) row.push_back(qlm::number::parseOrRaise(cell));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace analysis_data
