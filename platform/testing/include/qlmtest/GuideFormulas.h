// Reads the formulas of the user's guide as a reader reads them and
// evaluates them on the guide's worked cases, so that the tests can hold
// each formula the guide prints against the engine's own value.
//
// The notation is the guide's: per-record values t (target), o (output) and
// whatever is defined from them; Σx sums x over the records; [c] is 1 when
// the comparison c holds, else 0; |x| is the absolute value, √x the root,
// x² the square; · or × multiply; − or - subtract. A definition is
// "name = expression" or "name(x) = expression"; Σ binds to the factor
// after it, squares included (Σ(o − t)² sums the squares); a sum inside a
// sum runs over every record again.
#pragma once

#include "qlmtest/GuidePages.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qlmtest::guide {

// ---- the cases ------------------------------------------------------------------

struct Case {
    std::vector<double> t, o;
    std::map<std::string, double> values;  // n, SR, P, T, S, S_min, S_max, ...
};

// A case as the guide prints it in a <pre class="case">: lines "t = 1 2 3",
// "o = ...", and lines of "name = number" pairs separated by commas.
Case parseCase(std::string_view text);

// ---- formulas -------------------------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<const Node>;

class Formulas {
public:
    explicit Formulas(Case c) : case_(std::move(c)) {}

    // Takes one line "name = expression" (or "name(x) = expression"): a
    // definition that later lines may use.
    void define(std::string_view line);
    // The value of an expression that needs no record.
    double evaluate(std::string_view expression) const;
    // Defines the line's name and returns its value.
    double defineAndEvaluate(std::string_view line);
    void set(const std::string& name, double value) { case_.values[name] = value; }
    const Case& data() const { return case_; }

private:
    struct Definition {
        std::string parameter;  // empty: no parameter
        NodePtr body;
    };
    struct Scope;
    double eval(const Node& node, int record, const Scope* scope) const;

    Case case_;
    std::map<std::string, Definition> definitions_;
};

}  // namespace qlmtest::guide
