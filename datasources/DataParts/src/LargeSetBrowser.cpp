/*
 * Shows the result of a database query, a ready recordset or an in-memory data set in a grid,
 * optionally as tab-separated text, with a third tab for the SQL. ShownRecords reads a recordset
 * forward in batches and keeps typed values; display and showTable hand it to the model and the
 * view. ShowData validates the connection, generates or takes the statement, executes it, and
 * records the connection and an XML state that Update and Fill later start from. Data trees reach
 * the browser through a weak handle whose actions arrive in DoAction.
 */
#include "DataParts/LargeSetBrowser.h"

#include "DataParts/DataSetBrowser.h"
#include "DataParts/Utility.h"
#include "DataParts/frmDataSourceConnection.h"
#include "DataAccess/DataAccess.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/EventArgs.h"
#include "DataPartsLib/SQLAnalyser.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4Utilities/XMLShared.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/RowsFill.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <vector>

namespace DataParts {

namespace {

constexpr const char* kSettingsSection = "LargeSetBrowser";
constexpr const char* kShowTextKey = "ShowText";
constexpr int kBatch = 512;

// Formats with the default locale's decimal sign, without thousands separators and with up to 15
// significant digits. The 15 digits hide binary rounding: 0.1 + 0.2, stored as
// 0.30000000000000004, reads as 0.3.
QString userNumber(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

}  // namespace

// The records of one result, read forward from the recordset as the grid
// scrolls and kept with their types: numbers as doubles, texts aside.
class ShownRecords : public BrowserTable {
public:
    enum Kind : std::uint8_t { Null, Number, Boolean, Date, Text };

    // The recordset must not be null. The names are collected before the first fetch because fetch
    // takes the number of columns from names_. Reading one batch at once gives the grid rows to
    // show before it asks for more.
    explicit ShownRecords(std::shared_ptr<DataAccess::Recordset> rec) : rec_(std::move(rec))
    {
        for (const auto& f : rec_->Fields()) names_.push_back(f.Name);
        fetch(kBatch);
    }
    // Values handed over whole (a data set shown as records).
    ShownRecords(std::vector<std::string> names, std::vector<double> numbers, std::int64_t rows)
        : names_(std::move(names)), numbers_(std::move(numbers)), kinds_(numbers_.size(), Number), rows_(rows)
    {
    }

    int columnCount() const override { return static_cast<int>(names_.size()); }
    // The count is kept in 64 bits but the table interface works with int, so it is clamped rather
    // than allowed to wrap to a negative number.
    int rowCount() const override { return static_cast<int>(std::min<std::int64_t>(rows_, INT32_MAX)); }
    QString header(int column) const override { return QString::fromStdString(names_[static_cast<std::size_t>(column)]); }
    QVariant value(int row, int column) const override { return QString::fromStdString(text(row, static_cast<std::size_t>(column))); }
    bool isNumber(int row, int column) const override { return kind(row, static_cast<std::size_t>(column)) == Number; }
    // A data set handed over whole has no recordset, so this answers false and nothing goes on to
    // fetch, which uses rec_ without a test of its own.
    bool canFetchMore() const override { return rec_ && !rec_->IsEOF(); }
    void fetchMore() override { fetch(kBatch); }

    // Reads until `rows` records are held (negative: all of them).
    void fetchUpTo(std::int64_t rows)
    {
        while (canFetchMore() && (rows < 0 || rows_ < rows)) fetch(rows < 0 ? 1 << 16 : std::min<std::int64_t>(rows - rows_, 1 << 16));
    }
    std::int64_t rows() const { return rows_; }
    // All records of the result: those held and, once read to the end, every one.
    std::int64_t RecordCount() const { return rec_ ? rec_->RecordCount() : rows_; }
    const std::vector<std::string>& names() const { return names_; }
    Kind kind(std::int64_t row, std::size_t column) const { return static_cast<Kind>(kinds_[at(row, column)]); }
    double number(std::int64_t row, std::size_t column) const { return numbers_[at(row, column)]; }
    std::vector<double> takeNumbers() { return std::move(numbers_); }

