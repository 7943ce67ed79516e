/*
 * Keeps the user's choices for a text data file (path, separator, format, label row) and three
 * captions about it, and reports changes through callbacks that may be unset. A picked or browsed
 * path is checked at once, a typed one waits for Load. CheckSelectedFile is the centre: it refuses
 * unusable files, guesses the layout when asked, and passes the choices to FileSelected, whose
 * verdict decides whether counts are shown. When a file is lost or cleared, ClearData gets the
 * emptied choices. The state can be written as XML and read back.
 */
#include "DataParts/DataSelectorModel.h"

#include "DataParts/Utility.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/Error.h"

#include <QLocale>
#include <QString>

#include <pugixml.hpp>

#include <sstream>

namespace DataParts {

namespace {

constexpr const char* kClass = "DataSelector";
// The order is fixed: ToString and FromString pair these names with their values by position, so a
// new element needs a place in both and a higher loop count.
constexpr const char* kElements[] = {"Path", "Separator", "Format", "HasLabels", "ShowLoadedData"};
const std::vector<std::string> kSeparators = {"Space", "Tab", "Comma", "Semicolon", "Pipe"};

// Accepts a text only if std::stol uses it whole: "2" passes, "2x" raises. An empty text makes
// stol throw, and the swallowed exception falls through to the same raise.
std::int32_t toNumber(const std::string& text, const char* element)
{
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used == text.size()) return static_cast<std::int32_t>(value);
    } catch (const std::exception&) {
    }
    qlm::raise(13, kSource, std::string("The element ") + element + " holds no number.");
}

}  // namespace

DataSelectorModel::DataSelectorModel()
{
    // Each step of the start-up goes on when one before it fails.
    try {
        LoadPathHistory();
    } catch (...) {
    }
    // Runs after the history load, so separator, format and captions start at their defaults even
    // when a stored path was picked; the path itself stays.
    setIsTimeSeries(false);
    resetCaptions();
    format_ = 0;
}

void DataSelectorModel::changed() const
{
    if (Changed) Changed();
}

void DataSelectorModel::setPathText(const std::string& path) { path_ = path; }

// Any non-empty text switches both buttons on; whether the file exists is found out in Load.
void DataSelectorModel::setTypedPath(const std::string& path)
{
    path_ = path;
    loadEnabled_ = clearEnabled_ = !path.empty();
}

void DataSelectorModel::setSeparatorIndex(std::int32_t index)
{
    // The value -1 means no choice and makes Connection return null. With the five usual
    // separators, 4 is kept and 5 becomes -1.
    separator_ = index >= -1 && index < static_cast<std::int32_t>(separators_.size()) ? index : -1;
}

void DataSelectorModel::setFormatIndex(std::int32_t index) { format_ = index == 1 ? 1 : (index < 0 ? -1 : 0); }
void DataSelectorModel::setHasLabels(bool value) { hasLabels_ = value; }
void DataSelectorModel::setShowLoadedData(bool value) { showLoadedData_ = value; }

void DataSelectorModel::setButtonsEnabled(bool value)
{
    loadEnabled_ = clearEnabled_ = value;
    changed();
}

void DataSelectorModel::setIsTimeSeries(bool value)
{
    // The single entry also marks the time-series mode: detectFileLayout recognises it by a list
    // size of 1. The index goes back to 0 below because an old one could lie past the shorter
    // list.
    separators_ = value ? std::vector<std::string>{"Space"} : kSeparators;
    if (value) format_ = 0;
    separator_ = 0;
    changed();
}

std::int32_t DataSelectorModel::DataType() const { return Utility::DataTypeFromFormatList(format_); }

// Builds a new object at each call, or returns null when no separator is chosen or the file is not
// there, so callers must test the result.
std::shared_ptr<DataPartsLib::ConnectionInfo> DataSelectorModel::Connection() const
{
    if (separator_ < 0 || !Utility::GetFileShared().FileExists(path_)) return nullptr;
    auto info = std::make_shared<DataPartsLib::ConnectionInfo>();
    info->setConnection(path_);
    info->setSeparator(separator_);
    info->setHasLabels(hasLabels_);
    return info;
}

void DataSelectorModel::LoadPathHistory()
{
    history_.clear();
    TAL4Utilities::RegistryShared registry;
    if (const auto list = registry.GetList(kSource, Utility::HistorySection(HistoryKind)))
        for (const auto& entry : *list) history_.push_back(entry.value.toText());
    const std::string stored = registry.RegGetSetting("DS Settings", "Text Path Index", qlm::Variant(std::int32_t{-1}));
    // A stored text that std::stoi cannot read leaves -1, and the range test below then picks
    // nothing.
    std::int32_t index = -1;
    try {
        index = std::stoi(stored);
    } catch (const std::exception&) {
    }
    if (index >= 0 && index < static_cast<std::int32_t>(history_.size())) Pick(index);
    changed();
}

