// The data panel's layout: its geometry, the grid's model, the source-kind
// dialog and the window with its controls.
#include "TAL4BaseControl/data/ctlData.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SharedChartFunctions.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "DataParts/DataSelector.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/Dictionary.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <tuple>

#include "DataPanelParts.h"

namespace TAL4BaseControl {

// ---- layout --------------------------------------------------------------------------

DataPanelGeometry DataPanelGeometry::design()
{
    // Rectangles list Left, Top, Width, Height. These numbers agree with ArrangeDataPanel for W =
    // 10000 and H = 8000 with both charts shown: tcData is 10000 - 250 = 9750 wide and 8000 / 2 -
    // 100 = 3900 high. A few fields differ slightly, such as the caption tops and the width of
    // frChangeSet.
    DataPanelGeometry g;
    g.tcData = {120, 120, 9750, 3900};
    g.dgData = {60, 400, 9620, 2380};
    g.vsData = {0, 0, 255, 2000};
    g.hsData = {0, 0, 3000, 255};
    g.picIntersection = {0, 0, 255, 255};
    g.chart[0] = {120, 4370, 4775, 3500};
    g.chart[1] = g.chart[2] = {4995, 4370, 4775, 3500};
    g.caption[0] = g.caption[1] = {120, 4100, 1200, 255};
    g.view[0] = g.view[1] = {1500, 4040, 3000, 315};
    g.cmbFakeChartView = g.view[0];
    g.frGeneral = {60, 2880, 4200, 900};
    g.frControls = {4320, 2880, 1500, 900};
    g.frChangeSet = {5880, 2880, 3500, 900};
    return g;
}

// Works on its own copy of g and returns it, so whatever is not assigned below, such as the Left
// and Top of tcData, dgData and the three frames, passes through from the caller. The order
// matters: later lines read sizes that earlier ones have just set.
DataPanelGeometry ArrangeDataPanel(DataPanelGeometry g, double W, double H, bool chart0Shown, bool chart1Shown,
                                   const std::array<double, 2>& captionWidths)
{
    using f = float;
    // Narrows a result to float precision before it is stored, so 0.1 would become about
    // 0.100000001. Later steps build on the rounded values, and dropping this could shift their
    // results slightly.
    const auto single = [](double v) { return static_cast<double>(static_cast<f>(v)); };
    g.tcData.Width = single(W - 250);
    g.dgData.Width = single(g.tcData.Width - 130);
    // Reads the chart's Left and Top, so it must run after the chart is placed. With chart 0 at
    // 120, 4370, a caption 255 high and a measured width of 1000, the caption lands at top 4095
    // with width 1050, and the combo box at left 1320, top 4035.
    const auto placeCaption = [&](int i) {
        g.caption[i].Left = g.chart[i].Left;
        g.caption[i].Top = single(g.chart[i].Top - g.caption[i].Height - 20);
        g.caption[i].Width = single(captionWidths[i] + 50);
        g.view[i].Left = single(g.caption[i].Left + g.caption[i].Width + 150);
        g.view[i].Top = single(g.caption[i].Top - 60);
    };
    // Chart 0 takes the lower half of the panel. For H = 8000 the tab area is 3900 high and the
    // chart starts at 120 + 3900 + 350 = 4370 with height 3500. Its width is 4775 beside chart 1,
    // or 9650 alone, when tcData is 9750 wide.
    if (chart0Shown) {
        g.tcData.Height = single(H / 2 - 100);
        g.chart[0].Top = single(g.tcData.Top + g.tcData.Height + 350);
        g.chart[0].Width = single(chart1Shown ? g.tcData.Width / 2 - 100 : g.tcData.Width - 100);
        g.chart[0].Height = single(g.tcData.Height - 400);
        placeCaption(0);
    } else {
        // Without chart 0 the tab area takes the full height less a margin of 100.
        g.tcData.Height = single(H - 100);
    }
    // Chart 1 copies its size and top from chart 0, so this block has to follow the one that
    // places chart 0. With chart 0 at left 120 and width 4775, chart 1 starts at 4995.
    if (chart1Shown) {
        g.chart[1].Height = g.chart[0].Height;
        g.chart[1].Top = g.chart[0].Top;
        g.chart[1].Width = g.chart[0].Width;
        g.chart[1].Left = single(g.chart[0].Left + g.chart[0].Width + 100);
        placeCaption(1);
    }
    // Charts 1 and 2 share one rectangle, so showing both at once would put one on top of the
    // other.
    g.chart[2] = g.chart[1];
    // The 620 covers the grid's top offset of 400 and the gaps around the frames: 3900 - 900 - 620
    // gives the design height of 2380.
    g.dgData.Height = single(g.tcData.Height - g.frGeneral.Height - 620);
    g.frChangeSet.Width = single(W - g.frGeneral.Width - g.frControls.Width - 600);
    // Follows the first view box in position but keeps its own width and height.
    g.cmbFakeChartView.Top = g.view[0].Top;
    g.cmbFakeChartView.Left = g.view[0].Left;
    // The scroll bars lie inside the grid's right and bottom edges. For a grid at 60, 400 sized
    // 9620 by 2380, the vertical bar gets left 9385, top 450 and height 2055.
    g.vsData.Left = single(g.dgData.Left + g.dgData.Width - g.vsData.Width - 40);
    g.vsData.Top = single(g.dgData.Top + 50);
    g.vsData.Height = single(g.dgData.Height - g.hsData.Height - 70);
    g.hsData.Left = single(g.dgData.Left + 40);
    g.hsData.Top = single(g.dgData.Top + g.dgData.Height - g.hsData.Height - 40);
    g.hsData.Width = single(g.dgData.Width - g.vsData.Width - 80);
    // Fills the corner where the two bars meet. Its left edge, 100 + 9285 = 9385 in the same
    // example, equals that of the vertical bar, so it must be computed after hsData.
    g.picIntersection.Left = single(g.hsData.Left + g.hsData.Width);
    g.picIntersection.Top = single(g.hsData.Top + 10);
    g.picIntersection.Width = single(g.vsData.Width - 5);
    g.picIntersection.Height = single(g.hsData.Height - 20);
    return g;
}

// ---- the grid's model ------------------------------------------------------------------

void DataGridModel::Fill(std::shared_ptr<TALInterfaces::IDataSet> set, std::int32_t rows, std::vector<QString> headers)
{
    // The reset pair brackets all the member changes, so attached views drop their old indexes and
    // read the new sizes afterwards.
    beginResetModel();
    set_ = std::move(set);
    // Must be read before headers is moved from two lines below.
    columns_ = static_cast<std::int32_t>(headers.size());
    // A null set forces zero rows and a negative count becomes zero. Hence a row that passes the
    // range check in text() implies that set_ is not null.
    rows_ = set_ ? std::max(0, rows) : 0;
    headers_ = std::move(headers);
    endResetModel();
}

// Leaves no rows and no headers, but columnCount() still reports the one row-number column.
void DataGridModel::Clear() { Fill(nullptr, 0, {}); }

// A valid parent is a cell, and cells in a table model have no children, hence the zero.
int DataGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
// The extra column is column 0, which holds the row numbers.
int DataGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_ + 1; }

