#pragma once
// The per-gene code generator: decodes each gene of a chromosome (Karva
// notation) and writes it as one expression of a grammar's language, from
// the grammar's function templates and its two reference formats.
//
// Created by identifier "TAL4Parser.Generator" (or linked). Every call loads
// the grammar and the function set again and keeps nothing, so calls do not
// depend on one another. Failures are status codes only, never exceptions:
//   E_FAIL              empty or malformed input, a function without a
//                       template, a chromosome shorter than its layout, a
//                       code that names no function or terminal, a reference
//                       format with a conversion other than %d
//   E_INVALID_RUN_FILE  the grammar file does not load ("Invalid Run File."
//                       in ErrorDescription())
//   E_OUTOFMEMORY       the working tables cannot be allocated, or the
//                       model's code would be longer than 64 MB (templates
//                       that repeat an argument double a deep gene's text
//                       at every level; ErrorDescription() names the gene)
//
// Chromosome codes: a function or user-defined function is its idx, input
// variable t is -1 - t, random constant k of the gene is -50000 - k.
#include "qlm/Object.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace TAL4Parser {

enum ParensEnum : std::int32_t { Round = 0, Rect = 1 };

inline constexpr std::int32_t S_OK = 0;
inline constexpr std::int32_t E_FAIL = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t E_OUTOFMEMORY = static_cast<std::int32_t>(0x8007000Eu);
inline constexpr std::int32_t E_INVALID_RUN_FILE = static_cast<std::int32_t>(0x80040202u);

class IGenerator {
public:
    virtual ~IGenerator() = default;
    // Head, genes, terminal count, function set and user-defined functions
    // come from the run file at runPath.
    virtual std::int32_t Parse(std::span<const std::int32_t> Model, const std::string& pRunPath,
                               const std::string& pGrammarPath, ParensEnum ParensType, std::int32_t pStartIndex,
                               std::optional<std::string>& pVal) = 0;
    // pFunctionSet: the function-set document (its Dynamic items are read);
    // pUDFs: the user-defined functions as children of a root element.
    // pProblemCategory and pUsesRCs are not used by the generation.
    virtual std::int32_t Parse2(std::span<const std::int32_t> Model, const std::string& pGrammarPath,
                                ParensEnum ParensType, std::int32_t pStartIndex, std::int32_t pProblemCategory,
                                std::int32_t pHead, std::int32_t pGenes, std::int32_t pTerminalCount, bool pUsesRCs,
                                bool pUsesUDFs, const std::string& pFunctionSet, const std::string& pUDFs,
                                std::optional<std::string>& pVal) = 0;
    // The description of the last failure that carries one (empty otherwise).
    virtual std::string ErrorDescription() const = 0;
};

class Generator : public qlm::Object, public IGenerator {
public:
    std::int32_t Parse(std::span<const std::int32_t> Model, const std::string& pRunPath,
                       const std::string& pGrammarPath, ParensEnum ParensType, std::int32_t pStartIndex,
                       std::optional<std::string>& pVal) override;
    std::int32_t Parse2(std::span<const std::int32_t> Model, const std::string& pGrammarPath, ParensEnum ParensType,
                        std::int32_t pStartIndex, std::int32_t pProblemCategory, std::int32_t pHead,
                        std::int32_t pGenes, std::int32_t pTerminalCount, bool pUsesRCs, bool pUsesUDFs,
                        const std::string& pFunctionSet, const std::string& pUDFs,
                        std::optional<std::string>& pVal) override;
    std::string ErrorDescription() const override { return errorDescription_; }

private:
    std::string errorDescription_;
};

// printf-style formatting restricted to whole numbers: "%d" and "%i" take
// the next argument, "%%" writes "%". Any other conversion, or more
// conversions than arguments, gives nullopt: a format read from a grammar
// file never reaches a C formatting function.
std::optional<std::string> formatIntegers(const std::string& format, std::span<const std::int64_t> arguments);

}  // namespace TAL4Parser
