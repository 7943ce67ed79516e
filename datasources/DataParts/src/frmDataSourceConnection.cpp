/*
 * A dialog for entering, testing and accepting a data source connection, built as a view over
 * model_, which holds the values and decides. What the user types or picks goes to the model; when
 * the model changes it calls Changed, and showModel rewrites the widgets from it. The flag
 * showing_ keeps the text that showModel writes into the connection box from going back to the
 * model as an edit. The buttons hand over to the model too, and OK closes the dialog only when the
 * model agrees.
 */
#include "DataParts/frmDataSourceConnection.h"

#include "DataParts/DataSelector.h"
#include "DataParts/Utility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace DataParts {

frmDataSourceConnection::frmDataSourceConnection(QWidget* parent) : QDialog(parent)
{
    // The Open dialog sits behind a function so that another can take its place; the tests give
    // one that returns a path at once.
    chooser_ = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), QString(), QStringLiteral("All Files (*)"));
    };
    build();
    // Connected after build, so that no change in the model meets widgets that are not there yet.
    // The call at the end shows the model's first state.
    model_.Changed = [this] { showModel(); };
    model_.Tell = [](const std::string& text, std::int32_t style) { Utility::ShowMessage(text, style); };
    showModel();
}

// The callback holds a pointer to this dialog, so it is cleared before the members are destroyed;
// a late change in the model then calls nothing.
frmDataSourceConnection::~frmDataSourceConnection() { model_.Changed = nullptr; }

QComboBox* frmDataSourceConnection::cmbDSN() const { return cmbDSN_; }

