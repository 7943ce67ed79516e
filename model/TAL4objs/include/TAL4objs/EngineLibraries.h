#pragma once
// The engine libraries as the object model (and the libraries above it) call
// them: the plain engine TAL3FF, the engine with random constants TAL3FFRand
// and the outside user fitness library. They are bound at run time, never
// linked: each is loaded once, by absolute path (qlm::NativeLibrary), with
// every export named below bound at once, and stays loaded for the life of
// the process. A missing library raises 53, a missing export 453 (source
// "TAL4objs").
//
// The engines' function types come from their headers, the C contracts
// between them and the object model; a changed export there fails to
// compile here. Both engines name their exports alike, so the engine with
// constants is declared by its function types alone.

#include "TAL3FF.h"
#define TAL3FFRAND_TYPES_ONLY
#include "TAL3FFRand.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace TAL4objs::engines {

using PlainTestingFn = decltype(&::TestingMainFF);
using PlainModelSizeFn = decltype(&::CalculateModelSize);
using FitnessMaximaFn = decltype(&::CalcularFitnessMaxima);

// The engine with random constants takes the model's constants (gene by gene)
// after the chromosome.
using RandTestingFn = TAL3FFRand_TestingMainFF*;
using RandModelSizeFn = TAL3FFRand_CalculateModelSize*;
// The user fitness library: record callback, data-set selector, run path,
// results, chromosome.
using UserTestingFn = std::int32_t (*)(TestRecordProc, std::int32_t, const char*, double*, const std::int32_t*);

// The signatures the object model relies on.
static_assert(std::is_same_v<PlainTestingFn, std::int32_t (*)(TestRecordProc, std::int32_t, std::int32_t, const char*,
                                                              std::int32_t*, double*, const std::int32_t*)>,
              "TestingMainFF: record callback, selector, sizeOnly, run path, program size, results, chromosome");
static_assert(std::is_same_v<PlainModelSizeFn, std::int32_t (*)(const char*, const std::int32_t*, std::int32_t*)>,
              "CalculateModelSize: run path, chromosome, gene sizes");
static_assert(std::is_same_v<FitnessMaximaFn, double (*)(std::int32_t, double, std::int32_t, std::int32_t)>,
              "CalcularFitnessMaxima: records, selection range, fitness id, parsimony");
static_assert(std::is_same_v<RandTestingFn, std::int32_t (*)(TestRecordProc, std::int32_t, std::int32_t, const char*,
                                                             std::int32_t*, double*, const std::int32_t*, const double*)>,
              "TestingMainFF with constants: ..., chromosome, constants");
static_assert(std::is_same_v<RandModelSizeFn, std::int32_t (*)(const char*, const std::int32_t*, const double*, std::int32_t*)>,
              "CalculateModelSize with constants: run path, chromosome, constants, gene sizes");
static_assert(TAL3FF_RESULT_COUNT == 23 && TAL3FF_RESULT_FITNESS == 1, "the results array the callers allocate");

struct PlainEngine {
    PlainTestingFn TestingMainFF = nullptr;
    PlainModelSizeFn CalculateModelSize = nullptr;
    FitnessMaximaFn CalcularFitnessMaxima = nullptr;
};

struct RandEngine {
    RandTestingFn TestingMainFF = nullptr;
    RandModelSizeFn CalculateModelSize = nullptr;
};

struct UserFitness {
    UserTestingFn TestingMainFF = nullptr;
};

// The exports of an evolution and of its live statistics, the tree layout
// and time-series prediction, as the workspace's engine bridge calls them.
// Both engines export them under the same names; the engine with random
// constants takes the seed's (or model's) constants after the chromosome in
// EvolveMainFF and TimeSeriesPredictionInit.
using EvolveFn = decltype(&::EvolveMainFF);
using RandEvolveFn = std::int32_t (*)(InitUpdateScreenProc, EvolUpdateScreenProc, BeforeResultsProc, InitTestProc,
                                      TestUpdateScreenProc, TestEndProc, double, std::int32_t, std::int32_t,
                                      tal3ff_bool16, tal3ff_bool16, std::int32_t, const char*, const char*,
                                      const std::int32_t*, const double*, std::int32_t*);
using TimeSeriesInitFn = decltype(&::TimeSeriesPredictionInit);
using RandTimeSeriesInitFn = std::int32_t (*)(const char*, std::int32_t, const char*, const std::int32_t*,
                                              const double*);

struct EvolutionExports {
    decltype(&::GetProgramSizes) GetProgramSizes = nullptr;
    decltype(&::GetAllSizes) GetAllSizes = nullptr;
    decltype(&::GetAllFitnesses) GetAllFitnesses = nullptr;
    decltype(&::GetBestUsage) GetBestUsage = nullptr;
    decltype(&::GetModelValues) GetModelValues = nullptr;
    decltype(&::CreateTreeFF_Init) CreateTreeFF_Init = nullptr;
    decltype(&::CreateTreeFF) CreateTreeFF = nullptr;
    decltype(&::get_NextPosition) get_NextPosition = nullptr;
    decltype(&::CreateTreeFF_End) CreateTreeFF_End = nullptr;
    decltype(&::TimeSeriesPrediction) TimeSeriesPrediction = nullptr;
};

struct PlainEvolution : EvolutionExports {
    EvolveFn EvolveMainFF = nullptr;
    TimeSeriesInitFn TimeSeriesPredictionInit = nullptr;
    // The fitness of given outputs (the same for every algorithm).
    decltype(&::CalculateFitness) CalculateFitness = nullptr;
    decltype(&::CalculateStats) CalculateStats = nullptr;
};

struct RandEvolution : EvolutionExports {
    RandEvolveFn EvolveMainFF = nullptr;
    RandTimeSeriesInitFn TimeSeriesPredictionInit = nullptr;
};

// The engines of `folder` (ending with "/"; the program's library folder when
// empty): libTAL3FF.so and libTAL3FFRand.so.
const PlainEngine& Plain(const std::string& folder = {});
const RandEngine& Rand(const std::string& folder = {});
// The user fitness library at `path` (absolute).
const UserFitness& User(const std::string& path);
// The evolution exports of the same two libraries (bound on first request).
const PlainEvolution& PlainRun(const std::string& folder = {});
const RandEvolution& RandRun(const std::string& folder = {});

}  // namespace TAL4objs::engines
