/*
 * Runs the dialog that re-codes the two class values of a run. Init comes first: it stores the run
 * path and the testing set flag, reads the present limits and shows them. The user then either
 * picks a preset, which is copied into the two new-value boxes, or types into those boxes, so
 * IsValid, MinValue and MaxValue read the boxes whichever way was taken. okClicked checks them,
 * asks the service for the change and closes the dialog only when the change was made; okPressed_
 * records the result.
 */
#include "QLMAnalysisViews/frmClassRepresentation.h"

#include "Hourglass.h"

#include "CoreInterfaces/HelpPages.h"
#include "QLMAnalysisViews/Helper.h"

#include "QLMAnalysis/Services.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TAL4UtilitiesUI/ValidationHelper.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace QLMAnalysisViews {

namespace {

struct Preset {
    const char* caption;
    const char* tag;  // the value of class "0", a space, the value of class "1"
};

// The position in this table is also the button id and the ending of its object name, so
// classesClicked finds the right button only while all three agree. The caption is for display;
// the tag supplies the numbers.
constexpr Preset kPresets[10] = {
    {"[-1, 1]", "-1 1"},         {"[-10, 10]", "-10 10"}, {"[-100, 100]", "-100 100"}, {"[-1000, 1000]", "-1000 1000"},
    {"[-10000, 10000]", "-10000 10000"}, {"Standard [0, 1]", "0 1"}, {"[0, 10]", "0 10"},
    {"[0, 100]", "0 100"},       {"[0, 1000]", "0 1000"}, {"[0, 10000]", "0 10000"},
};

void promptInfo(const std::string& text)
{
    static TAL4Utilities::Prompt prompt;
    prompt.PromptInfo(text);
}

TAL4UtilitiesUI::ValidationHelper& validation()
{
    static TAL4UtilitiesUI::ValidationHelper helper;
    return helper;
}

QFrame* etchedLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QString numberText(double value) { return QString::fromStdString(TAL4UtilitiesUI::formatUserNumber(value)); }

}  // namespace

