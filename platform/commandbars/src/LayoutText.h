#pragma once
// The stored layouts: a tag that says whose layout the text is, followed by
// QMainWindow's state in base64.

#include <QByteArray>
#include <QMainWindow>
#include <QString>

namespace CommandBars::detail {

inline QString layoutText(const QMainWindow& window, const QString& tag, int version)
{
    return tag + QString::fromLatin1(window.saveState(version).toBase64());
}

// False, with nothing changed, for a text that is not such a layout.
inline bool restoreLayoutText(QMainWindow& window, const QString& text, const QString& tag, int version)
{
    if (!text.startsWith(tag)) return false;
    auto decoded = QByteArray::fromBase64Encoding(text.mid(tag.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return false;
    return window.restoreState(decoded.decoded, version);
}

}  // namespace CommandBars::detail
