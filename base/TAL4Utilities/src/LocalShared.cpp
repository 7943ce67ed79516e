/*
 * Converts numbers to and from text under a given locale, the user's locale or a fixed form that
 * depends on neither, and finds the user's locale number. One table links numeric locale ids with
 * names such as "de_DE"; it is searched by id to build a QLocale and by name to turn the system
 * locale into an id. The fixed form goes through qlm::number and bypasses QLocale. Text that
 * cannot be read as a number raises a type mismatch instead of yielding zero. An array dump to a
 * text file is also here.
 */
#include "TAL4Utilities/LocalShared.h"

#include "TAL4Utilities/FileShared.h"
#include "Utility.h"

#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QLocale>
#include <cstdio>
#include <unistd.h>

namespace TAL4Utilities {

namespace {

struct LocaleId {
    std::int32_t lcid;
    const char* name;
};

// Windows locale identifiers of the locales the system meets most.
constexpr LocaleId KnownLocales[] = {
    {1025, "ar_SA"}, {1026, "bg_BG"}, {1027, "ca_ES"}, {1028, "zh_TW"}, {1029, "cs_CZ"}, {1030, "da_DK"},
    {1031, "de_DE"}, {1032, "el_GR"}, {1033, "en_US"}, {1034, "es_ES"}, {1035, "fi_FI"}, {1036, "fr_FR"},
    {1037, "he_IL"}, {1038, "hu_HU"}, {1039, "is_IS"}, {1040, "it_IT"}, {1041, "ja_JP"}, {1042, "ko_KR"},
    {1043, "nl_NL"}, {1044, "nb_NO"}, {1045, "pl_PL"}, {1046, "pt_BR"}, {1048, "ro_RO"}, {1049, "ru_RU"},
    {1050, "hr_HR"}, {1051, "sk_SK"}, {1053, "sv_SE"}, {1054, "th_TH"}, {1055, "tr_TR"}, {1057, "id_ID"},
    {1058, "uk_UA"}, {1059, "be_BY"}, {1060, "sl_SI"}, {1061, "et_EE"}, {1062, "lv_LV"}, {1063, "lt_LT"},
    {1066, "vi_VN"}, {1081, "hi_IN"}, {1086, "ms_MY"}, {2052, "zh_CN"}, {2055, "de_CH"}, {2057, "en_GB"},
    {2058, "es_MX"}, {2060, "fr_BE"}, {2064, "it_CH"}, {2067, "nl_BE"}, {2070, "pt_PT"}, {3076, "zh_HK"},
    {3079, "de_AT"}, {3081, "en_AU"}, {3082, "es_ES"}, {3084, "fr_CA"}, {4105, "en_CA"}, {4108, "fr_CH"},
    {5129, "en_NZ"}, {6153, "en_IE"}, {7177, "en_ZA"}, {11274, "es_AR"}, {16393, "en_IN"},
};

// The empty-name check has to come first, because QLocale accepts a name it does not know and
// silently falls back to another locale, which would read numbers by the wrong rules.
QLocale qlocaleOf(std::int32_t lcid)
{
    const std::string name = localeNameOfLCID(lcid);
    if (name.empty()) qlm::raise(qlm::errc::InvalidProcedureCall, "LocalShared", "Unknown locale " + std::to_string(lcid));
    return QLocale(QString::fromStdString(name));
}

// Never returns, so callers may use the parsed value straight after the check that calls this.
[[noreturn]] void typeMismatch(const std::string& text)
{
    qlm::raise(qlm::errc::TypeMismatch, "LocalShared", "Type mismatch: \"" + qlm::outsideText(text) + "\" is no number");
}

}  // namespace

std::string localeNameOfLCID(std::int32_t lcid)
{
    for (const auto& known : KnownLocales) {
        if (known.lcid == lcid) return known.name;
    }
    return {};
}

// Reduces a system name to the table's form before searching: "de-DE.UTF-8" loses its suffix,
// becomes "de_DE" and gives 1031. The first matching row wins, so "es_ES" gives 1034 although 3082
// bears the same name. Zero means no match; no row uses it.
std::int32_t lcidOfLocaleName(const std::string& name)
{
    std::string wanted = name.substr(0, name.find_first_of(".@"));
    if (wanted == "C" || wanted == "POSIX") return 1033;  // the C locale's numbers are those of English (US)
    for (char& c : wanted) {
        if (c == '-') c = '_';
    }
    for (const auto& known : KnownLocales) {
        if (wanted == known.name) return known.lcid;
    }
    // A language alone: its first country in the table.
    for (const auto& known : KnownLocales) {
        // Only two-letter names qualify, and the row order decides: "en" gives 1033 and "pt" gives
        // 1046. A full name with an unlisted country is not mapped to its language.
        if (wanted.size() == 2 && std::string(known.name).rfind(wanted + "_", 0) == 0) return known.lcid;
    }
    return 0;
}

double LocalShared::ConvertToDoubleLCID(const std::string& pValue, std::int32_t pLocale)
{
    if (pLocale == FixedFormLCID) return ConvertToDouble(pValue);
    bool ok = false;
    // Group separators are accepted here, unlike in ConvertToStringV: under 1031 "1.234,5" reads
    // as 1234.5.
    const double value = qlocaleOf(pLocale).toDouble(QString::fromStdString(pValue).trimmed(), &ok);
    if (!ok) typeMismatch(pValue);
    return value;
}

// Starts from the fixed form and swaps its signs, so the digits are the same in every locale and
// no grouping is added. With 1031, -1.5 becomes "-1,5".
std::string LocalShared::ConvertToStringLCID(double pValue, std::int32_t pLocale)
{
    std::string text = qlm::number::toText(pValue);
    if (pLocale == FixedFormLCID) return text;
    const QLocale locale = qlocaleOf(pLocale);
    const std::string point = QString(locale.decimalPoint()).toStdString();
    const std::string minus = QString(locale.negativeSign()).toStdString();
    std::string result;
    for (const char c : text) {
        if (c == '.') result += point;
        else if (c == '-' && result.empty()) result += minus;
        else result += c;
    }
    return result;
}

double LocalShared::ConvertToDouble(const std::string& pValue)
{
    const auto value = qlm::number::parse(pValue);
    if (!value) typeMismatch(pValue);
    return *value;
}

double LocalShared::ConvertToDoubleV(const qlm::Variant& pValue)
{
    if (pValue.isText()) return ConvertToDouble(pValue.toText());
    return pValue.toDouble();
}

std::string LocalShared::ConvertToString(double pValue) { return qlm::number::toText(pValue); }

// Brings a number or a numeric text to the fixed form. Text is tried in the fixed form first and
// under the user's locale only if that fails, so a text valid in both keeps its fixed meaning.
std::string LocalShared::ConvertToStringV(const qlm::Variant& pValue)
{
    if (!pValue.isText()) return ConvertToString(pValue.toDouble());
    const std::string text = pValue.toText();
    if (const auto fixed = qlm::number::parse(text)) return ConvertToString(*fixed);
    QLocale user = QLocale::system();
    // Without this, the second try under en_US would take "1,234" as 1234; now it ends in a type
    // mismatch.
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = user.toDouble(QString::fromStdString(text).trimmed(), &ok);
    if (!ok) typeMismatch(text);
    return ConvertToString(value);
}

// True for US and British English only, and for the C locale, which maps to 1033. Other locales
// with a decimal point, such as 3081, give false.
bool LocalShared::CompatibleLCID()
{
    const std::int32_t lcid = UserLCID();
    return lcid == 1033 || lcid == 2057;
}

std::string LocalShared::ListSeparator()
{
    // The list separator follows the decimal separator: ";" where "," is the decimal one.
    return DecimalSeparator() == "," ? ";" : ",";
}

std::int32_t LocalShared::UserLCID() { return lcidOfLocaleName(QLocale::system().name().toStdString()); }

std::string LocalShared::DecimalSeparator() { return QString(QLocale::system().decimalPoint()).toStdString(); }

// Writes one line per element, its zero-based index before its text. The old file is removed first
// and a missing one is no error, but if saving then fails the earlier contents are gone.
void DebugShared::PrintArrayToFile(const qlm::VariantArray& pArr, const std::string& pOutPath)
{
    std::string text;
    for (std::size_t i = 0; i < pArr.size(); ++i) text += std::to_string(i) + " -> " + pArr[i].toText() + "\r\n";
    FileShared files;
    ::unlink(pOutPath.c_str());
    files.SaveTextFile(text, pOutPath, true);
}

}  // namespace TAL4Utilities