void frmDataSourceConnection::build()
{
    setWindowTitle(QStringLiteral("Data Source "));
    setModal(true);
    // The positions matter: showModel renames label 1 with the kind of source and enables 2 and 3
    // with the credentials and 4 with the database. There must be as many captions as labels.
    const char* captions[] = {"Data Source Type", "Connection", "User ID", "Password", "Database", "Separator"};
    for (std::size_t i = 0; i < lblDatabase_.size(); ++i) {
        lblDatabase_[i] = new QLabel(QString::fromLatin1(captions[i]));
        lblDatabase_[i]->setObjectName(QStringLiteral("lblDatabase_%1").arg(i));
    }
    frDb_ = new QFrame(this);
    frDb_->setObjectName(QStringLiteral("frDb"));
    frDb_->setFrameShape(QFrame::StyledPanel);
    cmbDriver_ = new QComboBox;
    cmbDriver_->setObjectName(QStringLiteral("cmbDriver"));
    // Added in the model's order, because a position in this box is what SelectKind receives and
    // what KindIndex returns.
    for (const auto& [name, value] : model_.Kinds()) cmbDriver_->addItem(QString::fromStdString(name), value);
    cmbDSN_ = new WideningComboBox;
    cmbDSN_->setObjectName(QStringLiteral("cmbDSN"));
    cmbDSN_->setEditable(true);
    // The list comes from the model, so Enter in the edit line must not add the typed text to it.
    cmbDSN_->setInsertPolicy(QComboBox::NoInsert);
    // The box asks for the width of 28 characters rather than that of its longest entry, so a long
    // path does not stretch the dialog.
    cmbDSN_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbDSN_->setMinimumContentsLength(28);
    cmdGetDbPath_ = new QPushButton(QStringLiteral("..."));
    cmdGetDbPath_->setObjectName(QStringLiteral("cmdGetDbPath"));
    // Measured in the button's own font, with one dot more than the caption, so the three dots fit
    // at any font size.
    cmdGetDbPath_->setFixedWidth(cmdGetDbPath_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    txtDatabase_ = new QLineEdit;
    txtDatabase_->setObjectName(QStringLiteral("txtDatabase"));
    txtUserId_ = new QLineEdit;
    txtUserId_->setObjectName(QStringLiteral("txtUserId"));
    txtPassword_ = new QLineEdit;
    txtPassword_->setObjectName(QStringLiteral("txtPassword"));
    txtPassword_->setEchoMode(QLineEdit::Password);
    cmbSep_ = new QComboBox;
    cmbSep_->setObjectName(QStringLiteral("cmbSep"));
    // The order must match the separator codes, since showModel uses the model's code as the
    // position in this list.
    cmbSep_->addItems({QStringLiteral("Space"), QStringLiteral("Tab"), QStringLiteral("Comma"), QStringLiteral("Semicolon"),
                       QStringLiteral("Pipe")});
    chkLabels_ = new QCheckBox(QStringLiteral("First line are labels"));
    chkLabels_->setObjectName(QStringLiteral("chkLabels"));
    // The text sources have a selector of their own; these stay off here.
    for (QWidget* w : std::initializer_list<QWidget*>{cmbSep_, chkLabels_, lblDatabase_[5]}) w->setEnabled(false);
    cmdTest_ = new QPushButton(QStringLiteral("Test Connection"));
    cmdTest_->setObjectName(QStringLiteral("cmdTest"));
    okButton_ = new QPushButton(QStringLiteral("OK"));
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    sbStatus_ = new QStatusBar(this);
    sbStatus_->setObjectName(QStringLiteral("sbStatus"));
    sbStatus_->setSizeGripEnabled(false);

    // The widgets made without a parent get one from the layouts and are deleted with the dialog.
    // The rows do not follow the label numbers: the database, label 4, stands above the user ID
    // and password, 2 and 3.
    auto* grid = new QGridLayout(frDb_);
    grid->addWidget(lblDatabase_[0], 0, 0);
    grid->addWidget(cmbDriver_, 0, 1, 1, 2);
    grid->addWidget(lblDatabase_[1], 1, 0);
    auto* dsnRow = new QHBoxLayout;
    dsnRow->addWidget(cmbDSN_, 1);
    dsnRow->addWidget(cmdGetDbPath_);
    grid->addLayout(dsnRow, 1, 1, 1, 2);
    grid->addWidget(lblDatabase_[4], 2, 0);
    grid->addWidget(txtDatabase_, 2, 1, 1, 2);
    grid->addWidget(lblDatabase_[2], 3, 0);
    grid->addWidget(txtUserId_, 3, 1, 1, 2);
    grid->addWidget(lblDatabase_[3], 4, 0);
    grid->addWidget(txtPassword_, 4, 1, 1, 2);
    grid->addWidget(lblDatabase_[5], 5, 0);
    grid->addWidget(cmbSep_, 5, 1);
    grid->addWidget(chkLabels_, 5, 2);
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frDb_);
    layout->addLayout(buttons);
    layout->addWidget(sbStatus_);

    // The signal activated comes from a choice by the user and not from setCurrentIndex, so the
    // refresh in showModel does not start another SelectKind.
    connect(cmbDriver_, &QComboBox::activated, this, [this](int i) {
        try {
            model_.SelectKind(i);
        } catch (...) {
            Utility::ReportCaught("frmDataSourceConnection_cmbDriver_Click");
        }
    });
    connect(cmbDSN_, &QComboBox::activated, this, [this](int i) {
        Utility::Hourglass wait;
        model_.Pick(i);
        // Read after Pick, because the model may have refreshed the box in the meantime and its
        // text is then the new one.
        cmbDSN_->setToolTip(cmbDSN_->currentText());
    });
    connect(cmbDSN_, &QComboBox::editTextChanged, this, [this](const QString& t) {
        // This signal also comes when the program changes the text. Without the flag, clearing the
        // box in showModel would send an empty text to the model before its connection text had
        // been read.
        if (!showing_) model_.setConnectionText(t.toStdString());
    });
    // The signal textEdited comes from typing alone and not from setText, so these three fields
    // need no flag.
    connect(txtDatabase_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setDatabase(t.toStdString()); });
    connect(txtUserId_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setUserId(t.toStdString()); });
    connect(txtPassword_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setPassword(t.toStdString()); });
    connect(cmdGetDbPath_, &QPushButton::clicked, this, [this] { cmdGetDbPath_Click(); });
    connect(cmdTest_, &QPushButton::clicked, this, [this] { cmdTest_Click(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
}

void frmDataSourceConnection::showModel()
{
    if (!cmbDriver_) return;
    // The old value is kept and put back at the end, so a refresh inside another one does not lift
    // the guard of the outer.
    const bool was = showing_;
    showing_ = true;
    cmbDriver_->setCurrentIndex(model_.KindIndex());
    cmbDSN_->clear();
    for (const auto& entry : model_.ConnectionList()) cmbDSN_->addItem(QString::fromStdString(entry));
    // Has to follow the filling of the list: the first entry added to an empty box becomes current
    // and puts its own text into the edit line.
    cmbDSN_->setEditText(QString::fromStdString(model_.ConnectionText()));
    lblDatabase_[1]->setText(QString::fromStdString(model_.ConnectionCaption()));
    txtDatabase_->setText(QString::fromStdString(model_.Database()));
    txtUserId_->setText(QString::fromStdString(model_.UserId()));
    txtPassword_->setText(QString::fromStdString(model_.Password()));
    cmbSep_->setCurrentIndex(model_.Separator());
    chkLabels_->setChecked(model_.HasLabels());
    txtDatabase_->setEnabled(model_.DatabaseEnabled());
    lblDatabase_[4]->setEnabled(model_.DatabaseEnabled());
    cmdGetDbPath_->setEnabled(model_.BrowseEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{txtUserId_, txtPassword_, lblDatabase_[2], lblDatabase_[3]})
        w->setEnabled(model_.CredentialsEnabled());
    sbStatus_->showMessage(QString::fromStdString(model_.Status()));
    sbStatus_->setToolTip(QString::fromStdString(model_.StatusTip()));
    showing_ = was;
}

// No error leaves a handler; unexpected ones go to the library's service.
void frmDataSourceConnection::cmdGetDbPath_Click()
{
    try {
        const QString name = chooser_ ? chooser_(this) : QString();
        // An empty name means that the user cancelled or that there is no chooser; the model is
        // left as it was.
        if (name.isEmpty()) return;
        model_.Browsed(name.toStdString());
    } catch (const qlm::Error& e) {
        // An error raised for the chosen file is shown to the user in its own words; anything else
        // goes to the error service.
        Utility::ShowMessage(e.description(), 16);
    } catch (...) {
        Utility::ReportCaught("frmDataSourceConnection_cmdGetDbPath_Click");
    }
}

void frmDataSourceConnection::cmdTest_Click()
{
    try {
        // Stands inside the try block, so the normal cursor is back before a failure is reported.
        Utility::Hourglass wait;
        model_.Test();
    } catch (...) {
        Utility::ReportCaught("frmDataSourceConnection_cmdTest_Click");
    }
}

void frmDataSourceConnection::OKButton_Click()
{
    try {
        // The inner block ends the hourglass before the dialog closes. When the model says no, the
        // dialog stays open with its values for correction.
        bool ok = false;
        {
            Utility::Hourglass wait;
            ok = model_.Ok();
        }
        if (ok) accept();
    } catch (...) {
        Utility::ReportCaught("frmDataSourceConnection_OKButton_Click");
    }
}

void frmDataSourceConnection::CancelButton_Click()
{
    // The model hears of the cancelling before the dialog closes, so code that runs on closing
    // finds it informed.
    model_.Cancel();
    reject();
}

}  // namespace DataParts