    // The value as the user reads it: numbers in the user's format, NULL empty.
    std::string text(std::int64_t row, std::size_t column) const
    {
        // One index serves both arrays: kinds_ tells how the double in numbers_ is to be read, as
        // a plain value, a truth value, a date serial or a position in texts_.
        const std::size_t i = at(row, column);
        switch (kinds_[i]) {
        case Number: return userNumber(numbers_[i]).toStdString();
        case Boolean: return numbers_[i] != 0 ? "True" : "False";
        case Date: return qlm::Variant(qlm::DateValue{numbers_[i]}).toText();
        case Text: return texts_[static_cast<std::size_t>(numbers_[i])];
        default: return {};
        }
    }
    // Valid only for a cell whose kind is Text. For other kinds the stored double is a value and
    // not an index into texts_, so callers check kind first, as getDatasSet does.
    const std::string& rawText(std::int64_t row, std::size_t column) const
    {
        return texts_[static_cast<std::size_t>(numbers_[at(row, column)])];
    }

private:
    // Cells lie row after row. With 3 columns, row 2 and column 1 (both counted from 0) are at 2 *
    // 3 + 1 = 7. The row is widened before the multiplication, so large results don't overflow an
    // int.
    std::size_t at(std::int64_t row, std::size_t column) const
    {
        return static_cast<std::size_t>(row) * names_.size() + column;
    }
    // Appends up to count records and stops early at the end of the recordset. Reading goes
    // forward only, so each record's values must all be stored before MoveNext. The row is counted
    // after its last cell, which keeps rows_ times the column count equal to the length of
    // numbers_.
    void fetch(std::int64_t count)
    {
        const std::size_t n = names_.size();
        for (std::int64_t k = 0; k < count && !rec_->IsEOF(); ++k) {
            for (std::size_t f = 0; f < n; ++f) {
                const qlm::Variant v = rec_->Value(f);
                switch (v.type()) {
                // Null and Empty are stored alike and can't be told apart afterwards. The 0 is
                // only a filler that keeps the cell's place in the row.
                case qlm::VarType::Null:
                case qlm::VarType::Empty: push(Null, 0); break;
                case qlm::VarType::Boolean: push(Boolean, v.toBool() ? 1 : 0); break;
                case qlm::VarType::Date: push(Date, v.toDate().serial); break;
                case qlm::VarType::Text:
                    // The index is pushed before the text is appended, because the current size is
                    // the position the text is about to get: with 4 texts held, the new one
                    // becomes number 4.
                    push(Text, static_cast<double>(texts_.size()));
                    texts_.push_back(v.toText());
                    break;
                default: push(Number, v.toDouble()); break;
                }
            }
            ++rows_;
            rec_->MoveNext();
        }
    }
    // The only place where cells are appended, so numbers_ and kinds_ keep the same length and one
    // index fits both.
    void push(Kind kind, double value)
    {
        kinds_.push_back(kind);
        numbers_.push_back(value);
    }

    // Null when the records came from a data set; RecordCount then falls back to rows_.
    std::shared_ptr<DataAccess::Recordset> rec_;
    std::vector<std::string> names_;
    std::vector<double> numbers_;  // rows x columns; a text's index for Text
    // Must stay declared after numbers_: members are initialised in declaration order, and the
    // data set constructor sizes this array from numbers_ once that has been filled.
    std::vector<std::uint8_t> kinds_;
    std::vector<std::string> texts_;
    std::int64_t rows_ = 0;
};

namespace {

// What a data tree holds of the browser: it outlives no browser.
class BuddyHandle : public DataPartsLib::IDataElementBuddy {
public:
    explicit BuddyHandle(LargeSetBrowser* browser) : browser_(browser) {}
    bool Active() const override
    {
        const LargeSetBrowser* b = browser_.data();
        return b != nullptr && b->Active();
    }
    void setActive(bool value) override
    {
        if (LargeSetBrowser* b = browser_.data()) b->setActive(value);
    }
    // Answers without touching the browser, so the key is still available after the browser is
    // gone. It is the same for every handle, so a collection keyed by it can hold only one of
    // them.
    std::string BuddyKey() const override { return LargeSetBrowser::kClassName; }
    void AddBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) override
    {
        if (LargeSetBrowser* b = browser_.data()) b->AddBuddy(buddy);
    }
    void RemoveBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) override
    {
        if (LargeSetBrowser* b = browser_.data()) b->RemoveBuddy(buddy);
    }
    void Dispose() override
    {
        if (LargeSetBrowser* b = browser_.data()) b->Dispose();
    }
    void DoAction(const std::string& action, const std::shared_ptr<DataPartsLib::DataTreeEventArgs>& e) override
    {
        if (LargeSetBrowser* b = browser_.data()) b->DoAction(action, e);
    }

private:
    // Turns null by itself when the browser is destroyed. A tree may therefore keep its shared
    // handle longer: calls then do nothing and Active answers false.
    QPointer<LargeSetBrowser> browser_;
};

// Lines are not wrapped, so that one record stays on one line in the text tab. The SQL box
// switches wrapping back on after it is created.
QPlainTextEdit* monospaceBox(QWidget* parent, const char* name)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    return box;
}