QString DataGridModel::text(int row, int column) const
{
    // Column may equal columns_, because the data occupies columns 1 to columns_ after the
    // row-number column.
    if (row < 0 || row >= rows_ || column < 0 || column > columns_) return {};
    if (column == 0) return QString::number(row + 1);
    try {
        // Shifts the grid column back to the set's zero-based one: grid row 4, column 3 reads
        // GetItem(2, 4).
        return q(dn::General(set_->GetItem(column - 1, row)));
    } catch (...) {
        // A value that can't be fetched or formatted shows as an empty cell, and the exception
        // does not escape into Qt's painting code, which isn't built to handle one.
        return {};
    }
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Gives the row-number column the button colour, so that it looks like a header; the real
    // vertical header is hidden by the window.
    if (role == Qt::BackgroundRole && index.column() == 0) return QApplication::palette().button();
    return {};
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    // Section 0, above the row numbers, stays blank; section 1 shows headers_[0].
    if (role == Qt::DisplayRole) return section >= 1 && section <= columns_ ? headers_[section - 1] : QString();
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
    return {};
}

// ---- the source-kind dialog ------------------------------------------------------------

frmDataSourceType::frmDataSourceType(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDataSourceType"));
    Help::attach(this, "guide/dialog-data-source-type.html");
    setWindowTitle(QStringLiteral("Choose the Type of Data Source"));
    auto* layout = new QVBoxLayout(this);
    // Radio buttons with the same parent exclude each other automatically. Neither is checked
    // here, so TextDataSource() returns false until setTextDataSource() or the user picks one.
    optDataSourceType[0] = new QRadioButton(QStringLiteral("Text File"), this);
    optDataSourceType[1] = new QRadioButton(QStringLiteral("Database or Excel"), this);
    for (int i = 0; i < 2; ++i) {
        optDataSourceType[i]->setObjectName(QStringLiteral("optDataSourceType_%1").arg(i));
        layout->addWidget(optDataSourceType[i]);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        // Set before accept(), which closes the dialog and emits its signals, so code that reacts
        // to them already sees the answer.
        accepted = true;
        accept();
    });
    // Cancel and the window frame's close both leave accepted false.
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        accepted = false;
        reject();
    });
}

