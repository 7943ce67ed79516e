/*
 * Lets the user choose a text file, its separator and its layout, and load or clear it. Input
 * handlers pass what the user does to the model; the model answers through its callbacks, where
 * Changed makes showModel rewrite the widgets and the others become Qt signals or message boxes.
 * The flag showing_ is set while the widgets are rewritten, so that their own signals do not flow
 * back into the model. Errors in the click handlers end in Utility::ReportCaught, while guarded
 * members rethrow what the error service did not handle. The rest arranges the check boxes beside
 * or under the lists, depending on the width.
 */
#include "DataParts/DataSelector.h"

#include "DataParts/ComboBoxAPI.h"
#include "DataParts/Utility.h"
#include "qlm/Error.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace DataParts {

// The width is worked out at each opening, before the base class shows the list, because the
// entries may have changed since the last time.
void WideningComboBox::showPopup()
{
    ComboBoxAPI::SetDropDownWidth(*this, window() ? *window() : *this);
    QComboBox::showPopup();
}

namespace {

// Public members report through the library's service and pass on what it
// did not handle.
template <typename F>
auto guarded(const char* context, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const qlm::Error& e) {
        // Only a qlm::Error is offered to the service; other exceptions pass straight through to
        // the caller.
        if (!Utility::HandleError(e, context)) throw;
        // After a handled error the caller gets a default value: ToString returns an empty text,
        // and the void members simply return.
        return decltype(f())();
    }
}

}  // namespace

DataSelector::DataSelector(QWidget* parent) : QWidget(parent)
{
    chooser_ = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), QString(), QString::fromLatin1(OpenFilter));
    };
    // The widgets must exist before the Changed callback is connected, since showModel writes to
    // them. The call at the end of the constructor then brings them to the model's first state.
    build();
    model_.FileSelected = [this](DataPartsLib::SimpleTextFileEventArgs& e) { emit FileSelected(this, e); };
    model_.ClearData = [this](DataPartsLib::SimpleTextFileEventArgs& e) { emit ClearData(this, e); };
    model_.AfterLoadPressed = [this] { emit AfterLoadPressed(); };
    model_.Changed = [this] { showModel(); };
    model_.Tell = [](const std::string& text, std::int32_t style) { Utility::ShowMessage(text, style); };
    showModel();
}

DataSelector::~DataSelector()
{
    // The model is a member and outlives this body. Without its callbacks it can no longer emit
    // signals or redraw through a selector that is being destroyed.
    model_.Changed = nullptr;
    model_.FileSelected = nullptr;
    model_.ClearData = nullptr;
    model_.AfterLoadPressed = nullptr;
}