QFrame* separatorLine(QWidget* parent, int index)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Line1_%1").arg(index));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

LargeSetBrowser::LargeSetBrowser(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kClassName));
    sstData_ = new QTabWidget(this);
    sstData_->setObjectName(QStringLiteral("sstData"));

    auto* gridTab = new QWidget;
    dgData_ = new QTableView(gridTab);
    dgData_->setObjectName(QStringLiteral("dgData"));
    dgData_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgData_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is set once from the font and is not measured per row, which would cost time on
    // large results.
    dgData_->verticalHeader()->setDefaultSectionSize(dgData_->fontMetrics().height() + 6);
    model_ = new DataSetBrowserModel(this);
    auto* gridLayout = new QVBoxLayout(gridTab);
    // 250 twips across and 550 down at 15 twips a pixel, shared out.
    gridLayout->setContentsMargins(8, 18, 8, 18);
    gridLayout->addWidget(dgData_);

    auto* textTab = new QWidget;
    chkShowText_ = new QCheckBox(QStringLiteral("Show text"), textTab);
    chkShowText_->setObjectName(QStringLiteral("chkShowText"));
    txtData_ = monospaceBox(textTab, "txtData");
    txtData_->setReadOnly(true);
    Line1_[0] = separatorLine(textTab, 0);
    Line1_[1] = separatorLine(textTab, 1);
    auto* textLayout = new QVBoxLayout(textTab);
    textLayout->addWidget(chkShowText_);
    textLayout->addWidget(Line1_[0]);
    textLayout->addWidget(txtData_, 1);
    textLayout->addWidget(Line1_[1]);

    auto* sqlTab = new QWidget;
    chkIgnoreTree_ = new QCheckBox(QStringLiteral("Ignore tree selection"), sqlTab);
    chkIgnoreTree_->setObjectName(QStringLiteral("chkIgnoreTree"));
    txtSQL_ = monospaceBox(sqlTab, "txtSQL");
    txtSQL_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    cmdUpdate_ = new QPushButton(QStringLiteral("Update"), sqlTab);
    cmdUpdate_->setObjectName(QStringLiteral("cmdUpdate"));
    Line1_[2] = separatorLine(sqlTab, 2);
    Line1_[3] = separatorLine(sqlTab, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdUpdate_);
    auto* sqlLayout = new QVBoxLayout(sqlTab);
    sqlLayout->addWidget(chkIgnoreTree_);
    sqlLayout->addWidget(Line1_[2]);
    sqlLayout->addWidget(txtSQL_, 1);
    sqlLayout->addWidget(Line1_[3]);
    sqlLayout->addLayout(buttons);

    sstData_->addTab(gridTab, QStringLiteral("Grid "));
    sstData_->addTab(textTab, QStringLiteral("Text "));
    sstData_->addTab(sqlTab, QStringLiteral("SQL"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sstData_);

    // A setting that can't be read must not keep the browser from being built; the box then stays
    // unchecked.
    try {
        chkShowText_->setChecked(TAL4Utilities::RegistryShared().RegGetSetting(kSettingsSection, kShowTextKey, "0") == "1");
    } catch (...) {
        Utility::ReportCaught("LargeSetBrowser_Initialize");
    }
    // Stays disabled until showData knows the connection and whether editing the SQL is allowed.
    chkIgnoreTree_->setEnabled(false);
    applyIgnoreTreeRule();
    // Kept as a replaceable function so that showData doesn't depend on the dialog itself. A null
    // result means the dialog was closed without OK.
    dialogRunner_ = [](QWidget* owner, const DataPartsLib::ConnectionInfo& edit) -> std::shared_ptr<DataPartsLib::ConnectionInfo> {
        frmDataSourceConnection dialog(owner);
        dialog.setConnection(edit);
        dialog.exec();
        return dialog.OKPressed() ? dialog.Connection() : nullptr;
    };

    // Uses clicked, which Qt emits for user actions and not for setChecked, so restoring the box
    // from the settings above doesn't write the setting back.
    connect(chkShowText_, &QCheckBox::clicked, this, [this] {
        try {
            TAL4Utilities::RegistryShared().RegSaveSetting(kSettingsSection, kShowTextKey, chkShowText_->isChecked() ? "1" : "0");
        } catch (...) {
            Utility::ReportCaught("LargeSetBrowser_chkShowText_Click");
        }
    });
    // Uses toggled, which is also emitted when code changes the box, so showData unticking it
    // updates the SQL field and the button as well.
    connect(chkIgnoreTree_, &QCheckBox::toggled, this, [this] {
        try {
            applyIgnoreTreeRule();
        } catch (...) {
            Utility::ReportCaught("LargeSetBrowser_chkIgnoreTree_Click");
        }
    });
    connect(cmdUpdate_, &QPushButton::clicked, this, [this] {
        try {
            cmdUpdate_Click();
        } catch (...) {
            Utility::ReportCaught("LargeSetBrowser_cmdUpdate_Click");
        }
    });
}

