#include "Library.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>

namespace CoreObjects {

namespace {

class DefaultPrompt : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        using namespace CoreInterfaces;
        const std::string caption = title.empty() ? applicationTitle() : title;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::cerr << caption << ": " << text << std::endl;
            return (style & 7) == MessageBoxStyle::OkOnly ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
        }
        QMessageBox box;
        box.setWindowTitle(QString::fromStdString(caption));
        box.setText(QString::fromStdString(text));
        switch (style & 0x70) {
        case MessageBoxStyle::Critical: box.setIcon(QMessageBox::Critical); break;
        case MessageBoxStyle::Question: box.setIcon(QMessageBox::Question); break;
        case MessageBoxStyle::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MessageBoxStyle::Information: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        switch (style & 7) {
        case MessageBoxStyle::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MessageBoxStyle::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case 1: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes: return MessageBoxAnswer::Yes;
        case QMessageBox::No: return MessageBoxAnswer::No;
        case QMessageBox::Cancel: return MessageBoxAnswer::Cancel;
        default: return MessageBoxAnswer::Ok;
        }
    }
};

}  // namespace

std::shared_ptr<CoreInterfaces::IPrompt> defaultPrompt()
{
    static auto prompt = std::make_shared<DefaultPrompt>();
    return prompt;
}

}  // namespace CoreObjects
