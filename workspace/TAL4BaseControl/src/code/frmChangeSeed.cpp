/*
 * Lets the user edit the seed of a run's current model as text, test it, and add a neutral gene.
 * Init stores the run and loads the model into the controls, and it must come before the other
 * actions because they reach the model through that run. Test, OK and Add Neutral Gene parse the
 * text back into the same model and then reload the controls from it. frmChangeSeedRand adds a
 * grid of numerical constants per gene, whose edits go straight to the model. A factory registered
 * during static initialization picks the dialog by algorithm number.
 */
#include "TAL4BaseControl/code/frmChangeSeed.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/code/JSGrid.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"

#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace TAL4BaseControl {

namespace {

constexpr const char* kObject = "frmChangeSeed";
constexpr std::int32_t kLimit = 2049;  // a chromosome holds at most 2048 positions

// Raises an error for a missing key and also when there is no configuration at all, so the result
// is always a value that was really set.
std::string setting(const std::string& key)
{
    auto config = Library::configuration();
    auto settings = config ? config->AppSettings() : nullptr;
    if (!settings || !settings->contains(key)) qlm::raise(5, kObject, "The setting " + key + " is missing.");
    return settings->item(key).toText();
}

// An absent resource table and an empty text both lead to the fallback, so a caption is never
// blank through a missing entry.
QString resource(const std::string& key, const char* fallback)
{
    if (auto resources = Library::resources()) {
        const std::string text = resources->GetString(key);
        if (!text.empty()) return QString::fromStdString(text);
    }
    return QString::fromLatin1(fallback);
}

// The default text of a double: up to 15 significant digits, the user's
// decimal separator, no group separators.
QString numberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

}  // namespace

// ---- the plain editor --------------------------------------------------------------

