// Compiles or runs generated programs in batches: every program of a batch
// is one model's whole program (its function evxModel), and the batch's
// driver prints each model's value for every row of one input grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codegentest {

struct Batch {
    std::vector<std::string> programs;  // one generated program per model
    int columns = 0;                    // inputs per row
    std::vector<double> grid;           // rows one after another
    // Java: when set, each program is saved alone under this file name, as
    // Save Code proposes it, and compiled so (javac checks name and class)
    std::string fileName;
    std::size_t rows() const { return columns ? grid.size() / static_cast<std::size_t>(columns) : 0; }
};

// values[m][r]: model m on row r. On failure the result is empty and
// `error` tells what the tool said.
using Outputs = std::vector<std::vector<double>>;

Outputs runC(const Batch& batch, const std::string& folder, std::string& error);
Outputs runCpp(const Batch& batch, const std::string& folder, std::string& error);
Outputs runPython(const Batch& batch, const std::string& folder, std::string& error);
Outputs runFortran(const Batch& batch, const std::string& folder, std::string& error);
Outputs runJava(const Batch& batch, const std::string& folder, std::string& error);
// Every input and output is one bit (0 or 1).
Outputs runVerilog(const Batch& batch, const std::string& folder, std::string& error);
Outputs runVhdl(const Batch& batch, const std::string& folder, std::string& error);
Outputs runJavascript(const Batch& batch, const std::string& folder, std::string& error);
Outputs runOctave(const Batch& batch, const std::string& folder, std::string& error);
Outputs runR(const Batch& batch, const std::string& folder, std::string& error);
Outputs runCsharp(const Batch& batch, const std::string& folder, std::string& error);
// The Excel formula, one cell right of each row's inputs, evaluated as a
// worksheet would (excel_formula.py): an error cell reads as NaN.
Outputs runExcel(const Batch& batch, const std::string& folder, std::string& error);

}  // namespace codegentest