bool frmDataSourceType::TextDataSource() const { return optDataSourceType[0]->isChecked(); }
void frmDataSourceType::setTextDataSource(bool value)
{
    // Both calls are needed. Qt refuses to uncheck the checked button of an exclusive group, so
    // for false the first call may do nothing, and it is checking the second button that clears
    // the first.
    optDataSourceType[0]->setChecked(value);
    optDataSourceType[1]->setChecked(!value);
}

// ---- the window ----------------------------------------------------------------------------

DataPanelWidget::DataPanelWidget(ctlData& owner) : PanelWindow(owner)
{
    setObjectName(QStringLiteral("ctlData"));
    setAutoFillBackground(true);
    tcData = new QWidget(this);
    tcData->setObjectName(QStringLiteral("tcData"));
    tabStrip = new QTabBar(tcData);
    tabStrip->setObjectName(QStringLiteral("tabStrip"));
    tabStrip->setExpanding(false);
    tabStrip->setDrawBase(true);
    // Lets eventFilter() see presses and keys before the tab bar does, which is what makes it
    // possible to refuse a tab change.
    tabStrip->installEventFilter(this);
    // Fires after the change, including changes made by code, which do not pass through
    // onTabBeforeClick(). The index is -1 when no tab is left, and that case is skipped.
    connect(tabStrip, &QTabBar::currentChanged, this, [this](int index) {
        if (owner_ && index >= 0) owner_->onTabClick(index);
    });
    auto* page = new QWidget(tcData);
    page->setObjectName(QStringLiteral("Picture1"));
    page->setAutoFillBackground(true);
    // The page was created after the tab strip and would otherwise be stacked above it.
    page->lower();
    // Stored as a QObject*, so a reader must ask for that type and cast it to a widget.
    tcData->setProperty("page", QVariant::fromValue<QObject*>(page));

    dgData = new QTableView(page);
    dgData->setObjectName(QStringLiteral("dgData"));
    // The view is the model's parent because setModel() does not take ownership.
    gridModel = new DataGridModel(dgData);
    dgData->setModel(gridModel);
    dgData->verticalHeader()->hide();
    dgData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for all rows, taken from the font: a font 16 pixels high gives rows of 22.
    dgData->verticalHeader()->setDefaultSectionSize(dgData->fontMetrics().height() + 6);
    dgData->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Makes the vertical bar count in rows instead of pixels, so the valueChanged signal connected
    // below reports whole-row steps.
    dgData->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    dgData->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    dgData->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // The arrow keys walk the cells; Tab moves on to the next control.
    dgData->setTabKeyNavigation(false);
    dgData->setWordWrap(false);
    // Without this policy the view would not emit customContextMenuRequested, which opens the copy
    // menu.
    dgData->setContextMenuPolicy(Qt::CustomContextMenu);
    forward(dgData->verticalScrollBar(), &QScrollBar::valueChanged, &ctlData::onGridScroll);

    frGeneral = new QWidget(page);
    frGeneral->setObjectName(QStringLiteral("frGeneral"));
    lblData[0] = new QLabel(QStringLiteral("Samples:"), frGeneral);
    lblData[1] = new QLabel(QStringLiteral("Independent Variables:"), frGeneral);
    txtSamples = new QLineEdit(frGeneral);
    txtSamples->setObjectName(QStringLiteral("txtSamples"));
    // These names are not declared on QLineEdit, so they become dynamic properties. A misspelt
    // name would raise no error here or where it is read.
    txtSamples->setProperty("DataMember", QStringLiteral("data"));
    txtSamples->setProperty("Tag", QStringLiteral("train_Samples"));
    txtSamples->setProperty("DataField", QStringLiteral("3"));
    txtSamples->installEventFilter(this);
    txtTerminalCount = new QLineEdit(frGeneral);
    txtTerminalCount->setObjectName(QStringLiteral("txtTerminalCount"));
    txtTerminalCount->setReadOnly(true);
    auto* general = new QGridLayout(frGeneral);
    general->setContentsMargins(0, 4, 0, 0);
    general->addWidget(lblData[0], 0, 0);
    general->addWidget(txtSamples, 0, 1);
    general->addWidget(lblData[1], 1, 0);
    general->addWidget(txtTerminalCount, 1, 1);
    // textChanged also fires for pasted text and for setText(), not just for typing, so the
    // handler runs when code fills the box too.
    forward(txtSamples, &QLineEdit::textChanged, &ctlData::onSamplesChange);

    const auto button = [](QWidget* frame, const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), frame);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // A frame of buttons, one above the other.
    using ButtonSpec = std::tuple<QPushButton**, const char*, const char*>;
    // Runs over the list twice: the first pass creates the buttons and stores them through the
    // member addresses, the second reads those members back to lay them out. An empty alignment
    // lets a button fill the column's width, while AlignRight keeps its natural width at the right
    // edge.
    const auto buttonColumn = [&](const char* name, Qt::Alignment alignment, std::initializer_list<ButtonSpec> buttons) {
        auto* frame = new QWidget(page);
        frame->setObjectName(QString::fromLatin1(name));
        for (const auto& [slot, objectName, text] : buttons) *slot = button(frame, objectName, text);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 4, 0, 0);
        for (const auto& entry : buttons) column->addWidget(*std::get<0>(entry), 0, alignment);
        return frame;
    };
    frControls = buttonColumn("frControls", {},
                              {{&cmdRefresh, "cmdRefresh", "Refresh"}, {&cmdReset, "cmdReset", "Reset"}});
    frChangeSet = buttonColumn("frChangeSet", Qt::AlignRight,
                               {{&cmdChangeSet, "cmdChangeSet", "Change Data Set"},
                                {&cmdRemoveDataSet, "cmdRemoveDataSet", "Remove Data Set"}});
    // The 2000 is in layout units; dividing by kTwips turns it into pixels.
    for (QPushButton* b : {cmdChangeSet, cmdRemoveDataSet}) b->setMinimumWidth(2000 / kTwips);
    forward(cmdRefresh, &QPushButton::clicked, &ctlData::onRefresh);
    forward(cmdReset, &QPushButton::clicked, &ctlData::onReset);
    forward(cmdChangeSet, &QPushButton::clicked, &ctlData::onChangeSet);
    forward(cmdRemoveDataSet, &QPushButton::clicked, &ctlData::onRemoveDataSet);

    static const char* const kCaptions[] = {"Distribution:", "Line:"};
    // There are three charts but two captions and two view boxes; chart 2 lies where chart 1 does.
    for (int i = 0; i < 3; ++i) {
        chrtSamples[i] = new ChartControl::DataChart(this);
        chrtSamples[i]->setObjectName(QStringLiteral("chrtSamples_%1").arg(i));
        chrtSamples[i]->installEventFilter(this);
    }
    for (int i = 0; i < 2; ++i) {
        lblChart[i] = new QLabel(QString::fromLatin1(kCaptions[i]), this);
        lblChart[i]->setObjectName(QStringLiteral("lblChart_%1").arg(i));
        // The box keeps the layout's width; its list widens as it drops.
        cmbChartView[i] = new DataParts::WideningComboBox(this);
        cmbChartView[i]->setObjectName(QStringLiteral("cmbChartView_%1").arg(i));
        // The trailing i tells the handler which box changed. The signal also fires when code
        // changes the selection, for instance when the first item goes into an empty box.
        forward(cmbChartView[i], &QComboBox::currentIndexChanged, &ctlData::onChartViewClick, i);
    }
    cmbFakeChartView = new QComboBox(this);
    cmbFakeChartView->setObjectName(QStringLiteral("cmbFakeChartView"));
    cmbFakeChartView->addItem(QStringLiteral("Time Series"));
    cmbFakeChartView->hide();

    mnuCopyMain = new QMenu(QStringLiteral("&Copy"), this);
    mnuCopy[0] = mnuCopyMain->addAction(QStringLiteral("Copy All Data"));
    mnuCopy[1] = mnuCopyMain->addAction(QStringLiteral("Copy Selected Column"));
    for (int i = 0; i < 2; ++i)
        forward(mnuCopy[i], &QAction::triggered, &ctlData::onGridMenu, i);
    connect(dgData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuCopyMain->popup(dgData->viewport()->mapToGlobal(at)); });
    ctxChart = new QMenu(this);
    mnuChart[0] = ctxChart->addAction(QStringLiteral("Copy"));
    // The separator takes slot 1, so the handler receives 0 for Copy and 2 for Print, and the loop
    // below skips 1.
    mnuChart[1] = ctxChart->addSeparator();
    mnuChart[2] = ctxChart->addAction(QStringLiteral("Print"));
    for (int i : {0, 2})
        forward(mnuChart[i], &QAction::triggered, &ctlData::onChartMenu, i);
}

