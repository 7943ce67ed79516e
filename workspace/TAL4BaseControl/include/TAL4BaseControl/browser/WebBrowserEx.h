#pragma once
// The run report panel ("RunReport"): a browser filling the panel that shows
// the HTML report of the workspace's run, with the elements of the page shown,
// hidden and filled by the run's category, testing set and current model. The
// report can be copied as text and printed with the title as page header and
// the date as page footer.
//
// The browser is a QTextBrowser. Its rich text knows no document object
// model, so the element steps work on the HTML text (HtmlElements) before the
// page is written; hidden elements are left out of what is shown.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QString>
#include <QTextBrowser>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPrinter;

class QWidget;

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

// Elements of an HTML text found by their id attribute. Shown and hidden
// set the element's display; Text() leaves the hidden ones out. An id that
// the text lacks raises 91 ("Object variable not set": the element is none).
class HtmlElements {
public:
    explicit HtmlElements(std::string html) : html_(std::move(html)) {}
    bool Has(const std::string& id) const;
    void SetDisplay(const std::string& id, bool shown);
    bool Shown(const std::string& id) const;
    // The element's content becomes the text, escaped.
    void SetInnerText(const std::string& id, const std::string& text);
    // The element's content becomes the HTML as given.
    void SetInnerHTML(const std::string& id, const std::string& html);
    // The HTML as it stands, hidden elements included (with display none).
    const std::string& Html() const { return html_; }
    // The HTML with every hidden element taken out.
    std::string Text() const;

private:
    struct Span {
        std::size_t open = 0, openEnd = 0, close = 0, end = 0;  // "<tag ...>" [open, openEnd), "</tag>" [close, end)
    };
    Span find(const std::string& id) const;
    std::string html_;
};

namespace WebBrowserHelper {
// Replaces the browser's document by the html (hidden elements left out)
// titled "QLMT"; images load from the resource folder. Never fails.
void WriteDocument(const std::string& html, QTextBrowser& browser);
// Prints the browser's document on the printer, the title at the top and the
// date text at the bottom of every page, copies times (one job each on a
// printer, one after the other in a PDF file). Raises 1201 when there is no
// printer, 1202 when it cannot be opened.
void PrintDocument(QTextBrowser& browser, const std::string& title, const std::string& dateText, QPrinter& printer,
                   int copies = 1);
// The same for a document; with neither a title nor a date text the pages
// have no header and footer lines.
void PrintTextDocument(const QTextDocument& document, const std::string& title, const std::string& dateText,
                       QPrinter& printer, int copies = 1);
}  // namespace WebBrowserHelper

class WebBrowserEx : public qlm::Object,
                     public TALInterfaces::IPanel,
                     public TALInterfaces::IConstructor,
                     public TALInterfaces::IClipboard,
                     public TALInterfaces::IPrintable,
                     public CoreInterfaces::IMRUConsumer,
                     public CoreInterfaces::IEventSink,
                     public CoreInterfaces::IWindow,
                     public std::enable_shared_from_this<WebBrowserEx> {
public:
    WebBrowserEx();
    ~WebBrowserEx() override;

    std::shared_ptr<CoreInterfaces::IMRUManager> mMRU() const { return mru_; }
    void setMMRU(std::shared_ptr<CoreInterfaces::IMRUManager> RHS) { mru_ = std::move(RHS); }
    bool Enabled() const { return enabled_; }
    void setEnabled(bool RHS) { enabled_ = RHS; }
    std::string path() const { return path_; }
    void UpdateMRU();
    void ShowTALPage() {}
    // Builds and shows the report of the run; its errors reach the caller.
    void ShowRunPage();

    // IPanel
    bool IsActive() const override { return active_; }
    void setIsActive(bool RHS) override { active_ = RHS; }
    bool ModelRequired() const override { return false; }
    std::string Status() const override { return {}; }
    std::string FeatureName() const override { return "RunReport"; }
    bool SuspendEvents() const override { return suspended_; }
    void setSuspendEvents(bool RHS) override;
    void Clear() override {}
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;
    // IConstructor: element 0 is the run.
    qlm::Variant Init(const qlm::VariantArray& params) override;
    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t command) const override { return command == 1 && run_ != nullptr; }
    std::string GetCaption(std::int32_t command) const override { return command == 1 ? "&Copy Report" : ""; }
    // IPrintable
    bool CanPrint() const override { return true; }
    std::string PrintCaption() const override { return "&Print Report"; }
    void PrintContents() override;
    // IMRUConsumer
    void Init(const std::shared_ptr<CoreInterfaces::IMRUManager>& pMRU) override;
    void Update() override { ShowTALPage(); }
    // IEventSink
    void SetHub(const std::shared_ptr<CoreInterfaces::IHub>& pHub) override { hub_ = pHub; }
    void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }
    // IWindow
    QWidget* widget() const override;

    QTextBrowser* browser() const { return wbBrowser_.data(); }
    const std::shared_ptr<TAL4objs::Run>& run() const { return run_; }
    std::string currentPageKey() const { return pageKey_; }
    // The HTML last written, hidden elements still in it (what the page's
    // document holds).
    const std::string& documentHtml() const { return documentHtml_; }

private:
    void initRun(const std::shared_ptr<TAL4objs::Run>& run);
    void showBlankReport();
    void dropRun() { run_.reset(); }
    friend class WebBrowserExWidget;

    QPointer<QWidget> widget_;
    QPointer<QTextBrowser> wbBrowser_;
    std::shared_ptr<CoreInterfaces::IMRUManager> mru_;
    std::shared_ptr<CoreInterfaces::IHub> hub_;
    std::shared_ptr<TAL4objs::Run> run_;
    std::string key_, path_, pageKey_, documentHtml_;
    bool enabled_ = true;
    bool active_ = false;
    bool suspended_ = false;
    std::int32_t suspendCount_ = 0;
};

}  // namespace TAL4BaseControl
