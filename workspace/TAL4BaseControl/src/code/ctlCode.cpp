/*
 * Shows the current model of a run as an expression tree, as Karva or as code in a language the
 * translator offers, and saves, copies or prints what is shown. Init and Restore hand over the run
 * and fill the language list; the list handlers then go on to ShowCode and SaveSettings. ShowCode
 * picks the view by viewKind and turns a failure into an error page. Setting a control from code
 * fires its signal, so such changes are made between setSuspendEvents(true) and
 * setSuspendEvents(false), while rendering_ keeps a second rendering from starting inside the
 * first.
 */
#include "TAL4BaseControl/code/ctlCode.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/code/ScrollBarBuddy.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/browser/WebBrowserEx.h"
#include "TAL4BaseControl/code/ctlDrawing.h"

#include "CoreUtility/CoreUtility.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4CodeGen/Translator.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TALInterfaces/DataSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace TAL4BaseControl {

namespace {

constexpr const char* kObject = "ctlCode";
// Twips of the designed layout to pixels.
constexpr int px(int twips) { return twips / 15; }
// The strip of selection controls: its designed height, the top of its
// buttons, and the second line its buttons take on a narrow panel.
constexpr int kStripHeight = px(600);
constexpr int kButtonTop = px(90);
// On a narrow panel the strip grows from 40 to 72 pixels and the tops of the buttons move from 6
// to 38.
constexpr int kStripLine = px(480);

// One dialog function shared by all panels of this class, built on first use. It stays empty until
// setSaveDialog gives it a value, and onSaveClick then falls back on defaultSaveDialog.
ctlCode::SaveDialog& saveDialog()
{
    static ctlCode::SaveDialog value;
    return value;
}

// Returns an empty string when the user cancels. Without a folder the dialog starts from the bare
// file name.
std::string defaultSaveDialog(QWidget* parent, const std::string& folder, const std::string& name)
{
    const QString start = QString::fromStdString(folder.empty() ? name : folder + "/" + name);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), start, QStringLiteral("All Files (*)"))
        .toStdString();
}

// Takes "true" in any case, "1" and "-1", with blanks around them ignored; other text, the empty
// one included, is false.
bool truthy(const std::string& text)
{
    const QString t = QString::fromStdString(text).trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1") ||
           t == QLatin1String("-1");
}

std::string wrap(const std::string& fragment)
{
    return "<html><body oncontextmenu='return false' nowrap>" + fragment + "</body></html>";
}

// The text as a file gets it: a line end after the last line.
void saveTextAtomically(const std::string& text, const std::string& path)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was. Empty text gives an empty file, without a line end.
    QSaveFile file(QString::fromStdString(path));
    const std::string contents = text.empty() ? std::string() : text + "\r\n";
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(contents.data(), static_cast<qint64>(contents.size())) != static_cast<qint64>(contents.size())) {
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        qlm::raise(75, kObject, "The file " + path + " could not be written: " + why);
    }
    if (!file.commit()) qlm::raise(75, kObject, "The file " + path + " could not be written: " + file.errorString().toStdString());
}

}  // namespace

// ---- the browser -------------------------------------------------------------------

CodeBrowser::CodeBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // With both switches off a click on a link neither leaves the page nor starts another program.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

// Returns nothing for any address, so images and style sheets named in a page are not loaded.
QVariant CodeBrowser::loadResource(int, const QUrl&) { return {}; }

// ---- static helpers ----------------------------------------------------------------

void ctlCode::setSaveDialog(SaveDialog dialog) { saveDialog() = std::move(dialog); }

// Only a function set mismatch has its own wording; other numbers share the general text. The font
// tag opened in the return line is closed inside `second`, so both texts must keep their closing
// tag.
std::string ctlCode::ErrorPage(std::int32_t number)
{
    std::string first, second;
    if (number == kErrFunctionSetMismatch) {
        first = "The last evolved model and the current function set do not match.";
        second = "Evolve a new model or restore the previous function set.</font>";
    } else {
        first = "Error drawing tree. Either the last evolved model and the current settings do not match or there was "
                "an unknown error.";
        second = "Evolve a new model or restore the previous settings.</font>";
    }
    return "<html><body oncontextmenu='return false'><font color='Red' face='Arial' size='2'>" + first + "\r\n" +
           second + "</body></html>";
}

// Reads the number in the user's locale first and in the C locale after that. "150%" gives 150,
// "900" is cut to 500, "0" is raised to 1, and text that is no number gives 100.
std::int32_t ctlCode::ZoomOfText(const std::string& text)
{
    QString t = QString::fromStdString(text);
    t.remove(QLatin1Char('%'));
    bool ok = false;
    double value = QLocale().toDouble(t.trimmed(), &ok);
    if (!ok) value = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return 100;
    const double rounded = std::nearbyint(value);
    return static_cast<std::int32_t>(std::clamp(rounded, 1.0, 500.0));
}

// ---- life cycle --------------------------------------------------------------------

ctlCode::ctlCode() : vBuddy_(std::make_unique<VScrollBarBuddy>()), hBuddy_(std::make_unique<HScrollBarBuddy>())
{
    // The widget comes first, since the buddies are tied to its scroll bars below.
    widget_ = new CodePanelWidget(*this);
    translator_ = std::make_shared<TAL4CodeGen::Translator>();
    InterfaceHelpers::InitObject(translator_);
    vBuddy_->Init(widget_->vScroll);
    hBuddy_->Init(widget_->hScroll);
}

ctlCode::~ctlCode()
{
    // A parented widget is deleted by its parent, so it is deleted here only while it has none.
    if (widget_ && !widget_->parent()) delete widget_.data();
}

QWidget* ctlCode::widget() const { return widget_.data(); }

// Suspensions nest, as when Restore suspends around Init and ShowCode, which suspend again. Each
// call with true therefore needs its call with false on every way out, errors included, or the
// handlers stay silent.
void ctlCode::setSuspendEvents(bool RHS) { suspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_); }

// An event without a living host is dropped. shared_from_this needs the panel to be held by a
// shared_ptr, as the registration at the end provides.
void ctlCode::raise(const std::string& event, qlm::VariantArray args)
{
    if (auto host = host_.lock()) host->PanelEvent(shared_from_this(), event, args);
}

void ctlCode::showMessage(const std::string& text, std::int32_t style) const
{
    TAL4Utilities::Prompt prompt;
    prompt.PromptShow(text, style);
}