frmClassRepresentation::frmClassRepresentation(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmClassRepresentation"));
    CoreInterfaces::help::addHelpKey(this, [this] {
        Helper::ShowHelpPage(this, QStringLiteral("guide/dialog-class-representation.html"), {}, windowTitle());
    });
    setWindowTitle(QStringLiteral(" Class Encoding"));
    setWindowModality(Qt::ApplicationModal);
    QFont tahoma = font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(tahoma);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 16, 12, 10);

    chkInvert_ = new QCheckBox(QStringLiteral("Invert Class Representation"), this);
    chkInvert_->setObjectName(QStringLiteral("chkInvert"));
    lblCurrent_ = new QLabel(QStringLiteral("Current Encoding: [0, 1]"), this);
    lblCurrent_->setObjectName(QStringLiteral("lblCurrent"));
    for (QWidget* w : std::initializer_list<QWidget*>{chkInvert_, lblCurrent_}) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(28, 0, 0, 0);
        row->addWidget(w);
        outer->addLayout(row);
    }
    outer->addSpacing(8);
    outer->addWidget(etchedLine(this));

    auto* encodings = new QButtonGroup(this);
    optEncoding_[0] = new QRadioButton(QStringLiteral("Default"), this);
    optEncoding_[1] = new QRadioButton(QStringLiteral("Other Encodings"), this);
    for (int i = 0; i < 2; ++i) {
        optEncoding_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("optEncoding%1").arg(i));
        encodings->addButton(optEncoding_[static_cast<std::size_t>(i)], i);
    }

    auto* defaults = new QHBoxLayout;
    defaults->setContentsMargins(28, 6, 0, 6);
    defaults->addWidget(optEncoding_[0], 0, Qt::AlignTop);
    picDefault_ = new QWidget(this);
    picDefault_->setObjectName(QStringLiteral("picDefault"));
    auto* presets = new QGridLayout(picDefault_);
    presets->setContentsMargins(0, 0, 0, 0);
    presets->setHorizontalSpacing(24);
    auto* presetGroup = new QButtonGroup(this);
    for (int i = 0; i < 10; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(kPresets[i].caption), picDefault_);
        option->setObjectName(QStringLiteral("optClasses%1").arg(i));
        option->setProperty("Tag", QString::fromUtf8(kPresets[i].tag));
        presetGroup->addButton(option, i);
        // Fills two columns of five from the top down: entry 7 goes to row 7 % 5 = 2, column 7 / 5
        // = 1.
        presets->addWidget(option, i % 5, i / 5);
        optClasses_[static_cast<std::size_t>(i)] = option;
    }
    defaults->addSpacing(12);
    defaults->addWidget(picDefault_, 1);
    outer->addLayout(defaults);
    outer->addWidget(etchedLine(this));

    auto* other = new QHBoxLayout;
    other->setContentsMargins(24, 6, 0, 0);
    other->addWidget(optEncoding_[1]);
    outer->addLayout(other);

    auto* values = new QGridLayout;
    values->setContentsMargins(28, 4, 0, 8);
    const char* captions[7] = {"Reference:", "Current:", "Change to:", "\"0\" or \"No\":", "\"1\" or \"Yes\":",
                               "--->",       "--->"};
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        label->setObjectName(QStringLiteral("lblOther%1").arg(i));
        if (i >= 5) label->setAlignment(Qt::AlignCenter);
        lblOther_[static_cast<std::size_t>(i)] = label;
    }
    auto box = [this](const char* name, const char* text, bool readOnly) {
        auto* edit = new QLineEdit(QString::fromUtf8(text), this);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setReadOnly(readOnly);
        edit->setMinimumWidth(1455 / 15);
        return edit;
    };
    txtMin_ = box("txtMin", "0", true);
    txtMax_ = box("txtMax", "1", true);
    txtNewMin_ = box("txtNewMin", "0", false);
    txtNewMax_ = box("txtNewMax", "1", false);
    values->addWidget(lblOther_[0], 0, 0);
    values->addWidget(lblOther_[1], 0, 1);
    values->addWidget(lblOther_[2], 0, 3);
    values->addWidget(lblOther_[3], 1, 0);
    values->addWidget(txtMin_, 1, 1);
    values->addWidget(lblOther_[5], 1, 2);
    values->addWidget(txtNewMin_, 1, 3);
    values->addWidget(lblOther_[4], 2, 0);
    values->addWidget(txtMax_, 2, 1);
    values->addWidget(lblOther_[6], 2, 2);
    values->addWidget(txtNewMax_, 2, 3);
    outer->addLayout(values);
    outer->addWidget(etchedLine(this));

    okButton_ = new QPushButton(QStringLiteral("&OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    // In a QDialog an auto-default button takes Enter when it has the focus; switched off here,
    // Enter stays with OK.
    cancelButton_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto* button : {okButton_, cancelButton_}) {
        button->setMinimumWidth(1150 / 15);
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);

    // Only the two new-value boxes need the key filter, since the boxes with the current values
    // are read-only.
    for (auto* edit : {txtNewMin_, txtNewMax_}) edit->installEventFilter(this);
    connect(encodings, &QButtonGroup::idClicked, this, [this](int id) { encodingClicked(id); });
    connect(presetGroup, &QButtonGroup::idClicked, this, [this](int id) { classesClicked(id); });
    connect(okButton_, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelClicked(); });
    setTabOrder(chkInvert_, optEncoding_[0]);
    chkInvert_->setFocus();
    resize(6195 / 15, sizeHint().height());
}

// Fills the dialog for one run and must be called before it is shown, because okClicked works on
// the path and flag kept here. The new values start equal to the current ones.
void frmClassRepresentation::Init(const std::string& pRunPath, bool pHasTestingSet)
{
    runPath_ = pRunPath;
    hasTestingSet_ = pHasTestingSet;
    // Both start at 0, so the boxes show defined numbers even if a failed read leaves the
    // variables untouched.
    double low = 0, high = 0;
    const bool read = QLMAnalysis::Services().GetLimits(low, high, pRunPath, 1);
    txtMin_->setText(numberText(low));
    txtNewMin_->setText(numberText(low));
    txtMax_->setText(numberText(high));
    txtNewMax_->setText(numberText(high));
    if (!read) {
        // Nothing to re-code from: say so where the encoding would show.
        lblCurrent_->setText(QStringLiteral("The classes of the training set cannot be read."));
        okButton_->setEnabled(false);
    } else if (low == high) {
        lblCurrent_->setText(QStringLiteral("The training set holds one class only: %1.").arg(numberText(low)));
        okButton_->setEnabled(false);
    } else {
        lblCurrent_->setText(QStringLiteral("Current Encoding: [%1, %2]").arg(numberText(low), numberText(high)));
    }
    // idClicked reports clicks by the user and not setChecked, so encodingClicked is called by
    // hand to bring the enabled state into line.
    optEncoding_[1]->setChecked(true);
    encodingClicked(1);
}

// Id 0 opens the presets and id 1 the typed values; the other side is disabled. Disabled boxes
// keep their text, and that text is still what OK uses.
void frmClassRepresentation::encodingClicked(int index)
{
    const bool other = index == 1;
    txtNewMin_->setEnabled(other);
    txtNewMax_->setEnabled(other);
    picDefault_->setEnabled(!other);
    for (auto* option : optClasses_) option->setEnabled(!other);
    for (auto* label : lblOther_) label->setEnabled(other);
    // Init calls this before the dialog is on screen; without the visibility test it would take
    // the starting focus away from chkInvert_.
    if (other && isVisible()) txtNewMin_->setFocus();
}

