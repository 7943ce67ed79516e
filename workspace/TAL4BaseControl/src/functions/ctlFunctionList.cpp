/*
 * Shows a list of functions with check boxes and weights, and turns clicks, typing and button
 * presses into calls on table_, which holds the state. The way back is refresh(), which copies
 * rows, filter, selector numbers and enabled flags from the table into the controls and also runs
 * as the table's change callback. While it copies, refreshing_ is set, so that handlers which
 * would take the copying for user input return early. The column layout depends on the table's
 * function type, so Init sizes the columns again after loading.
 */
#include "TAL4BaseControl/functions/ctlFunctionList.h"

#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/shared/Services.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iterator>

namespace TAL4BaseControl {

namespace {

constexpr const char* kObject = "ctlFunctionList";

// A colour value of the configuration: 0xBBGGRR.
QColor colourOf(std::int32_t value)
{
    // The lowest byte is red, the reverse of the usual 0xRRGGBB: 0x0000FF gives pure red and
    // 0xFF0000 gives pure blue.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

// Reads a whole number from the application settings. The value is written only on success, so a
// caller can put its default there beforehand and ignore the result, as the constructor does for
// the table's settings.
bool setting(const char* key, std::int32_t& value)
{
    // A failing configuration counts as a missing setting: the control still comes up, with its
    // defaults. Text that is not entirely a number, such as "12px", ends the same way through ok.
    try {
        auto config = Library::configuration();
        if (!config) return false;
        auto settings = config->AppSettings();
        if (!settings || !settings->contains(key)) return false;
        bool ok = false;
        const int v = QString::fromStdString(settings->item(key).toText()).trimmed().toInt(&ok);
        if (ok) value = v;
        return ok;
    } catch (...) {
        return false;
    }
}

// The first column's editor: the typed weight goes to the table, never
// straight into the row.
class WeightDelegate : public QStyledItemDelegate {
public:
    // The list is the parent and so deletes the delegate. It must therefore exist before this
    // constructor runs.
    WeightDelegate(ctlFunctionList& owner) : QStyledItemDelegate(owner.mFuncList), owner_(owner) {}
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // The base class is not called, so the model stays as it was until weightEdited()
        // refreshes the row from the table. The view's row serves directly as the table's row,
        // since the list is flat and refresh() fills it in table order.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) owner_.weightEdited(index.row(), line->text());
    }

private:
    ctlFunctionList& owner_;
};

// The other columns show what the table holds and are not typed into.
class ReadOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

}  // namespace

// The order of the steps matters: the table is configured first, then the controls are built and
// connected, and only then is the change callback set, because refresh() touches nearly every
// control. The last call fills the controls for the first time.
ctlFunctionList::ctlFunctionList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctlFunctionList"));
    FunctionTable::Settings s;
    std::int32_t colour = 0;
    checked_ = setting("Functions.Checked.Forecolor", colour) ? colourOf(colour) : QColor(Qt::black);
    colour = 0;
    unchecked_ = setting("Functions.UnChecked.Forecolor", colour) ? colourOf(colour) : QColor(Qt::black);
    // Results are ignored on purpose here: a setting that cannot be read leaves the default of
    // FunctionTable::Settings in place.
    setting("Functions.NumberOfFunctions.Default", s.functionsDefault);
    setting("Functions.MaxArity.Default", s.maxArityDefault);
    setting("Functions.Random.Functions.Max", s.functionsMax);
    setting("Functions.Random.Arity.Max", s.arityMax);
    setting("Functions.Show.Default", s.showDefault);
    table_.Configure(s);

    mFuncList = new QTreeWidget(this);
    mFuncList->setObjectName(QStringLiteral("mFuncList"));
    mFuncList->setRootIsDecorated(false);
    mFuncList->setUniformRowHeights(true);
    mFuncList->setAllColumnsShowFocus(true);
    mFuncList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double click is not among the edit triggers, because it goes to the table's DoubleClickRow()
    // instead.
    mFuncList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    mFuncList->setItemDelegate(new ReadOnlyDelegate(mFuncList));
    // A column's delegate takes precedence over the general one, so column 0 alone can be edited.
    mFuncList->setItemDelegateForColumn(0, new WeightDelegate(*this));
    mFuncList->setHeaderLabels({"Select/Weight", "Name", "Representation", "Arity", "Definition"});
    mFuncList->header()->setStretchLastSection(true);
    // The columns follow the list's own size (a hidden tab sizes it late).
    mFuncList->installEventFilter(this);

