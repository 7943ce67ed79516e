/*
 * Saves a picture of a widget as a PNG under outputDir()/screenshots and returns its path; a
 * hidden widget is shown first and stays shown.
 */
#include "qlmtest/TestSupport.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace qlmtest {

std::filesystem::path screenshot(QWidget& widget, std::string_view name)
{
    const auto folder = outputDir() / "screenshots";
    std::filesystem::create_directories(folder);
    const auto path = folder / (std::string(name) + ".png");
    if (!widget.isVisible()) widget.show();
    widget.grab().save(QString::fromStdString(path.string()), "PNG");
    return path;
}

}  // namespace qlmtest
