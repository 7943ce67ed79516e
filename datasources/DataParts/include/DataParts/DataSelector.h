#pragma once
// The text data selector: the user picks a delimited text file (typed,
// browsed or from a short history), its separator, whether its first row
// holds labels, and the data layout. The host checks the file in the events.

#include "CoreInterfaces/CoreInterfaces.h"
#include "DataParts/DataSelectorModel.h"
#include "TALInterfaces/Controls.h"

#include <QComboBox>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace DataParts {

// A combo box whose list widens to its longest entry each time it drops.
class WideningComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

class DataSelector : public QWidget,
                     public TALInterfaces::ISimpleSerializable,
                     public CoreInterfaces::IErrorHandlerConsumer {
    Q_OBJECT
public:
    // "*" and not "*.*": here a name need not hold a dot, and a data file
    // without an extension ("iris", "sales") must be listed too.
    static constexpr const char* OpenFilter =
        "All Files (*);;Text Files (*.txt);;DAT Files (*.dat);;CSV Files (*.csv)";

    explicit DataSelector(QWidget* parent = nullptr);
    ~DataSelector() override;

    std::int32_t DataField() const { return model_.DataField(); }
    void setDataField(std::int32_t value) { model_.setDataField(value); }
    std::string DataMember() const { return model_.DataMember(); }
    // Also the "DataMember" property the parameter binding reads the
    // control's namespace from.
    void setDataMember(const std::string& value)
    {
        model_.setDataMember(value);
        setProperty("DataMember", QString::fromStdString(value));
    }
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool value);
    void setIsTimeSeries(bool value);
    bool ShowLoadedData() const { return model_.ShowLoadedData(); }
    bool Scoring() const { return model_.Scoring(); }
    void setScoring(bool value) { model_.setScoring(value); }
    std::int32_t DataType() const { return model_.DataType(); }
    std::shared_ptr<DataPartsLib::ConnectionInfo> Connection() const { return model_.Connection(); }

    void Clear();
    void SetRowsValue(std::int32_t pValue) { model_.SetRowsValue(pValue); }
    void SetCaptionValues(std::int32_t pFileInfoIndex, std::int32_t pValue);

    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override { return model_.IsTypeOf(value); }
    void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler) override;

    // What the Open dialog answers (tests put their own in its place); an
    // empty text is a cancelled dialog.
    void setFileChooser(std::function<QString(QWidget*)> chooser) { chooser_ = std::move(chooser); }

    const DataSelectorModel& model() const { return model_; }
    QComboBox* cmbPath() const { return cmbPath_; }
    QPushButton* cmdGetDbPath() const { return cmdGetDbPath_; }
    QComboBox* cmbSep() const { return cmbSep_; }
    QCheckBox* chkLabels() const { return chkLabels_; }
    QComboBox* cmbDataMatrixFormat() const { return cmbDataMatrixFormat_; }
    QCheckBox* chkShowLoadedData() const { return chkShowLoadedData_; }
    QPushButton* cmdLoad() const { return cmdLoad_; }
    QPushButton* cmdClear() const { return cmdClear_; }
    QLabel* lblDatabase(int i) const { return lblDatabase_.at(static_cast<std::size_t>(i)); }
    QLabel* lblFileInfo(int i) const { return lblFileInfo_.at(static_cast<std::size_t>(i)); }
    // The check boxes stand beside the lists where the selector is wide
    // enough for that, under them where it is not.
    bool stacked() const { return stacked_; }
    QSize sizeHint() const override;

signals:
    void ShowData(QObject* sender, DataPartsLib::SimpleTextFileEventArgs& e);
    void FileSelected(QObject* sender, DataPartsLib::SimpleTextFileEventArgs& e);
    void ClearData(QObject* sender, DataPartsLib::SimpleTextFileEventArgs& e);
    void AfterLoadPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void place(bool stacked);
    int sideBySideWidth() const;
    bool wantsStacked() const;
    void arrange();
    void showModel();
    void cmbPath_Click(int index);
    void cmdGetDbPath_Click();
    void cmdLoad_Click();
    void cmdClear_Click();

    DataSelectorModel model_;
    std::function<QString(QWidget*)> chooser_;
    bool showing_ = false;

    WideningComboBox* cmbPath_ = nullptr;
    QPushButton* cmdGetDbPath_ = nullptr;
    QComboBox* cmbSep_ = nullptr;
    QCheckBox* chkLabels_ = nullptr;
    QLabel* lblDataMatrix_ = nullptr;
    QComboBox* cmbDataMatrixFormat_ = nullptr;
    QCheckBox* chkShowLoadedData_ = nullptr;
    QPushButton* cmdLoad_ = nullptr;
    QPushButton* cmdClear_ = nullptr;
    std::array<QLabel*, 5> lblDatabase_{};
    std::array<QLabel*, 3> lblFileInfo_{};
    QGridLayout* grid_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    bool stacked_ = false;
};

}  // namespace DataParts
