#pragma once
// The model code panel ("Model"): the run's current model as expression
// trees, as Karva text or as program code of a grammar language, chosen in
// its language list; saved, copied and printed.
//
// ctlCode holds every rule; CodePanelWidget only holds the controls. The
// panel's choices (language, grammar type, "Text only", "Use Labels") are
// bound to the run parameters "res_code#..." through the controls'
// "DataMember", "Tag" and "DataField" properties and written at once after
// each user change. Handlers do nothing while events are suspended; a
// rendering never starts while one runs, also from the message pumping
// inside a rendering.

#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QTextBrowser>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace TAL4CodeGen {
class Translator;
}
namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

class ctlDrawing;
class HScrollBarBuddy;
class VScrollBarBuddy;
class CodePanelWidget;

// The HTML view of the panel: it runs no script (Qt's rich text has none),
// follows no link and loads no resource (images, style sheets).
class CodeBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit CodeBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

class ctlCode : public qlm::Object,
                public std::enable_shared_from_this<ctlCode>,
                public TALInterfaces::IPanel,
                public TALInterfaces::IConstructor,
                public TALInterfaces::IClipboard,
                public TALInterfaces::IPrintable,
                public CoreInterfaces::IWindow,
                public IPanelEventSource {
public:
    // The save dialog: parent, start folder, proposed file name; the chosen
    // path, or "" when the user cancelled. Tests put their own in place.
    using SaveDialog = std::function<std::string(QWidget*, const std::string&, const std::string&)>;
    static void setSaveDialog(SaveDialog dialog);

    // The two error pages, by error number.
    static constexpr std::int32_t kErrFunctionSetMismatch = -2147220991;  // &H80040201
    static std::string ErrorPage(std::int32_t number);
    // The zoom of a zoom-box text: "%" removed, rounded, at most 500 and at
    // least 1; 100 for a text that is no number.
    static std::int32_t ZoomOfText(const std::string& text);

    ctlCode();
    ~ctlCode() override;
    ctlCode(const ctlCode&) = delete;
    ctlCode& operator=(const ctlCode&) = delete;

    CodePanelWidget* panel() const { return widget_; }
    QWidget* widget() const override;
    const std::shared_ptr<TAL4objs::Run>& run() const { return run_; }
    bool Enabled() const { return enabledFlag_; }
    void setEnabled(bool RHS) { enabledFlag_ = RHS; }

    // IConstructor: params(0) the run, params(1) a language text.
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool IsActive() const override { return isActive_; }
    void setIsActive(bool RHS) override { isActive_ = RHS; }
    bool ModelRequired() const override { return true; }
    std::string Status() const override { return {}; }
    std::string FeatureName() const override { return "Model"; }
    bool SuspendEvents() const override { return suspended_; }
    void setSuspendEvents(bool RHS) override;
    void Clear() override;
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t what) const override;
    std::string GetCaption(std::int32_t what) const override;

    // IPrintable
    bool CanPrint() const override;
    std::string PrintCaption() const override;
    void PrintContents() override;

    // IPanelEventSource
    void SetPanelHost(const std::weak_ptr<IPanelEventHost>& host) override { host_ = host; }

    // The view kind of the language selection: 0 tree, 1 Karva, 2 and more
    // code; -1 when nothing is selected.
    std::int32_t viewKind() const;
    std::int32_t currentZoom() const { return zoom_; }
    // How many renderings ran (for those who look).
    int renderings() const { return renderings_; }
    // The Karva text and the code text, as saving and copying take them.
    std::string KarvaText() const;
    std::string GetCodeText() const;
    // The file name the save dialog proposes for the view on show.
    std::string ProposedFileName() const;
    // The save button's work with the path chosen (the dialog left out).
    void SaveTo(const std::string& path);

private:
    friend class CodePanelWidget;
    void raise(const std::string& event, qlm::VariantArray args = {});

    void LoadLanguages(const std::string& selection);
    void LoadGrammarTypes(const std::string& language);
    void UpdateControlStates();
    void ReadSettings();
    void WriteSettings();
    void SaveSettings();
    bool IsVersion4Model() const;
    bool isLogicRun() const;
    void ShowCode();
    void ShowGeneratedCode();
    void DrawTreeAtZoom(std::int32_t zoom);
    std::int32_t GetZoomValue() const;
    void focusView();
    void showMessage(const std::string& text, std::int32_t style) const;
    void report(const qlm::Error& error, const std::string& procedure) const;

    // Handlers.
    void onLanguageClick();
    void onGrammarTypeClick();
    void onTextOnlyClick();
    void onUseFieldNamesClick();
    void onReloadClick();
    void onSaveClick();
    void onZoomClick();
    void onZoomEnter();
    void onVScroll();
    void onHScroll();
    void layout();

    std::shared_ptr<TAL4objs::Run> run_;
    std::shared_ptr<TAL4CodeGen::Translator> translator_;
    std::unique_ptr<VScrollBarBuddy> vBuddy_;
    std::unique_ptr<HScrollBarBuddy> hBuddy_;
    std::weak_ptr<IPanelEventHost> host_;
    QPointer<CodePanelWidget> widget_;
    std::int32_t zoom_ = 100;
    std::int16_t karvaGrammarType_ = -1;
    std::int16_t codeGrammarType_ = -1;
    std::int32_t suspendCount_ = 0;
    bool suspended_ = false;
    bool isActive_ = false;
    bool initialised_ = false;
    bool enabledFlag_ = true;
    bool rendering_ = false;
    // The last rendering failed and its error page is on view: there is no
    // code or picture to save or copy.
    bool failed_ = false;
    int renderings_ = 0;
};

// The panel's window; its controls are reachable for tests.
class CodePanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit CodePanelWidget(ctlCode& owner);

    QWidget* frLanTop = nullptr;
    std::map<int, QLabel*> lblReportTitles;
    QComboBox* cmbLang = nullptr;
    QComboBox* cmbGrammarType = nullptr;
    QComboBox* cmbZoom = nullptr;
    QCheckBox* chkUseFieldNames = nullptr;
    QCheckBox* chkTextOnly = nullptr;
    QPushButton* cmdSaveCode = nullptr;
    QPushButton* cmdReloadGramars = nullptr;
    CodeBrowser* wbCode = nullptr;
    QPlainTextEdit* txtCode = nullptr;
    ctlDrawing* ctlTree = nullptr;
    QScrollBar* vScroll = nullptr;
    QScrollBar* hScroll = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ctlCode& owner_;
};

}  // namespace TAL4BaseControl
