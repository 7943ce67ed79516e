#pragma once
// The modal question how many rows a preview may fetch.

#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QString;

namespace DataParts {

class frmTop : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* InvalidMessage = "Invalid number of rows. Must be a number.";
    static constexpr std::int16_t InitialRows = 100;

    explicit frmTop(QWidget* parent = nullptr);

    // The answer; 100 when the dialog was closed without OK.
    std::int16_t NumberOfRows() const;
    // The count a text stands for, rounded to a whole number, in the user's
    // locale or the fixed form; none unless it lies in 1 to 32767.
    static std::optional<std::int16_t> ParseRows(const QString& text);

    QLineEdit* txtNumber() const { return txtNumber_; }
    QPushButton* cmdOK() const { return cmdOK_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cmdOK_Click();

    QLabel* label1_;
    QLineEdit* txtNumber_;
    QPushButton* cmdOK_;
};

}  // namespace DataParts