void ctlCode::report(const qlm::Error& error, const std::string& procedure) const
{
    // Reported through the library's error handler; without one the user
    // still learns what went wrong.
    if (!ReportError(error, kObject, procedure)) showMessage(error.description(), 48);
}

// Takes the run as the first parameter and the name of the language to select as the second;
// either may be left out. initialised_ is set as the last step, so after a failure Restore will
// try Init again.
qlm::Variant ctlCode::Init(const qlm::VariantArray& params)
{
    setSuspendEvents(true);
    try {
        zoom_ = 100;
        Hourglass wait;
        bool reload = false;
        auto config = Library::configuration();
        auto settings = config ? config->AppSettings() : nullptr;
        if (!settings || !settings->contains("Code.ReloadGrammars.Visible"))
            qlm::raise(5, kObject, "The setting Code.ReloadGrammars.Visible is missing.");
        reload = truthy(settings->item("Code.ReloadGrammars.Visible").toText());
        widget_->cmdReloadGramars->setVisible(reload);
        run_ = params.empty() ? nullptr : std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
        Clear();
        widget_->wbCode->clear();
        LoadLanguages(params.size() > 1 ? params[1].toText() : std::string());
        UpdateControlStates();
        initialised_ = true;
    } catch (const qlm::Error& e) {
        const bool handled = ReportError(e, kObject, "Init");
        // The suspension ends before the error is passed on, since the throw skips the call at the
        // end. The error is thrown on only if no error handler took it.
        setSuspendEvents(false);
        if (!handled) throw;
        return {};
    }
    setSuspendEvents(false);
    return {};
}

void ctlCode::Clear()
{
    setSuspendEvents(true);
    // Each step is run on its own, so that one that fails does not keep the others from clearing
    // their part.
    const auto step = [](const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] { widget_->ctlTree->ClearAll(); });
    step([&] { widget_->txtCode->clear(); });
    step([&] {
        QFile page(QString::fromStdString(Utility::LocationsHelper().ResourcePath() + "Report.htm"));
        if (page.open(QIODevice::ReadOnly))
            WebBrowserHelper::WriteDocument(page.readAll().toStdString(), *widget_->wbCode);
        else
            widget_->wbCode->clear();
    });
    step([&] { widget_->cmbLang->setCurrentIndex(widget_->cmbLang->count() > 0 ? 0 : -1); });
    step([&] { widget_->chkUseFieldNames->setChecked(false); });
    step([&] {
        widget_->vScroll->setValue(0);
        widget_->hScroll->setValue(0);
    });
    setSuspendEvents(false);
}

// The first call runs Init and reads the stored settings; later calls only swap the run. The text
// then picks the view: "0" the tree, "1" Karva, anything else a language name in any case, and
// empty text leaves the list as it is. Steps are run one by one, and a failing one does not stop
// the rest.
void ctlCode::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    // Showing the model in a language is no change of the run.
    const RunHelper::UnchangedByLooking looking(std::dynamic_pointer_cast<TAL4objs::Run>(pRun));
    setSuspendEvents(true);
    auto given = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
    std::string text = pText;
    const auto step = [](const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
        }
    };
    if (!initialised_) {
        step([&] { Init({qlm::Variant(given), qlm::Variant(text)}); });
        if (text.empty()) {
            step([&] {
                // Without a given text the stored list position is turned into the language's
                // name, 0 if none is stored. Position 1, for example, gives "Karva", which the
                // search below finds by name. A position outside the list leaves the text empty.
                const std::int32_t index =
                    run_ ? RunHelper::GetRunParameter("res_code#Language", *run_, qlm::Variant(0)).toInt32() : 0;
                if (index >= 0 && index < widget_->cmbLang->count())
                    text = widget_->cmbLang->itemText(index).toStdString();
            });
        } else {
            step([&] {
                if (run_)
                    RunHelper::SetRunParameter("res_code#Language",
                                               qlm::Variant(static_cast<std::int16_t>(viewKind())), *run_);
            });
        }
        step([&] {
            // Done twice because the settings may select another language, and the grammar type
            // list is filled for the language selected at that moment. The second round fills it
            // for that language and can then apply the stored type.
            LoadGrammarTypes(text);
            ReadSettings();
            LoadGrammarTypes(text);
            ReadSettings();
        });
    } else if (given) {
        run_ = given;
    }
    if (!text.empty()) {
        step([&] {
            if (text == "0") {
                widget_->cmbLang->setCurrentIndex(0);
                widget_->cmbGrammarType->setCurrentIndex(-1);
            } else if (text == "1") {
                widget_->cmbLang->setCurrentIndex(1);
                LoadGrammarTypes(text);
                widget_->cmbGrammarType->setCurrentIndex(widget_->cmbGrammarType->count() > 0 ? 0 : -1);
            } else {
                const QString wanted = QString::fromStdString(text);
                for (int i = 0; i < widget_->cmbLang->count(); ++i)
                    if (widget_->cmbLang->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
                        widget_->cmbLang->setCurrentIndex(i);
                        break;
                    }
                if (isLogicRun()) {
                    if (widget_->cmbGrammarType->currentIndex() < 0)
                        widget_->cmbGrammarType->setCurrentIndex(widget_->cmbGrammarType->count() > 0 ? 0 : -1);
                    LoadGrammarTypes(widget_->cmbLang->currentText().toStdString());
                } else if (widget_->cmbLang->currentText() != QLatin1String("Karva")) {
                    // With no type selected, ShowGeneratedCode and GetCodeText pass an empty
                    // grammar type to the translator.
                    widget_->cmbGrammarType->setCurrentIndex(-1);
                }
                if (run_) run_->setIsDirty(true);
            }
        });
    }
    // Rendering needs a selected language and a completed Init. Otherwise only the controls are
    // brought into line with the run.
    if (widget_->cmbLang->currentIndex() >= 0 && initialised_) {
        step([&] { ShowCode(); });
    } else {
        if (given) run_ = given;
        step([&] { UpdateControlStates(); });
    }
    setSuspendEvents(false);
}

void ctlCode::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    if (commandId != -13) return;
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
}

// ---- the lists ---------------------------------------------------------------------