// The view lets go of the model while both still exist. The child objects are deleted only later,
// in the base class destructor, when this class's own members are already gone.
LargeSetBrowser::~LargeSetBrowser() { dgData_->setModel(nullptr); }

void LargeSetBrowser::setBrowserEnabled(bool value)
{
    setEnabled(value);
    sstData_->setEnabled(value);
}

bool LargeSetBrowser::HasRecords() const { return shown_ != nullptr; }

// The SQL field can be edited only if the tree is ignored and editing is allowed; the Update
// button follows the check box alone.
void LargeSetBrowser::applyIgnoreTreeRule()
{
    const bool ignore = chkIgnoreTree_->isChecked();
    txtSQL_->setReadOnly(!(ignore && allowSQLEdit_));
    txtSQL_->setEnabled(ignore && allowSQLEdit_);
    cmdUpdate_->setEnabled(ignore);
}

void LargeSetBrowser::ShowData(const std::shared_ptr<DataPartsLib::ConnectionInfo>& connInfo,
                               const DataPartsLib::DataSourceItemPtr& dsTable,
                               const DataPartsLib::DataSourceItemsPtr& dsColumns, std::int32_t showNumRows)
{
    try {
        showData(connInfo, dsTable, dsColumns, showNumRows);
    } catch (const qlm::Error& e) {
        // HandleError answers whether the error was dealt with; if not, the caller gets it.
        // Exceptions of other types pass straight through.
        if (!Utility::HandleError(e, "LargeSetBrowser_ShowData")) throw;
    }
}

