/*
 * Applies the actions of a named context to the command bars. RunContext refuses a key that is
 * already on the stack of running keys; otherwise actionsOf collects the matching nodes and
 * RunActions applies them in order while the main window is marked busy. ApplyAction turns one
 * node into a single property change, or calls RunContext again for a nested context, which is why
 * the stack is shared by all levels.
 */
#include "ActionProcessor.h"

#include "Logger.h"
#include "CommandRouter.h"
#include "MainForm.h"
#include "Services.h"

#include "CoreInterfaces/Xml.h"

#include <algorithm>
#include <vector>

namespace Shell::ActionProcessor {

using namespace CoreInterfaces;

namespace {

std::vector<std::string>& running()
{
    static std::vector<std::string> keys;
    return keys;
}

// Keeps the key on the stack for the lifetime of a RunContext call. The destructor also runs when
// an exception leaves that call, so a failed context can be run again later. Guards nest strictly,
// so the last entry is the one to remove.
struct Running {
    explicit Running(const std::string& key) { running().push_back(key); }
    ~Running() { running().pop_back(); }
};

// The Action elements of the context: the Context elements are compared by
// their key attribute, never by a path built from the key.
struct Actions {
    std::shared_ptr<XmlNodeList> holder;  // keeps the document alive
    std::vector<pugi::xml_node> nodes;
};

Actions actionsOf(const std::string& key)
{
    Actions actions;
    auto& s = Services::instance();
    if (!s.configuration) return actions;
    auto contexts = std::dynamic_pointer_cast<XmlNodeList>(s.configuration->GetConfig("//configuration/Commands/Context", 1));
    if (!contexts) return actions;
    actions.holder = contexts;
    for (pugi::xml_node context : *contexts) {
        if (std::string(context.attribute("key").value()) != key) continue;
        for (pugi::xml_node action : context.children("Action")) actions.nodes.push_back(action);
    }
    return actions;
}

void ApplyAction(pugi::xml_node action, MainForm& mainForm)
{
    auto& s = Services::instance();
    const pugi::xml_attribute nameAttribute = action.first_attribute();
    // Attributes are read by position: the first holds the action's name, the second the command
    // id, whatever they are called. With "Menu.Set.State", "12" and the text "1", control 12 gets
    // property 2 set to true.
    if (!nameAttribute) qlm::raise(91, "ActionProcessor", "Object variable not set: an action without a name");
    const std::string name = nameAttribute.value();
    const std::string text = nodeText(action);
    // The nested result is dropped, so a failing or refused inner context does not make the outer
    // one fail.
    if (name == "Action") {
        (void)RunContext(text, mainForm);
        return;
    }
    const pugi::xml_attribute idAttribute = nameAttribute.next_attribute();
    if (!idAttribute) qlm::raise(91, "ActionProcessor", "Object variable not set: action " + name + " has no command id");
    const std::int32_t id = wholeNumber(idAttribute.value());
    // The second argument is the property kind that applyProperty in CommandRouter.cpp switches
    // on; the two lists must stay in step. A name matching no branch changes nothing and raises
    // nothing.
    if (name == "Menu.Set.Text")
        mainForm.commands().SetControlProperty(id, 0, text);
    else if (name == "Menu.Set.Text.Resources")
        mainForm.commands().SetControlProperty(id, 0, s.resourceText(text));
    else if (name == "Menu.Set.ToolTip.Resources")
        mainForm.commands().SetControlProperty(id, 3, s.resourceText(text));
    else if (name == "Menu.Set.Description.Resources")
        mainForm.commands().SetControlProperty(id, 4, s.resourceText(text));
    else if (name == "Menu.Set.State")
        mainForm.commands().SetControlProperty(id, 2, wholeNumber(text) == 1);
    else if (name == "Menu.Set.IconId")
        mainForm.commands().SetControlProperty(id, 1, wholeNumber(text));
    else if (name == "Menu.Set.Visible")
        mainForm.commands().SetControlProperty(id, 5, wholeNumber(text));
    else if (name == "Menu.Set.BeginGroup")
        mainForm.commands().SetControlProperty(id, 6, wholeNumber(text));
}

bool RunActions(const std::vector<pugi::xml_node>& actions, MainForm& mainForm)
{
    // An unknown key ends here too: it counts as success and never touches the busy flag.
    if (actions.empty()) return true;
    mainForm.Busy(true);
    bool ok = true;
    try {
        for (pugi::xml_node action : actions) ApplyAction(action, mainForm);
    } catch (const std::exception&) {
        // The first failing action ends the loop. Changes made by earlier actions stay in place.
        ok = false;
    }
    mainForm.Busy(false);
    return ok;
}

}  // namespace

bool RunContext(const std::string& key, MainForm& mainForm)
{
    // If A runs B and B names A, the stack holds A and B when A is asked for again, so the
    // recursion ends here.
    if (std::find(running().begin(), running().end(), key) != running().end()) {
        Logger::Log("ActionProcessor", "Context " + key + " reaches itself again; not run");
        return false;
    }
    Running guard(key);
    const Actions actions = actionsOf(key);
    return RunActions(actions.nodes, mainForm);
}

}  // namespace Shell::ActionProcessor