std::int32_t ctlCode::viewKind() const
{
    // The item data follows the order in LoadLanguages: 0 is the tree, 1 is Karva, 2 and up are
    // the translator's languages. -1 means nothing is selected.
    const int index = widget_->cmbLang->currentIndex();
    return index < 0 ? -1 : widget_->cmbLang->itemData(index).toInt();
}

bool ctlCode::isLogicRun() const { return run_ && run_->ProblemCategory() == 3; }

// A missing run, model list or current model gives false, which keeps the grammar type list
// disabled in UpdateControlStates.
bool ctlCode::IsVersion4Model() const
{
    if (!run_ || !run_->HasModels()) return false;
    auto model = run_->RunModels()->CurrentModel();
    return model && model->AppVersion() >= 4;
}

// Rebuilds the list with the tree at 0 and Karva at 1; other code tests for these positions, so
// the translator's names must follow them. The selection has to match a name exactly, and one that
// is not found selects the tree.
void ctlCode::LoadLanguages(const std::string& selection)
{
    QComboBox* list = widget_->cmbLang;
    list->clear();
    list->addItem(QStringLiteral("Expression Tree"), 0);
    list->addItem(QStringLiteral("Karva"), 1);
    // A new translator is built on each call, so that Reload constructs it again from the grammars
    // folder.
    translator_ = std::make_shared<TAL4CodeGen::Translator>();
    bool constructed = false;
    try {
        constructed = InterfaceHelpers::ConstructObject(
            translator_, {qlm::Variant(Utility::LocationsHelper().DataPath() + "grammars"), qlm::Variant(run_)});
    } catch (const qlm::Error&) {
        constructed = false;
    }
    if (!constructed) {
        // The two built-in views stay in the list, but none is selected, so the handlers that need
        // a language return early.
        list->setCurrentIndex(-1);
        return;
    }
    int chosen = 0;
    const auto names = translator_->GetNames(run_ ? run_->ProblemCategory() : 0);
    for (const auto& entry : *names) {
        const std::string name = entry.value.toText();
        const int index = list->count();
        list->addItem(QString::fromStdString(name), index);
        if (name == selection) chosen = index;
    }
    list->setCurrentIndex(chosen);
}

// Fills the type list for the selected language and puts back the choice remembered for Karva or
// for code. The tree has no types and gets an empty list.
void ctlCode::LoadGrammarTypes(const std::string& language)
{
    setSuspendEvents(true);
    QComboBox* list = widget_->cmbGrammarType;
    const int index = widget_->cmbLang->currentIndex();
    list->clear();
    try {
        if (index == 1) {
            list->addItem(QStringLiteral("Genes"), 0);
            list->addItem(QStringLiteral("K-expressions"), 1);
            // The remembered choice is brought into the range 0 to 1: -1 gives 0 and 3 gives 1.
            list->setCurrentIndex(karvaGrammarType_ < 0 ? 0 : std::min<int>(karvaGrammarType_, 1));
            if (IsVersion4Model()) list->setCurrentIndex(0);
        } else if (index >= 2) {
            const auto types = translator_->GetGrammarTypes(run_ ? run_->ProblemCategory() : 0, language);
            int data = 0;
            for (const auto& entry : *types) list->addItem(QString::fromStdString(entry.value.toText()), data++);
            const int wanted = codeGrammarType_ < 0 ? 0 : codeGrammarType_;
            // A remembered position beyond this language's types falls back to the first, or to
            // none when the list is empty. With 3 types, position 4 becomes 0.
            list->setCurrentIndex(wanted < list->count() ? wanted : (list->count() > 0 ? 0 : -1));
        }
    } catch (...) {
        // The suspension is ended before the exception goes on, or the count would stay raised.
        setSuspendEvents(false);
        throw;
    }
    setSuspendEvents(false);
}

// Sets which controls can be used for the current view and data set. It may untick the labels box,
// which fires its signal, so the callers hold events suspended around it.
void ctlCode::UpdateControlStates()
{
    CodePanelWidget& w = *widget_;
    bool hasLabels = false;
    if (run_)
        if (auto set = qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(1))) hasLabels = set->HasLabels();
    w.chkUseFieldNames->setEnabled(hasLabels);
    if (!hasLabels) w.chkUseFieldNames->setChecked(false);
    const std::int32_t kind = viewKind();
    // The tree view and no selection at all are treated alike: neither has types, plain text or
    // labels.
    if (kind <= 0) {
        w.cmbGrammarType->setEnabled(false);
        w.chkTextOnly->setEnabled(false);
        w.chkUseFieldNames->setEnabled(false);
    } else if (kind == 1) {
        w.cmbGrammarType->setEnabled(IsVersion4Model());
        w.chkTextOnly->setEnabled(true);
        w.chkUseFieldNames->setChecked(false);
        w.chkUseFieldNames->setEnabled(false);
    } else {
        w.cmbGrammarType->setEnabled(isLogicRun() && IsVersion4Model());
        w.chkTextOnly->setEnabled(true);
    }
    w.cmbLang->setEnabled(true);
}

// Reading the settings changes the controls. Unless suspended, their signals would start a
// rendering and write half-read settings back to the run.
void ctlCode::ReadSettings()
{
    if (!run_ || !run_->Parameters()) return;
    setSuspendEvents(true);
    try {
        TAL4UtilitiesUI::ParamsShared().ReadParams(*run_->Parameters(), *widget_);
    } catch (...) {
        setSuspendEvents(false);
        throw;
    }
    setSuspendEvents(false);
}

void ctlCode::WriteSettings()
{
    if (!run_ || !run_->Parameters()) return;
    TAL4UtilitiesUI::ParamsShared().UpdateAddParams(*widget_, *run_->Parameters());
}

// Does nothing while events are suspended, so changes made to the controls by the panel itself do
// not mark the run as changed. The settings are written first, so that the host finds them in
// place when it is told.
void ctlCode::SaveSettings()
{
    if (suspended_) return;
    setSuspendEvents(true);
    try {
        WriteSettings();
        if (run_) raise("ParametersChanged", {qlm::Variant(std::dynamic_pointer_cast<qlm::Object>(run_->Parameters()))});
        raise("LanguageChanged", {qlm::Variant(static_cast<std::int16_t>(widget_->cmbLang->currentIndex()))});
        if (run_) run_->setIsDirty(true);
    } catch (...) {
    }
    setSuspendEvents(false);
}

// ---- rendering ---------------------------------------------------------------------

