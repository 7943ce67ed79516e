#pragma once
// scikit-learn's breast cancer set as a run fixture: radius, texture and the
// class (0 malignant, 1 benign) of its 569 records.

#include "RunFixture/RunFixture.h"
#include "qlm/NumberForm.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline constexpr const char* kBreastCancer = "/usr/lib/python3/dist-packages/sklearn/datasets/data/breast_cancer.csv";

inline qlm::RunFixture::Rows breastCancer()
{
    std::ifstream in(kBreastCancer);
    qlm::RunFixture::Rows rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) row.push_back(qlm::number::parseOrRaise(cell));
        rows.push_back({row[0], row[1], row[30]});
    }
    return rows;
}