frmChangeSeed::frmChangeSeed(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangeSeed"));
    Help::attach(this, "guide/dialog-change-seed.html");
    setWindowTitle(QStringLiteral("Change Seed"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    cbfMenu = new QToolBar(this);
    cbfMenu->setObjectName(QStringLiteral("cbfMenu"));
    cbfMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const std::pair<std::int32_t, const char*> edits[] = {{EditCommand::Cut, "Cu&t"},
                                                           {EditCommand::Copy, "&Copy"},
                                                           {EditCommand::Paste, "&Paste"},
                                                           {EditCommand::SelectAll, "Select &All"},
                                                           {EditCommand::Undo, "&Undo"}};
    for (const auto& [id, caption] : edits) {
        QAction* action = cbfMenu->addAction(QString::fromLatin1(caption));
        action->setData(id);
        // SetTopControlsState finds the actions through this map, so a command added to the list
        // above also needs an entry there to be enabled and disabled.
        commands[id] = action;
        connect(action, &QAction::triggered, this,
                GuardedSlot(kObject, "cbfMenu_Click", [this, id = id] { onToolbar(id); }));
    }
    outer->addWidget(cbfMenu);

    body_ = new QWidget(this);
    auto* bodyLayout = new QHBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    auto* facts = new QGridLayout;
    // Places a caption and its value side by side, so logical column 1 takes grid columns 2 and 3.
    // The label pointer is passed by reference because the member is assigned here.
    const auto fact = [&](int row, int column, const char* caption, QLabel*& value, const char* name) {
        facts->addWidget(new QLabel(QString::fromLatin1(caption), body_), row, column * 2);
        value = new QLabel(body_);
        value->setObjectName(QString::fromLatin1(name));
        value->setMinimumWidth(90);
        facts->addWidget(value, row, column * 2 + 1);
    };
    fact(0, 0, "Genes:", lblGenes, "lblGenes");
    fact(0, 1, "Head:", lblHead, "lblHead");
    fact(1, 0, "Linking Function:", lblLinkingFunction, "lblLinkingFunction");
    fact(1, 1, "Program Size:", lblProgramSize, "lblProgramSize");
    // Column 4 holds nothing and takes the spare width, which keeps captions and values together
    // on the left.
    facts->setColumnStretch(4, 1);
    left->addLayout(facts);
    txtModel = new QPlainTextEdit(body_);
    txtModel->setObjectName(QStringLiteral("txtModel"));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSize(10);
    txtModel->setFont(courier);
    txtModel->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtModel->setMinimumSize(460, 220);
    left->addWidget(txtModel, 1);
    bodyLayout->addLayout(left, 1);
    outer->addWidget(body_, 1);

    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    lblError->setMinimumHeight(36);
    outer->addWidget(lblError);
    auto* buttons = new QHBoxLayout;
    cmdAddGene = new QPushButton(QStringLiteral("Add Neutral Gene"), this);
    cmdAddGene->setObjectName(QStringLiteral("cmdAddGene"));
    cmdTest = new QPushButton(QStringLiteral("&Test"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Buttons in a QDialog are auto-default and would answer the Enter key. Switched off, Enter
    // doesn't test or accept the seed by accident.
    for (QPushButton* b : {cmdAddGene, cmdTest, OKButton, CancelButton}) b->setAutoDefault(false);
    buttons->addWidget(cmdAddGene);
    buttons->addStretch(1);
    buttons->addWidget(cmdTest);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    outer->addLayout(buttons);

    // The buttons' handlers are entry points (GuardedSlot).
    connect(cmdTest, &QPushButton::clicked, this, GuardedSlot(kObject, "cmdTest_Click", [this] { onTest(); }));
    connect(cmdAddGene, &QPushButton::clicked, this, GuardedSlot(kObject, "cmdAddGene_Click", [this] { onAddGene(); }));
    connect(OKButton, &QPushButton::clicked, this, GuardedSlot(kObject, "OKButton_Click", [this] { onOK(); }));
    connect(CancelButton, &QPushButton::clicked, this, GuardedSlot(kObject, "CancelButton_Click", [this] { onCancel(); }));
    connect(txtModel, &QPlainTextEdit::textChanged, this, [this] { SetTopControlsState(); });
    connect(txtModel, &QPlainTextEdit::selectionChanged, this, [this] { SetTopControlsState(); });
    connect(txtModel, &QPlainTextEdit::cursorPositionChanged, this, [this] { SetTopControlsState(); });
    // Paste depends on the clipboard, which other programs change as well, so the editor's own
    // signals aren't enough. Passing this dialog as the context ends the connection with it, since
    // the clipboard object lives longer.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { SetTopControlsState(); });
    txtModel->installEventFilter(new EditKeysFilter(txtModel));
}

frmChangeSeed::~frmChangeSeed() = default;

// Fetches the current model anew at each call instead of keeping a pointer. Raises an error when
// Init has not supplied a run with models.
std::shared_ptr<TAL4objs::Model> frmChangeSeed::model() const
{
    if (!run_ || !run_->HasModels()) qlm::raise(91, kObject, "The run has no model to edit.");
    return run_->RunModels()->CurrentModel();
}

void frmChangeSeed::Init(const std::shared_ptr<TAL4objs::Run>& run)
{
    try {
        run_ = run;
        LoadModel();
    } catch (const qlm::Error& e) {
        // An error that ReportError doesn't take care of goes on to the caller.
        if (!ReportError(e, kObject, "Init")) throw;
    }
}

void frmChangeSeed::ShowModal(QWidget* owner)
{
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child widget inside the owner.
    if (owner) setParent(owner, windowFlags() | Qt::Dialog);
    exec();
}

std::string frmChangeSeed::ChangedModel() const
{
    // Lines end with CR LF, as the seed text is written and read.
    return txtModel->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

QString frmChangeSeed::message() const { return lblError->text(); }
bool frmChangeSeed::messageIsError() const { return messageError_; }

void frmChangeSeed::ClearMessage()
{
    lblError->clear();
    messageError_ = false;
}

void frmChangeSeed::ShowInfo(const QString& text)
{
    lblError->setStyleSheet(QStringLiteral("color: black;"));
    lblError->setText(text);
    messageError_ = false;
}

void frmChangeSeed::ShowError(const QString& text)
{
    lblError->setStyleSheet(QStringLiteral("color: #ff0000;"));
    lblError->setText(text);
    messageError_ = true;
}

// The values are thrown away and the calls are made only for the error they raise. Both LoadModel
// variants start with this, so a missing setting stops them before a control has changed.
void frmChangeSeed::buildLoadedToolbar()
{
    // The bar is built in code; its layout file and the visual theme are
    // still settings of the installation, and a missing one is an error.
    (void)setting("ChangeSeed.Toolbar.Path");
    (void)setting("MainBar.DefaultVisualTheme");
}

// Fills the controls from the model and replaces the text being edited, along with its undo
// history. Text that was not parsed into the model beforehand is therefore lost. It ends by
// enabling the controls, even when a handler had disabled them.
void frmChangeSeed::LoadModel()
{
    buildLoadedToolbar();
    auto m = model();
    lblGenes->setText(QString::number(m->Genes()));
    lblHead->setText(QString::number(m->Head()));
    lblLinkingFunction->setText(QString::fromStdString(
        usesConstants() ? TAL4objs::FunctionSet::LinkingFunctionName(m->LinkingFunction())
                        : TAL4objs::FunctionSet::LinkingFunctionSymbol(m->LinkingFunction())));
    lblProgramSize->setText(QString::number(m->ProgramSize()));
    txtModel->setPlainText(QString::fromStdString(m->ToKarva(TAL4objs::BreakGenes)));
    UpdateAddGeneButton();
    UpdateAddGeneCaption();
    EnableControls();
}

// Enables the button only if the chromosome would still fit after the click. With Nand linking and
// 3 genes, the length is computed for 5 genes; a result of 2048 enables the button and 2049
// disables it. If the length can't be computed, the button is disabled.
void frmChangeSeed::UpdateAddGeneButton()
{
    try {
        auto m = model();
        // The bound is tested with the genes the click adds: two for Nand and Nor.
        const std::int32_t lf = m->LinkingFunction();
        const std::int32_t added = lf == TAL4objs::LS_NAND || lf == TAL4objs::LS_NOR ? 2 : 1;
        const std::int32_t length = RunHelper::ChromosomeLength(m->Genes() + added, m->Head(),
                                                                run_->FunctionSet()->MaxArity(), run_->Algorithm());
        cmdAddGene->setEnabled(length < kLimit);
    } catch (const qlm::Error&) {
        cmdAddGene->setEnabled(false);
    }
}

void frmChangeSeed::UpdateAddGeneCaption()
{
    const std::int32_t lf = model()->LinkingFunction();
    cmdAddGene->setText(lf == TAL4objs::LS_NAND || lf == TAL4objs::LS_NOR
                            ? resource("AddNeutralGenesMenu", "Add Neutral Genes")
                            : resource("AddNeutralGeneMenu", "Add Neutral Gene"));
}

// Parses the text straight into the run's model, so success changes the model even when the user
// only pressed Test. The reader depends on the kind of editor, since seeds with random constants
// need their own. The caller gets the error text, the fitness and the program size through the
// references.
bool frmChangeSeed::parseSeed(std::string& error, double& fitness, std::int32_t& programSize)
{
    auto m = model();
    const std::string text = ChangedModel();
    // A seed that does not parse leaves the working copy as it was: the
    // parser may have taken the gene count of the text before it failed.
    const std::int32_t genes = m->Genes();
    const std::int32_t linking = m->LinkingFunction();
    const bool ok = usesConstants() ? m->FromStringRand(text, error, fitness, programSize)
                                    : m->FromString(text, error, fitness, programSize);
    // The saved values are written back only if they differ, so a failed parse that changed
    // nothing doesn't call the setters.
    if (!ok && m->Genes() != genes) m->setGenes(genes);
    if (!ok && m->LinkingFunction() != linking) m->setLinkingFunction(linking);
    return ok;
}

// Returns true only when the text was parsed and reloaded. A parse failure or a raised error ends
// up as red text in the message line and gives false, so callers need no error text of their own.
bool frmChangeSeed::TestSeed()
{
    Hourglass wait;
    ClearMessage();
    try {
        std::string error;
        double fitness = 0;
        std::int32_t programSize = 0;
        if (!parseSeed(error, fitness, programSize)) {
            ShowError(QString::fromStdString(error));
            return false;
        }
        const QString correct = QStringLiteral("Seed is correct. Fitness: ") + numberText(fitness);
        if (usesConstants()) ShowInfo(correct);
        // Reloading shows the seed in the form the model writes it, which can differ from what was
        // typed.
        LoadModel();
        ShowInfo(correct);
        // Must follow LoadModel, which fills the same label from the model and would overwrite the
        // size reported by the parser.
        lblProgramSize->setText(QString::number(programSize));
        return true;
    } catch (const qlm::Error& e) {
        ShowError(QString::fromStdString(e.description()));
        return false;
    }
}

void frmChangeSeed::onTest()
{
    Hourglass wait;
    DisableControls();
    try {
        TestSeed();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdTest_Click");
    }
    // Stands after the try block so that the controls come back after success and after a reported
    // error alike.
    EnableControls();
}

void frmChangeSeed::reportAddGeneError(const std::string& description)
{
    // Not dropped: the user asked for the gene.
    ShowError(QString::fromStdString(description));
}

// Parses the text first, because the gene is added to the model and the reload then replaces the
// text. Without that step, edits not yet tested would disappear. A seed that doesn't parse stops
// here with the text left as typed.
void frmChangeSeed::onAddGene()
{
    Hourglass wait;
    DisableControls();
    try {
        std::string error;
        double fitness = 0;
        std::int32_t programSize = 0;
        if (!parseSeed(error, fitness, programSize)) {
            ShowError(QStringLiteral("Create a viable seed before adding a neutral gene."));
        } else {
            auto m = model();
            const bool added = m->AddNeutralGene();
            // Runs after the gene is added and before the reload, so the run's maximum complexity
            // is matched to the model as it now stands.
            RunHelper::SyncACIMaxComplexity(*run_);
            LoadModel();
            // Comes after LoadModel, so the controls already show the model's real state when the
            // message appears.
            if (!added) ShowError(QStringLiteral("No neutral gene could be added to the model."));
        }
    } catch (const qlm::Error& e) {
        reportAddGeneError(e.description());
    }
    EnableControls();
}

// Closes the dialog only if the seed passes the same test as the Test button. Otherwise a prompt
// appears, the reason stays in the message line and the dialog remains open for correction.
void frmChangeSeed::onOK()
{
    Hourglass wait;
    DisableControls();
    try {
        if (TestSeed()) {
            // Set before accept, which ends the modal loop, so the flag is already right when
            // ShowModal returns.
            okPressed_ = true;
            EnableControls();
            accept();
            return;
        }
        TAL4Utilities::Prompt prompt;
        prompt.PromptShow("Invalid seed.", 48);
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "OKButton_Click");
    }
    EnableControls();
}

// Only records the choice and closes. Changes that an earlier Test or an added gene made in the
// model are not undone here.
void frmChangeSeed::onCancel()
{
    okPressed_ = false;
    reject();
}

std::vector<QWidget*> frmChangeSeed::editingControls() const { return {txtModel, cmdAddGene, cmdTest, OKButton, CancelButton}; }

// The controls are disabled before events are processed, so a click already waiting in the queue
// can't start a second handler inside the first. Processing events also lets the disabled look
// appear before the work begins.
void frmChangeSeed::DisableControls()
{
    for (QWidget* w : editingControls()) w->setEnabled(false);
    // The editor with random constants leaves the toolbar as it is.
    if (!usesConstants()) SetTopControlsState(false);
    QCoreApplication::processEvents();
}

// Undoes DisableControls, and handlers call it on their way out.
void frmChangeSeed::EnableControls()
{
    for (QWidget* w : editingControls()) w->setEnabled(true);
    if (!usesConstants()) SetTopControlsState();
    QCoreApplication::processEvents();
    // Has to come after the loop, which enables the add button regardless of the length limit.
    UpdateAddGeneButton();
}

// With a value, sets the commands alike, as DisableControls does with false. Without one, derives
// them from the selection, the text, the undo history and the clipboard. If one of these queries
// throws, the error is logged and the answers not yet obtained stay false, which disables their
// commands.
void frmChangeSeed::SetTopControlsState(std::optional<bool> state)
{
    bool hasSelection = false, hasText = false, canUndo = false, canPaste = false;
    if (state) {
        hasSelection = hasText = canUndo = canPaste = *state;
    } else {
        try {
            hasSelection = txtModel->textCursor().hasSelection();
            hasText = !txtModel->toPlainText().isEmpty();
            canUndo = GenericUIHelpers::CanUndo(txtModel);
            // Only text counts, so a clipboard holding just an image leaves Paste disabled.
            canPaste = !QApplication::clipboard()->text().isEmpty();
        } catch (const std::exception& e) {
            Logger::Log("frmChangeSeed::SetTopControlsState", e.what());
        }
    }
    const std::pair<std::int32_t, bool> states[] = {{EditCommand::Copy, hasSelection},
                                                     {EditCommand::Cut, hasSelection},
                                                     {EditCommand::Paste, canPaste},
                                                     {EditCommand::SelectAll, hasText},
                                                     {EditCommand::Undo, canUndo}};
    for (const auto& [id, enabled] : states)
        if (auto it = commands.find(id); it != commands.end()) it->second->setEnabled(enabled);
}

void frmChangeSeed::onToolbar(std::int32_t id)
{
    // Gives the focus back to the editor after the click on the bar, so typing can go on there.
    txtModel->setFocus();
    ClipBoardHelpers::DoEditCommand(id, txtModel);
    SetTopControlsState();
}

// ---- the editor with random constants ---------------------------------------------

frmChangeSeedRand::frmChangeSeedRand(QWidget* parent) : frmChangeSeed(parent)
{
    setObjectName(QStringLiteral("frmChangeSeedRand"));
    // Relies on the base constructor having given the body a QHBoxLayout; another layout type
    // there would make this cast invalid. The constants go in to the right of the seed text.
    auto* layout = static_cast<QHBoxLayout*>(body()->layout());
    auto* right = new QVBoxLayout;
    auto* perGene = new QHBoxLayout;
    perGene->addWidget(new QLabel(QStringLiteral("Constants per Gene:"), body()));
    lblContsPerGene = new QLabel(body());
    lblContsPerGene->setObjectName(QStringLiteral("lblContsPerGene"));
    perGene->addWidget(lblContsPerGene, 1);
    right->addLayout(perGene);
    Frame1 = new QGroupBox(QStringLiteral(" Numerical Constants "), body());
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frame = new QVBoxLayout(Frame1);
    auto* geneRow = new QHBoxLayout;
    geneRow->addWidget(new QLabel(QStringLiteral("Gene:"), Frame1));
    cmbGene = new QComboBox(Frame1);
    cmbGene->setObjectName(QStringLiteral("cmbGene"));
    geneRow->addWidget(cmbGene, 1);
    frame->addLayout(geneRow);
    flxConstants = new JSGrid(Frame1);
    flxConstants->setObjectName(QStringLiteral("flxConstants"));
    flxConstants->setMinimumSize(200, 180);
    frame->addWidget(flxConstants, 1);
    right->addWidget(Frame1, 1);
    layout->addLayout(right);

    // An emptied list reports index -1, which has no gene to show. The gene is taken from the
    // item's data, which is zero-based, and not from its caption.
    connect(cmbGene, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) FillConstantsGrid(cmbGene->itemData(index).toInt());
    });
    // Approves only text that reads as a number in the user's locale, the same reading
    // CommittedValue applies. An empty cell is not a number and is not approved.
    flxConstants->BeforeCommit = [](QString& text, bool& approved) {
        bool ok = false;
        (void)QLocale().toDouble(text.trimmed(), &ok);
        approved = ok;
    };
    // Writes an edited constant straight into the model, without waiting for Test or OK. An error
    // from the model is shown in the message line.
    flxConstants->CommittedValue = [this](QString& text, std::int32_t, std::int32_t row) {
        // A cell clicked through keeps its constant exactly: its text has
        // only 15 digits.
        if (!flxConstants->CellEdited()) return;
        try {
            bool ok = false;
            double value = QLocale().toDouble(text.trimmed(), &ok);
            if (!ok) value = 0;  // empty, or no number
            const int gene = cmbGene->currentIndex() >= 0 ? cmbGene->currentData().toInt() : 0;
            // Row 0 is the heading and constant codes count downwards, so row 1 is c0 at
            // kDcCodeBase and row 3 is c2 at kDcCodeBase - 2. FillConstantsGrid uses the same
            // mapping, and the two must change together.
            model()->SetRandomConstantValue(gene, TAL4objs::kDcCodeBase - (row - 1), value);
        } catch (const qlm::Error& e) {
            ShowError(QString::fromStdString(e.description()));
        }
    };
}

// Does the work of the plain editor's loading and also sets up the grid and the gene list. It
// doesn't enable the controls at the end; the button handlers do that themselves.
void frmChangeSeedRand::LoadModel()
{
    buildLoadedToolbar();
    auto m = model();
    lblGenes->setText(QString::number(m->Genes()));
    lblHead->setText(QString::number(m->Head()));
    lblLinkingFunction->setText(QString::fromStdString(TAL4objs::FunctionSet::LinkingFunctionName(m->LinkingFunction())));
    lblProgramSize->setText(QString::number(m->ProgramSize()));
    lblContsPerGene->setText(QString::number(m->RandomConstantsPerGene()));
    txtModel->setPlainText(QString::fromStdString(m->ToKarva(TAL4objs::BreakGenes)));
    flxConstants->setCols(2);
    flxConstants->setFixedCols(1);
    flxConstants->setColWidth(0, 500);
    flxConstants->setColWidth(1, 2180);
    flxConstants->setColAlignment(0, 4);
    flxConstants->setColumnType(0, 4);
    flxConstants->setColumnType(1, 3);
    flxConstants->setColumnReadOnly(0, true);
    // Filling the list would otherwise report index changes and fill the grid while the items are
    // still being added.
    cmbGene->blockSignals(true);
    cmbGene->clear();
    for (std::int32_t g = 0; g < m->Genes(); ++g) cmbGene->addItem(QStringLiteral("Gene %1").arg(g + 1), g);
    // Adding the first item to an empty list selects it. Going back to -1 makes the later
    // selection of index 0 a real change, so its signal fires and fills the grid once. A reload
    // thus always returns to Gene 1.
    cmbGene->setCurrentIndex(-1);
    cmbGene->blockSignals(false);
    if (cmbGene->count() > 0) cmbGene->setCurrentIndex(0);
    UpdateAddGeneButton();
    UpdateAddGeneCaption();
}

// Shows one gene's constants below a heading row: with 10 constants there are 11 rows, and c9
// stands in row 10. The text is rounded to 15 digits, so it must not be written back unless the
// user edited the cell.
void frmChangeSeedRand::FillConstantsGrid(std::int32_t gene)
{
    auto m = model();
    const std::int32_t n = m->RandomConstantsPerGene();
    flxConstants->setRows(n + 1);
    for (std::int32_t k = 0; k < n; ++k) {
        flxConstants->setTextMatrix(k + 1, 0, QStringLiteral("c%1").arg(k));
        flxConstants->setTextMatrix(k + 1, 1, numberText(m->GetRandomConstantValue(gene, TAL4objs::kDcCodeBase - k)));
    }
}

// Extends the base list, so the gene list and the grid are disabled and enabled together with the
// other controls.
std::vector<QWidget*> frmChangeSeedRand::editingControls() const
{
    auto controls = frmChangeSeed::editingControls();
    controls.push_back(cmbGene);
    controls.push_back(flxConstants);
    return controls;
}

void frmChangeSeedRand::onToolbar(std::int32_t id)
{
    // An open cell takes the command, and the return keeps the base version from moving the focus
    // to the seed text. With no cell open, the command goes to the seed text as in the plain
    // editor.
    if (QLineEdit* editor = flxConstants->ActiveCell()) {
        ClipBoardHelpers::DoEditCommand(id, editor);
        return;
    }
    frmChangeSeed::onToolbar(id);
}

// Wraps the plain text in an error again so that it can go through ReportError. The message line
// is used only if that call returns false, so the text isn't lost.
void frmChangeSeedRand::reportAddGeneError(const std::string& description)
{
    const qlm::Error error(5, kObject, description);
    if (!ReportError(error, kObject, "cmdAddGene_Click")) ShowError(QString::fromStdString(description));
}

// Algorithms 2 and 3 get the editor with the constants grid; other numbers, including unknown
// ones, get the plain one.
std::shared_ptr<frmChangeSeed> MakeSeedEditor(std::int32_t algorithm)
{
    if (algorithm == 2 || algorithm == 3) return std::make_shared<frmChangeSeedRand>();
    return std::make_shared<frmChangeSeed>();
}

void InstallSeedEditors()
{
    SetSeedDialogFactory([](std::int32_t algorithm) -> std::shared_ptr<ISeedDialog> { return MakeSeedEditor(algorithm); });
}

namespace {
// The value itself serves no purpose: initializing it runs the lambda, which installs the factory
// during static initialization. SetSeedDialogFactory must therefore not depend on anything set up
// later in main.
const bool registered = [] {
    InstallSeedEditors();
    return true;
}();
}  // namespace

}  // namespace TAL4BaseControl
