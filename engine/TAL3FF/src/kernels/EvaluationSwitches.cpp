/*
 * Holds the process-wide settings that steer evaluation: reference path, vector width, gene cache,
 * fused genes, bitwise logic and thread count. Each lives in an atomic inside a function-local
 * static, so it is created on first use, from its environment variable where it has one, and later
 * changes to the environment go unnoticed. The public getters and setters share those atomics, so
 * a setter's value replaces the environment's for all threads.
 */
#include "EvaluationSwitches.h"

#include "UsableCores.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tal3ff {

namespace {

// The whole text must be a decimal number: "8" gives 8, while "8x", an empty string or an unset
// variable gives the fallback.
int32_t EnvironmentNumber(const char* name, int32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return fallback;
    return static_cast<int32_t>(value);
}

std::atomic<int32_t>& ReferenceSwitch() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_REFERENCE", 0) != 0 ? 1 : 0};
    return value;
}

// Reads no environment variable: it starts on and changes only through SelectBitwiseLogic.
std::atomic<int32_t>& BitwiseSwitch() {
    static std::atomic<int32_t> value{1};
    return value;
}

std::atomic<int32_t>& GeneCacheSwitch() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_GENE_CACHE", 1) != 0 ? 1 : 0};
    return value;
}

std::atomic<int32_t>& FusedSwitch() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_FUSED", 0) != 0 ? 1 : 0};
    return value;
}

// Zero or less means no fixed count, which EvaluationThreads resolves at each call.
std::atomic<int32_t>& ThreadSetting() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_THREADS", 0)};
    return value;
}

// The text is parsed once, on first use, so a message about an unusable width is not repeated by
// later reads.
std::atomic<int32_t>& WidthSetting() {
    static std::atomic<int32_t> value{static_cast<int32_t>(WidthNamed(std::getenv("QUILLMAR_ENGINE_WIDTH")))};
    return value;
}

}  // namespace

const char* WidthName(EngineWidth width) {
    switch (width) {
    case EngineWidth::Sse2: return "sse2";
    case EngineWidth::Avx2: return "avx2";
    case EngineWidth::Avx512: return "avx512";
    }
    return "sse2";
}

bool WidthAvailable(EngineWidth width) {
    switch (width) {
    case EngineWidth::Sse2: return true;
#if defined(TAL3FF_WIDE_KERNELS)
    // The processor's features as the system reports them usable (the
    // registers' state saved by the kernel too).
    case EngineWidth::Avx2: return __builtin_cpu_supports("avx2");
    // All four feature sets must be present; a processor with avx512f but no avx512bw falls back
    // to a narrower width.
    case EngineWidth::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
    // Without the wide kernels built in, only Sse2 is available, whatever the processor supports.
    case EngineWidth::Avx2:
    case EngineWidth::Avx512: return false;
#endif
    }
    return false;
}

EngineWidth BestWidth() {
    static const EngineWidth best = [] {
        EngineWidth found = EngineWidth::Sse2;
        // The last available entry wins, so this relies on kEngineWidths running from narrowest to
        // widest.
        for (const EngineWidth width : kEngineWidths)
            if (WidthAvailable(width)) found = width;
        return found;
    }();
    return best;
}

// Matching is exact and case-sensitive: "avx2" is recognised, "AVX2" is reported on stderr and
// replaced by the best width. Null or empty text picks the best width silently.
EngineWidth WidthNamed(const char* text) {
    if (text == nullptr || *text == '\0') return BestWidth();
    for (const EngineWidth width : kEngineWidths) {
        if (std::strcmp(text, WidthName(width)) != 0) continue;
        if (WidthAvailable(width)) return width;
        std::fprintf(stderr, "QUILLMAR_ENGINE_WIDTH=%s: this processor cannot run %s; using %s\n", text,
                     WidthName(width), WidthName(BestWidth()));
        return BestWidth();
    }
    std::fprintf(stderr, "QUILLMAR_ENGINE_WIDTH=%s is not one of sse2, avx2, avx512; using %s\n", text,
                 WidthName(BestWidth()));
    return BestWidth();
}

EngineWidth SelectedWidth() { return static_cast<EngineWidth>(WidthSetting().load(std::memory_order_relaxed)); }

// Returns the width actually stored, which differs from the request when the processor cannot run
// it.
EngineWidth SelectWidth(EngineWidth width) {
    const EngineWidth selected = WidthAvailable(width) ? width : BestWidth();
    WidthSetting().store(static_cast<int32_t>(selected), std::memory_order_relaxed);
    return selected;
}

bool ReferencePathSelected() { return ReferenceSwitch().load() != 0; }
void SelectReferencePath(bool reference) { ReferenceSwitch().store(reference ? 1 : 0); }

int32_t EvaluationThreads() {
    const int32_t setting = ThreadSetting().load();
    if (setting > 0) return setting;
    // The cores the process may use (its affinity mask and CPU quota).
    return UsableCores();
}
void SetEvaluationThreads(int32_t threads) { ThreadSetting().store(threads); }

bool GeneCacheSelected() { return GeneCacheSwitch().load() != 0; }
void SelectGeneCache(bool cache) { GeneCacheSwitch().store(cache ? 1 : 0); }

// Relaxed order suffices for the flag's own value, but it does not make other data written before
// SelectFusedGenes visible to the reader.
bool FusedGenesSelected() { return FusedSwitch().load(std::memory_order_relaxed) != 0; }
void SelectFusedGenes(bool fused) { FusedSwitch().store(fused ? 1 : 0); }

bool BitwiseLogicSelected() { return BitwiseSwitch().load() != 0; }
void SelectBitwiseLogic(bool bitwise) { BitwiseSwitch().store(bitwise ? 1 : 0); }

}  // namespace tal3ff
