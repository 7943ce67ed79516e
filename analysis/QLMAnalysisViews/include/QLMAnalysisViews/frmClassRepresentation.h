#pragma once
// The dialog that re-codes the two classes of a run's two-class target: the
// current encoding read from the training set, ten preset encodings or two
// free values, and the choice to swap the classes. OK re-codes the training
// set and, when the run has one, the testing set in one step of the run
// file; the dialog closes only when that succeeded.

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace QLMAnalysisViews {

class frmClassRepresentation : public QDialog {
    Q_OBJECT
public:
    explicit frmClassRepresentation(QWidget* parent = nullptr);

    // Reads the current classes of the run's training set; pHasTestingSet
    // says the testing set is re-coded too.
    void Init(const std::string& pRunPath, bool pHasTestingSet);
    // True only after OK changed the run file.
    bool OKPressed() const { return okPressed_; }
    // The new values as numbers; 0 for a text that is no number.
    double MinValue() const;
    double MaxValue() const;
    // Checks the two new values and tells the first fault.
    bool IsValid();

    QCheckBox* chkInvert() const { return chkInvert_; }
    QLabel* lblCurrent() const { return lblCurrent_; }
    QRadioButton* optEncoding(int index) const { return optEncoding_.at(static_cast<std::size_t>(index)); }
    QRadioButton* optClasses(int index) const { return optClasses_.at(static_cast<std::size_t>(index)); }
    QLineEdit* txtMin() const { return txtMin_; }
    QLineEdit* txtMax() const { return txtMax_; }
    QLineEdit* txtNewMin() const { return txtNewMin_; }
    QLineEdit* txtNewMax() const { return txtNewMax_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void encodingClicked(int index);
    void classesClicked(int index);
    void okClicked();
    void cancelClicked();

    bool okPressed_ = false;
    std::string runPath_;
    bool hasTestingSet_ = false;

    QCheckBox* chkInvert_ = nullptr;
    QLabel* lblCurrent_ = nullptr;
    std::array<QRadioButton*, 2> optEncoding_{};
    QWidget* picDefault_ = nullptr;
    std::array<QRadioButton*, 10> optClasses_{};
    std::array<QLabel*, 7> lblOther_{};
    QLineEdit* txtMin_ = nullptr;
    QLineEdit* txtMax_ = nullptr;
    QLineEdit* txtNewMin_ = nullptr;
    QLineEdit* txtNewMax_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace QLMAnalysisViews
