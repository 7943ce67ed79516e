#pragma once
// The rules of the text data selector without its window: the path and its
// history, the layout detected from the file's first lines, the events that
// let the host check the file, the captions and the saved state.

#include "DataPartsLib/EventArgs.h"
#include "TALInterfaces/Controls.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DataPartsLib {
class ConnectionInfo;
}

namespace DataParts {

class DataSelectorModel : public TALInterfaces::ISimpleSerializable {
public:
    using FileEvent = std::function<void(DataPartsLib::SimpleTextFileEventArgs&)>;

    static constexpr const char* ResetCaption = " --";
    static constexpr const char* FileNotFound = "File not found.";
    static constexpr std::int32_t HistoryKind = 0;

    // Start-up: loads the history (its stored pick raises no event a host
    // sees, none being connected yet), normal mode, captions reset.
    DataSelectorModel();

    // Events; the host fills FileSelected's Columns, Rows and FileIsValid.
    FileEvent FileSelected;
    FileEvent ClearData;
    std::function<void()> AfterLoadPressed;
    // The widget's cue to show the state again.
    std::function<void()> Changed;
    // Tells the user something (text, message-box style).
    std::function<void(const std::string&, std::int32_t)> Tell;

    // State as the window shows it.
    const std::vector<std::string>& PathHistory() const { return history_; }
    const std::string& PathText() const { return path_; }
    void setPathText(const std::string& path);  // no check, no events
    // Typed by the user: Load and Clear come on (off for an empty path).
    void setTypedPath(const std::string& path);
    const std::vector<std::string>& SeparatorEntries() const { return separators_; }
    std::int32_t SeparatorIndex() const { return separator_; }
    void setSeparatorIndex(std::int32_t index);
    std::int32_t FormatIndex() const { return format_; }
    void setFormatIndex(std::int32_t index);
    bool HasLabels() const { return hasLabels_; }
    void setHasLabels(bool value);
    bool ShowLoadedData() const { return showLoadedData_; }
    void setShowLoadedData(bool value);
    const std::string& FileInfo(int index) const { return info_.at(static_cast<std::size_t>(index)); }
    bool LoadEnabled() const { return loadEnabled_; }
    bool ClearEnabled() const { return clearEnabled_; }
    void setButtonsEnabled(bool value);
    bool IsTimeSeries() const { return separators_.size() == 1; }
    void setIsTimeSeries(bool value);

    std::int32_t DataField() const { return 101; }
    void setDataField(std::int32_t) {}
    const std::string& DataMember() const { return dataMember_; }
    void setDataMember(const std::string& value) { dataMember_ = value; }
    bool Scoring() const { return scoring_; }
    void setScoring(bool value) { scoring_ = value; }
    std::int32_t DataType() const;

    // The selection as a text-file connection; null without an existing file
    // or a separator.
    std::shared_ptr<DataPartsLib::ConnectionInfo> Connection() const;

    // User actions.
    void LoadPathHistory();
    void Pick(int historyIndex);
    // A file name the Open dialog gave back; an empty one changes nothing.
    void Browsed(const std::string& path);
    // Checks the file again with the separator and labels box as the user
    // left them; a file other than the one whose layout was found last (a
    // typed path) has its layout found first.
    void Load();
    void Clear();
    // With `detect`, the separator and labels box are found from the file's
    // first lines before the host is asked.
    bool CheckSelectedFile(bool detect = true);

    // Info captions: counts with the locale's digit grouping and a blank.
    void SetRowsValue(std::int32_t value) { SetCaptionValues(2, value); }
    void SetCaptionValues(std::int32_t index, std::int32_t value);
    static std::string CountCaption(std::int32_t value);

    std::string ToString() const override;
    // Raises 13 for another kind of text or a missing element; a text that
    // is no XML changes nothing. No check, no events.
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

private:
    void detectFileLayout();
    std::shared_ptr<DataPartsLib::SimpleTextFileEventArgs> buildFileEventArgs() const;
    void resetCaptions();
    void resetSelection();
    void forgetHistoryEntry(const std::string& path);
    void changed() const;

    std::vector<std::string> history_;
    std::string path_;
    std::string laidOut_;  // the file the separator and labels box stand for
    std::vector<std::string> separators_;
    std::int32_t separator_ = 0;
    std::int32_t format_ = 0;
    bool hasLabels_ = false;
    bool showLoadedData_ = true;  // the loaded records show at once
    std::array<std::string, 3> info_;
    bool loadEnabled_ = false;
    bool clearEnabled_ = false;
    std::string dataMember_;
    bool scoring_ = false;
};

}  // namespace DataParts