void DataSelector::build()
{
    setObjectName(QStringLiteral("DataSelector"));
    // The first two captions belong to the inputs; the last three go with the file information,
    // where place sets caption i + 2 beside lblFileInfo_[i].
    const char* captions[] = {"File Path", "Separator", "File Name:", "Columns:", "Rows:"};
    for (std::size_t i = 0; i < lblDatabase_.size(); ++i) {
        lblDatabase_[i] = new QLabel(QString::fromLatin1(captions[i]), this);
        lblDatabase_[i]->setObjectName(QStringLiteral("lblDatabase_%1").arg(i));
    }
    for (std::size_t i = 0; i < lblFileInfo_.size(); ++i) {
        lblFileInfo_[i] = new QLabel(QString::fromLatin1(DataSelectorModel::ResetCaption), this);
        lblFileInfo_[i]->setObjectName(QStringLiteral("lblFileInfo_%1").arg(i));
    }
    cmbPath_ = new WideningComboBox(this);
    cmbPath_->setObjectName(QStringLiteral("cmbPath"));
    cmbPath_->setEditable(true);
    // Pressing Enter in the edit field would otherwise add the text to the list, which is meant to
    // mirror the model's path history.
    cmbPath_->setInsertPolicy(QComboBox::NoInsert);
    cmbPath_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbPath_->setMinimumContentsLength(16);
    cmdGetDbPath_ = new QPushButton(QStringLiteral("..."), this);
    cmdGetDbPath_->setObjectName(QStringLiteral("cmdGetDbPath"));
    cmdGetDbPath_->setFixedWidth(cmdGetDbPath_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    cmbSep_ = new QComboBox(this);
    cmbSep_->setObjectName(QStringLiteral("cmbSep"));
    chkLabels_ = new QCheckBox(QStringLiteral("First row contains labels"), this);
    chkLabels_->setObjectName(QStringLiteral("chkLabels"));
    lblDataMatrix_ = new QLabel(QStringLiteral("Data Matrix Format"), this);
    lblDataMatrix_->setObjectName(QStringLiteral("lblDataMatrix"));
    cmbDataMatrixFormat_ = new QComboBox(this);
    cmbDataMatrixFormat_->setObjectName(QStringLiteral("cmbDataMatrixFormat"));
    cmbDataMatrixFormat_->addItems({QStringLiteral("Samples x Variables"), QStringLiteral("Gene Expression Matrix")});
    // The lists show their entries whole: the check boxes go under them first.
    for (QComboBox* list : {cmbSep_, cmbDataMatrixFormat_}) list->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    chkShowLoadedData_ = new QCheckBox(QStringLiteral("Show loaded data"), this);
    chkShowLoadedData_->setObjectName(QStringLiteral("chkShowLoadedData"));
    cmdLoad_ = new QPushButton(QStringLiteral("Load"), this);
    cmdLoad_->setObjectName(QStringLiteral("cmdLoad"));
    cmdClear_ = new QPushButton(QStringLiteral("Clear"), this);
    cmdClear_->setObjectName(QStringLiteral("cmdClear"));

    grid_ = new QGridLayout(this);
    grid_->addWidget(lblDatabase_[0], 0, 0);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(cmbPath_, 1);
    pathRow->addWidget(cmdGetDbPath_);
    grid_->addLayout(pathRow, 0, 1, 1, 3);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    buttons_->addWidget(cmdLoad_);
    buttons_->addWidget(cmdClear_);
    grid_->setColumnStretch(3, 1);
    place(false);

    // The activated signal comes only from a choice by the user, not from setting the index in
    // code, so this handler needs no test of showing_.
    connect(cmbPath_, &QComboBox::activated, this, [this](int i) { cmbPath_Click(i); });
    connect(cmbPath_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!showing_) model_.setPathText(text.toStdString());
    });
    // A path the user types is loaded as a browsed one is: Load reads and
    // checks it.
    connect(cmbPath_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only the two buttons are refreshed directly here. A full showModel would clear and
        // rewrite the edit field, which moves the cursor while the user types.
        if (showing_) return;
        model_.setTypedPath(text.toStdString());
        cmdLoad_->setEnabled(model_.LoadEnabled());
        cmdClear_->setEnabled(model_.ClearEnabled());
    });
    connect(cmdGetDbPath_, &QPushButton::clicked, this, [this] { cmdGetDbPath_Click(); });
    connect(cmdLoad_, &QPushButton::clicked, this, [this] { cmdLoad_Click(); });
    connect(cmdClear_, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmbSep_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!showing_) model_.setSeparatorIndex(i);
    });
    connect(cmbDataMatrixFormat_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!showing_) model_.setFormatIndex(i);
    });
    connect(chkLabels_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) model_.setHasLabels(on);
    });
    connect(chkShowLoadedData_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) model_.setShowLoadedData(on);
    });
}

// Takes the movable items out of the grid and adds them again, so it serves the first arrangement
// as well as later changes. Below the path in row 0, the side-by-side form uses rows 1 and 2 for
// the lists with their boxes, 3 to 5 for the file information and 6 for the buttons. The stacked
// form gives each box a row of its own: 1 to 4, then 5 to 7, and 8.
void DataSelector::place(bool stacked)
{
    // The rows from the separator down, beside or under the lists.
    for (QWidget* w : std::initializer_list<QWidget*>{lblDatabase_[1], cmbSep_, chkLabels_, lblDataMatrix_,
                                                      cmbDataMatrixFormat_, chkShowLoadedData_})
        grid_->removeWidget(w);
    for (std::size_t i = 2; i < lblDatabase_.size(); ++i) grid_->removeWidget(lblDatabase_[i]);
    for (QLabel* info : lblFileInfo_) grid_->removeWidget(info);
    // This detaches the button row without deleting it, so the same layout can be added again
    // below the last information row.
    grid_->removeItem(buttons_);
    int row = 1;
    grid_->addWidget(lblDatabase_[1], row, 0);
    grid_->addWidget(cmbSep_, row, 1);
    if (stacked) ++row;
    // Stacked, the box starts under the list and spans columns 1 to 3; otherwise it stands beside
    // the list in columns 2 and 3.
    grid_->addWidget(chkLabels_, row, stacked ? 1 : 2, 1, stacked ? 3 : 2);
    ++row;
    grid_->addWidget(lblDataMatrix_, row, 0);
    grid_->addWidget(cmbDataMatrixFormat_, row, 1);
    if (stacked) ++row;
    grid_->addWidget(chkShowLoadedData_, row, stacked ? 1 : 2, 1, stacked ? 3 : 2);
    for (std::size_t i = 0; i < lblFileInfo_.size(); ++i) {
        ++row;
        grid_->addWidget(lblDatabase_[i + 2], row, 0);
        grid_->addWidget(lblFileInfo_[i], row, 1, 1, 3);
    }
    grid_->addLayout(buttons_, row + 1, 0, 1, 4);
    stacked_ = stacked;
}

