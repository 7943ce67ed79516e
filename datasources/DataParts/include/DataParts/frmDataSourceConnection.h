/*
 * Pairs the widgets of a connection dialog with a ConnectionDialogModel, which holds the entered
 * values, validates them and builds the result. A caller may preset a source with setConnection or
 * setDriver, runs the dialog, and asks OKPressed before it takes Connection. These calls go
 * straight to the model, so they work on its fields and not on the text of the widgets.
 */
#pragma once
// The modal dialog with which the user adds or edits a database source: its
// kind, data source name, server or file, database, user id and password,
// with a button that tries the connection.

#include "DataParts/ConnectionDialogModel.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace DataParts {

class WideningComboBox;

class frmDataSourceConnection : public QDialog {
    Q_OBJECT
public:
    explicit frmDataSourceConnection(QWidget* parent = nullptr);
    ~frmDataSourceConnection() override;

    bool OKPressed() const { return model_.OKPressed(); }
    // Builds a new object from the current fields at each call, so a caller may change what it
    // gets without touching the dialog.
    std::shared_ptr<DataPartsLib::ConnectionInfo> Connection() const { return model_.Connection(); }
    // Raises error 5 when the connection's kind is not among those the dialog offers; the same
    // holds for setDriver.
    void setConnection(const DataPartsLib::ConnectionInfo& connection) { model_.setConnection(connection); }
    std::int32_t Driver() const { return model_.Driver(); }
    void setDriver(std::int32_t value) { model_.setDriver(value); }

    // What the Open dialog answers (tests put their own in its place).
    void setFileChooser(std::function<QString(QWidget*)> chooser) { chooser_ = std::move(chooser); }

    const ConnectionDialogModel& model() const { return model_; }
    QComboBox* cmbDriver() const { return cmbDriver_; }
    // Defined out of line because WideningComboBox is only declared here, and its pointer converts
    // to QComboBox* only where the class is complete.
    QComboBox* cmbDSN() const;
    QPushButton* cmdGetDbPath() const { return cmdGetDbPath_; }
    QLineEdit* txtDatabase() const { return txtDatabase_; }
    QLineEdit* txtUserId() const { return txtUserId_; }
    QLineEdit* txtPassword() const { return txtPassword_; }
    QComboBox* cmbSep() const { return cmbSep_; }
    QCheckBox* chkLabels() const { return chkLabels_; }
    QPushButton* cmdTest() const { return cmdTest_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QStatusBar* sbStatus() const { return sbStatus_; }
    // An index outside 0 to 5 throws std::out_of_range; a negative one becomes a huge unsigned
    // number and throws as well.
    QLabel* lblDatabase(int i) const { return lblDatabase_.at(static_cast<std::size_t>(i)); }

private:
    void build();
    void showModel();
    void cmdGetDbPath_Click();
    void cmdTest_Click();
    void OKButton_Click();
    void CancelButton_Click();

    ConnectionDialogModel model_;
    std::function<QString(QWidget*)> chooser_;
    bool showing_ = false;

    QFrame* frDb_ = nullptr;
    QComboBox* cmbDriver_ = nullptr;
    WideningComboBox* cmbDSN_ = nullptr;
    QPushButton* cmdGetDbPath_ = nullptr;
    QLineEdit* txtDatabase_ = nullptr;
    QLineEdit* txtUserId_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QComboBox* cmbSep_ = nullptr;
    QCheckBox* chkLabels_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QStatusBar* sbStatus_ = nullptr;
    std::array<QLabel*, 6> lblDatabase_{};
};

}  // namespace DataParts