bool DataPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true from this filter swallows the event before the watched widget sees it;
    // falling through to the base class lets it proceed. Without an owner there is nobody to ask,
    // so nothing is blocked.
    if (!owner_) return QWidget::eventFilter(watched, event);
    if (watched == tabStrip && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = tabStrip->tabAt(mouse->position().toPoint());
        // Asks before the tab bar switches, and a refusal leaves the current tab in place. Other
        // mouse buttons and presses beside the tabs, where tabAt() gives -1, skip the question.
        if (mouse->button() == Qt::LeftButton && index >= 0 && !owner_->onTabBeforeClick(index)) return true;
    } else if (watched == tabStrip && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int step = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
        // Predicts the tab the arrow key would move to: from tab 1 of three, Right asks about tab
        // 2. At either end the index falls out of range and the owner is not asked.
        const int index = tabStrip->currentIndex() + step;
        if (step != 0 && index >= 0 && index < tabStrip->count() && !owner_->onTabBeforeClick(index)) return true;
    } else if (watched == txtSamples && event->type() == QEvent::KeyPress) {
        // Digits and backspace only; editing and moving keys stay as they are.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Arrow keys carry no text and backspace carries a control character, so both skip the
        // filter.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // Codes above 0x7FFF turn negative in 16 bits: U+FF11 becomes -239.
            const auto code = static_cast<std::int16_t>(text.at(0).unicode());
            try {
                if (NumericValidationHelpers::UnsignedIntegerKeyFilter(code) == 0) return true;
            } catch (...) {
                // An exception counts as a refusal, so the key is dropped and nothing is thrown
                // through Qt's event loop.
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 3; ++i)
            if (watched == chrtSamples[i] && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                // Recorded before the menu opens, because popup() returns at once and the menu's
                // handler receives just the item number, not the chart.
                owner_->popupChart_ = i;
                ctxChart->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace TAL4BaseControl
