/*
 * Holds the evaluation settings as process-wide atomics, each inside a function that creates it on
 * first use. Three take their starting value from the environment at that moment, so a later
 * change of the variable goes unseen; the bitwise switch starts on and reads none. Getters and
 * setters share the same atomic, and a set value replaces the environment's.
 */
#include "EvaluationSwitches.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace tal3ff {

namespace {

// The whole text must be a decimal number: "4" gives 4, while "4x" or an empty text gives the
// fallback.
int32_t EnvironmentNumber(const char* name, int32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return fallback;
    return static_cast<int32_t>(value);
}

std::atomic<int32_t>& ReferenceSwitch() {
    // Any non-zero number switches it on: "2" is stored as 1.
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_REFERENCE", 0) != 0 ? 1 : 0};
    return value;
}

std::atomic<int32_t>& BitwiseSwitch() {
    static std::atomic<int32_t> value{1};
    return value;
}

std::atomic<int32_t>& GeneCacheSwitch() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_GENE_CACHE", 1) != 0 ? 1 : 0};
    return value;
}

std::atomic<int32_t>& ThreadSetting() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_THREADS", 0)};
    return value;
}

}  // namespace

bool ReferencePathSelected() { return ReferenceSwitch().load() != 0; }
void SelectReferencePath(bool reference) { ReferenceSwitch().store(reference ? 1 : 0); }

int32_t EvaluationThreads() {
    const int32_t setting = ThreadSetting().load();
    if (setting > 0) return setting;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0 when the count is unknown; one thread is then used.
    return cores == 0 ? 1 : static_cast<int32_t>(cores);
}
void SetEvaluationThreads(int32_t threads) { ThreadSetting().store(threads); }

bool GeneCacheSelected() { return GeneCacheSwitch().load() != 0; }
void SelectGeneCache(bool cache) { GeneCacheSwitch().store(cache ? 1 : 0); }

bool BitwiseLogicSelected() { return BitwiseSwitch().load() != 0; }
void SelectBitwiseLogic(bool bitwise) { BitwiseSwitch().store(bitwise ? 1 : 0); }

}  // namespace tal3ff
