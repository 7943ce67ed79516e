/*
 * Reads worked cases and formulas written as guide text and computes the formulas on the cases.
 * parseCase turns a block of markup into the lists t and o and a set of named values. Parser turns
 * one formula into a tree without looking up names; Formulas::eval walks the tree and resolves
 * them as it meets them. Definitions may therefore come in any order, as long as those a formula
 * uses are in place before it is evaluated.
 */
#include "qlmtest/GuideFormulas.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace qlmtest::guide {

// ---- the cases ------------------------------------------------------------------

namespace {

// strtod knows the ASCII hyphen alone, so the three UTF-8 bytes of the minus sign are first
// rewritten to it: "−0.5" is read as "-0.5".
double number(const std::string& text)
{
    std::string ascii;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "−") == 0) {
            ascii += '-';
            i += 2;
        } else {
            ascii += text[i];
        }
    }
    char* end = nullptr;
    const double v = std::strtod(ascii.c_str(), &end);
    if (end == ascii.c_str() || trim(end) != "") throw std::runtime_error("no number: " + text);
    return v;
}

std::vector<std::string> split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, at);)
        if (!trim(part).empty()) parts.push_back(trim(part));
    return parts;
}

}  // namespace

// A line without = is skipped, a line for t or o holds a list, and other lines hold pairs: "a = 1,
// b = 2" sets two values. A second t line adds to the list, while a repeated name overwrites its
// value.
Case parseCase(std::string_view text)
{
    Case c;
    for (const std::string& line : lines(plainText(text))) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // a title
        const std::string name = trim(line.substr(0, eq));
        if (name == "t" || name == "o") {
            auto& list = name == "t" ? c.t : c.o;
            for (const std::string& v : split(line.substr(eq + 1), ' ')) list.push_back(number(v));
            continue;
        }
        for (const std::string& pair : split(line, ',')) {
            const std::size_t e = pair.find('=');
            if (e == std::string::npos) throw std::runtime_error("no value in " + pair);
            c.values[trim(pair.substr(0, e))] = number(trim(pair.substr(e + 1)));
        }
    }
    // eval indexes both lists with one record number, bounded by the size of t, so unequal lengths
    // must not get through.
    if (c.t.size() != c.o.size() || c.t.empty()) throw std::runtime_error("a case needs as many outputs as targets");
    // Set last, so the counted n replaces any n given in the text.
    c.values["n"] = static_cast<double>(c.t.size());
    return c;
}

// ---- formulas -------------------------------------------------------------------

struct Node {
    enum Kind { Number, Name, Call, Add, Subtract, Multiply, Divide, Power, Negate, Sum, Root, Abs, Compare, Min, Max };
    Kind kind;
    double value = 0.0;
    std::string name;       // Name, Call; the operator of Compare
    NodePtr a, b;
};

namespace {

NodePtr make(Node::Kind kind, NodePtr a = nullptr, NodePtr b = nullptr)
{
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
}

// A recursive descent parser with one method for each level of precedence, from sum, the loosest,
// through term, unary and power to primary. They share at_, the offset of the next unread byte. s_
// is a view, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    NodePtr whole()
    {
        NodePtr n = sum();
        skip();
        if (at_ != s_.size()) fail("unexpected text");
        return n;
    }

