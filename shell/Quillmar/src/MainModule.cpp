/*
 * Turns the command line into a request, brings the program up and takes it down again. Main loads
 * the configuration first, because the later stages read their settings from it, and then fills
 * the shared Services with the hub, resources, state manager, error handler and main form, in that
 * order. A configuration that fails ends the start with 1, while most later stages run inside
 * step, which logs a failure and goes on. Once the window shows, the run file from
 * ParseCommandLine is opened. Shutdown releases everything in reverse spirit: window first,
 * services next, logger last.
 */
#include "MainModule.h"

#include "Hub.h"
#include "Logger.h"
#include "DocumentManager.h"
#include "MainForm.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Component.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace Shell::MainModule {

using namespace CoreInterfaces;

namespace {

void log(const std::string& message) { Logger::Log("Main", message); }

// Runs one optional stage of the start: an error is logged and the next stage still runs. A return
// inside the body leaves only that stage, not Main.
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
// there, otherwise its absolute form (so that the message names it).
std::string longFileName(const std::string& path)
{
    char buffer[PATH_MAX];
    // This call succeeds only for an existing path and also follows symbolic links. For a missing
    // file the fallback works on the text alone: "runs/../a.evx" started in /work becomes
    // "/work/a.evx".
    if (::realpath(path.c_str(), buffer)) return buffer;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The messages of the configuration object: the shell's message boxes, under
// the program's name while no application title is set.
class ConfigurationPrompt : public qlm::Object, public IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        // Counted so that Main can tell whether the configuration object has already told the user
        // what is wrong, and does not show a second message.
        ++shown;
        const std::string caption = title.empty() ? ProgramTitle : title;
        auto& s = Services::instance();
        if (s.prompt) return s.prompt->Show(text, style, caption);
        return messageBox(text, style, caption);
    }
    int shown = 0;
};

// Uses a prompt object of its own, so this message does not alter the count on the one given to
// the configuration object.
void showInvalidConfiguration(const std::string& source, const std::string& description)
{
    ConfigurationPrompt().Show("Invalid configuration: " + source + " - " + description, MessageBoxStyle::Critical,
                               ProgramTitle);
}

// The program's icon: the desktop's icon theme has it once the program is
// installed; the data folder has it in any case.
QIcon programIcon()
{
    const std::string file = Services::instance().locations().DataPath() + "icons/quillmar.svg";
    // With an error code passed in, an unreadable path gives false instead of an exception, and
    // the fallback icon is then empty.
    std::error_code error;
    const QIcon own = std::filesystem::is_regular_file(file, error) ? QIcon(QString::fromStdString(file)) : QIcon();
    return QIcon::fromTheme(QStringLiteral("quillmar"), own);
}

}  // namespace

// For "-x a.evx b.evx" the path is a.evx, b.evx is listed as ignored, and the action is Error with
// "unknown option -x". Help and version return at once, so they win even over an unknown option
// found earlier.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    bool options = true;
    bool named = false;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // A lone "-" is too short to be an option and is taken as a file name. After "--" this
        // test is off, so even a second "--" becomes the path.
        if (options && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--help" || argument == "-h") {
                result.action = CommandLine::Action::Help;
                return result;
            }
            if (argument == "--version") {
                result.action = CommandLine::Action::Version;
                return result;
            }
            // Only the first unknown option is reported; later ones are skipped.
            if (result.error.empty()) result.error = "unknown option " + argument;
            continue;
        }
        // A separate flag is used rather than an empty path, so an empty first argument still
        // takes the place of the run file and the next one is ignored.
        if (!named) {
            result.path = argument;
            named = true;
        } else {
            result.ignored.push_back(argument);
        }
    }
    if (!result.error.empty()) result.action = CommandLine::Action::Error;
    return result;
}

std::string Usage()
{
    return "Usage: Quillmar [OPTION]... [RUN-FILE]\n"
           "Starts the Quillmar workbench and opens RUN-FILE (a \".evx\" run file) when one is given.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --         what follows is the run file, even when it starts with \"-\"\n"
           "\n"
           "Qt's own options (-platform, -style, -display, ...) are accepted as well.\n";
}

std::string VersionText() { return std::string(ProgramTitle) + " " + QUILLMAR_VERSION; }