void ctlCode::ShowCode()
{
    // One rendering at a time: the message pumping below must not start another.
    if (rendering_) return;
    // Cleared on the last line of the method. A return added in between would leave it set, and
    // the list handlers and later renderings would then stop at their first test.
    rendering_ = true;
    ++renderings_;
    failed_ = false;
    setSuspendEvents(true);
    Hourglass wait;
    CodePanelWidget& w = *widget_;
    // The controls are locked because events are processed during the rendering.
    // UpdateControlStates unlocks the ones that apply.
    w.cmbLang->setEnabled(false);
    w.cmbGrammarType->setEnabled(false);
    w.chkTextOnly->setEnabled(false);
    w.chkUseFieldNames->setEnabled(false);
    raise("BeforeParsing");
    // A failure is kept and handled after the controls are unlocked, so the error page leaves the
    // user able to choose another language.
    std::optional<qlm::Error> failure;
    try {
        const std::int32_t kind = viewKind();
        const auto models = run_ ? run_->RunModels() : nullptr;
        auto model = models && models->HasModels() ? models->CurrentModel() : nullptr;
        // Without a selected view or a ready model nothing is rendered, and the view keeps what it
        // showed before.
        if (kind >= 0 && model && model->IsReady()) {
            // A run with unsaved changes is stored under its own path before the model is
            // rendered.
            if (run_->IsDirty()) {
                qlm::Variant where(run_->Path());
                qlm::Variant what(6);
                InterfaceHelpers::SavePersistable(run_, where, what);
            }
            if (kind == 0) {
                w.chkTextOnly->setEnabled(false);
                w.chkUseFieldNames->setEnabled(false);
                w.cmdSaveCode->setEnabled(true);
                w.txtCode->hide();
                w.wbCode->hide();
                w.cmbZoom->setEnabled(true);
                w.lblReportTitles[0]->setEnabled(true);
                (void)model->ToHtml();
                // The tree is drawn while it is still hidden and shown once it is complete.
                // Storing the zoom lets onZoomClick tell later whether a redraw is needed.
                DrawTreeAtZoom(GetZoomValue());
                zoom_ = GetZoomValue();
                QCoreApplication::processEvents();
                w.vScroll->show();
                w.hScroll->show();
                QCoreApplication::processEvents();
                w.ctlTree->show();
                w.cmdSaveCode->setText(QStringLiteral("Save Image"));
            } else if (kind == 1) {
                w.chkTextOnly->setEnabled(true);
                w.chkUseFieldNames->setEnabled(false);
                w.cmdSaveCode->setEnabled(true);
                w.ctlTree->hide();
                w.vScroll->hide();
                w.hScroll->hide();
                w.cmbZoom->setEnabled(false);
                w.lblReportTitles[0]->setEnabled(false);
                // LoadGrammarTypes puts "Genes" at 0 and "K-expressions" at 1. No selection
                // therefore counts as genes.
                const bool kexpressions = w.cmbGrammarType->currentIndex() == 1;
                if (w.chkTextOnly->isChecked()) {
                    w.wbCode->hide();
                    w.txtCode->setPlainText(QString::fromStdString(
                        model->ToKarvaWithRcs(kexpressions ? TAL4objs::Kexpressions : TAL4objs::BreakGenes)));
                    w.txtCode->show();
                } else {
                    w.txtCode->hide();
                    WebBrowserHelper::WriteDocument(wrap(kexpressions ? model->KExpressionsToHtml() : model->ToHtml()),
                                                    *w.wbCode);
                    w.wbCode->show();
                }
                w.cmdSaveCode->setText(QStringLiteral("Save Code"));
            } else {
                w.chkTextOnly->setEnabled(true);
                w.cmdSaveCode->setEnabled(true);
                if (RunHelper::GetRunParameter("data#train_Labels", *run_, qlm::Variant(0)).toInt32() == 1)
                    w.chkUseFieldNames->setEnabled(true);
                w.wbCode->show();
                w.ctlTree->hide();
                w.vScroll->hide();
                w.hScroll->hide();
                w.cmbZoom->setEnabled(false);
                w.lblReportTitles[0]->setEnabled(false);
                ShowGeneratedCode();
                w.cmdSaveCode->setText(QStringLiteral("Save Code"));
            }
        }
    } catch (const qlm::Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        // Wrapped in a qlm::Error, so that both kinds of failure end in the same error page.
        failure = qlm::Error(5, kObject, e.what());
    }
    try {
        // Has the last word on the language, type, text and labels controls, whatever the branches
        // above gave them. The save button and the zoom stay as the branches left them.
        UpdateControlStates();
    } catch (...) {
    }
    if (failure) {
        Logger::Log("ShowCode", failure->description());
        // Keeps onSaveClick and Copy from treating the error page as the model's code, as the
        // browser showing it is visible.
        failed_ = true;
        w.cmdSaveCode->setEnabled(false);
        try {
            WebBrowserHelper::WriteDocument(ErrorPage(failure->number()), *w.wbCode);
        } catch (...) {
        }
        w.ctlTree->hide();
        // The page is what the user sees: the text box or the tree left on
        // view would show the previous model as if it were this one.
        w.txtCode->hide();
        w.vScroll->hide();
        w.hScroll->hide();
        w.wbCode->show();
    }
    // Raised after a failure as well, so that the host can undo whatever it did on BeforeParsing.
    raise("AfterParsing");
    setSuspendEvents(false);
    rendering_ = false;
}

// Renders the model in the selected language, as plain text in the text box or as HTML in the
// browser. The view not in use is hidden, since the save, copy and print methods go by which one
// is visible.
void ctlCode::ShowGeneratedCode()
{
    Hourglass wait;
    CodePanelWidget& w = *widget_;
    const std::string language = w.cmbLang->currentText().toStdString();
    const std::string grammarType = w.cmbGrammarType->currentIndex() >= 0 ? w.cmbGrammarType->currentText().toStdString() : "";
    const bool labels = w.chkUseFieldNames->isChecked();
    if (w.chkTextOnly->isChecked()) {
        w.wbCode->hide();
        w.txtCode->setPlainText(QString::fromStdString(
            translator_->Translate(language, labels, run_, TAL4CodeGen::cfText, grammarType)));
        w.txtCode->show();
    } else {
        w.txtCode->hide();
        WebBrowserHelper::WriteDocument(wrap(translator_->Translate(language, labels, run_, TAL4CodeGen::cfHTML, grammarType)),
                                        *w.wbCode);
        w.wbCode->show();
    }
}