    frEdit = new QGroupBox(this);
    frEdit->setObjectName(QStringLiteral("frEdit"));
    mAddBt = new QPushButton("Add", frEdit);
    mEditBt = new QPushButton("Edit", frEdit);
    mRemoveBt = new QPushButton("Remove", frEdit);
    auto* editLayout = new QVBoxLayout(frEdit);
    for (QPushButton* b : {mAddBt, mEditBt, mRemoveBt}) editLayout->addWidget(b);

    frShow = new QGroupBox(this);
    frShow->setObjectName(QStringLiteral("frShow"));
    lblShow = new QLabel("Show:", frShow);
    cmbShow = new QComboBox(frShow);
    cmbShow->setObjectName(QStringLiteral("cmbShow"));
    txtSearch = new QLineEdit(frShow);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    cmdSearch = new QPushButton("Search", frShow);
    auto* showLayout = new QGridLayout(frShow);
    showLayout->addWidget(lblShow, 0, 0);
    showLayout->addWidget(cmbShow, 0, 1);
    showLayout->addWidget(txtSearch, 1, 0, 1, 2);
    showLayout->addWidget(cmdSearch, 2, 1);

    frAuto = new QGroupBox(" Function Selection ", this);
    frAuto->setObjectName(QStringLiteral("frAuto"));
    auto* autoLayout = new QGridLayout(frAuto);
    const char* captions[] = {"Random", "Default", "Clear", "Select All"};
    for (int i = 0; i < 4; ++i) {
        cmdAuto[static_cast<std::size_t>(i)] = new QPushButton(captions[i], frAuto);
        autoLayout->addWidget(cmdAuto[static_cast<std::size_t>(i)], i / 2, i % 2);
    }
    const char* labels[] = {"No. of Functions:", "Max. Arity:"};
    for (int i = 0; i < 2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        lblValues[k] = new QLabel(labels[i], frAuto);
        txtValues[k] = new QLineEdit(frAuto);
        txtValues[k]->setObjectName(QStringLiteral("txtValues%1").arg(i));
        txtValues[k]->setMaximumWidth(60);
        // The filter sees each key before the box does, which lets eventFilter() drop unwanted
        // characters before they show up as text.
        txtValues[k]->installEventFilter(this);
        vsValues[k] = new QScrollBar(Qt::Vertical, frAuto);
        vsValues[k]->setMinimum(1);
        vsValues[k]->setFixedHeight(txtValues[k]->sizeHint().height());
        auto* row = new QHBoxLayout;
        row->addWidget(lblValues[k]);
        row->addStretch();
        row->addWidget(txtValues[k]);
        row->addWidget(vsValues[k]);
        autoLayout->addLayout(row, 2 + i, 0, 1, 2);
    }
    cmdWeight[0] = new QPushButton("Add Weight", this);
    cmdWeight[1] = new QPushButton("Reduce Weight", this);
    auto* weights = new QVBoxLayout;
    weights->addWidget(cmdWeight[0]);
    weights->addWidget(cmdWeight[1]);
    weights->addStretch();

