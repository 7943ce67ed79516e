/*
 * A small modal dialog that asks how many rows to fetch. The text field is its single store:
 * ParseRows reads it both when OK is pressed and when NumberOfRows is asked, so the number
 * accepted is the number returned. Closing in another way writes the initial number back, so a
 * caller may read NumberOfRows after exec without looking at the result.
 */
#include "DataParts/frmTop.h"

#include "DataParts/Utility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace DataParts {

frmTop::frmTop(QWidget* parent)
    : QDialog(parent),
      label1_(new QLabel(QStringLiteral("Maximum number of rows to fetch:"), this)),
      txtNumber_(new QLineEdit(QStringLiteral("100"), this)),
      cmdOK_(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("Number of Rows"));
    setModal(true);
    label1_->setObjectName(QStringLiteral("Label1"));
    txtNumber_->setObjectName(QStringLiteral("txtNumber"));
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(txtNumber_, 1);
    row->addWidget(cmdOK_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_);
    layout->addLayout(row);

    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

std::optional<std::int16_t> frmTop::ParseRows(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The user's own number format is tried first, then the plain one with a decimal point.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);
    // Rounded before the range is tested, so the cast below always fits: "0.5" becomes 1 and
    // passes, "32767.5" becomes 32768 and is refused.
    if (rounded < 1 || rounded > 32767) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

// A text that is no valid number gives the initial one, so the caller gets at least 1 provided
// InitialRows is.
std::int16_t frmTop::NumberOfRows() const { return ParseRows(txtNumber_->text()).value_or(InitialRows); }

void frmTop::done(int result)
{
    // Closing without OK discards what was typed.
    if (result != QDialog::Accepted) txtNumber_->setText(QString::number(InitialRows));
    QDialog::done(result);
}

void frmTop::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The number is selected at each showing, so typing replaces it.
    txtNumber_->selectAll();
    txtNumber_->setFocus();
}

void frmTop::cmdOK_Click()
{
    try {
        // A text that does not parse keeps the dialog open, so it can be corrected after the
        // message.
        if (ParseRows(txtNumber_->text())) {
            accept();
            return;
        }
        Utility::ShowMessage(InvalidMessage, 16);
    } catch (...) {
        // The dialog's own handlers report nothing; nothing leaves the slot.
    }
}

}  // namespace DataParts
