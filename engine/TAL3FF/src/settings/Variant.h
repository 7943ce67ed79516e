// Which engine these sources build. The same sources make two libraries:
// the plain engine (libTAL3FF.so) and the engine with random numerical
// constants (libTAL3FFRand.so, built with TAL3FF_RANDOM_CONSTANTS=1). In the
// second every gene carries a Dc domain behind its tail, a placeholder
// terminal "?" stands for a constant in head and tail, and every gene of
// every chromosome owns its constants. Code that differs asks
// `kRandomConstants` with `if constexpr`, so the plain build compiles none of
// the constant handling into its loops.
#pragma once

#ifndef TAL3FF_RANDOM_CONSTANTS
#define TAL3FF_RANDOM_CONSTANTS 0
#endif

namespace tal3ff {

inline constexpr bool kRandomConstants = TAL3FF_RANDOM_CONSTANTS != 0;

// Caller codes of the engine with constants: the placeholder in head and
// tail, and constant k of a gene (-50000 - k) in its Dc.
inline constexpr int kPlaceholderSymbolId = -40000;
inline constexpr int kFirstConstantSymbolId = -50000;
// Item types of the placeholder and of the constants in the catalogue.
inline constexpr int kItemPlaceholder = 2000;
inline constexpr int kItemConstant = 1001;

}  // namespace tal3ff