    auto* lower = new QHBoxLayout;
    lower->addWidget(frAuto);
    lower->addLayout(weights);
    lower->addWidget(frShow);
    lower->addStretch();
    lower->addWidget(frEdit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mFuncList, 1);
    layout->addLayout(lower);
    // Tab goes as the eye reads: the list, then the frames left to right.
    QWidget* order[] = {mFuncList,    cmdAuto[0],   cmdAuto[1], cmdAuto[2], cmdAuto[3], txtValues[0],
                        txtValues[1], cmdWeight[0], cmdWeight[1], cmbShow,  txtSearch,  cmdSearch,
                        mAddBt,       mEditBt,      mRemoveBt};
    // Each call places one control right after its predecessor, so the chain has to be built from
    // front to back. A new control needs its place in the array to be reached in the right order.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // The controls' handlers are entry points (GuardedSlot).
    connect(mFuncList, &QTreeWidget::itemChanged, this,
            GuardedSlot(kObject, "mFuncList_ItemCheck", [this](QTreeWidgetItem* item, int column) {
                // Only column 0 carries a check box; changes to the other columns are of no
                // interest to the table.
                if (refreshing_ || column != 0) return;
                onItemChanged(mFuncList->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
            }));
    connect(mFuncList, &QTreeWidget::itemClicked, this,
            GuardedSlot(kObject, "mFuncList_ItemClick", [this](QTreeWidgetItem* item, int) {
                if (!refreshing_) table_.ClickRow(mFuncList->indexOfTopLevelItem(item));
            }));
    connect(mFuncList, &QTreeWidget::itemDoubleClicked, this,
            GuardedSlot(kObject, "mFuncList_DblClick", [this](QTreeWidgetItem* item, int) {
                if (!refreshing_) table_.DoubleClickRow(mFuncList->indexOfTopLevelItem(item));
            }));
    connect(mAddBt, &QPushButton::clicked, this, GuardedSlot(kObject, "mAddBt_Click", [this] { table_.AddCommand(); }));
    connect(mEditBt, &QPushButton::clicked, this, GuardedSlot(kObject, "mEditBt_Click", [this] { table_.EditCommand(); }));
    connect(mRemoveBt, &QPushButton::clicked, this, GuardedSlot(kObject, "mRemoveBt_Click", [this] { table_.RemoveCommand(); }));
    connect(cmdAuto[0], &QPushButton::clicked, this, GuardedSlot(kObject, "cmdAuto_Click", [this] { table_.Random(); }));
    connect(cmdAuto[1], &QPushButton::clicked, this, GuardedSlot(kObject, "cmdAuto_Click", [this] { table_.Default(); }));
    connect(cmdAuto[2], &QPushButton::clicked, this, GuardedSlot(kObject, "cmdAuto_Click", [this] { table_.ClearSelection(); }));
    connect(cmdAuto[3], &QPushButton::clicked, this, GuardedSlot(kObject, "cmdAuto_Click", [this] { table_.SelectAll(); }));
    connect(cmdWeight[0], &QPushButton::clicked, this, GuardedSlot(kObject, "cmdWeight_Click", [this] { table_.AddWeight(); }));
    connect(cmdWeight[1], &QPushButton::clicked, this, GuardedSlot(kObject, "cmdWeight_Click", [this] { table_.ReduceWeight(); }));
    connect(cmbShow, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_) table_.setFilter(index);
    });
    connect(txtSearch, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_.setSearchText(text.toStdString()); });
    connect(txtSearch, &QLineEdit::returnPressed, this, [this] {
        // Return in an empty box does nothing, while the Search button passes the request on
        // whatever the box holds.
        if (!txtSearch->text().isEmpty()) table_.Search();
    });
    connect(cmdSearch, &QPushButton::clicked, this, GuardedSlot(kObject, "cmdSearch_Click", [this] { table_.Search(); }));
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value, since the loop variable is gone by the time the signal
        // arrives.
        connect(txtValues[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this, [this, i] { onSelectorText(i); });
        connect(vsValues[static_cast<std::size_t>(i)], &QScrollBar::valueChanged, this, [this, i] { onSpinner(i); });
    }

    // From here on a change reported by the table redraws the controls, so the button handlers
    // above need no refresh of their own.
    table_.setOnChanged([this] { refresh(); });
    refresh();
}

void ctlFunctionList::Init(std::int32_t kind, const std::string& editableName, bool arityEntries)
{
    // The list is hidden while the table loads, so the rows are not painted in between. The widths
    // come last because they depend on the function type, which is known only after the load.
    mFuncList->hide();
    table_.Init(kind, editableName, arityEntries);
    mFuncList->show();
    sizeColumns();
}

bool ctlFunctionList::Enabled() const { return mFuncList->isEnabled(); }

std::string ctlFunctionList::EditFrameCaption() const { return frEdit->title().toStdString(); }

void ctlFunctionList::setEditFrameCaption(const std::string& caption) { frEdit->setTitle(QString::fromStdString(caption)); }

// Positions count from 1, unlike the rows of the list: with the third row at the top the result is
// 3. Zero means that no row is there, as in an empty list.
std::int32_t ctlFunctionList::FirstVisible() const
{
    QTreeWidgetItem* item = mFuncList->itemAt(0, 0);
    return item ? mFuncList->indexOfTopLevelItem(item) + 1 : 0;
}

