/*
 * Looks up named command states in a configuration and tells subscribed consumers which values
 * their commands have. Init() must supply the definitions first. SetMenuState() changes one
 * command in the "Default" state and reports its old and new value, while ApplyState() sends the
 * commands of a named state and leaves the definitions alone. Both read an add element by
 * position: the first attribute is the id, the second the value.
 */
#include "StateManager.h"

#include <algorithm>

namespace CoreObjects {

using namespace CoreInterfaces;

namespace {

constexpr const char* kSource = "StateManager";

std::int32_t wholeNumber(const char* text) { return qlm::Variant(std::string(text)).toInt32(); }

}  // namespace

void StateManager::Init(const qlm::ObjectPtr& pStateDefinition)
{
    // A null definition leaves the present definitions and current state as they are.
    if (!pStateDefinition) return;
    auto config = qlm::query<IConfigurationSettings>(pStateDefinition);
    if (!config) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the state definitions must be a configuration");
    // Stays null when the configuration has no such section; the next lookup then raises error 91.
    definitions_ = std::dynamic_pointer_cast<XmlNode>(config->GetConfig("//configuration/StateSettings", 2));
    current_.clear();
}

// Keys and ids are passed to the query as variables, never spliced into it,
// so any text (an apostrophe too) is looked up as it is.
pugi::xml_node StateManager::findState(const std::string& key) const
{
    if (!definitions_) qlm::raise(91, kSource, "Object variable not set: no state definitions");
    pugi::xpath_variable_set variables;
    variables.set("key", key.c_str());
    return selectNode(definitions_->node(), "//StateSettings/State[@key=$key]", &variables);
}

pugi::xml_node StateManager::findDefaultCommand(const std::string& menuId) const
{
    const pugi::xml_node state = findState("Default");
    if (!state) qlm::raise(91, kSource, "Object variable not set: there is no \"Default\" state");
    pugi::xpath_variable_set variables;
    variables.set("key", menuId.c_str());
    // A relative path, so only add elements directly under the "Default" state are found.
    return selectNode(state, "add[@key=$key]", &variables);
}

void StateManager::SetBaseMenuState(std::int32_t pMenuEvent, bool pState)
{
    // Ids are compared as text: 42 is looked up as "42" and would not match a key written "042".
    SetMenuState(std::to_string(pMenuEvent), pState);
}

bool StateManager::GetBaseMenuState(std::int32_t pMenuEvent) { return GetMenuState(std::to_string(pMenuEvent)); }

void StateManager::SetMenuState(const std::string& pMenuId, bool pState)
{
    const pugi::xml_node command = findDefaultCommand(pMenuId);
    if (!command) return;
    pugi::xml_attribute valueAttribute = command.first_attribute().next_attribute();
    if (!valueAttribute) qlm::raise(91, kSource, "Object variable not set: command " + pMenuId + " has no value");
    const std::string oldValue = valueAttribute.value();
    const std::string newValue = pState ? "1" : "0";
    // Consumers hear of real changes only.
    if (newValue == oldValue) return;
    // Set before the consumers are called, so one that asks GetMenuState() in its callback gets
    // the new value.
    valueAttribute.set_value(newValue.c_str());
    const std::int32_t id = wholeNumber(pMenuId.c_str());
    const std::int32_t previous = wholeNumber(oldValue.c_str());
    const std::int32_t next = wholeNumber(newValue.c_str());
    // A copy, so a consumer may subscribe or unsubscribe during the callback without upsetting the
    // loop; one removed meanwhile is still called in this round.
    const auto consumers = consumers_;
    for (const auto& consumer : consumers) consumer->StateChanged(id, previous, next);
}

bool StateManager::GetMenuState(const std::string& pMenuId)
{
    const pugi::xml_node command = findDefaultCommand(pMenuId);
    if (!command) return false;
    // Anything but the exact text "1", a missing value included, counts as off.
    return std::string(command.first_attribute().next_attribute().value()) == "1";
}

// Duplicates are not filtered: a consumer subscribed twice is called twice, and Unsubscribe()
// takes out one entry at a time.
void StateManager::Subscribe(const std::shared_ptr<IStateConsumer>& subscriber) { consumers_.push_back(subscriber); }

void StateManager::Unsubscribe(const std::shared_ptr<IStateConsumer>& subscriber)
{
    const auto found = std::find(consumers_.begin(), consumers_.end(), subscriber);
    if (found != consumers_.end()) consumers_.erase(found);
}

void StateManager::ApplyState(const std::string& pKey)
{
    std::string key = pKey;
    // After a state "A" was applied, "[current]" sends "A" again. Any other key is recorded before
    // the lookup, so CurrentState() names it even when no such state is defined.
    if (pKey == "[current]" && !current_.empty())
        key = current_;
    else
        current_ = pKey;
    const pugi::xml_node state = findState(key);
    if (!state) return;
    const auto consumers = consumers_;
    for (pugi::xml_node command : state.children("add")) {
        const pugi::xml_attribute idAttribute = command.first_attribute();
        const std::int32_t id = wholeNumber(idAttribute.value());
        const std::int32_t value = wholeNumber(idAttribute.next_attribute().value());
        // StateApplied takes the place of the previous value, which tells consumers that a whole
        // state is being sent.
        for (const auto& consumer : consumers) consumer->StateChanged(id, IStateConsumer::StateApplied, value);
    }
}

}  // namespace CoreObjects
