/*
 * Modal editor for one script function of a run, where kind 1 is a UDF and kind 2 a DDF. Init
 * copies the function into item_ and the fields, ReadControls takes the edits back, and Save and
 * Test both run the function through the script control; Save closes the dialog only when that
 * test passes. While a test runs, busy_ keeps the dialog open and lets only Stop through. The UDF
 * test processes events after each sample, so a click on Stop can set stop_ in the middle of its
 * loop.
 */
#include "TAL4BaseControl/functions/frmScript.h"

#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/functions/ScriptStorage.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SettingsHelpers.h"

#include "ScriptControl/ScriptControl.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/Templates.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <cmath>

namespace TAL4BaseControl {

namespace {

constexpr const char* kObject = "frmScript";

void processEventsOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Blanks around the number are ignored. On unreadable text toInt leaves 0 in value, so only the
// return value tells that case from a typed 0.
bool isWholeNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

// A returned value as the output list shows it.
std::string shown(const qlm::Variant& v)
{
    try {
        return v.toText();
    } catch (const qlm::Error&) {
        return "[object]";
    }
}

std::string sevenDigits(int n)
{
    std::string s = std::to_string(n);
    // 42 becomes 0000042. Testing the size first keeps the unsigned 7 - s.size() from wrapping
    // round for longer numbers, which pass unchanged.
    return s.size() >= 7 ? s : std::string(7 - s.size(), '0') + s;
}

void info(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.AppName("Quillmar");
    prompt.PromptInfo(text);
}

}  // namespace

frmScript::frmScript(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScript"));
    Help::attach(this, "guide/view-script.html");
    setWindowTitle("Script Editor");
    setModal(true);
    QFont ui(QStringLiteral("Tahoma"));
    ui.setStyleHint(QFont::SansSerif);
    setFont(ui);

    txtFunctionHeader = new QLineEdit(this);
    txtFunctionHeader->setObjectName(QStringLiteral("txtFunctionHeader"));
    txtFunctionHeader->setReadOnly(true);
    lblTitle = new QLabel("Definition:", this);
    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    lblArity = new QLabel("Arity:", this);
    txtArity = new QLineEdit(this);
    txtArity->setObjectName(QStringLiteral("txtArity"));
    txtArity->setMaximumWidth(50);
    txtArity->installEventFilter(this);
    txtCode = new QPlainTextEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    QFont code(QStringLiteral("Courier New"));
    code.setStyleHint(QFont::Monospace);
    code.setFixedPitch(true);
    txtCode->setFont(code);
    txtCode->setTabChangesFocus(false);  // Tab goes into the body
    {
        // Stops at 20, 40 and 80 dialog units, one unit a quarter of the
        // dialog font's average character; beyond them every 40 units.
        const double unit = QFontMetricsF(font()).horizontalAdvance(
                                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                            52.0 / 4.0;
        // With an average letter 8 pixels wide, unit is 2, so the stops fall at 40, 80 and 160
        // pixels.
        QTextOption option = txtCode->document()->defaultTextOption();
        option.setTabs({QTextOption::Tab(20 * unit, QTextOption::LeftTab), QTextOption::Tab(40 * unit, QTextOption::LeftTab),
                        QTextOption::Tab(80 * unit, QTextOption::LeftTab)});
        option.setTabStopDistance(40 * unit);
        txtCode->document()->setDefaultTextOption(option);
    }
    lstOutput = new QListWidget(this);
    lstOutput->setObjectName(QStringLiteral("lstOutput"));
    const char* captions[] = {"&Save", "&Cancel", "&Test", "St&op"};
    // The index is what onButton switches on: 0 Save, 1 Cancel, 2 Test, 3 Stop. A change in the
    // order of the captions has to be matched there and wherever cmdControl is indexed.
    for (int i = 0; i < 4; ++i) {
        cmdControl[static_cast<std::size_t>(i)] = new QPushButton(captions[i], this);
        // Push buttons in a QDialog are auto-default, so without this Enter in a line edit could
        // press one of them.
        cmdControl[static_cast<std::size_t>(i)]->setAutoDefault(false);
        connect(cmdControl[static_cast<std::size_t>(i)], &QPushButton::clicked, this, [this, i] { onButton(i); });
    }
    // textEdited reports the user's typing but not setText, so the corrections onArityEdited
    // writes back do not call it again.
    connect(txtArity, &QLineEdit::textEdited, this, [this] { onArityEdited(); });

    auto* top = new QGridLayout;
    top->addWidget(txtFunctionHeader, 0, 0, 1, 4);
    top->addWidget(lblTitle, 1, 0);
    top->addWidget(txtTitle, 1, 1);
    top->addWidget(lblArity, 1, 2);
    top->addWidget(txtArity, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : cmdControl) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(txtCode, 3);
    layout->addWidget(lstOutput, 2);
    layout->addLayout(buttons);
    resize(640, 520);
}

frmScript::~frmScript() = default;

std::string frmScript::Code() const { return txtCode->toPlainText().toStdString(); }
void frmScript::setCode(const std::string& code)
{
    txtCode->setPlainText(QString::fromStdString(code).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}
std::string frmScript::Arity() const { return txtArity->text().toStdString(); }
void frmScript::setArity(const std::string& arity) { txtArity->setText(QString::fromStdString(arity)); }
std::string frmScript::Title() const { return txtTitle->text().toStdString(); }
void frmScript::setTitle(const std::string& title) { txtTitle->setText(QString::fromStdString(title)); }

void frmScript::Clear()
{
    txtCode->clear();
    ClearOutput();
}

void frmScript::Init(std::int32_t kind, const std::shared_ptr<TAL4objs::Run>& run, const TAL4objs::FunctionItem& item,
                     bool isNew)
{
    try {
        run_ = run;
        item_ = item;
        kind_ = kind;
        saved_ = false;
        setWindowTitle(QString::fromStdString("Edit " + item.symbol));
        // Fills the body of a new function from the template for the run's problem category, or
        // for category 0 when there is no run.
        const auto body = [&](const char* name) {
            TAL4Utilities::Templates templates;
            const std::int32_t category = run ? run->ProblemCategory() : 0;
            templates.Init(category);
            setCode(templates.GetTemplateXmlByCategory(name, category));
        };
        if (kind == 1) {
            if (isNew) body("UDFbody");
            else WriteControls();
            lblArity->setEnabled(false);
            // Set after WriteControls, which shows the stored arity: a UDF takes no arguments, and
            // the header built below reads this field and ends in "()".
            txtArity->setText("0");
            txtArity->setEnabled(false);
            cmdControl[3]->setVisible(true);
            UpdateFunctionHeader();
        } else if (kind == 2) {
            if (isNew) body("DDFbody");
            else WriteControls();
            lblArity->setEnabled(true);
            txtArity->setEnabled(true);
            // A DDF test makes a single call, so there is no loop for Stop to leave.
            cmdControl[3]->setVisible(false);
        } else {
            lblArity->setEnabled(false);
            txtArity->setEnabled(false);
        }
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
    }
}

// Builds the parameter list from the arity field: 3 gives "(x0,x1,x2)" and 0 gives "()".
// Unreadable text in the field is replaced by 0, and the list also goes into item_ so that it
// matches the header on screen.
void frmScript::UpdateFunctionHeader()
{
    int arity = 0;
    if (!isWholeNumber(txtArity->text(), arity)) {
        txtArity->setText("0");
        arity = 0;
    }
    std::string params = "(";
    for (int i = 0; i < arity; ++i) params += (i ? ",x" : "x") + std::to_string(i);
    params += ")";
    txtFunctionHeader->setText(QString::fromStdString("function " + item_.symbol + params));
    item_.ParameterList = params;
}

// Save and Test both pass through here, so item_ holds the edited values even if Cancel follows a
// test; saved_ tells the two endings apart. UpdateFunctionHeader runs first because it leaves a
// readable number in the arity field.
void frmScript::ReadControls()
{
    UpdateFunctionHeader();
    int arity = 0;
    isWholeNumber(txtArity->text(), arity);
    item_.Arity = arity;
    item_.Body = Code();
    item_.ShortDefinition = Title();
}

void frmScript::WriteControls()
{
    txtArity->setText(QString::number(item_.Arity));
    setCode(item_.Body);
    txtTitle->setText(QString::fromStdString(item_.ShortDefinition));
    UpdateFunctionHeader();
}

void frmScript::onArityEdited()
{
    int value = 0;
    // A box in the making (empty, a lone minus) keeps its text; the head
    // follows at the next test.
    if (!isWholeNumber(txtArity->text(), value)) return;
    // Holds the typed arity within 1 to 4: 7 becomes 4, and 0 or -3 becomes 1.
    if (value > 4) txtArity->setText("4");
    else if (value < 1) txtArity->setText("1");
    UpdateFunctionHeader();
}

bool frmScript::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtArity && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Tab and key presses with Ctrl or Alt skip the numeric filter, so moving the focus and
        // shortcuts such as paste still work in the field.
        if (text.size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && text[0] != '\t') {
            const auto code = static_cast<std::int16_t>(text.at(0).unicode());
            if (NumericValidationHelpers::SignedIntegerKeyFilter(code) == 0) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmScript::onButton(int index)
{
    // A test in progress only takes Stop; nothing starts a second one.
    if (busy_ && index != 3) return;
    try {
        switch (index) {
        case 0: {
            // A Stop left over from an earlier test would otherwise end this one after its first
            // sample.
            stop_ = false;
            if (kind_ != 1 && kind_ != 2) break;
            ReadControls();
            const bool passed = kind_ == 1 ? TestUDF() : TestDDF();
            if (passed) {
                saved_ = true;
                QDialog::accept();
            }
            break;
        }
        case 1:
            stop_ = false;
            saved_ = false;
            QDialog::reject();
            break;
        case 2:
            stop_ = false;
            ReadControls();
            if (kind_ == 1) TestUDF();
            else if (kind_ == 2) TestDDF();
            break;
        case 3:
            // This click can arrive from inside the event processing of TestUDF. It only leaves
            // the mark; the loop there ends itself at its next check.
            stop_ = true;
            return;
        default: break;
        }
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdControl_Click");
    }
    if (!busy_) EndBusy();
}

std::string frmScript::Describe(const qlm::Error& error) const
{
    // The control does not exist yet if the first test fails before creating it, so its error
    // object may be absent.
    return ScriptTests::Describe(error, sctFunc_ ? &sctFunc_->Error() : nullptr);
}

void frmScript::CheckResult(const qlm::Variant& result) const { ScriptTests::CheckResult(result, kObject); }

bool frmScript::TestUDF()
{
    BeginBusy();
    ClearOutput();
    // Lets the disabled buttons and the emptied list be drawn before the work starts.
    processEventsOnce();
    AddOutputLine("Testing script...");
    // Number of the sample in work, raised only after that sample has passed. If the third one
    // fails, evaluated is 2 and the error line names sample 3.
    int sample = 1;
    try {
        ScriptStorage storage;
        storage.Init(item_, *run_, 1);
        if (!sctFunc_) sctFunc_ = ScriptControl::create();
        sctFunc_->Reset();
        sctFunc_->SetLanguage("JScript");
        sctFunc_->SetTimeout(FitnessFunctionHelpers::ScriptTimeout(*run_));
        sctFunc_->ClearError();
        sctFunc_->AddCode(storage.GetUDFScript());
        AddOutputLine("Running against the Training Set...");
        Hourglass hourglass;
        std::string call;
        int evaluated = 0;
        bool stopped = false;
        while (storage.GetNextUdfCallPlusData(call)) {
            const qlm::Variant result = sctFunc_->Eval(call);
            // The value is listed before it is checked, so a rejected result can still be seen
            // above the error. CheckResult returns nothing; it can refuse a value only by
            // throwing.
            AddOutputLine("Sample " + sevenDigits(sample) + " - Result: " + shown(result));
            CheckResult(result);
            ++evaluated;
            if (stop_) {
                stopped = true;
                break;
            }
            processEventsOnce();
            // The Stop click is delivered while events are processed, so the mark is looked at
            // again before the next sample is evaluated.
            if (stop_) {
                stopped = true;
                break;
            }
            ++sample;
        }
        AddOutputLine("Evaluated " + std::to_string(evaluated) + " samples without errors.");
        // A stopped test has not seen every record: it proves nothing.
        AddOutputLine(stopped ? "The test was stopped." : "The function is valid.");
        EndBusy();
        // False after a stop keeps Save from closing the dialog on a function that was tested only
        // in part.
        return !stopped;
    } catch (const qlm::Error& e) {
        EndBusy();
        AddOutputLine(Describe(e) + " - Sample " + std::to_string(sample));
        AddOutputLine("Invalid function.");
        return false;
    }
}

bool frmScript::TestDDF()
{
    BeginBusy();
    ClearOutput();
    processEventsOnce();
    const QString arityText = txtArity->text().trimmed();
    int arity = 0;
    // ReadControls has already turned unreadable text into 0, so such input is refused here as
    // well.
    if (arityText.isEmpty() || arityText == "0") {
        EndBusy();
        info("Arity is invalid. Please provide a value between 1 and 4");
        txtArity->setFocus();
        return false;
    }
    if (!isWholeNumber(arityText, arity)) {
        EndBusy();
        info("Invalid arity.");
        txtArity->setFocus();
        return false;
    }
    AddOutputLine("Testing DDF...");
    try {
        item_.ItemType = TAL4objs::ftDDF;
        ScriptStorage storage;
        storage.Init(item_, *run_, 1);
        if (!sctFunc_) sctFunc_ = ScriptControl::create();
        sctFunc_->Reset();
        sctFunc_->SetAllowUI(false);
        sctFunc_->SetLanguage("JScript");
        sctFunc_->SetTimeout(FitnessFunctionHelpers::ScriptTimeout(*run_));
        sctFunc_->ClearError();
        sctFunc_->AddCode(storage.GetDDFScript());
        std::string call = item_.symbol + "(";
        // Calls the function once with the arguments 1 up to the arity: for a symbol F and arity 3
        // the call is F(1,2,3).
        for (int i = 1; i <= arity; ++i) call += (i > 1 ? "," : "") + std::to_string(i);
        call += ")";
        CheckResult(sctFunc_->Eval(call));
        AddOutputLine("The DDF is valid.");
        EndBusy();
        return true;
    } catch (const qlm::Error& e) {
        EndBusy();
        AddOutputLine(Describe(e));
        AddOutputLine("Invalid DDF.");
        return false;
    }
}

void frmScript::BeginBusy()
{
    cmdControl[1]->setEnabled(false);
    cmdControl[2]->setEnabled(false);
    cmdControl[0]->setEnabled(false);
    busy_ = true;
}

void frmScript::EndBusy()
{
    cmdControl[1]->setEnabled(true);
    cmdControl[2]->setEnabled(true);
    cmdControl[0]->setEnabled(true);
    busy_ = false;
}

void frmScript::AddOutputLine(const std::string& line)
{
    // A full list is emptied and started again, so a long test keeps its latest lines and drops
    // the earlier ones.
    if (lstOutput->count() >= kMaxOutputLines) lstOutput->clear();
    lstOutput->addItem(QString::fromStdString(line));
    lstOutput->setCurrentRow(lstOutput->count() - 1);
}

void frmScript::ClearOutput() { lstOutput->clear(); }

void frmScript::reject()
{
    // Escape also ends up here. Closing is refused during a test because the test's loop is still
    // running on this dialog's members.
    if (busy_) return;
    saved_ = false;
    QDialog::reject();
}

void frmScript::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace TAL4BaseControl