void DataSelectorModel::Pick(int historyIndex)
{
    if (historyIndex < 0 || historyIndex >= static_cast<int>(history_.size())) return;
    // A copy, because the list is shortened below and CheckSelectedFile may empty it; a reference
    // would dangle.
    const std::string path = history_[static_cast<std::size_t>(historyIndex)];
    path_ = path;
    // A path that now names a folder, a pipe or a device is there: the
    // check below says what it is.
    if (!Utility::GetFileShared().FileExists(path) && Utility::GetFileShared().NotRegularFileKind(path).empty()) {
        // Only the entry that has gone is dropped, and the user is told why.
        forgetHistoryEntry(path);
        // Later entries move down by one: after dropping index 1 of three, the old index 2 is
        // found at 1.
        history_.erase(history_.begin() + historyIndex);
        path_.clear();
        separator_ = 0;
        format_ = 0;
        hasLabels_ = false;
        resetCaptions();
        if (Tell) Tell(FileNotFound, 48);
        // Built after the reset, so ClearData receives the empty path and the default choices, not
        // those of the lost file.
        auto args = buildFileEventArgs();
        if (ClearData) ClearData(*args);
        changed();
        return;
    }
    CheckSelectedFile();
    changed();
}

// Blanks the value and keeps the key. If several keys hold the same path, all of them are blanked.
void DataSelectorModel::forgetHistoryEntry(const std::string& path)
{
    TAL4Utilities::SettingsStore store;
    const std::string section = Utility::HistorySection(HistoryKind);
    for (const std::string& key : store.keys(section)) {
        if (key == "Pointer" || key == "MaxValues") continue;
        if (store.get(section, key) == path) store.set(section, key, "");
    }
    store.sync();
}

void DataSelectorModel::Browsed(const std::string& path)
{
    if (path.empty()) return;
    path_ = path;
    // The file enters the stored history only once the check has accepted it; the list is then
    // read again to match the store.
    if (CheckSelectedFile()) {
        Utility::AddToDataSourceHistory(path, HistoryKind);
        // Reloading may pick the stored position; the browsed file stays chosen.
        history_.clear();
        if (const auto list = TAL4Utilities::RegistryShared().GetList(kSource, Utility::HistorySection(HistoryKind)))
            for (const auto& entry : *list) history_.push_back(entry.value.toText());
        path_ = path;
        loadEnabled_ = clearEnabled_ = true;
    } else {
        clearEnabled_ = false;
    }
    changed();
}

void DataSelectorModel::Load()
{
    // The user's choices stand for the file they were made for.
    CheckSelectedFile(path_ != laidOut_);
    changed();
    // Fires whether or not the check accepted the file.
    if (AfterLoadPressed) AfterLoadPressed();
}

void DataSelectorModel::Clear()
{
    path_.clear();
    // Forgetting the laid-out path makes the next Load of the same file detect its layout again.
    laidOut_.clear();
    separator_ = 0;
    format_ = 0;
    hasLabels_ = false;
    info_.fill(std::string());
    loadEnabled_ = clearEnabled_ = false;
    auto args = buildFileEventArgs();
    changed();
    if (ClearData) ClearData(*args);
}

// Returns true only if the file has no problem, exists and is still marked valid after
// FileSelected. A problem is told to the user; a file that is merely absent resets the choices
// without a message. Without detect, separator and label choice stay as the user set them.
bool DataSelectorModel::CheckSelectedFile(bool detect)
{
    // A folder, a named pipe or a device is never read, and a file with a
    // line past the limit is not read further: the user hears which it is.
    if (const std::string problem = Utility::GetFileShared().DataFileProblem(path_); !problem.empty()) {
        resetSelection();
        auto args = buildFileEventArgs();
        changed();
        if (Tell) Tell(problem, 48);
        if (ClearData) ClearData(*args);
        return false;
    }
    if (Utility::GetFileShared().FileExists(path_)) {
        if (detect) detectFileLayout();
        auto args = buildFileEventArgs();
        // Valid until the handler says otherwise, so with no handler the file is accepted. The
        // flag and the counts are read back from the same object.
        args->setFileIsValid(true);
        if (FileSelected) FileSelected(*args);
        if (args->FileIsValid()) {
            info_[0] = Utility::GetFileShared().FileNameFromPath(path_) + " ";
            info_[1] = CountCaption(args->Columns());
            info_[2] = CountCaption(args->Rows());
        } else {
            resetCaptions();
        }
        changed();
        return args->FileIsValid();
    }
    resetSelection();
    auto args = buildFileEventArgs();
    changed();
    if (ClearData) ClearData(*args);
    return false;
}