// Splits the tag at its space and puts the halves into the boxes: "-10 10" gives "-10" and "10".
// QStringList::value returns an empty string for a half that is not there, where at() would fail.
void frmClassRepresentation::classesClicked(int index)
{
    const QStringList parts = optClasses_.at(static_cast<std::size_t>(index))->property("Tag").toString().split(' ');
    txtNewMin_->setText(parts.value(0));
    txtNewMax_->setText(parts.value(1));
}

// Text that does not parse comes back as 0, which looks the same as a typed 0. Call IsValid first,
// as okClicked does, wherever the difference matters.
double frmClassRepresentation::MinValue() const
{
    return TAL4UtilitiesUI::parseUserNumber(txtNewMin_->text().toStdString()).value_or(0.0);
}

// The counterpart of MinValue for class "1", with the same fallback to 0.
double frmClassRepresentation::MaxValue() const
{
    return TAL4UtilitiesUI::parseUserNumber(txtNewMax_->text().toStdString()).value_or(0.0);
}

// Tests the lower value, then the upper, then their order, and stops at the first failure, so one
// attempt brings one message.
bool frmClassRepresentation::IsValid()
{
    const auto low = TAL4UtilitiesUI::parseUserNumber(txtNewMin_->text().toStdString());
    if (!low) {
        promptInfo("The value for encoding class \"0\" must be numeric.");
        // With a preset chosen the box is disabled and cannot take the focus, hence the test.
        if (txtNewMin_->isEnabled()) txtNewMin_->setFocus();
        return false;
    }
    const auto high = TAL4UtilitiesUI::parseUserNumber(txtNewMax_->text().toStdString());
    if (!high) {
        promptInfo("The value for encoding class \"1\" must be numeric.");
        if (txtNewMax_->isEnabled()) txtNewMax_->setFocus();
        return false;
    }
    // Equal values are refused as well, because both classes would end up with one number: -1 and
    // 1 pass, 1 and 1 do not.
    if (*high <= *low) {
        promptInfo("The number for encoding class \"0\" must be smaller than the number for class \"1\".");
        return false;
    }
    return true;
}

void frmClassRepresentation::okClicked()
{
    // OK is disabled when Init found nothing to re-code and while a change is running; the test
    // stops a call that arrives in either state.
    if (!okButton_->isEnabled() || !IsValid()) return;
    bool changed = false;
    {
        // The inner block ends the life of the wait object before a message is shown or the dialog
        // closes.
        Hourglass wait;
        QApplication::processEvents();
        okButton_->setEnabled(false);
        cancelButton_->setEnabled(false);
        // Both data sets in one transaction: they are re-coded together or
        // not at all.
        changed = QLMAnalysis::Services().ChangeAllClasses(MinValue(), MaxValue(), runPath_, hasTestingSet_,
                                                           chkInvert_->isChecked());
    }
    // The dialog stays open after a failure with both buttons usable again, so the user can
    // correct the values or cancel.
    if (!changed) {
        okButton_->setEnabled(true);
        cancelButton_->setEnabled(true);
        promptInfo(std::string("The classes could not be re-coded, and the run file is unchanged. The training set "
                               "must hold two classes") +
                   (hasTestingSet_ ? ", the testing set only those two," : "") +
                   " and the run file must be writable.");
        return;
    }
    // Set before accept, since accept ends the dialog and the caller may look at the flag straight
    // afterwards.
    okPressed_ = true;
    accept();
}

void frmClassRepresentation::cancelClicked()
{
    okPressed_ = false;
    reject();
}

bool frmClassRepresentation::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == txtNewMin_ || watched == txtNewMax_) && event->type() == QEvent::KeyPress) {
        // Typed characters pass the numeric key filter; control keys (Enter,
        // Backspace, Tab, the arrows, shortcuts) keep their meaning.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without text, and codes below 32 such as Backspace at 8 or Enter at 13, go on to
        // the box. Pasting by shortcut takes that path too, so the filter does not replace the
        // parsing in IsValid.
        if (!text.isEmpty() && text.at(0).unicode() >= 32) {
            const char16_t code = text.at(0).unicode();
            // AcceptNumeric answers 0 for a character it refuses; returning true then swallows the
            // key before the box sees it.
            if (code > 126 || validation().AcceptNumeric(static_cast<std::int16_t>(code)) == 0) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace QLMAnalysisViews