// Asks for the text form even when the browser shows the HTML form, so that saved and copied code
// carries no markup.
std::string ctlCode::GetCodeText() const
{
    const CodePanelWidget& w = *widget_;
    const std::string grammarType = w.cmbGrammarType->currentIndex() >= 0 ? w.cmbGrammarType->currentText().toStdString() : "";
    return translator_->Translate(w.cmbLang->currentText().toStdString(), w.chkUseFieldNames->isChecked(), run_,
                                  TAL4CodeGen::cfText, grammarType);
}

// Gives the Karva text in the form the type list selects, or empty text for a run without models.
std::string ctlCode::KarvaText() const
{
    if (!run_ || !run_->HasModels()) return {};
    const bool kexpressions = widget_->cmbGrammarType->currentIndex() == 1;
    return run_->RunModels()->CurrentModel()->ToKarvaWithRcs(kexpressions ? TAL4objs::Kexpressions
                                                                          : TAL4objs::BreakGenes);
}

void ctlCode::DrawTreeAtZoom(std::int32_t zoom)
{
    Hourglass wait;
    setSuspendEvents(true);
    try {
        // The zoom is a percentage and the drawing takes a factor: 85 becomes 0.85.
        widget_->ctlTree->Init(0, 0xFFFFFF, "Courier New", static_cast<float>(zoom) / 100.0f);
        widget_->ctlTree->DrawTree(run_);
        // The scroll range comes from the size of the image just drawn, so the buddies are started
        // after DrawTree. Both start at position 0, the top left corner.
        vBuddy_->Start(static_cast<std::int32_t>(std::lround(widget_->ctlTree->ImageHeight())), 0);
        hBuddy_->Start(static_cast<std::int32_t>(std::lround(widget_->ctlTree->ImageWidth())), 0);
    } catch (...) {
        // The drawing's own failures end the drawing quietly.
    }
    setSuspendEvents(false);
}

std::int32_t ctlCode::GetZoomValue() const { return ZoomOfText(widget_->cmbZoom->currentText().toStdString()); }

// Gives the focus to the one view on display. isHidden goes by each view's own state, so it also
// works before the panel itself is on screen.
void ctlCode::focusView()
{
    CodePanelWidget& w = *widget_;
    if (!w.wbCode->isHidden())
        w.wbCode->setFocus();
    else if (!w.txtCode->isHidden())
        w.txtCode->setFocus();
    else if (!w.ctlTree->isHidden())
        w.ctlTree->setFocus();
}

// ---- handlers ----------------------------------------------------------------------

void ctlCode::onLanguageClick()
{
    // Changes made under suspension, or events arriving while a rendering pumps messages, must not
    // start another rendering.
    if (suspended_ || widget_->cmbLang->currentIndex() < 0 || rendering_) return;
    try {
        Hourglass wait;
        widget_->cmbLang->setEnabled(false);
        // The types are loaded before rendering, which uses the selected type. The settings are
        // saved last, so that they hold the selection that was shown.
        LoadGrammarTypes(widget_->cmbLang->currentText().toStdString());
        ShowCode();
        focusView();
        SaveSettings();
        widget_->cmbLang->setEnabled(true);
    } catch (const qlm::Error& e) {
        widget_->cmbLang->setEnabled(true);
        report(e, "cmbLang_Click");
    }
}

void ctlCode::onGrammarTypeClick()
{
    if (suspended_ || widget_->cmbLang->currentIndex() < 0 || rendering_) return;
    try {
        Hourglass wait;
        widget_->cmbLang->setEnabled(false);
        ShowCode();
        focusView();
        // The choice is remembered separately for Karva and for code, so that LoadGrammarTypes can
        // put it back when the user switches between them.
        const auto index = static_cast<std::int16_t>(widget_->cmbGrammarType->currentIndex());
        if (widget_->cmbLang->currentIndex() == 1)
            karvaGrammarType_ = index;
        else
            codeGrammarType_ = index;
        SaveSettings();
        widget_->cmbLang->setEnabled(true);
    } catch (const qlm::Error& e) {
        widget_->cmbLang->setEnabled(true);
        report(e, "cmbGrammarType_Click");
    }
}

void ctlCode::onTextOnlyClick()
{
    if (suspended_ || rendering_) return;
    try {
        Hourglass wait;
        ShowCode();
        SaveSettings();
        setSuspendEvents(true);
        widget_->cmbLang->setFocus();
        setSuspendEvents(false);
    } catch (const qlm::Error& e) {
        report(e, "chkTextOnly_Click");
    }
}

void ctlCode::onUseFieldNamesClick()
{
    if (suspended_ || rendering_) return;
    try {
        // The language handler reloads the types, renders and saves; it returns at once when no
        // language is selected.
        onLanguageClick();
        SaveSettings();
    } catch (const qlm::Error& e) {
        report(e, "chkUseFieldNames_Click");
    }
}

// Loads the grammars again and puts the selections back by position. Events are suspended
// throughout, so the view keeps its earlier rendering until something else renders it.
void ctlCode::onReloadClick()
{
    if (suspended_ || rendering_) return;
    setSuspendEvents(true);
    try {
        const int language = widget_->cmbLang->currentIndex();
        const int type = widget_->cmbGrammarType->currentIndex();
        LoadLanguages("");
        // If the list has become too short for the old position, the selection made by
        // LoadLanguages stands.
        if (language < widget_->cmbLang->count()) {
            widget_->cmbLang->setCurrentIndex(language);
            LoadGrammarTypes(widget_->cmbLang->currentText().toStdString());
            if (type < widget_->cmbGrammarType->count()) widget_->cmbGrammarType->setCurrentIndex(type);
        }
    } catch (const qlm::Error& e) {
        report(e, "cmdReloadGramars_Click");
    }
    setSuspendEvents(false);
}

// Redraws the tree only if the zoom differs from the one last drawn. The box is then rewritten
// from the value in use, so "900" is shown as 500%.
void ctlCode::onZoomClick()
{
    try {
        Hourglass wait;
        const std::int32_t z = GetZoomValue();
        if (z != zoom_) {
            DrawTreeAtZoom(z);
            zoom_ = z;
        }
        widget_->cmbZoom->setEditText(QLocale().toString(zoom_) + QLatin1Char('%'));
        if (auto* edit = widget_->cmbZoom->lineEdit()) edit->selectAll();
    } catch (...) {
    }
}

