// The form loader: creates this library's windows by class name.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"

#include <QPointer>
#include <QWidget>

namespace CoreMainForms {

// What Load answers: the loaded window, null once it is unloaded.
class WindowRef : public qlm::Object, public CoreInterfaces::IWindow {
public:
    explicit WindowRef(QWidget* window) : window_(window) {}
    QWidget* widget() const override { return window_.data(); }

private:
    QPointer<QWidget> window_;
};

// Creates this library's windows by class name ("frmSplash", "frmBasePane")
// and gives late-bound access to the one it loaded last.
class BaseFormLoader : public qlm::Object,
                       public CoreInterfaces::IFormLoader,
                       public CoreInterfaces::IDisposable,
                       public CoreInterfaces::IBaseSetter,
                       public CoreInterfaces::IEventSink {
public:
    // IFormLoader
    qlm::ObjectPtr Load(const std::string& Class, const qlm::ObjectPtr& Parent, bool Show) override;
    std::int32_t hWnd() const override;

    // IDisposable
    void Dispose() override;

    // IBaseSetter
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;

    // IEventSink
    void SetHub(const std::shared_ptr<CoreInterfaces::IHub>& pHub) override { hub_ = pHub; }
    void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }

private:
    QWidget& window() const;  // error 91 when there is none

    QPointer<QWidget> window_;
    std::shared_ptr<WindowRef> ref_;
    std::string key_;
    std::shared_ptr<CoreInterfaces::IHub> hub_;
};

}  // namespace CoreMainForms