    // "name" or "name(x)" before an equals sign.
    void head(std::string& name, std::string& parameter)
    {
        // parameter stays as the caller set it when there are no parentheses; define passes an
        // empty string, which then marks a plain name.
        name = identifier();
        if (name.empty()) fail("a definition starts with a name");
        if (take("(")) {
            parameter = identifier();
            if (parameter.empty() || !take(")")) fail("a parameter is one name");
        }
        if (!take("=")) fail("a definition needs =");
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error(why + " at " + std::to_string(at_) + " in \"" + std::string(s_) + "\"");
    }
    void skip()
    {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_.compare(at_, 2, "\xc2\xa0") == 0))
            at_ += s_[at_] == ' ' ? 1 : 2;
    }
    // On a mismatch only the blanks before the token have been consumed, so callers can try one
    // token after another.
    bool take(std::string_view token)
    {
        skip();
        if (s_.compare(at_, token.size(), token) != 0) return false;
        at_ += token.size();
        return true;
    }
    bool letterAt(std::size_t i, std::size_t& width) const
    {
        if (i >= s_.size()) return false;
        const auto c = static_cast<unsigned char>(s_[i]);
        if (std::isalpha(c) || c == '_') return width = 1, true;
        if (s_.compare(i, 2, "ô") == 0) return width = 2, true;
        if (s_.compare(i, 3, "′") == 0) return width = 3, true;
        return false;
    }
    std::string identifier()
    {
        skip();
        std::size_t w = 0;
        if (!letterAt(at_, w)) return {};
        const std::size_t start = at_;
        for (;;) {
            if (letterAt(at_, w))
                at_ += w;
            else if (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])))
                ++at_;
            else
                break;
        }
        return std::string(s_.substr(start, at_ - start));
    }

    // The loop groups from the left: "5 − 2 − 1" gives (5 − 2) − 1 = 2, where recursion on the
    // right side would give 4.
    NodePtr sum()
    {
        NodePtr n = term();
        for (;;) {
            if (take("+")) n = make(Node::Add, n, term());
            else if (take("−") || take("-")) n = make(Node::Subtract, n, term());
            else return n;
        }
    }
    NodePtr term()
    {
        NodePtr n = unary();
        for (;;) {
            if (take("·") || take("×")) n = make(Node::Multiply, n, unary());
            else if (take("/")) n = make(Node::Divide, n, unary());
            else return n;
        }
    }
    // A prefix takes the next unary, so it binds looser than a power and tighter than a product:
    // −2² is −4, Σ(t − m)² sums the squares, and "Σt / n" is the sum divided by n.
    NodePtr unary()
    {
        if (take("−") || take("-")) return make(Node::Negate, unary());
        if (take("Σ")) return make(Node::Sum, unary());
        if (take("√")) return make(Node::Root, unary());
        return power();
    }
    // Powers also group from the left, so "2^3²" is (2^3)² = 64. A negative exponent needs
    // parentheses, as in "2^(−1)", because primary takes no sign.
    NodePtr power()
    {
        NodePtr n = primary();
        for (;;) {
            if (take("²")) {
                auto two = std::make_shared<Node>();
                two->kind = Node::Number;
                two->value = 2.0;
                n = make(Node::Power, n, two);
            } else if (take("^")) {
                n = make(Node::Power, n, primary());
            } else {
                return n;
            }
        }
    }
    NodePtr primary()
    {
        skip();
        if (take("(")) {
            NodePtr n = sum();
            if (!take(")")) fail("missing )");
            return n;
        }
        // A bar opens where a value is expected and closes after a complete one, which lets "||a|
        // − b|" nest without lookahead.
        if (take("|")) {
            NodePtr n = sum();
            if (!take("|")) fail("missing |");
            return make(Node::Abs, n);
        }
        // The bracket evaluates to 1 or 0, so "Σ[t = o]" counts the records where both agree.
        if (take("[")) {
            NodePtr left = sum();
            std::string op;
            for (const char* o : {"≤", "≥", "≠", "<", ">", "="})
                if (take(o)) {
                    op = o;
                    break;
                }
            if (op.empty()) fail("a bracket holds a comparison");
            NodePtr n = make(Node::Compare, left, sum());
            std::const_pointer_cast<Node>(n)->name = op;
            if (!take("]")) fail("missing ]");
            return n;
        }
        if (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '.')) {
            char* end = nullptr;
            const std::string rest(s_.substr(at_));
            const double v = std::strtod(rest.c_str(), &end);
            at_ += static_cast<std::size_t>(end - rest.c_str());
            auto n = std::make_shared<Node>();
            n->kind = Node::Number;
            n->value = v;
            return n;
        }
        const std::string name = identifier();
        if (name.empty()) fail("expected a value");
        if (take("(")) {
            NodePtr first = sum();
            if (name == "min" || name == "max") {
                if (!take(",")) fail("min and max take two values");
                NodePtr n = make(name == "min" ? Node::Min : Node::Max, first, sum());
                if (!take(")")) fail("missing )");
                return n;
            }
            if (!take(")")) fail("missing )");
            auto n = std::make_shared<Node>();
            n->kind = Node::Call;
            n->name = name;
            n->a = first;
            return n;
        }
        auto n = std::make_shared<Node>();
        n->kind = Node::Name;
        n->name = name;
        return n;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

}  // namespace