// Cleans up typed text before the zoom is applied: "abc" becomes 100, "0.4" becomes 1 and "-20"
// becomes 100. Without the last case ZoomOfText would raise -20 to 1. A value too large is left
// for ZoomOfText to cut.
void ctlCode::onZoomEnter()
{
    try {
        QString text = widget_->cmbZoom->currentText();
        text.remove(QLatin1Char('%'));
        bool ok = false;
        double value = QLocale().toDouble(text.trimmed(), &ok);
        if (!ok) value = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            text = QStringLiteral("100");
        else if (std::trunc(value) == 0)
            text = QStringLiteral("1");
        else if (value < 0)
            text = QStringLiteral("100");
        widget_->cmbZoom->setEditText(text);
    } catch (...) {
        widget_->cmbZoom->setEditText(QStringLiteral("100"));
    }
    onZoomClick();
}

void ctlCode::onVScroll()
{
    if (suspended_) return;
    try {
        // Moved() is called just for the bar that changed; the other gives its stored position.
        // Reading it from the bar could shift the picture: with an extent of 3000 and a range of
        // 100, a stepped position of 100 stands at bar value 3, which reads back as 90.
        widget_->ctlTree->ReDrawTree(static_cast<float>(hBuddy_->Position()), static_cast<float>(vBuddy_->Moved()));
    } catch (const qlm::Error& e) {
        report(e, "vScroll_Change");
    }
}

void ctlCode::onHScroll()
{
    if (suspended_) return;
    try {
        widget_->ctlTree->ReDrawTree(static_cast<float>(hBuddy_->Moved()), static_cast<float>(vBuddy_->Position()));
    } catch (const qlm::Error& e) {
        report(e, "hScroll_Change");
    }
}

void ctlCode::layout()
{
    CodePanelWidget& w = *widget_;
    const int W = w.width(), H = w.height();
    // Save Code and, left of it, Reload keep clear of the zoom box. When the
    // strip is too narrow for them beside it they take a second line at its
    // right, rather than Reload covering the zoom or Save running off.
    int clear = w.cmbZoom->x() + w.cmbZoom->width() + px(300);
    if (!w.cmdReloadGramars->isHidden()) clear += w.cmdReloadGramars->width() + px(100);
    // With Reload hidden, the designed zoom box gives a clear of 710, and the 100 pixel wide Save
    // button needs 810. A panel 820 wide keeps one line; one 800 wide takes two.
    const bool oneLine = clear + w.cmdSaveCode->width() <= W;
    const int F = oneLine ? kStripHeight : kStripHeight + kStripLine;
    const int buttonTop = oneLine ? kButtonTop : kButtonTop + kStripLine;
    w.frLanTop->setGeometry(0, 0, W, F);
    int saveLeft = W - px(2000);
    // At a width of 820 the designed place would be 820 - 133 = 687, which is too near the zoom
    // box, so 710 is used.
    if (oneLine && clear > saveLeft) saveLeft = clear;
    // On the second line Save only has to stay inside the panel, with 6 pixels at its right and
    // never left of 0.
    if (!oneLine) saveLeft = std::max(0, std::min(saveLeft, W - w.cmdSaveCode->width() - px(100)));
    w.cmdSaveCode->move(saveLeft, buttonTop);
    w.cmdReloadGramars->move(saveLeft - w.cmdReloadGramars->width() - px(100), buttonTop);
    const int scroll = w.vScroll->sizeHint().width();
    w.wbCode->setGeometry(0, F, W, std::max(0, H - F));
    w.txtCode->setGeometry(0, F, std::max(0, W - 2), std::max(0, H - F - 1));
    w.hScroll->setGeometry(0, H - scroll, std::max(0, W - scroll), scroll);
    // The vertical bar ends above the horizontal one and the tree takes the space between them, so
    // the corner where the bars would meet stays free.
    w.vScroll->setGeometry(W - scroll, F, scroll, std::max(0, H - scroll - F));
    w.ctlTree->setGeometry(0, F, std::max(0, W - scroll), std::max(0, H - F - scroll));
}

// ---- save, copy and print ----------------------------------------------------------

std::string ctlCode::ProposedFileName() const
{
    const CodePanelWidget& w = *widget_;
    if (!w.txtCode->isHidden() || !w.wbCode->isHidden()) {
        if (viewKind() == 1) return "evxModel.txt";
        const std::string grammarType = w.cmbGrammarType->currentIndex() >= 0 ? w.cmbGrammarType->currentText().toStdString() : "";
        // a Java file bears its public class's name, or javac refuses it
        const std::string language = w.cmbLang->currentText().toStdString();
        return translator_->FileName(language, run_, grammarType) + "." + translator_->Extension(language, run_, grammarType);
    }
    // Neither text view is visible, so the name is the one for a picture of the tree.
    return "evxTree.bmp";
}

void ctlCode::SaveTo(const std::string& path)
{
    CodePanelWidget& w = *widget_;
    if (!w.txtCode->isHidden() || !w.wbCode->isHidden()) {
        // The text is produced afresh rather than read from the view, so that it is plain text
        // whichever form is on display.
        saveTextAtomically(viewKind() == 1 ? KarvaText() : GetCodeText(), path);
    } else if (!w.ctlTree->isHidden()) {
        w.vScroll->setValue(0);
        w.hScroll->setValue(0);
        // A bar already at 0 sends no signal, so the redraw from the origin is called outright
        // before the picture is saved.
        w.ctlTree->ReDrawTree(0, 0);
        w.ctlTree->Save(path);
    }
}

void ctlCode::onSaveClick()
{
    if (suspended_) return;
    try {
        const CodePanelWidget& w = *widget_;
        // After a failure the browser is visible with the error page, so visibility alone would
        // let that page count as code. failed_ rules it out.
        if (failed_ || (w.txtCode->isHidden() && w.wbCode->isHidden() && w.ctlTree->isHidden())) return;
        const std::string name = ProposedFileName();
        TAL4Utilities::FileShared files;
        const std::string folder = files.PathWithoutFileName(shFolderWrapper::GetLastPath("*.*"));
        const auto& dialog = saveDialog();
        const std::string path = dialog ? dialog(widget_, folder, name) : defaultSaveDialog(widget_, folder, name);
        if (path.empty()) return;  // cancelled
        SaveTo(path);
    } catch (const qlm::Error& e) {
        report(e, "cmdSaveCode_Click");
    }
}

