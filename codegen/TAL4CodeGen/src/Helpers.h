#pragma once
// Procedures shared by the translator and the grammar, and the library's log.
#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/KeyedCollection.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4CodeGen {

// Problem categories as grammar file names write them.
enum GrammarCategory : std::int32_t { gcMath = 0, gcClass = 1, gcTimeSeries = 2, gcBoolean = 3 };

namespace Helpers {
bool ConstructObject(TALInterfaces::IConstructor& obj, const std::string& path, const qlm::ObjectPtr& run);
// The second dot-separated field of a file name (no folder), as a category.
std::int32_t CategoryFromFileName(const std::string& name);
std::int32_t CategoryCode(const std::string& text);
bool CollectionContains(const std::string& value, const qlm::KeyedCollection& collection);
// Empty when the key is missing.
qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run);
bool IsTimeSeriesTesting(TAL4objs::Run& run);
// Read in the invariant form (a point, any locale): run parameters and the model's constants are
// stored so. Text that is not a number answers false.
bool IsWholeNumber(const std::string& text);
bool HasDecimalPoint(const std::string& text);
// A number with one decimal place, a point and no grouping (50 -> "50.0").
std::string OneDecimal(double value);
// A number's text as a floating-point literal of the same value: a whole number of digits alone
// gets one decimal ("3" -> "3.0"); a point or an exponent already makes one ("0.5", "1e-05" and
// "1e+22" stay as they are), and so does any other text.
std::string FloatingLiteral(const std::string& text);
}  // namespace Helpers

// The configuration that a translator received, kept for the whole library.
std::shared_ptr<CoreInterfaces::IConfigurationSettings>& LibraryConfiguration();

// The library log: lines collected in memory (at most kMaxBytes, the oldest
// lines dropped first) and the whole buffer rewritten to the log file on
// every flush when the configuration switches logging on.
namespace Logger {
inline constexpr std::size_t kMaxBytes = 1 << 20;
void Log(const std::string& context, const std::string& message);
void Flush();
const std::string& Buffer();
// Forgets the settings read by the first flush (tests).
void ResetSettings();
}  // namespace Logger

}  // namespace TAL4CodeGen
