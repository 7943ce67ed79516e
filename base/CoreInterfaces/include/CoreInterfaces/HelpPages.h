#pragma once
// The user's guide: which page of the help folder belongs to a view or a
// dialog, where that page lies, and the one help window that shows it.
//
// A view or dialog names its page with setHelpTopic: a path relative to the
// help folder ("guide/view-run.html", optionally with "#anchor"). F1 and the
// help buttons look the topic up from the widget in front (the widget itself,
// then its parents), resolve it inside the help folder, and show it in the
// help window: our own local pages, shown without scripting.
//
// Header-only so that the shell, the workspace, the wizards and the analysis
// reach it without linking one another; include it only from targets that
// link Qt6::Widgets.

#include <QDialog>
#include <QShortcut>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace CoreInterfaces::help {

// The property that carries a widget's help topic.
inline constexpr const char* kTopicProperty = "helpTopic";
// The help folder inside the resource folder.
inline constexpr const char* kHelpFolder = "help";

inline void setHelpTopic(QWidget* widget, const QString& topic)
{
    if (widget) widget->setProperty(kTopicProperty, topic);
}

// The topic of the widget or of its nearest parent that names one; empty when none does.
inline QString helpTopicOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant topic = w->property(kTopicProperty);
        if (topic.isValid() && !topic.toString().isEmpty()) return topic.toString();
    }
    return {};
}

// The existing file `relative` names inside `folder` (its anchor left off),
// as a canonical path; empty when there is none there, or when the name
// leads out of the folder ("..", an absolute path, a link elsewhere).
inline std::string pageInside(const std::filesystem::path& folder, const std::string& relative)
{
    namespace fs = std::filesystem;
    const std::string file = relative.substr(0, relative.find('#'));
    if (file.empty()) return {};
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return {};
    const fs::path page = fs::weakly_canonical(folder / file, ec);
    if (ec || !fs::is_regular_file(page, ec)) return {};
    const fs::path rel = page.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return {};
    return page.string();
}

// The page of a topic in the help folder of the resource folder, with its
// anchor; empty when the topic names no page there.
inline QUrl topicUrl(const std::filesystem::path& resourceFolder, const QString& topic)
{
    const std::string page = pageInside(resourceFolder / kHelpFolder, topic.toStdString());
    if (page.empty()) return {};
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
    if (const auto hash = topic.indexOf(QLatin1Char('#')); hash >= 0) url.setFragment(topic.mid(hash + 1));
    return url;
}

// Shows a page in a new help window owned by `owner` (not modal, deleted when closed).
inline QDialog* showHelpWindow(QWidget* owner, const QUrl& page, const QString& title)
{
    auto* help = new QDialog(owner);
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setObjectName(QStringLiteral("HelpWindow"));
    help->setWindowTitle(title);
    auto* browser = new QTextBrowser(help);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setOpenExternalLinks(false);
    browser->setOpenLinks(true);
    browser->setSource(page);
    auto* layout = new QVBoxLayout(help);
    layout->addWidget(browser);
    help->resize(760, 600);
    help->show();
    return help;
}

// F1 on a dialog (or any window of its own) calls `show`: the main window's
// F1 does not reach a modal dialog.
inline void addHelpKey(QWidget* window, std::function<void()> show)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [show = std::move(show)] { show(); });
}

}  // namespace CoreInterfaces::help
