/*
 * Reads categories, run parameters and number texts for the generator, and holds the library's
 * shared configuration and log. Log appends stamped lines to a buffer in memory, and Flush writes
 * that buffer to disk if the configuration switches logging on. Flush reads the settings once, so
 * the configuration must be in place before the first flush; after that, a new one has no effect
 * on logging until ResetSettings.
 */
#include "Helpers.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/NumberForm.h"

#include <QDateTime>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace TAL4CodeGen {
namespace Helpers {

bool ConstructObject(TALInterfaces::IConstructor& obj, const std::string& path, const qlm::ObjectPtr& run)
{
    return obj.Init(qlm::VariantArray{qlm::Variant(path), qlm::Variant(run)}).toBool();
}

// With "Java.MATH.x.y.grm.xml" the dots at 4 and 9 enclose "MATH". A name with one dot yields
// everything after it, and a name with none yields an empty text, which CategoryCode maps to
// gcMath.
std::int32_t CategoryFromFileName(const std::string& name)
{
    const std::size_t first = name.find('.');
    if (first == std::string::npos) return CategoryCode({});
    const std::size_t second = name.find('.', first + 1);
    return CategoryCode(name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
}

std::int32_t CategoryCode(const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (t.compare(QLatin1String("MATH"), Qt::CaseInsensitive) == 0) return gcMath;
    if (t.compare(QLatin1String("CLASS"), Qt::CaseInsensitive) == 0) return gcClass;
    if (t.compare(QLatin1String("TIMESERIES"), Qt::CaseInsensitive) == 0) return gcTimeSeries;
    if (t.compare(QLatin1String("BOOLEAN"), Qt::CaseInsensitive) == 0) return gcBoolean;
    return gcMath;
}

bool CollectionContains(const std::string& value, const qlm::KeyedCollection& collection)
{
    for (const auto& e : collection)
        if (e.value.toText() == value) return true;
    return false;
}

// Value() takes no key, so it depends on the FindOrdinal call before it having found the entry.
qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run)
{
    const auto parameters = run.Parameters();
    if (!parameters || !parameters->FindOrdinal(key)) return {};
    return parameters->Value().Value;
}

bool IsTimeSeriesTesting(TAL4objs::Run& run)
{
    if (run.ProblemCategory() != 2) return false;
    const qlm::Variant v = GetRunParameter("set_gen#tsIsTesting", run);
    return !v.isEmpty() && v.toText() == "1";
}

bool IsWholeNumber(const std::string& text)
{
    // The finiteness test is needed because an infinity equals its own rounding and would
    // otherwise pass as whole.
    const auto value = qlm::number::parse(text);
    return value && std::isfinite(*value) && *value == std::round(*value);
}

bool HasDecimalPoint(const std::string& text) { return text.find('.') != std::string::npos; }

std::string FloatingLiteral(const std::string& text)
{
    // The exponent test has to stand beside the whole-number test: "1e+22" is whole, and
    // OneDecimal would spell it out as 23 digits and ".0".
    if (HasDecimalPoint(text) || text.find_first_of("eE") != std::string::npos || !IsWholeNumber(text)) return text;
    return OneDecimal(*qlm::number::parse(text));
}

std::string OneDecimal(double value)
{
    // The largest double has 309 digits before the point; with sign, point and one decimal that
    // makes 312 characters, so the conversion cannot run out of room.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, r.ptr);
}

}  // namespace Helpers

std::shared_ptr<CoreInterfaces::IConfigurationSettings>& LibraryConfiguration()
{
    static std::shared_ptr<CoreInterfaces::IConfigurationSettings> config;
    return config;
}

namespace Logger {
namespace {
struct State {
    std::string buffer;
    bool configured = false;
    bool on = false;
    std::string path;
};
State& state()
{
    static State s;
    return s;
}
}  // namespace

void Log(const std::string& context, const std::string& message)
{
    State& s = state();
    const std::string stamp = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    s.buffer += stamp + " - " + context + " - " + message + "\r\n";
    if (s.buffer.size() > kMaxBytes) {
        // drop whole lines from the front until the buffer fits
        std::size_t cut = s.buffer.size() - kMaxBytes;
        // With an excess of 10 bytes the search starts at offset 10 and the cut moves to the end
        // of the line found there, so the buffer never starts in the middle of that line.
        const std::size_t end = s.buffer.find("\r\n", cut);
        cut = end == std::string::npos ? s.buffer.size() : end + 2;
        s.buffer.erase(0, cut);
    }
}

void Flush()
{
    State& s = state();
    try {
        if (!s.configured) {
            // Set before the settings are read, so a read that throws is not repeated on the next
            // flush.
            s.configured = true;
            const auto& config = LibraryConfiguration();
            const auto settings = config ? config->AppSettings() : nullptr;
            if (settings) {
                if (settings->contains("Log")) s.on = settings->item("Log").toText() == "1";
                if (settings->contains("LogPath")) s.path = settings->item("LogPath").toText();
                if (QString::fromStdString(s.path).compare(QLatin1String("AppPath"), Qt::CaseInsensitive) == 0) {
                    const auto locations =
                        qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
                    s.path = locations ? locations->LogPath() + "TAL4CodeGen.log" : std::string();
                }
            }
        }
        if (!s.on || s.path.empty()) return;
        std::error_code ec;
        // Removing the old file first makes the append below start from nothing. The buffer is
        // kept after writing, so appending to the old file would repeat its earlier lines.
        std::filesystem::remove(s.path, ec);
        std::FILE* f = std::fopen(s.path.c_str(), "ab");
        if (!f) return;
        std::fwrite(s.buffer.data(), 1, s.buffer.size(), f);
        std::fwrite("\r\n", 1, 2, f);
        std::fclose(f);
    } catch (...) {
    }
}

const std::string& Buffer() { return state().buffer; }

void ResetSettings()
{
    State& s = state();
    s.configured = false;
    s.on = false;
    s.path.clear();
}

}  // namespace Logger
}  // namespace TAL4CodeGen