// A parameter bound to the expression of a call, evaluated where it is used.
struct Formulas::Scope {
    std::string parameter;
    // Borrowed from the tree of the call, as outer is from the stack of eval; both last as long as
    // that evaluation.
    const Node* argument;
    const Scope* outer;
};

void Formulas::define(std::string_view line)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) throw std::runtime_error("no definition: " + std::string(line));
    std::string name, parameter;
    Parser(line.substr(0, eq + 1)).head(name, parameter);
    definitions_[name] = Definition{parameter, Parser(line.substr(eq + 1)).whole()};
}

double Formulas::evaluate(std::string_view expression) const
{
    // Record −1 means outside any sum, where t and o have no value.
    return eval(*Parser(expression).whole(), -1, nullptr);
}

double Formulas::defineAndEvaluate(std::string_view line)
{
    define(line);
    // define has thrown if there is no =, so find succeeds here. The right side is evaluated
    // without a binding for a parameter.
    return evaluate(trim(line.substr(line.find('=') + 1)));
}

double Formulas::eval(const Node& node, int record, const Scope* scope) const
{
    const auto ev = [&](const NodePtr& n) { return eval(*n, record, scope); };
    switch (node.kind) {
    case Node::Number: return node.value;
    case Node::Add: return ev(node.a) + ev(node.b);
    case Node::Subtract: return ev(node.a) - ev(node.b);
    case Node::Multiply: return ev(node.a) * ev(node.b);
    case Node::Divide: return ev(node.a) / ev(node.b);
    case Node::Power: return std::pow(ev(node.a), ev(node.b));
    case Node::Negate: return -ev(node.a);
    case Node::Root: return std::sqrt(ev(node.a));
    case Node::Abs: return std::fabs(ev(node.a));
    case Node::Min: return std::min(ev(node.a), ev(node.b));
    case Node::Max: return std::max(ev(node.a), ev(node.b));
    case Node::Sum: {
        // A sum within a sum (the mean m inside Σ(t − m)²) runs over all records anew.
        double total = 0.0;
        // With t = 1 2 3 and m = Σt / n, m is 6 / 3 = 2 for each i, and Σ(t − m)² adds 1 + 0 + 1 =
        // 2.
        for (int i = 0; i < static_cast<int>(case_.t.size()); ++i) total += eval(*node.a, i, scope);
        return total;
    }
    case Node::Compare: {
        const double x = ev(node.a), y = ev(node.b);
        const std::string& op = node.name;
        const bool holds = op == "=" ? x == y : op == "≠" ? x != y : op == "<" ? x < y : op == ">" ? x > y
                           : op == "≤" ? x <= y : x >= y;
        return holds ? 1.0 : 0.0;
    }
    case Node::Name: {
        // The argument is evaluated at the place of use, with the current record: given "f(x) =
        // Σx²" and t = 1 2, f(t) is 1 + 4 = 5. It is resolved in s->outer, because an argument
        // that itself mentions x would otherwise find this binding again without end.
        for (const Scope* s = scope; s; s = s->outer)
            if (s->parameter == node.name) return eval(*s->argument, record, s->outer);
        if (node.name == "t" || node.name == "o") {
            if (record < 0) throw std::runtime_error(node.name + " outside a sum");
            return (node.name == "t" ? case_.t : case_.o)[static_cast<std::size_t>(record)];
        }
        // Values of the case win over definitions of the same name.
        if (const auto v = case_.values.find(node.name); v != case_.values.end()) return v->second;
        const auto d = definitions_.find(node.name);
        if (d == definitions_.end() || !d->second.parameter.empty())
            throw std::runtime_error("unknown name " + node.name);
        // The body does not see the caller's parameters, but it keeps the record, so "e = t − o"
        // works inside Σe².
        return eval(*d->second.body, record, nullptr);
    }
    case Node::Call: {
        const auto d = definitions_.find(node.name);
        if (d == definitions_.end() || d->second.parameter.empty())
            throw std::runtime_error("unknown function " + node.name);
        // bound lives on this stack frame, which suffices because eval returns a number and keeps
        // no scope.
        const Scope bound{d->second.parameter, node.a.get(), scope};
        return eval(*d->second.body, record, &bound);
    }
    }
    return 0.0;
}

}  // namespace qlmtest::guide