void LargeSetBrowser::showData(const std::shared_ptr<DataPartsLib::ConnectionInfo>& given,
                               const DataPartsLib::DataSourceItemPtr& dsTable,
                               const DataPartsLib::DataSourceItemsPtr& dsColumns, std::int32_t showNumRows)
{
    if (!given) qlm::raise(91, kSource, "Object variable or With block variable not set: no connection.");
    std::shared_ptr<DataPartsLib::ConnectionInfo> connInfo = given;
    if (!connInfo->Validate()) {
        // A source restored without its password: the user gives it.
        std::shared_ptr<DataPartsLib::ConnectionInfo> answered;
        // Only once the fields are complete and the source itself said no.
        const bool refused = connInfo->Error().rfind("Error connecting to the data source.", 0) == 0;
        // Asking for a password makes sense only if the source refused the connection, a
        // connection text exists, no password was given and this kind of source needs one. In all
        // other cases the connection's own error message is shown and the grid is left as it was.
        if (refused && !connInfo->Connection().empty() && connInfo->Password().empty() && Utility::NeedsPassword(*connInfo))
            answered = dialogRunner_(this, *connInfo);
        if (!answered) {
            Utility::ShowMessage(connInfo->Error(), 16);
            return;
        }
        // The answer goes into a copy, so the caller's object keeps its own user and password.
        // Only these two values are taken over; other changes made in the dialog are dropped.
        connInfo = std::make_shared<DataPartsLib::ConnectionInfo>(*given);
        connInfo->setUserId(answered->UserId());
        connInfo->setPassword(answered->Password());
        if (!connInfo->Validate()) {
            Utility::ShowMessage(connInfo->Error(), 16);
            return;
        }
    }
    Utility::Hourglass wait;
    // A text file's format goes to the provider with the connection; the
    // statement is then always the generated one.
    if (connInfo->Driver() == 0 && !connInfo->Schema().empty()) {
        chkIgnoreTree_->setChecked(false);
        chkIgnoreTree_->setEnabled(false);
    } else {
        chkIgnoreTree_->setEnabled(allowSQLEdit_);
    }
    // Called directly as well, because toggled is emitted only when the box really changes and the
    // rule must also hold when it didn't.
    applyIgnoreTreeRule();

    const DataAccess::ConnectionPtr connection = connInfo->Open(true);
    std::string sql;
    // Stays -1 for a statement typed by the user, the same value cmdUpdate_Click passes. A
    // generated statement gets the limit the analyser works out for it.
    std::int64_t cap = -1;
    if (chkIgnoreTree_->isChecked()) {
        sql = txtSQL_->toPlainText().toStdString();
    } else {
        auto analyser = std::make_shared<DataPartsLib::SQLAnalyser>();
        analyser->Init({qlm::Variant(connection), qlm::Variant(connInfo),
                        qlm::Variant(dsColumns ? dsColumns : std::make_shared<DataPartsLib::DataSourceItems>())});
        sql = analyser->Create(showNumRows);
        cap = analyser->RowLimit(showNumRows);
        // The generated statement is put in the SQL tab, where it can serve as the starting point
        // once the tree selection is ignored.
        txtSQL_->setPlainText(QString::fromStdString(sql));
    }
    display(connection->Execute(sql, cap), *connInfo, showNumRows);

    // Reached only after the statement ran and its result was displayed. If something throws
    // earlier, Update and Fill still work with the previous connection and state.
    shownConnection_ = connInfo;
    // Fill reads this text back: it expects the row limit as the first attribute of the root and
    // the three objects under these element names, so both places must change together.
    state_ = std::string("<") + kClassName + " showNumRows='" + std::to_string(showNumRows) + "'>" + "<connInfo>" +
             Utility::SerializeObject(connInfo.get()) + "</connInfo>" + "<dsTable>" + Utility::SerializeObject(dsTable.get()) +
             "</dsTable>" + "<dsColumns>" + Utility::SerializeObject(dsColumns.get()) + "</dsColumns>" + "</" + kClassName + ">";
}

// Builds the text before the table goes to the grid, so records read for the text are already
// counted when the model receives the table and it needn't be told that the table grew.
void LargeSetBrowser::display(const std::shared_ptr<DataAccess::Recordset>& rec,
                              const DataPartsLib::ConnectionInfo& connection, std::int32_t rowLimit)
{
    if (!rec) {
        showTable(nullptr);
        txtData_->clear();
    } else {
        auto table = std::make_shared<ShownRecords>(rec);
        if (chkShowText_->isChecked() && table->rows() > 0) {
            // As the recordset's GetString gives it: tab between values,
            // CR LF after each record, at most the row limit of them.
            table->fetchUpTo(rowLimit);
            // The first batch may hold more than the limit. With a limit of 100 and 512 records
            // held, nothing more is read and 100 are written; with 1000, another 488 are read if
            // the result has them. A negative limit writes everything.
            const std::int64_t rows = rowLimit < 0 ? table->rows() : std::min<std::int64_t>(rowLimit, table->rows());
            std::string text;
            for (std::int64_t r = 0; r < rows; ++r) {
                for (std::size_t c = 0; c < table->names().size(); ++c) {
                    if (c > 0) text += '\t';
                    text += table->text(r, c);
                }
                text += "\r\n";
            }
            txtData_->setPlainText(QString::fromStdString(text));
        } else {
            txtData_->clear();
        }
        showTable(table);
    }
    // Kept so that ClearData can tell whether a given connection is the one on display.
    shownConnectionText_ = Utility::SerializeObject(&connection);
}

