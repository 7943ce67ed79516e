#pragma once
// Tree items with a key and a caption, for the tests of saved control states.

#include "TAL4Utilities/ControlsShared.h"

#include <QTreeWidget>

namespace controls_test {

inline QTreeWidgetItem* node(QTreeWidgetItem* parent, QTreeWidget* tree, const char* key, const char* text)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setData(0, TAL4Utilities::roles::Key, key);
    item->setText(0, text);
    return item;
}

}  // namespace controls_test
