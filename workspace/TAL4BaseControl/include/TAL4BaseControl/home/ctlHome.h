#pragma once
// The start page ("Home"): an HTML page built from "Startup.htm" of the
// resource folder with the recent runs, the sample runs of each category and
// the maker's link. Its action links carry keywords ("#New#", "#Open#",
// "#Start#", "#MRU#<path>", "#WhatsNew#") that become hub requests to the
// shell; outside http(s) links open in the user's browser; the page itself
// never leaves the local pages.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace TAL4BaseControl {

namespace HomePages {
// Opens an outside address in the user's browser (QDesktopServices by
// default; tests record instead).
using BrowserOpener = std::function<void(const QUrl&)>;
void setBrowserOpener(BrowserOpener opener);
void openInBrowser(const QUrl& url);
// The shell's request for a keyword link, sent from sender through the hub
// (the library's when none is given); nothing without a hub.
void sendRequest(std::shared_ptr<CoreInterfaces::IHub> hub, const qlm::ObjectPtr& sender, std::int32_t id, const std::string& name, const std::string& valueType,
                 const qlm::Variant& value);
// Applies the menu state "Default" and the status texts of no open run.
void resetMenuState();
// The window id of the shell window that hosts the widget (0 when none).
std::int32_t hostHandle(const QWidget* widget);
// The start pages' answer to the hub's events: -13 for the page's own window
// resets the menu state, for another window rebuilds; -17, -1004, 57600 and
// 57601 rebuild; 1059 asks for the window captioned "Home". Errors are
// dropped; no event is marked handled.
// The late-bound members both start pages answer: the method "ShowHome" and
// the property "Enabled"; anything else raises 438.
bool hasMember(const std::string& key, std::int32_t callType);
qlm::Variant callMember(const std::string& key, std::int32_t callType, const qlm::Variant& value,
                        const std::function<void()>& showHome, bool& enabled);
void handleEvent(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, const QWidget* page,
                 const std::function<void()>& rebuild, std::shared_ptr<CoreInterfaces::IHub> hub,
                 const qlm::ObjectPtr& sender);
}  // namespace HomePages

class ctlHome : public qlm::Object,
                public TALInterfaces::IPanel,
                public CoreInterfaces::IMRUConsumer,
                public CoreInterfaces::IEventSink,
                public CoreInterfaces::IWindow,
                public CoreInterfaces::IBaseSetter,
                public std::enable_shared_from_this<ctlHome> {
public:
    ctlHome();
    ~ctlHome() override;

    bool Enabled() const { return enabled_; }
    void setEnabled(bool RHS) { enabled_ = RHS; }
    // Builds the page with the menu state reset; errors reach the caller.
    void ShowHome() { BuildHomePage(true); }

    // IPanel
    bool IsActive() const override { return active_; }
    void setIsActive(bool RHS) override { active_ = RHS; }
    bool ModelRequired() const override { return false; }
    std::string Status() const override { return {}; }
    std::string FeatureName() const override { return "Home"; }
    bool SuspendEvents() const override { return suspended_; }
    void setSuspendEvents(bool RHS) override;
    void Clear() override {}
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr&, std::int32_t, qlm::Variant&) override {}
    // IMRUConsumer
    void Init(const std::shared_ptr<CoreInterfaces::IMRUManager>& pMRU) override;
    void Update() override { BuildHomePage(true); }
    // IEventSink
    void SetHub(const std::shared_ptr<CoreInterfaces::IHub>& pHub) override { hub_ = pHub; }
    void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }
    // IWindow
    QWidget* widget() const override;
    // IBaseSetter: the shell's late-bound calls ("ShowHome", "Enabled").
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;

    // The page's HTML as built from the template (raises the template's read
    // error, 53 for a missing file, and the configuration's for a missing or
    // wrong sample key).
    std::string PageHtml();
    // What a click on a link of the page does; false when the browser is to
    // follow it (a local page), true when it was handled or refused.
    bool BeforeNavigate(const QUrl& url);
    QTextBrowser* browser() const { return wbBrowser_.data(); }

private:
    void BuildHomePage(bool resetState);
    std::string SampleSection(std::int32_t category);
    void onAnchor(const QUrl& url);

    QPointer<QWidget> widget_;
    QPointer<QTextBrowser> wbBrowser_;
    std::shared_ptr<CoreInterfaces::IMRUManager> mru_;
    std::shared_ptr<CoreInterfaces::IHub> hub_;
    std::string key_;
    bool enabled_ = true;
    bool active_ = false;
    bool suspended_ = false;
    std::int32_t suspendCount_ = 0;
};

}  // namespace TAL4BaseControl