void LargeSetBrowser::showTable(const std::shared_ptr<ShownRecords>& table)
{
    shown_ = table;
    model_->setTable(table);
    if (!table) {
        dgData_->setModel(nullptr);
        return;
    }
    // The view was detached if nothing was shown before. The model has to be in place before the
    // widths are set, since they apply to the view's columns.
    if (dgData_->model() != model_) dgData_->setModel(model_);
    // Every column at least as wide as its name.
    QHeaderView* header = dgData_->horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    for (int c = 0; c < table->columnCount(); ++c)
        dgData_->setColumnWidth(c, std::max(header->defaultSectionSize(), metrics.horizontalAdvance(table->header(c)) + margin));
}

// Runs the text of the SQL field as it stands on the connection of the last successful ShowData,
// without a row limit. state_ is not touched, so Fill goes back to what ShowData showed. As this
// runs from a button click, an unhandled error ends in a message and is not thrown on.
void LargeSetBrowser::cmdUpdate_Click()
{
    try {
        if (!shownConnection_) qlm::raise(91, kSource, "Object variable or With block variable not set: nothing was shown yet.");
        Utility::Hourglass wait;
        const DataAccess::ConnectionPtr connection = shownConnection_->Open(true);
        display(connection->Execute(txtSQL_->toPlainText().toStdString(), -1), *shownConnection_, -1);
    } catch (const qlm::Error& e) {
        if (!Utility::HandleError(e, "LargeSetBrowser_cmdUpdate_Click")) Utility::ShowMessage(e.description(), 16);
    }
}

void LargeSetBrowser::ShowRecordset(const std::shared_ptr<DataAccess::Recordset>& rec)
{
    if (!rec) qlm::raise(91, kSource, "Object variable or With block variable not set: no recordset.");
    bool cancel = false;
    // Listeners can set cancel; the grid and the text then stay as they are and AfterDataLoad is
    // not emitted.
    emit BeforeDataLoad(static_cast<std::int32_t>(rec->RecordCount()), cancel);
    if (cancel) return;
    showTable(std::make_shared<ShownRecords>(rec));
    txtData_->clear();
    emit AfterDataLoad(static_cast<std::int32_t>(rec->RecordCount()));
}

// Reads all values first and replaces the grid only at the end, so a cancelled load leaves the old
// content on display. A full load emits the before and after events twice, once around the reading
// and once around the display; cancelling the second one skips only the display and its event.
void LargeSetBrowser::ShowDataset(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet)
{
    try {
        if (!dataSet) qlm::raise(91, kSource, "Object variable or With block variable not set: no data set.");
        const std::int32_t rows = dataSet->Rows();
        bool cancel = false;
        emit BeforeDataLoad(rows, cancel);
        if (cancel) return;
        const std::int32_t columns = dataSet->Columns();
        std::vector<std::string> names;
        for (std::int32_t c = 0; c < columns; ++c) names.push_back(dataSet->GetLabel(c));
        std::vector<double> values;
        // Both factors are widened first: 100000 rows of 50000 columns make 5000000000 values,
        // more than 32 bits can count.
        values.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
        for (std::int32_t r = 0; r < rows; ++r) {
            // GetItem takes the column first, while the values are stored row by row as
            // ShownRecords::at expects.
            for (std::int32_t c = 0; c < columns; ++c) values.push_back(dataSet->GetItem(c, r));
            emit LoadedRecord(r, cancel);
            if (cancel) {
                emit AfterDataLoad(r);
                return;
            }
        }
        auto table = std::make_shared<ShownRecords>(std::move(names), std::move(values), rows);
        // As a recordset shown by ShowRecordset, with its own two events.
        emit BeforeDataLoad(rows, cancel);
        if (!cancel) {
            showTable(table);
            txtData_->clear();
            emit AfterDataLoad(rows);
        }
        emit AfterDataLoad(rows);
    } catch (const qlm::Error& e) {
        if (!Utility::HandleError(e, "LargeSetBrowser_ShowDataset")) throw;
    }
}

