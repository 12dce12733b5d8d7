#pragma once
// The context menu of the canvas and of the layer outline: "Duplicate", "Duplicate In Place",
// "Delete", "Group", "Ungroup", ("Rename",) "Delete Mask" and "Show Mask"/"Hide Mask". The items
// call the window controller's commands; they are enabled and titled from the selection each
// time the menu is about to show.
#include "app/editor/ZLDEditorWindow.h"

class QMenu;
class QWidget;

namespace ZLDElementContextMenu {

// A menu titled "Contextual Menu", owned by `parent`; `withRename` adds "Rename" after "Ungroup".
QMenu* create(QWidget* parent, const ZLDWeakDelegate<ZLDEditorWindow>& wc, bool withRename);
// Enables and titles the items of `menu` for the window controller's current selection.
void validate(QMenu& menu, ZLDEditorWindow* wc);

} // namespace ZLDElementContextMenu
