// The catalogue of built-in functions and genes written as the seed editor
// writes them, for the tests of the guide's pages against the engine (the
// plain engine's and the one with random constants).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Functions.h"
#include "Karva.h"
#include "qlmtest/GuidePages.h"
#include "qlmtest/TestSupport.h"

namespace guidetest {

namespace guide = qlmtest::guide;

// The catalogue's functions as data/grammars/templates.xml gives them.
struct CatalogueEntry {
    std::string name, symbol, definition;
    int32_t arity = 0;
};

inline std::map<int32_t, CatalogueEntry> catalogue()
{
    const std::string xml = qlmtest::readFile(qlmtest::sourceDir() / "data" / "grammars" / "templates.xml");
    // The pattern expects the attributes in exactly this order, so an entry written in another
    // order is passed over without an error. Being static, it is compiled once however many genes
    // are built.
    static const std::regex entry(
        R"re(<function name="([^"]*)" kind="[^"]*" symbol="([^"]*)" arity="(\d+)" idx="(\d+)">([^<]*)</function>)re");
    std::map<int32_t, CatalogueEntry> out;
    for (std::sregex_iterator i(xml.begin(), xml.end(), entry), end; i != end; ++i) {
        const std::smatch& m = *i;
        // The map is keyed by idx, and a later entry with the same idx replaces the earlier one.
        out[std::stoi(m[4])] = CatalogueEntry{guide::plainText(m[1].str()), m[2], guide::plainText(m[5].str()),
                                              std::stoi(m[3])};
    }
    return out;
}

// One gene written as the seed editor writes it ("+.*.d2.d0.d1"), decoded
// and evaluated by the engine with the catalogue's functions of its symbols.
class SeedGene {
public:
    // With random constants: the Dc (which constant each placeholder ? takes,
    // in order) and the gene's constants.
    SeedGene(const std::string& text, bool logical, std::vector<int32_t> dc = {}, std::vector<double> constants = {})
        : constants_(std::move(constants))
    {
        std::map<std::string, std::pair<int32_t, int32_t>> bySymbol;  // symbol: id, arity
        // Logic functions start at kFirstLogicFunction, and only one side of that border is taken,
        // so a symbol used on both sides stays unambiguous. Ids come in ascending order and
        // emplace keeps the first, so the lowest id wins a shared symbol.
        for (const auto& [id, f] : catalogue())
            if ((id >= tal3ff::kFirstLogicFunction) == logical) bySymbol.emplace(f.symbol, std::make_pair(id, f.arity));
        std::vector<std::string> symbols;
        std::stringstream in(guide::trim(text));
        for (std::string symbol; std::getline(in, symbol, '.');) symbols.push_back(symbol);
        std::vector<std::pair<std::string, int32_t>> leaves;  // symbol, terminal
        for (const std::string& symbol : symbols) {
            if (symbol == "?") continue;
            if (symbol.size() > 1 && symbol[0] == 'd') {
                // The highest index decides the count: d2 alone gives 3 terminals, even if d0 and
                // d1 do not occur.
                terminals_ = std::max(terminals_, std::stoi(symbol.substr(1)) + 1);
            } else if (!functionOf_.count(symbol)) {
                const auto found = bySymbol.find(symbol);
                if (found == bySymbol.end()) throw std::runtime_error("no function " + symbol);
                // Codes are 1-based in order of first appearance, so the id and arity of a
                // function sit at code - 1.
                functionOf_[symbol] = static_cast<int32_t>(ids_.size()) + 1;
                ids_.push_back(found->second.first);
                arities_.push_back(found->second.second);
            }
        }
        codes_.functionCount = static_cast<int32_t>(ids_.size());
        codes_.terminalCount = terminals_;
        // A second pass is needed because terminal codes start after the last function code. For
        // "+.*.d2.d0.d1" there are 2 functions, so + is 1, * is 2 and d2 is 2 + 1 + 2 = 5, giving
        // 1, 2, 5, 3, 4.
        for (const std::string& symbol : symbols)
            chromosome_.push_back(symbol == "?"                 ? codes_.placeholder()
                                  : functionOf_.count(symbol) ? functionOf_.at(symbol)
                                                              : codes_.functionCount + 1 + std::stoi(symbol.substr(1)));
        codes_.dcOffset = static_cast<int32_t>(chromosome_.size());
        for (int32_t k : dc) chromosome_.push_back(codes_.placeholder() + 1 + k);
        codes_.constantCount = static_cast<int32_t>(constants_.size());
        codes_.constants = constants_.empty() ? nullptr : constants_.data();
        // These are raw pointers into the object's own vectors, which must therefore not grow or
        // be reassigned once they are taken.
        codes_.functionIds = ids_.data();
        codes_.arities = arities_.data();
        const int32_t length = static_cast<int32_t>(chromosome_.size());
        // Sized for the worst case: a tree of n symbols has at most n levels and no level wider
        // than n. Five symbols give 6 levels of 7 slots, 42 in all.
        table_.levelCount = length + 1;
        table_.levelWidth = table_.rowWidth = length + 2;
        levelCodes_.assign(static_cast<size_t>(table_.levelCount * table_.rowWidth), 0);
        levelValues_.assign(levelCodes_.size(), 0.0);
        table_.codes = levelCodes_.data();
        table_.values = levelValues_.data();
        size_ = tal3ff::DecodeGeneCodes(codes_, table_, chromosome_.data(), length, length, 0, nullptr);
    }

    int32_t programSize() const { return size_; }
    int32_t terminals() const { return terminals_; }
    // The record is taken by value so that the target slot of an engine data row can be appended
    // without changing the caller's vector. It needs a value for each terminal the gene reads.
    double value(std::vector<double> record) const
    {
        record.push_back(0.0);  // the target
        double out = 0.0;
        if (!tal3ff::EvaluateDecodedGene(codes_, table_, record.data(), nullptr, out)) throw std::runtime_error("undefined");
        return out;
    }

private:
    std::map<std::string, int32_t> functionOf_;
    std::vector<int32_t> ids_, arities_, chromosome_, levelCodes_;
    std::vector<double> levelValues_, constants_;
    tal3ff::KarvaCodes codes_;
    tal3ff::LevelTable table_;
    // Starting at 1 makes a gene without any terminal symbol still count one terminal.
    int32_t terminals_ = 1, size_ = 0;
};

}  // namespace guidetest