// The width the side-by-side form needs, from size hints and not from the present arrangement.
// With margins of 9, captions of 100, a gap of 6, lists of 150, boxes of 160 and a path row of
// 200, it is 9 + 100 + 6 + max(200, 150 + 6 + 160) + 9 = 440. Widgets hidden by showModel do not
// count; isHidden is used because isVisible would be false for all of them until the window is
// shown.
int DataSelector::sideBySideWidth() const
{
    const auto widest = [](std::initializer_list<QWidget*> widgets) {
        int most = 0;
        for (QWidget* w : widgets)
            if (!w->isHidden()) most = std::max(most, w->sizeHint().width());
        return most;
    };
    // Qt may answer -1 when the style has no single spacing, and that must not shorten the sum.
    const int gap = std::max(0, grid_->horizontalSpacing());
    const QMargins margins = grid_->contentsMargins();
    const int captions = widest({lblDatabase_[0], lblDatabase_[1], lblDatabase_[2], lblDatabase_[3], lblDatabase_[4],
                                 lblDataMatrix_});
    const int lists = widest({cmbSep_, cmbDataMatrixFormat_});
    const int boxes = widest({chkLabels_, chkShowLoadedData_});
    const int path = cmbPath_->minimumSizeHint().width() + gap + cmdGetDbPath_->width();
    return margins.left() + captions + gap + std::max(path, lists + (boxes > 0 ? gap + boxes : 0)) + margins.right();
}

bool DataSelector::wantsStacked() const { return width() < sideBySideWidth(); }

void DataSelector::arrange()
{
    // The rows that span the columns never squeeze the lists' column.
    grid_->setColumnMinimumWidth(1, std::max(cmbSep_->sizeHint().width(), cmbDataMatrixFormat_->sizeHint().width()));
    // Nothing moves unless the form has to change. The needed width does not depend on the form,
    // so the switch cannot undo itself at the same width.
    if (wantsStacked() == stacked_) return;
    place(!stacked_);
    updateGeometry();
}

QSize DataSelector::sizeHint() const
{
    // As wide as the boxes beside the lists need; as high as the arrangement
    // that the present width takes (also before a hidden selector has had
    // its resize event).
    QSize hint = QWidget::sizeHint();
    // The base hint describes the present form, so the rows of the visible boxes are added or
    // taken off when the other form is due. Two boxes 20 high with a spacing of 6 make a
    // difference of 52.
    if (wantsStacked() != stacked_) {
        int rows = 0;
        for (QCheckBox* box : {chkLabels_, chkShowLoadedData_})
            if (!box->isHidden()) rows += box->sizeHint().height() + std::max(0, grid_->verticalSpacing());
        hint.rheight() += stacked_ ? -rows : rows;
    }
    hint.setWidth(std::max(hint.width(), sideBySideWidth()));
    return hint;
}

void DataSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Writes the whole state of the model to the widgets. The previous value of showing_ is put back
// at the end, so a nested call does not lift the guard of the outer one.
void DataSelector::showModel()
{
    if (!cmbPath_) return;
    const bool was = showing_;
    showing_ = true;
    // Clearing an editable box also empties its text and signals the change; without showing_ the
    // model would lose its path here, before the text is set again below.
    cmbPath_->clear();
    for (const auto& entry : model_.PathHistory()) cmbPath_->addItem(QString::fromStdString(entry));
    cmbPath_->setEditText(QString::fromStdString(model_.PathText()));
    // The separator list is filled again only when the number of entries differs; otherwise just
    // the selection moves.
    if (cmbSep_->count() != static_cast<int>(model_.SeparatorEntries().size())) {
        cmbSep_->clear();
        for (const auto& entry : model_.SeparatorEntries()) cmbSep_->addItem(QString::fromStdString(entry));
    }
    cmbSep_->setCurrentIndex(model_.SeparatorIndex());
    cmbDataMatrixFormat_->setCurrentIndex(model_.FormatIndex());
    chkLabels_->setChecked(model_.HasLabels());
    chkShowLoadedData_->setChecked(model_.ShowLoadedData());
    for (int i = 0; i < 3; ++i) lblFileInfo(i)->setText(QString::fromStdString(model_.FileInfo(i)));
    cmdLoad_->setEnabled(model_.LoadEnabled());
    cmdClear_->setEnabled(model_.ClearEnabled());
    const bool series = model_.IsTimeSeries();
    // A time series has no separator or matrix choices, so these controls disappear, while the box
    // for showing loaded data stays.
    for (QWidget* w : std::initializer_list<QWidget*>{cmbSep_, chkLabels_, lblDataMatrix_, cmbDataMatrixFormat_, lblDatabase_[1]})
        w->setVisible(!series);
    // Has to follow the visibility changes, since hidden widgets no longer count towards the width
    // that decides the form.
    arrange();
    showing_ = was;
}

// QWidget::setEnabled is not virtual, so a call through a QWidget pointer reaches only the base
// version and skips the model and the rules below.
void DataSelector::setEnabled(bool value)
{
    QWidget::setEnabled(value);
    model_.setButtonsEnabled(value);
    for (QWidget* w : std::initializer_list<QWidget*>{cmbPath_, cmdGetDbPath_, cmbSep_, chkLabels_, cmdLoad_, cmdClear_})
        w->setEnabled(value);
    // With a single separator there is nothing to choose, so the list stays disabled even when the
    // selector is enabled. The format list follows it, which is why its line comes last.
    if (cmbSep_->count() == 1) cmbSep_->setEnabled(false);
    cmbDataMatrixFormat_->setEnabled(cmbSep_->isEnabled());
}

void DataSelector::setIsTimeSeries(bool value) { model_.setIsTimeSeries(value); }

// For callers in code: an error the service does not handle reaches them. The Clear button calls
// the model directly and reports under the same context instead.
void DataSelector::Clear()
{
    guarded("DataSelector_Clear", [this] { model_.Clear(); });
}

// Not guarded, so an error from the model goes to the caller without passing the error service.
void DataSelector::SetCaptionValues(std::int32_t pFileInfoIndex, std::int32_t pValue)
{
    model_.SetCaptionValues(pFileInfoIndex, pValue);
}

std::string DataSelector::ToString() const
{
    return guarded("DataSelector_ISimpleSerializable_ToString", [this] { return model_.ToString(); });
}

void DataSelector::FromString(const std::string& value)
{
    guarded("DataSelector_ISimpleSerializable_FromString", [&] { model_.FromString(value); });
}

void DataSelector::SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler)
{
    // The service belongs to the whole library, so this changes the reporting of the other
    // controls too.
    Utility::SetErrorHandler(pErrorHandler);
}

// No error leaves a handler: what the service does not handle ends here.
void DataSelector::cmbPath_Click(int index)
{
    try {
        Utility::Hourglass wait;
        model_.Pick(index);
        // Read after the pick, so the tip holds the text the box ends up with, in full even where
        // the box is too narrow for it.
        cmbPath_->setToolTip(cmbPath_->currentText());
    } catch (...) {
        Utility::ReportCaught("DataSelector_cmbPath_Click");
    }
}

void DataSelector::cmdGetDbPath_Click()
{
    try {
        // The chooser runs before the wait cursor is set, so the user has the normal cursor in the
        // file dialog.
        const QString name = chooser_ ? chooser_(this) : QString();
        if (name.isEmpty()) return;  // cancelled
        Utility::Hourglass wait;
        model_.Browsed(name.toStdString());
    } catch (...) {
        // Clear is switched off when browsing fails, before the error is reported and a message
        // can appear.
        cmdClear_->setEnabled(false);
        Utility::ReportCaught("DataSelector_cmdGetDbPath_Click");
    }
}

void DataSelector::cmdLoad_Click()
{
    try {
        Utility::Hourglass wait;
        // The wait cursor lasts for the whole load and is gone before the catch block reports,
        // because leaving the try block destroys it first.
        model_.Load();
    } catch (...) {
        Utility::ReportCaught("DataSelector_cmdLoad_Click");
    }
}

void DataSelector::cmdClear_Click()
{
    try {
        model_.Clear();
    } catch (...) {
        Utility::ReportCaught("DataSelector_Clear");
    }
}

}  // namespace DataParts
