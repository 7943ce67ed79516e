// The menu state manager: named command states and their consumers.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"

#include <vector>

namespace CoreObjects {

// Which commands are on: named states from the configuration's StateSettings,
// applied to every subscribed consumer, and single commands switched in the
// base state "Default".
class StateManager : public qlm::Object, public CoreInterfaces::IStateManager {
public:
    void Init(const qlm::ObjectPtr& pStateDefinition) override;
    void SetBaseMenuState(std::int32_t pMenuEvent, bool pState) override;
    bool GetBaseMenuState(std::int32_t pMenuEvent) override;
    void SetMenuState(const std::string& pMenuId, bool pState) override;
    bool GetMenuState(const std::string& pMenuId) override;
    void Subscribe(const std::shared_ptr<CoreInterfaces::IStateConsumer>& subscriber) override;
    void Unsubscribe(const std::shared_ptr<CoreInterfaces::IStateConsumer>& subscriber) override;
    void ApplyState(const std::string& pKey) override;
    std::string CurrentState() const override { return current_; }

private:
    pugi::xml_node findState(const std::string& key) const;
    pugi::xml_node findDefaultCommand(const std::string& menuId) const;

    std::vector<std::shared_ptr<CoreInterfaces::IStateConsumer>> consumers_;
    std::shared_ptr<CoreInterfaces::XmlNode> definitions_;
    std::string current_;
};

}  // namespace CoreObjects
