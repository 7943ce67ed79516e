/*
 * Text, file and settings helpers for the run wizard. Most are independent calls without shared
 * state; the longest path is ConvertBooleanFile, which turns a file of true/false words into a
 * temporary 1/0 copy and works out whether its first row holds labels. ShowMessage is the one that
 * talks to the user, and it cuts bracketed text from the message first. Failures are told apart by
 * kind: a false or empty result means "does not apply", while an unusable separator raises.
 */
#include "TAL4RunWiz/RunWizHelper.h"

#include "TAL4RunWiz/Library.h"

#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QComboBox>
#include <QLocale>
#include <QString>

#include <cmath>
#include <filesystem>

namespace TAL4RunWiz::RunWizHelper {

namespace {

std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// An unknown code gives an empty text, which ConvertBooleanFile treats like a separator that does
// not occur in the file.
std::string separatorText(std::int32_t separator)
{
    switch (separator) {
    case 0: return " ";
    case 1: return "\t";
    case 2: return ",";
    case 3: return ";";
    case 4: return "|";
    default: return {};
    }
}

// A number in the fixed form or in the user's locale.
bool isNumeric(const std::string& text)
{
    const std::string value = trim(text);
    if (value.empty()) return false;
    if (qlm::number::isNumeric(value)) return true;
    bool ok = false;
    QLocale().toDouble(QString::fromStdString(value), &ok);
    return ok;
}

}  // namespace

// Blanks inside a label are masked, so JoinLabels can use a plain blank between labels and the
// result can still be split.
std::string EncodeLabelSpaces(const std::string& label)
{
    std::string encoded = label;
    for (char& c : encoded)
        if (c == ' ') c = kLabelBlank;
    return encoded;
}

std::string JoinLabels(TALInterfaces::IDataSet& set)
{
    std::string text;
    const std::int32_t columns = set.Columns();
    for (std::int32_t c = 0; c < columns; ++c) text += EncodeLabelSpaces(set.GetLabel(c)) + " ";
    return trim(text);
}

void StripBracketedText(std::string& text)
{
    const std::size_t close = text.rfind(']');
    if (close == std::string::npos) return;
    const std::size_t open = text.find('[');
    if (open == std::string::npos) return;
    text = trim(text.substr(0, open)) + trim(text.substr(close + 1));
}

void ShowMessage(std::string text, bool silent)
{
    try {
        StripBracketedText(text);
        if (silent) return;
        TAL4Utilities::Prompt prompt;
        prompt.AppName(Library::appTitle());
        prompt.PromptInfo(text);
    } catch (...) {
    }
}

// Digits and code 8 (backspace) pass; 0 tells the caller to drop the key.
std::int16_t DigitKeyFilter(std::int16_t keyCode)
{
    if ((keyCode >= '0' && keyCode <= '9') || keyCode == 8) return keyCode;
    return 0;
}

// Matches the item's data, not its position. Data that does not convert to a number is passed
// over, and without a match the selection stays as it was.
bool SelectComboItemData(QComboBox& combo, std::int32_t itemData)
{
    for (int i = 0; i < combo.count(); ++i) {
        const QVariant data = combo.itemData(i);
        bool ok = false;
        const int value = data.toInt(&ok);
        if (ok && value == itemData) {
            combo.setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Value() is given no key, so it has to follow a successful FindOrdinal. A missing collection or
// key gives an empty variant.
qlm::Variant GetRunParameterValue(TAL4objs::Run& run, const std::string& key)
{
    const auto parameters = run.Parameters();
    if (!parameters || !parameters->FindOrdinal(key)) return {};
    return parameters->Value().Value;
}

bool IsValidTimeSeriesSettings(std::int32_t seriesLength, std::int32_t embeddingDimension, std::int32_t delayTime,
                               std::int32_t testingSamples)
{
    if (delayTime < 1) return false;
    // With 25 values, delay 2, 1 testing sample and dimension 10 this is 12.5 - 1 - 10 = 1.5,
    // which rounds to 2 and passes. With 23 values it is 0.5, which rounds to 0 and fails.
    const double records = static_cast<double>(seriesLength) / static_cast<double>(delayTime) -
                           static_cast<double>(testingSamples) - static_cast<double>(embeddingDimension);
    return std::nearbyint(records) >= 1.0;  // the default rounding mode: halves to even
}

bool ConvertBooleanFile(const std::string& path, std::int32_t separator, std::string& outputPath, bool& hasLabels)
{
    // Set first, so that a false answer leaves the caller with the path it passed in.
    outputPath = path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    TAL4Utilities::FileShared files;
    std::string text = files.ReadToEnd(path);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (text.find("true") == std::string::npos || text.find("false") == std::string::npos) return false;
    // A file that already holds a 0 or 1 anywhere, even in a label, is left alone: after the
    // replacement its own digits could not be told from converted words.
    if (text.find_first_of("01") != std::string::npos) return false;
    replaceAll(text, "true", "1");
    replaceAll(text, "false", "0");
    const std::string sep = separatorText(separator);
    const std::size_t first = sep.empty() ? std::string::npos : text.find(sep);
    if (first == std::string::npos)
        qlm::raise(qlm::errc::InvalidProcedureCall, "ConvertBooleanFile", "Invalid procedure call or argument");
    // The first field decides: "1" or "0" here means the first row is data, anything not numeric
    // means labels.
    hasLabels = !isNumeric(text.substr(0, first));
    const std::string converted = files.GetTempFilePath();
    try {
        files.SaveTextFile(text, converted, true);
    } catch (...) {
        // The temporary file is removed if writing fails. After success it belongs to the caller,
        // who must delete it.
        std::filesystem::remove(converted, ec);
        throw;
    }
    outputPath = converted;
    return true;
}

}  // namespace TAL4RunWiz::RunWizHelper