std::shared_ptr<TALInterfaces::IDataSet> LargeSetBrowser::GetDatasSet(std::int32_t pSetType)
{
    try {
        return getDatasSet(pSetType);
    } catch (const qlm::Error& e) {
        if (!Utility::HandleError(e, "LargeSetBrowser_GetDatasSet")) throw;
        return nullptr;
    }
}

// Returns null when nothing is shown. Otherwise it reads the rest of the result, checks every cell
// and only then creates the set, so a result with unsuitable values never leaves a half-filled set
// behind.
std::shared_ptr<TALInterfaces::IDataSet> LargeSetBrowser::getDatasSet(std::int32_t pSetType)
{
    if (!shown_) return nullptr;
    Utility::Hourglass wait;
    // The grid holds what it has read; the set takes every record.
    const int before = shown_->rowCount();
    shown_->fetchUpTo(-1);
    // The records were read without the model taking part, so it gets the earlier row count and
    // can tell which rows are new.
    model_->tableGrew(before);
    const std::int64_t rows = shown_->rows();
    const std::size_t columns = shown_->names().size();
    if (rows == 0 || columns == 0) qlm::raise(41023, kSource, "There are no records to make a data set of.");
    // Checked before the row count is cast to 32 bits for FillRows.
    if (rows > INT32_MAX) qlm::raise(6, kSource, "Overflow: too many records for a data set.");
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            const ShownRecords::Kind kind = shown_->kind(r, c);
            // Booleans and dates pass, since they are held as numbers: true becomes 1 and a date
            // its serial value.
            if (kind == ShownRecords::Null || kind == ShownRecords::Text) {
                std::string what = kind == ShownRecords::Null ? "is empty (NULL)"
                                                              : "is the text \"" + shown_->rawText(r, c).substr(0, 15) + "\"";
                // Row and column are reported counting from 1, so the first cell reads as row 1,
                // column 1. A text is cut to its first 15 bytes to keep the message short.
                qlm::raise(qlm::errc::TypeMismatch, kSource,
                           "The value in row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + " (\"" +
                               shown_->names()[c] + "\") " + what + ": a data set holds numbers only.");
            }
        }
    }
    auto set = qlm::query<TALInterfaces::IDataSet>(qlm::createObject("TAL4DataManager.InMemorySet"));
    // The same object is asked for a second interface: set is what the caller receives, fill is
    // used only to load it.
    auto fill = qlm::query<TALInterfaces::IRowsFill>(set);
    if (!set || !fill) qlm::raise(429, kSource, "ActiveX component can't create object: TAL4DataManager.InMemorySet");
    // The grid keeps what it shows; the set gets its own copy.
    std::vector<double> items(static_cast<std::size_t>(rows) * columns);
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) items[static_cast<std::size_t>(r) * columns + c] = shown_->number(r, c);
    fill->FillRows(std::move(items), static_cast<std::int32_t>(columns), shown_->names(), pSetType);
    emit AfterDataLoad(static_cast<std::int32_t>(shown_->RecordCount()));
    return set;
}

// Given a connection, clears only if its serialized form equals that of the one displayed; without
// one, clears regardless. shownConnection_ and state_ are kept, so Update and Fill still work
// afterwards.
void LargeSetBrowser::ClearData(const std::shared_ptr<DataPartsLib::ConnectionInfo>& connInf)
{
    if (connInf && Utility::SerializeObject(connInf.get()) != shownConnectionText_) return;
    showTable(nullptr);
    txtData_->clear();
    shownConnectionText_.clear();
}

bool LargeSetBrowser::IsTypeOf(const std::string& value) const
{
    try {
        return value.find(std::string("<") + kClassName) != std::string::npos;
    } catch (...) {
        return false;
    }
}

