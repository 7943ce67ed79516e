#include "Utility.h"

#include "qlm/Component.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <memory>

namespace TAL4Utilities::detail {

CoreUtility::ILocationsHelper& locations()
{
    thread_local std::shared_ptr<CoreUtility::ILocationsHelper> helper;
    if (!helper) helper = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
    return *helper;
}

CoreUtility::IFileHelper& fileHelper()
{
    thread_local std::shared_ptr<CoreUtility::IFileHelper> helper;
    if (!helper) helper = qlm::createObjectAs<CoreUtility::IFileHelper>("CoreUtility.FileHelper");
    return *helper;
}

std::string regionalShortDate()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

std::string regionalTime()
{
    // The long time format without the time zone, as the platform's time text.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(QTime::currentTime(), format.trimmed()).trimmed().toStdString();
}

std::string attributeAt(const pugi::xml_node& node, int position)
{
    int i = 0;
    for (const pugi::xml_attribute& a : node.attributes()) {
        if (i++ == position) return a.value();
    }
    return {};
}

bool hasAttributeAt(const pugi::xml_node& node, int position)
{
    int i = 0;
    for ([[maybe_unused]] const pugi::xml_attribute& a : node.attributes()) {
        if (i++ == position) return true;
    }
    return false;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

}  // namespace TAL4Utilities::detail
