#pragma once
// What the data-source control tests share: a recorder in place of the
// message boxes, and the locale the test program runs under.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4Utilities/Prompt.h"
#include "qlmtest/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace dptest {

inline bool underCommaLocale() { return std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE") != nullptr; }

// A picture's name, marked when a real X server drew it, so that the two
// kinds of picture stand side by side.
inline std::string shotName(const std::string& name)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return name + (platform && std::string(platform) == "xcb" ? "_Xvfb" : "");
}

// What the Open dialog showed a person who browsed with it.
struct OpenDialogSeen {
    bool shown = false;
    QString filter;      // the filter selected when it opened
    QStringList listed;  // the names it listed in the folder
};

// Answers the next Open dialog as a person would: goes to the folder, looks
// at what it lists (a picture under the given name), types the file name and
// presses Enter. Call it just before the click that opens the dialog.
inline std::shared_ptr<OpenDialogSeen> answerOpenDialog(const QString& folder, const QString& fileName,
                                                        const std::string& shot)
{
    auto seen = std::make_shared<OpenDialogSeen>();
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++*tries > 250) poll->deleteLater();  // no dialog came: give up after 5 s
            return;
        }
        poll->stop();
        poll->deleteLater();
        seen->shown = true;
        seen->filter = dialog->selectedNameFilter();
        dialog->setDirectory(folder);
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        const auto rows = [view] { return view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0; };
        // An empty listing is the caller's to judge.
        static_cast<void>(QTest::qWaitFor([&] { return rows() > 0; }, 5000));
        QTest::qWait(100);  // the folder's listing arrives in pieces
        for (int r = 0; r < rows(); ++r)
            seen->listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
        dialog->resize(640, 400);
        qlmtest::screenshot(*dialog, shotName(shot));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dialog->reject();
            return;
        }
        edit->setFocus();
        QTest::keyClicks(edit, fileName);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    poll->start(20);
    return seen;
}

class Recorder : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        shown.push_back(text);
        styles.push_back(style);
        titles.push_back(title);
        return 1;
    }
    std::vector<std::string> shown;
    std::vector<std::int32_t> styles;
    std::vector<std::string> titles;
};

// Installs a recorder for the life of the object.
class RecordedMessages {
public:
    RecordedMessages() : recorder(std::make_shared<Recorder>()) { TAL4Utilities::setMessageDisplay(recorder); }
    ~RecordedMessages() { TAL4Utilities::setMessageDisplay(nullptr); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace dptest