int Main(const CommandLine& commandLine)
{
    Logger::SetSwitch(true);
    auto& s = Services::instance();
    step([&] { QApplication::setWindowIcon(programIcon()); });

    try {
        auto configuration = qlm::createObjectAs<IConfigurationSettings>("CoreObjects.ConfigurationSettings");
        auto prompt = std::make_shared<ConfigurationPrompt>();
        // The prompt must be handed over before Init, so that messages raised while loading pass
        // through it and are counted.
        if (auto consumer = qlm::query<IPromptConsumer>(std::dynamic_pointer_cast<qlm::Object>(configuration)))
            consumer->SetPrompt(prompt);
        configuration->Init({});
        // A configuration file that is missing (a missing data folder), not
        // XML or not a configuration leaves nothing to build the window
        // from: after one message (the configuration object's own, when it
        // gave one) the program ends.
        if (!configuration->GetConfig("/configuration", 2)) {
            if (prompt->shown == 0)
                showInvalidConfiguration("ConfigurationSettings", "The file " + s.locations().ConfigPath() +
                                                                      "App.config holds no <configuration> element.");
            return 1;
        }
        // Stored only after the root element was found, so the stages below can rely on a
        // configuration being present.
        s.configuration = configuration;
    } catch (const qlm::Error& error) {
        showInvalidConfiguration(error.source(), error.description());
        return 1;
    }

    // The hub comes before the main form, whose commands are dropped as long as there is none.
    s.hub = std::make_shared<Hub>();

    step([&] {
        s.applicationTitle = s.setting("App.Title");
        QCoreApplication::setApplicationName(QString::fromStdString(s.applicationTitle));
        s.defaultPrompt().AppName(s.applicationTitle);
        log("App.Title set to: " + s.applicationTitle);
    });

    qlm::ObjectPtr splash = InterfaceHelpers::CreateFormFromSetting("SplashForm.Class", nullptr, true,
                                                                    "CoreMainForms.BaseFormLoader");
    // Main is still running here, so pending events are handled by hand to let the splash window
    // paint itself.
    QCoreApplication::processEvents();

    step([&] {
        auto resources = qlm::createObjectAs<IResources>("CoreObjects.Resources");
        const std::string language = s.setting("Resources.Language");
        resources->Init(language);
        // Assigned only after Init succeeded; if it fails, the service stays unset rather than
        // half prepared. The state manager below follows the same pattern.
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
        // The handler is optional: one that cannot be created is caught here and the stage ends
        // without setting s.errorHandler.
        try {
            handler = qlm::createObjectAs<IErrorHandler>(progId);
        } catch (const qlm::Error&) {
        }
        log("ErrorHandler initialized with: " + progId);
        if (!handler) return;
        // With "en" as the language setting, the list is the file en.errors.xml in the resource
        // folder.
        handler->ErrorListPath(s.locations().ResourcePath() + s.settingOr("ErrorHandler.Language", {}) + ".errors.xml");
        handler->MessageTitle(s.applicationTitle);
        handler->LogPath(s.locations().LogPath() + "ErrorLog.txt");
        s.errorHandler = handler;
        log("ErrorHandler ErrorListPath: " + handler->ErrorListPath());
        log("ErrorHandler MessageTitle: " + handler->MessageTitle());
        log("ErrorHandler LogPath: " + handler->LogPath());
    });

    // The form must be held by a shared pointer because it hands out shared_from_this while
    // loading its panes. It is registered in the services before Load runs. Load is outside step,
    // so an error in it is not passed over.
    auto mainForm = std::make_shared<MainForm>();
    s.mainForm = mainForm;
    mainForm->Load();
    log("Loaded MainForm");

    step([&] { s.hub->Subscribe(std::static_pointer_cast<IEventSink>(mainForm)); });
    // The form subscribes before the "Default" state is applied below, so that it takes part in
    // that first change of state.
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
        mainForm->Caption(s.setting("MainForm.Caption"));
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
    // A window opened at start-up (the start page) was shown while the main
    // window was hidden: the area neither made it active nor maximised it,
    // so it sat there at its own small size. Now it becomes the tab in
    // front, filling the work area as every tab does.
    step([&] {
        const auto children = mainForm->ChildForms();
        if (children.empty()) return;
        // The last child in the list is the one brought forward.
        children.back()->window()->showMaximized();
        mainForm->activateChild(children.back());
    });

    // One run file opens from the command line; the file manager hands over
    // one at a time.
    for (const std::string& extra : commandLine.ignored) {
        std::cerr << ProgramTitle << ": only one run file opens from the command line; ignoring \"" << extra
                  << "\"" << std::endl;
        log("Command line: ignored " + extra);
    }
    // The file opens last, when the window is visible and the state is set. An error in opening it
    // is logged, the window stays and Main still returns 0.
    if (!commandLine.path.empty())
        step([&] { mainForm->documents().OpenCommandLineDocument(longFileName(commandLine.path)); });

    if (splash)
        if (QWidget* splashWindow = widgetOf(splash)) {
            splashWindow->close();
            // The widget is deleted later, by the event loop, so events still queued for it can be
            // handled first.
            splashWindow->deleteLater();
        }
    return 0;
}

void Shutdown()
{
    auto& s = Services::instance();
    // There may be no main form, for instance after Main returned 1 over a bad configuration. The
    // window is closed before Unload, while the services its closing may use still exist, and the
    // logger goes last so that earlier steps can still write to it.
    if (s.mainForm) {
        if (QWidget* window = s.mainForm->widget(); window && window->isVisible()) window->close();
        s.mainForm->Unload();
    }
    s.clear();
    Logger::Reset();
}

}  // namespace Shell::MainModule
