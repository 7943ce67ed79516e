#pragma once
// Helpers the wizards and the wizard form share: label texts, messages, the
// digit filter, combo selection, run parameters, the time-series settings
// check and the rewriting of true/false text files.

#include "TALInterfaces/DataSet.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <string>

class QComboBox;

namespace TAL4objs {
class Run;
}

namespace TAL4RunWiz::RunWizHelper {

// The character that stands for a blank inside one label of a label text.
inline constexpr char kLabelBlank = '\x05';

// The label with every blank replaced by the character of code 5.
std::string EncodeLabelSpaces(const std::string& label);
// The labels of columns 0 .. Columns - 1 as one text: each encoded, followed
// by one blank; the whole trimmed.
std::string JoinLabels(TALInterfaces::IDataSet& set);

// When the text holds "]": the trimmed part before the first "[" joined,
// without a separator, to the trimmed part after the last "]". A text with
// "]" but no "[" stays as it is.
void StripBracketedText(std::string& text);
// The text without its bracketed part, as an information box titled with
// the library's application title, unless silent. Never raises.
void ShowMessage(std::string text, bool silent = false);

// The key itself for the digits and Backspace (8), else 0.
std::int16_t DigitKeyFilter(std::int16_t keyCode);

// Selects the first row whose item data equals the value; false (and the
// selection unchanged) when no row has it.
bool SelectComboItemData(QComboBox& combo, std::int32_t itemData);

// The value of the run's parameter ("namespace#element"), or Empty.
qlm::Variant GetRunParameterValue(TAL4objs::Run& run, const std::string& key);

// length / delay - testing - embedding, rounded half to even, is at least 1.
// A delay below 1 fails the check (it would divide by zero or go backwards).
bool IsValidTimeSeriesSettings(std::int32_t seriesLength, std::int32_t embeddingDimension, std::int32_t delayTime,
                               std::int32_t testingSamples);

// Rewrites a text file of the words true and false (in any letter case) as
// 1 and 0 into a new private temporary file: true when it did, with
// outputPath that file (the caller deletes it once loaded) and hasLabels
// true when the first field is not a number. A file that holds the digit 0
// or 1 anywhere, or not both words, is left alone (false, outputPath the
// input path). A separator that does not occur in the rewritten text raises
// 5 (invalid argument).
bool ConvertBooleanFile(const std::string& path, std::int32_t separator, std::string& outputPath, bool& hasLabels);

}  // namespace TAL4RunWiz::RunWizHelper
