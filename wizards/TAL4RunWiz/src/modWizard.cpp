/*
 * Fills the captions, titles and tool tips of a form from a fixed table of texts found by number.
 * LoadFormTexts takes the form's own title first, then hands each widget below it to loadWidget,
 * which reads the numbers from the dynamic properties "Tag", "ToolTipText" and "TabTags". A
 * property that does not parse as a number leaves its text alone, so "Tag" may also hold a word.
 * The table is never written after it is built, so calls share no changing state.
 */
#include "TAL4RunWiz/modWizard.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include <charconv>
#include <map>

namespace TAL4RunWiz::modWizard {

namespace {

const std::map<std::int32_t, std::string>& table()
{
    // Built at the first call and then handed out by reference. The final "_" of 3001 makes
    // LoadResText read on into 3002.
    static const std::map<std::int32_t, std::string> texts{
        {10, "Wizard Template"},
        {15, "Wizard Template..."},
        {100, "Help"},
        {101, "Cancel"},
        {102, "< &Back"},
        {103, "&Next >"},
        {104, "&Finish"},
        {1000, "Run Category"},
        {1001, "This wizard will help you create a new run. You must enter a run name, the run category and the "
               "datasets. The training dataset is mandatory but the testing dataset is optional as it is only used "
               "to check the predictive accuracy of the evolved models."},
        {1002, "&Skip this screen in the future."},
        {2000, "Training Data"},
        {2001, "Select a data source for training"},
        {2002, "Testing Data"},
        {2003, "Select a data source for testing (optional)"},
        {2004, "Step 3"},
        {2005, "Instructions for this step."},
        {2006, "Step 4"},
        {2007, "Instructions for this step"},
        {3000, "Finished!"},
        {3001, "The ??? Wizard is finished collecting information.\n\n_"},
        {3002, "To build your ???, press Finish!"},
        {3003, "Save settings as default"},
        {10000, "??? Created"},
        {10001, "The ??? has been created."},
        {10002, "Don't show this dialog in the future."},
        {10003, "OK"},
        {20000, "(None)"},
        {30000, "Incomplete Data."},
        {30001, "You must ... before you can continue."},
    };
    return texts;
}

// A key that is a whole number in the table's range, written as digits only.
std::optional<std::int16_t> numericKey(const QVariant& value)
{
    if (!value.isValid()) return std::nullopt;
    const std::string text = value.toString().trimmed().toStdString();
    // The 16-bit type sets the range: from_chars reports "40000" as out of range, so it is no key.
    std::int16_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The end check refuses a number with a tail: "12a" parses as 12 but stops at the "a".
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

void setCaption(QWidget& widget, const QString& text)
{
    if (auto* button = qobject_cast<QAbstractButton*>(&widget))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(&widget))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(&widget))
        group->setTitle(text);
    else if (widget.isWindow())
        widget.setWindowTitle(text);
}

void loadWidget(QWidget& widget)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(&widget)) {
        // Empty entries keep their place, so "2000;;2002" names tabs 0 and 2 and leaves tab 1 as
        // it is.
        const QStringList keys = tabs->property("TabTags").toString().split(u';');
        for (int i = 0; i < tabs->count() && i < keys.size(); ++i)
            if (const auto id = numericKey(keys.at(i)))
                tabs->setTabText(i, QString::fromStdString(StringTableText(*id).value_or(std::string())));
    } else if (auto id = numericKey(widget.property("Tag"))) {
        // LoadResText moves its argument on, which is why this id is not const.
        setCaption(widget, QString::fromStdString(LoadResText(*id)));
    }
    // Stands apart from the chain above, so tab widgets get tool tips too. A number the table
    // lacks clears the tip.
    if (const auto id = numericKey(widget.property("ToolTipText")))
        widget.setToolTip(QString::fromStdString(StringTableText(*id).value_or(std::string())));
}

}  // namespace

std::optional<std::string> StringTableText(std::int32_t id)
{
    const auto found = table().find(id);
    if (found == table().end()) return std::nullopt;
    return found->second;
}

// On return `id` is one past the last entry read: from 3001 it joins 3001 and 3002 and leaves
// 3003.
std::string LoadResText(std::int16_t& id)
{
    std::string joined;
    for (;;) {
        // A number the table lacks counts as an empty text, which ends the loop.
        const std::string part = StringTableText(id).value_or(std::string());
        ++id;
        if (!part.empty() && part.back() == '_') {
            joined.append(part, 0, part.size() - 1);
            continue;
        }
        joined += part;
        return joined;
    }
}

void LoadFormTexts(QWidget& form)
{
    // An exception ends the loading without reaching the caller; widgets not yet visited keep the
    // texts they have.
    try {
        if (const auto id = numericKey(form.property("Tag")))
            form.setWindowTitle(QString::fromStdString(StringTableText(*id).value_or(std::string())));
        for (QWidget* child : form.findChildren<QWidget*>()) loadWidget(*child);
    } catch (...) {
    }
}

}  // namespace TAL4RunWiz::modWizard
