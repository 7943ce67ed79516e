#pragma once
// The one message box of the system: the platform's style bits (button set,
// icon, default button) shown as a QMessageBox, and the button chosen
// answered as the platform's answer code. Every default prompt (the base
// objects', the utility library's and the shell's) shows its boxes here.
//
// Header-only so that each library with a user interface reaches it without
// linking another one; include it only from targets that link Qt6::Widgets.
// The model's libraries never do: they show their boxes through an IPrompt.
//
// Without a display (no QApplication: tools, plain tests) nothing is shown:
// "<title>: <text>" goes to standard error and the answer is the default
// button's, as if the user had pressed Enter. A box closed without a button
// (Esc, the window's close) answers its escape button: Cancel where the set
// has one, No for Yes/No, Abort for Abort/Retry/Ignore, OK for OK alone.

#include "CoreInterfaces/CoreInterfaces.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace CoreInterfaces::messagebox {

struct Button {
    QMessageBox::StandardButton button;
    std::int32_t answer;
};

namespace detail {
inline constexpr Button kOk[] = {{QMessageBox::Ok, MessageBoxAnswer::Ok}};
inline constexpr Button kOkCancel[] = {{QMessageBox::Ok, MessageBoxAnswer::Ok},
                                       {QMessageBox::Cancel, MessageBoxAnswer::Cancel}};
inline constexpr Button kAbortRetryIgnore[] = {{QMessageBox::Abort, MessageBoxAnswer::Abort},
                                               {QMessageBox::Retry, MessageBoxAnswer::Retry},
                                               {QMessageBox::Ignore, MessageBoxAnswer::Ignore}};
inline constexpr Button kYesNoCancel[] = {{QMessageBox::Yes, MessageBoxAnswer::Yes},
                                          {QMessageBox::No, MessageBoxAnswer::No},
                                          {QMessageBox::Cancel, MessageBoxAnswer::Cancel}};
inline constexpr Button kYesNo[] = {{QMessageBox::Yes, MessageBoxAnswer::Yes}, {QMessageBox::No, MessageBoxAnswer::No}};
inline constexpr Button kRetryCancel[] = {{QMessageBox::Retry, MessageBoxAnswer::Retry},
                                          {QMessageBox::Cancel, MessageBoxAnswer::Cancel}};
}  // namespace detail

// The buttons of the style's set (bits 0-3), in the order shown; a set the
// platform does not define is OK alone.
constexpr std::span<const Button> buttonsOf(std::int32_t style)
{
    switch (style & 0x0F) {
    case MessageBoxStyle::OkCancel: return detail::kOkCancel;
    case MessageBoxStyle::AbortRetryIgnore: return detail::kAbortRetryIgnore;
    case MessageBoxStyle::YesNoCancel: return detail::kYesNoCancel;
    case MessageBoxStyle::YesNo: return detail::kYesNo;
    case MessageBoxStyle::RetryCancel: return detail::kRetryCancel;
    default: return detail::kOk;
    }
}

// The default button (bits 8-9: the first, second or third of the set; one
// the set does not have is the first).
constexpr Button defaultButtonOf(std::int32_t style)
{
    const auto buttons = buttonsOf(style);
    const std::size_t index = static_cast<std::size_t>((style >> 8) & 3);
    return index < buttons.size() ? buttons[index] : buttons[0];
}

// The answer without a display: the default button's.
constexpr std::int32_t answerWithoutDisplay(std::int32_t style) { return defaultButtonOf(style).answer; }

// The button that Esc and the window's close choose.
constexpr Button escapeButtonOf(std::int32_t style)
{
    const auto buttons = buttonsOf(style);
    for (const Button& b : buttons)
        if (b.answer == MessageBoxAnswer::Cancel) return b;
    if ((style & 0x0F) == MessageBoxStyle::YesNo) return buttons[1];
    return buttons[0];  // OK alone; Abort of Abort/Retry/Ignore
}

// The icon of bits 4-6 (none for any other value).
constexpr QMessageBox::Icon iconOf(std::int32_t style)
{
    switch (style & 0x70) {
    case MessageBoxStyle::Critical: return QMessageBox::Critical;
    case MessageBoxStyle::Question: return QMessageBox::Question;
    case MessageBoxStyle::Exclamation: return QMessageBox::Warning;
    case MessageBoxStyle::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// True when boxes can be shown (the process has a widget application).
inline bool hasDisplay() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Fills a box with the text, the title and the style's buttons and icon.
inline void prepare(QMessageBox& box, const std::string& text, std::int32_t style, const std::string& title)
{
    box.setWindowTitle(QString::fromStdString(title));
    // Messages carry names from outside (file names, run names): never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setIcon(iconOf(style));
    QMessageBox::StandardButtons all;
    for (const Button& b : buttonsOf(style)) all |= b.button;
    box.setStandardButtons(all);
    box.setDefaultButton(defaultButtonOf(style).button);
    box.setEscapeButton(escapeButtonOf(style).button);
}

// The answer of a box that was shown: the button clicked, else the escape
// button's.
inline std::int32_t answerOf(const QMessageBox& box, std::int32_t style)
{
    if (QAbstractButton* clicked = box.clickedButton()) {
        const QMessageBox::StandardButton chosen = box.standardButton(clicked);
        for (const Button& b : buttonsOf(style))
            if (b.button == chosen) return b.answer;
    }
    return escapeButtonOf(style).answer;
}

// Shows a modal box and answers the button chosen.
inline std::int32_t show(const std::string& text, std::int32_t style, const std::string& title,
                         QWidget* parent = nullptr)
{
    if (!hasDisplay()) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        return answerWithoutDisplay(style);
    }
    QMessageBox box(parent);
    prepare(box, text, style, title);
    box.exec();
    return answerOf(box, style);
}

}  // namespace CoreInterfaces::messagebox
