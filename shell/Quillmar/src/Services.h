#pragma once
// The process-wide services of the shell, the set-up that connects every
// object the shell creates to them, and small helpers used everywhere.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreUtility/CoreUtility.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

class QPrinter;
class QWidget;

namespace Shell {

class DefaultPrompt;
class MainForm;

// The dialogs the shell shows; tests replace them.
class IDialogs {
public:
    virtual ~IDialogs() = default;
    // Open dialog: an existing file, or nothing when cancelled.
    virtual std::optional<std::string> OpenFile(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& initialPath) = 0;
    // Save As dialog (asks before overwriting), or nothing when cancelled.
    virtual std::optional<std::string> SaveFile(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& initialPath) = 0;
    // Print dialog on printer; false when cancelled.
    virtual bool Print(QWidget* parent, QPrinter& printer) = 0;
};

class Services {
public:
    static Services& instance();

    std::shared_ptr<CoreInterfaces::IConfigurationSettings> configuration;
    std::shared_ptr<CoreInterfaces::IHub> hub;
    std::shared_ptr<CoreInterfaces::IResources> resources;
    std::shared_ptr<CoreInterfaces::IStateManager> stateManager;
    std::shared_ptr<CoreInterfaces::IErrorHandler> errorHandler;
    std::shared_ptr<CoreInterfaces::IMRUManager> mru;
    std::shared_ptr<MainForm> mainForm;
    std::string applicationTitle;

    // How messages reach the user (a message box unless a test sets one).
    std::shared_ptr<CoreInterfaces::IPrompt> prompt;
    std::shared_ptr<IDialogs> dialogs;

    CoreUtility::ILocationsHelper& locations();
    CoreUtility::IFileHelper& files();
    DefaultPrompt& defaultPrompt();
    IDialogs& dialogsOrDefault();

    // The application settings of the configuration (null without one).
    CoreInterfaces::KeyedCollectionPtr appSettings() const;
    // An application setting as text; raises 5 when it is missing.
    std::string setting(const std::string& key) const;
    // An application setting as text, or fallback when it is missing.
    std::string settingOr(const std::string& key, const std::string& fallback) const;
    std::string resourceText(const std::string& key) const;

    // Releases every service (tests, and the end of the process).
    void clear();

private:
    std::shared_ptr<CoreUtility::ILocationsHelper> locations_;
    std::shared_ptr<CoreUtility::IFileHelper> files_;
    std::shared_ptr<DefaultPrompt> defaultPrompt_;
    std::shared_ptr<IDialogs> qtDialogs_;
};

// Connects obj to each service whose consumer interface it offers.
namespace PipelineModule {
void Setup(const qlm::ObjectPtr& obj);
}

namespace InterfaceHelpers {
void DisposeObject(const qlm::ObjectPtr& obj);
void ForwardEvent(const std::shared_ptr<CoreInterfaces::IEventSink>& sink, const qlm::ObjectPtr& sender,
                  const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
// The window of the class that the setting names, or none; never raises.
qlm::ObjectPtr CreateFormFromSetting(const std::string& key, const qlm::ObjectPtr& owner, bool show,
                                     const std::string& loaderProgId);
// The window a loader of loaderProgId loads; none when the loader cannot be
// created. Errors of the loader's Load reach the caller.
qlm::ObjectPtr CreateForm(const std::string& className, const std::string& loaderProgId,
                          const qlm::ObjectPtr& owner, bool show);
}  // namespace InterfaceHelpers

// True exactly when the text in upper case is "TRUE".
bool IsTrue(const qlm::Variant& value);
bool IsTrue(const std::string& value);
// Whether collection holds value: the same object, or equal text forms.
bool CollectionContains(const qlm::Variant& value, const qlm::KeyedCollection& collection);

// A whole number from a setting's text (13 when it is none).
std::int32_t wholeNumber(const std::string& text);

// The user settings store under the application title.
QString userSetting(const QString& section, const QString& key, const QString& fallback = {});
void setUserSetting(const QString& section, const QString& key, const QString& value);

// The widget of an object that offers IWindow (null otherwise).
QWidget* widgetOf(const qlm::ObjectPtr& object);

}  // namespace Shell