// A numeric first line means no labels and serves as the sample. Otherwise line one is the labels
// and line two the sample: "a,b" above "1,2" gives labels "a,b", sample "1,2" and hasLabels_ true.
void DataSelectorModel::detectFileLayout()
{
    laidOut_ = path_;
    auto& files = Utility::GetFileShared();
    std::string sample = files.ReadFirstLine(path_);
    std::string labels;
    if (Utility::IsNumericText(sample)) {
        hasLabels_ = false;
    } else {
        const std::string two = files.ReadLines(path_, 2);
        const auto feed = two.find('\n');
        labels = two.substr(0, feed);
        // A file with a single text line has no line feed to split at, so its sample is empty and
        // only the labels can show the separator.
        sample = feed == std::string::npos ? std::string() : two.substr(feed + 1);
        hasLabels_ = true;
    }
    for (std::string* line : {&sample, &labels})
        while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    const std::int32_t code = Utility::DetectFileSeparator(sample, labels);
    if (separators_.size() == 1) {
        separator_ = 0;
        format_ = 0;
    } else if (code != sepNone) {
        // When nothing is detected the separator chosen before stays.
        separator_ = code;
    }
}

std::shared_ptr<DataPartsLib::SimpleTextFileEventArgs> DataSelectorModel::buildFileEventArgs() const
{
    auto args = std::make_shared<DataPartsLib::SimpleTextFileEventArgs>();
    args->Init({qlm::Variant(path_), qlm::Variant(static_cast<std::int16_t>(separator_)), qlm::Variant(hasLabels_),
                qlm::Variant(DataType())});
    return args;
}

void DataSelectorModel::resetCaptions() { info_.fill(ResetCaption); }

// Empties the list in memory too, which Clear does not; the stored history is untouched and
// LoadPathHistory can bring it back.
void DataSelectorModel::resetSelection()
{
    history_.clear();
    path_.clear();
    laidOut_.clear();
    separator_ = 0;
    format_ = 0;
    hasLabels_ = false;
    resetCaptions();
}

void DataSelectorModel::SetCaptionValues(std::int32_t index, std::int32_t value)
{
    if (index < 0 || index > 2) qlm::raise(9, kSource, "Subscript out of range");
    info_[static_cast<std::size_t>(index)] = CountCaption(value);
    changed();
}

std::string DataSelectorModel::CountCaption(std::int32_t value)
{
    // The default locale groups the digits, so 12345 reads "12,345 " in an English one, with the
    // trailing space the file name caption has too.
    return QLocale().toString(static_cast<qlonglong>(value)).toStdString() + " ";
}

std::string DataSelectorModel::ToString() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kClass);
    const std::string values[] = {path_, std::to_string(separator_), std::to_string(format_), hasLabels_ ? "1" : "0",
                                  showLoadedData_ ? "1" : "0"};
    for (std::size_t i = 0; i < 5; ++i) root.append_child(kElements[i]).text().set(values[i].c_str());
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

void DataSelectorModel::FromString(const std::string& value)
{
    if (!IsTypeOf(value)) qlm::raise(13, kSource, "Type mismatch");
    pugi::xml_document doc;
    // Text that has the tag but is not well-formed XML is ignored without an error, and the model
    // stays as it was.
    if (!doc.load_string(value.c_str())) return;
    std::string texts[5];
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string xpath = std::string("//") + kClass + "/" + kElements[i];
        const pugi::xpath_node node = doc.select_node(xpath.c_str());
        if (!node) qlm::raise(13, kSource, std::string("The element ") + kElements[i] + " is missing.");
        texts[i] = node.node().text().get();
    }
    // Every element is read before any is applied, so a bad text changes nothing.
    const std::int32_t separator = toNumber(texts[1], kElements[1]);
    const std::int32_t format = toNumber(texts[2], kElements[2]);
    const std::int32_t labels = toNumber(texts[3], kElements[3]);
    const std::int32_t show = toNumber(texts[4], kElements[4]);
    path_ = texts[0];
    laidOut_ = path_;  // the stored choices stand for the stored file
    // Checked against the list in use now: a stored 2 becomes -1 while only the time-series entry
    // is offered.
    setSeparatorIndex(separator);
    setFormatIndex(format);
    hasLabels_ = labels != 0;
    showLoadedData_ = show != 0;
    changed();
}

bool DataSelectorModel::IsTypeOf(const std::string& value) const
{
    return value.find(std::string("<") + kClass) != std::string::npos;
}

}  // namespace DataParts
