#include "MainModule.h"

#include "Hub.h"
#include "Logger.h"
#include "MainForm.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Component.h"

#include <QCoreApplication>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace Shell::MainModule {

using namespace CoreInterfaces;

namespace {

void log(const std::string& message) { Logger::Log("Main", message); }

template <class Step>
void step(Step&& body)
{
    try {
        body();
    } catch (const qlm::Error& error) {
        log(error.description());
    } catch (const std::exception& error) {
        log(error.what());
    }
}

// The long form of a path: its absolute, resolved form when the file is
// there, empty when it is not.
std::string longFileName(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer)) return buffer;
    return {};
}

}  // namespace

int Main(const std::string& commandLine)
{
    Logger::SetSwitch(true);
    auto& s = Services::instance();

    try {
        auto configuration = qlm::createObjectAs<IConfigurationSettings>("CoreObjects.ConfigurationSettings");
        if (auto consumer = qlm::query<IPromptConsumer>(std::dynamic_pointer_cast<qlm::Object>(configuration));
            consumer && s.prompt)
            consumer->SetPrompt(s.prompt);
        configuration->Init({});
        s.configuration = configuration;
    } catch (const qlm::Error& error) {
        const std::string text = "Invalid configuration: " + error.source() + " - " + error.description();
        if (s.prompt)
            s.prompt->Show(text, MessageBoxStyle::Critical, {});
        else
            messageBox(text, MessageBoxStyle::Critical, "Quillmar");
        return 1;
    }

    s.hub = std::make_shared<Hub>();

    step([&] {
        s.applicationTitle = s.setting("App.Title");
        QCoreApplication::setApplicationName(QString::fromStdString(s.applicationTitle));
        s.defaultPrompt().AppName(s.applicationTitle);
        log("App.Title set to: " + s.applicationTitle);
    });

    qlm::ObjectPtr splash = InterfaceHelpers::CreateFormFromSetting("SplashForm.Class", nullptr, true,
                                                                    "CoreMainForms.BaseFormLoader");
    QCoreApplication::processEvents();

    step([&] {
        auto resources = qlm::createObjectAs<IResources>("CoreObjects.Resources");
        const std::string language = s.setting("Resources.Language");
        resources->Init(language);
        s.resources = resources;
        log("Resources initialized with : " + language);
    });

    step([&] {
        auto stateManager = qlm::createObjectAs<IStateManager>("CoreObjects.StateManager");
        stateManager->Init(std::dynamic_pointer_cast<qlm::Object>(s.configuration));
        s.stateManager = stateManager;
        log("StateManager initialized.");
    });

    step([&] {
        const std::string progId = s.settingOr("App.ErrorHandler", {});
        if (progId.empty()) return;
        std::shared_ptr<IErrorHandler> handler;
        try {
            handler = qlm::createObjectAs<IErrorHandler>(progId);
        } catch (const qlm::Error&) {
        }
        log("ErrorHandler initialized with: " + progId);
        if (!handler) return;
        handler->ErrorListPath(s.locations().ResourcePath() + s.settingOr("ErrorHandler.Language", {}) + ".errors.xml");
        handler->MessageTitle(s.applicationTitle);
        handler->LogPath(s.locations().LogPath() + "ErrorLog.txt");
        s.errorHandler = handler;
        log("ErrorHandler ErrorListPath: " + handler->ErrorListPath());
        log("ErrorHandler MessageTitle: " + handler->MessageTitle());
        log("ErrorHandler LogPath: " + handler->LogPath());
    });

    auto mainForm = std::make_shared<MainForm>();
    s.mainForm = mainForm;
    mainForm->Load();
    log("Loaded MainForm");

    step([&] { s.hub->Subscribe(std::static_pointer_cast<IEventSink>(mainForm)); });
    step([&] {
        if (s.stateManager) s.stateManager->Subscribe(std::static_pointer_cast<IStateConsumer>(mainForm));
    });
    step([&] {
        if (!s.stateManager) return;
        s.stateManager->ApplyState("Default");
        log("Applied state Default");
    });

    QWidget* window = mainForm->widget();
    step([&] {
        window->setWindowTitle(QString::fromStdString(s.setting("MainForm.Caption")));
    });
    step([&] {
        log("BaseParent.Icon: " + s.locations().DataPath() + s.settingOr("MainForm.Icon", {}));
        log("BaseParent.Caption: " + window->windowTitle().toStdString());
        log("BaseParent.Width: " + std::to_string(window->width()));
        log("BaseParent.Height: " + std::to_string(window->height()));
        log("Show BaseParent");
    });

    QCoreApplication::processEvents();
    window->show();

    if (!commandLine.empty()) step([&] { mainForm->OpenCommandLineDocument(longFileName(commandLine)); });

    if (splash)
        if (QWidget* splashWindow = widgetOf(splash)) {
            splashWindow->close();
            splashWindow->deleteLater();
        }
    return 0;
}

void Shutdown()
{
    auto& s = Services::instance();
    if (s.mainForm) {
        if (QWidget* window = s.mainForm->widget(); window && window->isVisible()) window->close();
        s.mainForm->Unload();
    }
    s.clear();
    Logger::Reset();
}

}  // namespace Shell::MainModule
