#pragma once
// The wizard library's own string table and the loading of its texts into
// forms. A text that ends with "_" continues in the text of the next id.
//
// A widget shows a table text when a Qt dynamic property holds the id as a
// number: "Tag" (the form's title, a tab's or any other control's caption;
// for a QTabWidget one id per tab in "TabTags", separated by ";") and
// "ToolTipText" (its tooltip).

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace TAL4RunWiz::modWizard {

// The text of one id as stored; nothing when the table has no such id.
std::optional<std::string> StringTableText(std::int32_t id);

// The text of the id joined with its continuations; the id is left one past
// the last part read. An id the table lacks reads as an empty text.
std::string LoadResText(std::int16_t& id);

// Replaces the numeric text keys of the form and of every widget on it by
// their texts. Nothing here raises; a key that is no number is left alone.
void LoadFormTexts(QWidget& form);

}  // namespace TAL4RunWiz::modWizard