void ctlFunctionList::setFirstVisible(std::int32_t position)
{
    // A position outside the list yields no item and is ignored, so the 0 that FirstVisible()
    // returns for an empty list can be passed back here.
    if (QTreeWidgetItem* item = mFuncList->topLevelItem(position - 1))
        mFuncList->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void ctlFunctionList::onItemChanged(int row, bool checked)
{
    if (row < 0 || row >= table_.Count()) return;
    // The signal also fires for changes other than the check mark. Comparing with the table lets
    // only a real change of the mark through to ClickCheck().
    if (table_.rows()[static_cast<std::size_t>(row)].Checked == checked) return;
    table_.ClickCheck(row, checked);
}

void ctlFunctionList::weightEdited(int row, const QString& text)
{
    if (row < 0 || row >= table_.Count()) return;
    // Closing the editor without a change must not count as an edit. An unchecked row is passed on
    // even when its number is the same, so confirming the shown weight still reaches the table.
    if (text.trimmed() == QString::number(table_.rows()[static_cast<std::size_t>(row)].Weight) &&
        table_.rows()[static_cast<std::size_t>(row)].Checked)
        return;  // nothing typed
    table_.EditWeight(row, text.toStdString());
    // The table may have settled on another weight than the typed one, and the delegate wrote
    // nothing into the row, so the row is filled again from the table.
    refresh();
}

// Handles both selector boxes: 0 is the number of functions, 1 the maximum arity. After the table
// has taken the text, refresh() puts the table's number back into the box and moves the bar along.
void ctlFunctionList::onSelectorText(int which)
{
    if (refreshing_) return;
    QLineEdit* box = txtValues[static_cast<std::size_t>(which)];
    table_.SelectorTextChanged(which, box->text().toStdString());
    refresh();
}

void ctlFunctionList::onSpinner(int which)
{
    if (refreshing_) return;
    QScrollBar* bar = vsValues[static_cast<std::size_t>(which)];
    // The bar runs backwards, since a vertical scroll bar's value falls towards its top: with a
    // maximum of 20, value 15 means 5, and one step up to 14 means 6. Setting the text raises
    // textChanged, so onSelectorText() carries the number to the table.
    txtValues[static_cast<std::size_t>(which)]->setText(QString::number(bar->maximum() - bar->value()));
}

bool ctlFunctionList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mFuncList && event->type() == QEvent::Resize) sizeColumns();
    if (event->type() == QEvent::KeyPress && (watched == txtValues[0] || watched == txtValues[1])) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Arrow and function keys carry no text and pass through, as do shortcuts with Ctrl or
        // Alt. Only typed characters are checked, so pasted text does not come this way.
        if (text.size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            try {
                const auto code = static_cast<std::int16_t>(text.at(0).unicode());
                // Tab is let through so that it can still move the focus. Returning true swallows
                // the key, and the box never sees it.
                if (code != '\t' && NumericValidationHelpers::UnsignedIntegerKeyFilter(code) == 0) return true;
            } catch (const qlm::Error& e) {
                // The error is reported here and the key dropped, because an exception must not
                // travel on through Qt's event delivery.
                ReportError(e, "ctlFunctionList", "txtValues_KeyPress");
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes the controls match the table. It can be called at any time and repeatedly; a call that
// arrives while one is running returns at once, which stops a change made here from starting
// another round.
void ctlFunctionList::refresh()
{
    if (refreshing_) return;
    refreshing_ = true;
    const FunctionTable& t = table_;
    {
        const QSignalBlocker block(mFuncList);
        // Existing items are reused and only the difference in number is added or removed. A taken
        // item no longer belongs to the list and has to be deleted here, while a new one is
        // appended and owned by the list through its constructor.
        const int rows = t.Count();
        while (mFuncList->topLevelItemCount() > rows) delete mFuncList->takeTopLevelItem(mFuncList->topLevelItemCount() - 1);
        while (mFuncList->topLevelItemCount() < rows) {
            auto* item = new QTreeWidgetItem(mFuncList);
            // The editable flag holds for the whole row, not for one column; the read-only
            // delegate is what keeps columns 1 to 4 from opening an editor.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        }
        for (int i = 0; i < rows; ++i) {
            const FunctionItem& f = t.rows()[static_cast<std::size_t>(i)];
            QTreeWidgetItem* item = mFuncList->topLevelItem(i);
            item->setCheckState(0, f.Checked ? Qt::Checked : Qt::Unchecked);
            item->setText(0, QString::number(f.Weight));
            item->setText(1, QString::fromStdString(f.Name));
            item->setText(2, QString::fromStdString(f.symbol));
            item->setText(3, QString::number(f.Arity));
            item->setText(4, QString::fromStdString(f.ShortDefinition));
            const QColor colour = f.Checked ? checked_ : unchecked_;
            for (int c = 0; c < 5; ++c) item->setForeground(c, colour);
        }
        if (t.selectedRow() >= 0 && t.selectedRow() < rows)
            mFuncList->setCurrentItem(mFuncList->topLevelItem(t.selectedRow()));
        else
            mFuncList->clearSelection();
    }
    {
        const QSignalBlocker block(cmbShow);
        QStringList entries;
        for (const std::string& e : t.FilterEntries()) entries << QString::fromStdString(e);
        QStringList shown;
        for (int i = 0; i < cmbShow->count(); ++i) shown << cmbShow->itemText(i);
        // The box is refilled only when its entries differ, so an ordinary refresh leaves the
        // entries alone and sets just the current index.
        if (shown != entries) {
            cmbShow->clear();
            cmbShow->addItems(entries);
        }
        cmbShow->setCurrentIndex(t.filter());
    }
    const bool on = t.enabled();
    const FunctionTable::Commands& c = t.commands();
    mAddBt->setEnabled(c.add);
    mEditBt->setEnabled(c.edit);
    mRemoveBt->setEnabled(c.remove);
    mFuncList->setEnabled(c.list);
    cmbShow->setEnabled(on);
    lblShow->setEnabled(on);
    txtSearch->setEnabled(on && t.searchEnabled());
    cmdSearch->setEnabled(txtSearch->isEnabled());
    for (QPushButton* b : cmdAuto) b->setEnabled(on);
    for (QPushButton* b : cmdWeight) b->setEnabled(on);
    frAuto->setEnabled(true);
    for (int i = 0; i < 2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // For function type 1 the arity box stays disabled even when the rest is enabled; the same
        // type has its arity column hidden in sizeColumns().
        const bool box = on && !(t.FunctionType() == 1 && i == 1);
        lblValues[k]->setEnabled(box);
        txtValues[k]->setEnabled(box);
        vsValues[k]->setEnabled(box);
        const QSignalBlocker b1(txtValues[k]);
        const QSignalBlocker b2(vsValues[k]);
        const std::int32_t value = i == 0 ? t.SelectorFunctions() : t.SelectorMaxArity();
        // The maximum must be set before the value, which is computed from it: maximum 20 and
        // number 5 put the bar at 15, the counterpart of the sum in onSpinner().
        vsValues[k]->setMaximum(t.selectorMaximum(i));
        vsValues[k]->setValue(vsValues[k]->maximum() - value);
        // Text that already matches is left alone, because setText() would move the cursor to the
        // end while the user types. A text like "07" for the number 7 is replaced.
        if (txtValues[k]->text() != QString::number(value)) txtValues[k]->setText(QString::number(value));
    }
    // This has to follow the loop over cmdAuto, which would otherwise switch the Default button on
    // again.
    if (t.FunctionType() == 1) cmdAuto[1]->setEnabled(false);
    refreshing_ = false;
}

void ctlFunctionList::sizeColumns()
{
    // The list's own width: its viewport follows only after the list's resize.
    const int width = std::max(0, mFuncList->width() - 2 * mFuncList->frameWidth() - 24);
    const bool udf = table_.FunctionType() == 1;
    // The definition column takes what the others leave.
    const int shares[4] = {12, udf ? 43 : 30, 15, udf ? 0 : 15};
    // The shares are percentages, rounded down. A usable width of 500 gives 60, 150, 75 and 75
    // pixels, and 140 remain for the definition; for function type 1 it is 60, 215 and 75, leaving
    // 150.
    for (int c = 0; c < 4; ++c) mFuncList->setColumnWidth(c, width * shares[c] / 100);
    mFuncList->setColumnHidden(3, udf);
}

void ctlFunctionList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizeColumns();
}

}  // namespace TAL4BaseControl
