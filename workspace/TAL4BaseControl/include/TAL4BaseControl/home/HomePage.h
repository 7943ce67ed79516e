#pragma once
// The label start page ("Home"): the start page drawn with labels and
// pictures on the control itself. New and Open, the recent runs, the sample
// runs of five categories and a box of links; clicks send the same hub
// requests as the HTML page's keywords, the links open the user's browser.
// Positions are designed in twips (15 to a pixel).

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "qlm/Object.h"

#include <QLabel>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TAL4BaseControl {

// A label or picture that answers clicks and the pointer passing over it.
class ClickLabel : public QLabel {
public:
    explicit ClickLabel(QWidget* parent) : QLabel(parent) {}
    std::function<void()> onClick;
    std::function<void()> onHover;
    QString tag;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    // With mouse tracking (the page and the links box), the pointer moving
    // on the label's own area, not on a child of it, is a hover too: coming
    // back from a child sends the parent no enter.
    void mouseMoveEvent(QMouseEvent* event) override;
};

class HomePage : public qlm::Object,
                 public TALInterfaces::IPanel,
                 public CoreInterfaces::IMRUConsumer,
                 public CoreInterfaces::IEventSink,
                 public CoreInterfaces::IWindow,
                 public CoreInterfaces::IBaseSetter,
                 public std::enable_shared_from_this<HomePage> {
public:
    static constexpr std::uint32_t kRest = 0xEA6D00;       // RGB(234, 109, 0)
    static constexpr std::uint32_t kHighlight = 0x1A658D;  // RGB(26, 101, 141)

    HomePage();
    ~HomePage() override;

    bool Enabled() const { return enabled_; }
    void setEnabled(bool RHS) { enabled_ = RHS; }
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

    // The page's elements by name ("lblNew", "lblRecent", "lblSamplesFF", ...)
    // and index, for those who look (tests).
    ClickLabel* element(const std::string& name, std::size_t index = 0) const;
    std::size_t count(const std::string& name) const;
    bool samplesBuilt() const { return samplesBuilt_; }

private:
    void BuildHomePage(bool resetState);
    std::int32_t FillRecentRuns();
    void FillSampleRuns(std::int32_t category);
    ClickLabel* make(const std::string& name, QWidget* parent, int left, int top, int width, int height);
    ClickLabel* bar(const std::string& name, QWidget* parent, int left, int top, int width, int height);
    void restBars();
    void request(std::int32_t id, const std::string& name, const std::string& valueType, const qlm::Variant& value);
    void openLink(std::size_t index);

    QPointer<QWidget> widget_;
    QPointer<QWidget> picLinks_;
    std::map<std::string, std::vector<ClickLabel*>> elements_;
    std::shared_ptr<CoreInterfaces::IMRUManager> mru_;
    std::shared_ptr<CoreInterfaces::IHub> hub_;
    std::string key_;
    bool enabled_ = true;
    bool samplesBuilt_ = false;
    bool active_ = false;
    bool suspended_ = false;
    std::int32_t suspendCount_ = 0;
};

}  // namespace TAL4BaseControl