// Copying, number 1, is the one command offered here. It needs a run and a last rendering that did
// not fail.
bool ctlCode::Supports(std::int32_t what) const { return what == 1 && run_ != nullptr && !failed_; }

std::string ctlCode::GetCaption(std::int32_t what) const
{
    if (what != 1) return {};
    return viewKind() == 0 ? "&Copy Tree" : "&Copy Model";
}

namespace {

QString PlainCodeText(QString text)
{
    // What a compiler reads: the blanks the formatted view keeps from
    // breaking are plain blanks, and lines end as on this system.
    text.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
    // QTextCursor::selectedText() separates lines with this character instead of a line feed.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // The pair is replaced before the lone carriage return; the other way round "a\r\nb" would get
    // two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

void ctlCode::Copy()
{
    if (!Supports(1)) return;
    CodePanelWidget& w = *widget_;
    try {
        if (viewKind() == 0) {
            // Brings the tree back to its origin first, as SaveTo does, so that the copy does not
            // start at the scrolled position.
            w.vScroll->setValue(0);
            w.hScroll->setValue(0);
            w.ctlTree->ReDrawTree(0, 0);
            // The picture is made before the clipboard is touched, so a
            // refused one leaves the user's clipboard alone.
            const QImage picture = w.ctlTree->Picture();
            QApplication::clipboard()->clear();
            QApplication::clipboard()->setImage(picture);
            return;
        }
        std::string text;
        if (!w.txtCode->isHidden() || w.wbCode->isHidden()) {
            text = w.txtCode->textCursor().selectedText().toStdString();
        } else {
            text = ClipBoardHelpers::GetBrowserText(*w.wbCode);
        }
        // With nothing selected the whole model is copied, produced as plain text.
        if (text.empty()) text = viewKind() == 1 ? KarvaText() : GetCodeText();
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(PlainCodeText(QString::fromStdString(text)));
    } catch (const qlm::Error& e) {
        report(e, "Copy");
    }
}

bool ctlCode::CanPrint() const
{
    const CodePanelWidget& w = *widget_;
    return run_ && (!w.txtCode->isHidden() || !w.wbCode->isHidden() || !w.ctlTree->isHidden());
}

std::string ctlCode::PrintCaption() const
{
    const CodePanelWidget& w = *widget_;
    if (!w.ctlTree->isHidden()) return "&Print Tree";
    if (!w.txtCode->isHidden() || !w.wbCode->isHidden()) return "&Print Code";
    return {};
}

void ctlCode::PrintContents()
{
    CodePanelWidget& w = *widget_;
    const QString printerError = QStringLiteral("Printer error. Please check that the printer is installed and ready.");
    try {
        // The tree is tested first and returns on its own path; what follows deals with code.
        if (!w.ctlTree->isHidden()) {
            w.vScroll->setValue(0);
            w.hScroll->setValue(0);
            w.ctlTree->ReDrawTree(0, 0);
            (void)w.ctlTree->PrintTree();  // false: the user cancelled, nothing to say
            return;
        }
        if (w.wbCode->isHidden() && w.txtCode->isHidden()) return;
        PrintHelpers::PrintJob job(widget_);
        if (!job.chosen()) return;  // Cancel stays silent
        if (!w.wbCode->isHidden()) {
            WebBrowserHelper::PrintDocument(
                *w.wbCode, "Quillmar",
                QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString(), job.printer(),
                job.copies());
        } else {
            // Printing works on a separate document with its own font size, so the text box on
            // screen is not changed.
            QTextDocument document(w.txtCode->toPlainText());
            QFont font = w.txtCode->font();
            font.setPointSize(10);
            document.setDefaultFont(font);
            WebBrowserHelper::PrintTextDocument(document, {}, {}, job.printer(), job.copies());
            QCoreApplication::processEvents();
        }
    } catch (const qlm::Error& e) {
        // A picture that is too large is explained to the user in the error's own words, since
        // telling them to check the printer would not help. Other failures get the printer
        // message.
        if (!w.ctlTree->isHidden() && e.number() == ctlDrawing::kErrPictureTooLarge)
            PrintHelpers::reportFailure(widget_, QString(), QString::fromStdString(e.description()));
        else
            PrintHelpers::reportFailure(widget_, QString(), printerError);
    } catch (...) {
        PrintHelpers::reportFailure(widget_, QString(), printerError);
    }
}

// ---- the window --------------------------------------------------------------------

CodePanelWidget::CodePanelWidget(ctlCode& owner) : owner_(owner)
{
    setObjectName(QStringLiteral("ctlCode"));
    resize(800, 600);
    frLanTop = new QWidget(this);
    frLanTop->setObjectName(QStringLiteral("frLanTop"));
    frLanTop->setGeometry(0, 0, 800, kStripHeight);
    const auto label = [&](int index, const QString& text, int left) {
        auto* l = new QLabel(text, frLanTop);
        l->setObjectName(QStringLiteral("lblReportTitles_%1").arg(index));
        l->setGeometry(left, px(150), px(1000), px(300));
        lblReportTitles[index] = l;
    };
    label(3, QStringLiteral("Language:"), px(120));
    cmbLang = new QComboBox(frLanTop);
    cmbLang->setObjectName(QStringLiteral("cmbLang"));
    cmbLang->setGeometry(px(1250), px(100), px(2200), px(360));
    cmbGrammarType = new QComboBox(frLanTop);
    cmbGrammarType->setObjectName(QStringLiteral("cmbGrammarType"));
    cmbGrammarType->setGeometry(px(3550), px(100), px(1900), px(360));
    chkTextOnly = new QCheckBox(QStringLiteral("Text only"), frLanTop);
    chkTextOnly->setObjectName(QStringLiteral("chkTextOnly"));
    chkTextOnly->setGeometry(px(5600), px(130), px(1300), px(300));
    chkUseFieldNames = new QCheckBox(QStringLiteral("Use Labels"), frLanTop);
    chkUseFieldNames->setObjectName(QStringLiteral("chkUseFieldNames"));
    chkUseFieldNames->setGeometry(px(6950), px(130), px(1400), px(300));
    label(0, QStringLiteral("Zoom:"), px(8450));
    // The label's usual width of 1000 twips would reach to 9450 and run under the zoom box, which
    // starts at 9150. With 700 it ends exactly there.
    lblReportTitles[0]->setGeometry(px(8450), px(150), px(700), px(300));
    cmbZoom = new QComboBox(frLanTop);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    cmbZoom->setEditable(true);
    cmbZoom->setInsertPolicy(QComboBox::NoInsert);
    // Without this a typed "1" would be completed to a list entry such as "150%", getting in the
    // way of entering other values.
    cmbZoom->setCompleter(nullptr);
    cmbZoom->addItems({"200%", "150%", "100%", "85%", "75%", "50%", "25%"});
    // Entry 2 is "100%", which agrees with the zoom_ that Init sets.
    cmbZoom->setCurrentIndex(2);
    cmbZoom->setGeometry(px(9150), px(100), px(1200), px(360));
    cmbZoom->lineEdit()->installEventFilter(this);
    cmdSaveCode = new QPushButton(QStringLiteral("Save Code"), frLanTop);
    cmdSaveCode->setObjectName(QStringLiteral("cmdSaveCode"));
    cmdSaveCode->setGeometry(px(10400), kButtonTop, px(1500), px(380));
    cmdReloadGramars = new QPushButton(QStringLiteral("Reload"), frLanTop);
    cmdReloadGramars->setObjectName(QStringLiteral("cmdReloadGramars"));
    cmdReloadGramars->setGeometry(px(8800), kButtonTop, px(1100), px(380));
    // Reload stands left of Save: Tab reaches it first.
    setTabOrder(cmbZoom, cmdReloadGramars);
    setTabOrder(cmdReloadGramars, cmdSaveCode);

    wbCode = new CodeBrowser(this);
    wbCode->setObjectName(QStringLiteral("wbCode"));
    txtCode = new QPlainTextEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setReadOnly(true);
    txtCode->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSize(10);
    txtCode->setFont(courier);
    ctlTree = new ctlDrawing(this);
    vScroll = new QScrollBar(Qt::Vertical, this);
    vScroll->setObjectName(QStringLiteral("vScroll"));
    hScroll = new QScrollBar(Qt::Horizontal, this);
    hScroll->setObjectName(QStringLiteral("hScroll"));
    for (QScrollBar* bar : {vScroll, hScroll}) {
        // ScrollBarBuddy::Moved tells a step from a drag by comparing the change with these steps:
        // a change of 1 moves the position by 100 and a change of 10 moves it by 1000.
        bar->setRange(0, 100);
        bar->setSingleStep(1);
        bar->setPageStep(10);
    }
    // Until the first rendering the browser is the one view on display.
    txtCode->hide();
    ctlTree->hide();
    vScroll->hide();
    hScroll->hide();

    // The bindings of the run parameters "res_code#...".
    const auto bind = [](QWidget* control, const char* tag, int type) {
        control->setProperty("DataMember", QStringLiteral("res_code"));
        control->setProperty("Tag", QString::fromLatin1(tag));
        control->setProperty("DataField", type);
    };
    bind(cmbLang, "Language", 2);
    bind(cmbGrammarType, "GrammarType", 2);
    bind(chkTextOnly, "TextOnly", 11);
    bind(chkUseFieldNames, "UseFieldNames", 11);

    // The controls' handlers are entry points (GuardedSlot).
    connect(cmbLang, &QComboBox::currentIndexChanged, this,
            GuardedSlot(kObject, "cmbLang_Click", [this] { owner_.onLanguageClick(); }));
    // The handlers are connected after the controls are built and filled, so the construction
    // itself starts no rendering.
    connect(cmbGrammarType, &QComboBox::currentIndexChanged, this,
            GuardedSlot(kObject, "cmbGrammarType_Click", [this] { owner_.onGrammarTypeClick(); }));
    connect(chkTextOnly, &QCheckBox::toggled, this,
            GuardedSlot(kObject, "chkTextOnly_Click", [this] { owner_.onTextOnlyClick(); }));
    connect(chkUseFieldNames, &QCheckBox::toggled, this,
            GuardedSlot(kObject, "chkUseFieldNames_Click", [this] { owner_.onUseFieldNamesClick(); }));
    connect(cmdReloadGramars, &QPushButton::clicked, this,
            GuardedSlot(kObject, "cmdReloadGramars_Click", [this] { owner_.onReloadClick(); }));
    connect(cmdSaveCode, &QPushButton::clicked, this,
            GuardedSlot(kObject, "cmdSaveCode_Click", [this] { owner_.onSaveClick(); }));
    // `activated` is sent for a choice by the user and not for changes from code, so the text
    // onZoomClick writes into the box does not call it again.
    connect(cmbZoom, &QComboBox::activated, this, GuardedSlot(kObject, "cmbZoom_Click", [this] { owner_.onZoomClick(); }));
    connect(vScroll, &QScrollBar::valueChanged, this, GuardedSlot(kObject, "vScroll_Change", [this] { owner_.onVScroll(); }));
    connect(hScroll, &QScrollBar::valueChanged, this, GuardedSlot(kObject, "hScroll_Change", [this] { owner_.onHScroll(); }));
}

void CodePanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt does not support exceptions passing through its event handling, so they end here.
    try {
        owner_.layout();
    } catch (...) {
    }
}

void CodePanelWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!owner_.suspended_) owner_.raise("PanelShown");
}

void CodePanelWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // While events are suspended (a rendering pumping messages, say) the
    // hide is passed over and the run stays; otherwise a hidden panel holds
    // no run, and the next Restore hands it one.
    if (owner_.suspended_) return;
    // The host is told while the panel still holds its run, and the run is let go after that.
    owner_.raise("PanelHidden");
    owner_.run_.reset();
}

bool CodePanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cmbZoom->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            owner_.onZoomEnter();
            return true;
        }
        // Digits and backspace reach the box; editing keys move the caret.
        const QString text = key->text();
        // Also drops a typed "%", "-" or decimal sign. Pasted text does not come through here as a
        // printable key, so onZoomEnter has to cope with any content.
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit()) return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// The workspace hosts this panel as "Model".
const bool registered = [] {
    // Runs when the program is loaded, as the initialiser of a constant. make_shared is needed
    // because raise calls shared_from_this.
    Base::RegisterPanel("Model", [] { return std::make_shared<ctlCode>(); });
    return true;
}();
}  // namespace

}  // namespace TAL4BaseControl