// Repeats the last successful ShowData from the saved state; the argument is not used. Before the
// first one there is no state and nothing happens.
bool LargeSetBrowser::Fill(const qlm::ObjectPtr&)
{
    if (state_.empty()) return false;
    const auto doc = TAL4Utilities::XMLShared().GetDomFromString(state_);
    if (!doc) qlm::raise(91, kSource, "Object variable or With block variable not set: the state text is not well-formed XML.");
    const pugi::xml_node root = doc->document_element();
    const auto limit = qlm::number::parseInteger(root.first_attribute().value());
    // The range is checked here because the value is narrowed to 32 bits in the call to ShowData
    // below.
    if (!limit || *limit < INT32_MIN || *limit > INT32_MAX)
        qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the state's row limit is not a whole number.");
    auto connection = std::make_shared<DataPartsLib::ConnectionInfo>();
    auto table = std::make_shared<DataPartsLib::DataSourceItem>();
    auto columns = std::make_shared<DataPartsLib::DataSourceItems>();
    const std::string prefix = std::string("//") + kClassName;
    const auto restore = [&](const char* path, TALInterfaces::ISimpleSerializable* object) {
        const pugi::xml_node node = doc->select_node((prefix + path).c_str()).node();
        // An element that is absent leaves its object as constructed, so ShowData always receives
        // three objects and never a null pointer.
        if (!node) return;
        const std::string text = TAL4Utilities::XMLShared().ToXmlText(node);
        if (!text.empty()) Utility::DeserializeObject(text, object);
    };
    restore("/connInfo/ConnectionInfo", connection.get());
    restore("/dsTable/DataSourceItem", table.get());
    restore("/dsColumns/DataSourceItems", columns.get());
    ShowData(connection, table, columns, static_cast<std::int32_t>(*limit));
    return false;
}

void LargeSetBrowser::AddBuddy(const std::shared_ptr<DataPartsLib::IDataElementBuddy>& buddy)
{
    if (!buddy) qlm::raise(91, kSource, "Object variable or With block variable not set: no buddy.");
    // The map exists only while it has entries: it is created by the first buddy and dropped by
    // RemoveBuddy with the last.
    if (!buddies_) buddies_.emplace();
    // emplace doesn't replace an existing entry, so a second buddy with the same key is refused
    // and the first one stays.
    if (!buddies_->emplace(buddy->BuddyKey(), buddy).second)
        qlm::raise(457, kSource, "This key is already associated with an element of this collection");
}

void LargeSetBrowser::RemoveBuddy(const std::shared_ptr<DataPartsLib::IDataElementBuddy>& buddy)
{
    if (!buddy) qlm::raise(91, kSource, "Object variable or With block variable not set: no buddy.");
    if (!buddies_) qlm::raise(91, kSource, "Object variable or With block variable not set: there are no buddies.");
    if (buddies_->erase(buddy->BuddyKey()) == 0) qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    if (buddies_->empty()) buddies_.reset();
}

// A changed column selection reloads the data just like a direct request. A changed or deleted
// source clears the grid only if its hash code matches the shown connection. Unknown actions are
// ignored, as are data requests without arguments.
void LargeSetBrowser::DoAction(const std::string& action, const std::shared_ptr<DataPartsLib::DataTreeEventArgs>& e)
{
    if (action == "ShowData" || action == "SelectedColumnsChanged") {
        if (e) ShowData(e->Connection(), e->Table(), e->Columns(), e->MaxRows());
    } else if (action == "ClearData") {
        ClearData();
    } else if (action == "DataSourceChanged" || action == "DataSourceDeleted") {
        if (shownConnection_ && e && e->Connection() && e->Connection()->HashCode() == shownConnection_->HashCode()) ClearData();
    }
}

std::shared_ptr<DataPartsLib::IDataElementBuddy> LargeSetBrowser::AsBuddy()
{
    // Created on first use and then reused, so each caller gets the same object. The handle refers
    // back weakly, so the two don't keep each other alive.
    if (!handle_) handle_ = std::make_shared<BuddyHandle>(this);
    return handle_;
}

void LargeSetBrowser::SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler)
{
    // The handler is passed on to Utility and not kept per browser; HandleError is called there
    // too.
    Utility::SetErrorHandler(pErrorHandler);
}

}  // namespace DataParts
