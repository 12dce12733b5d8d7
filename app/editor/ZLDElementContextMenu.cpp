/*
 * Builds a menu from a table of commands and sets the state of its items from the selection each
 * time it opens. Each action carries its command name as a property, and validation finds actions
 * by that name because a title can change. Triggering an action calls the matching window method
 * through a weak reference. Without a window or document the selection counts as empty, which
 * disables every item.
 */
#include "app/editor/ZLDElementContextMenu.h"

#include "app/editor/ZLDEditorWindow.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"

#include <QAction>
#include <QMenu>
#include <functional>

namespace {

const char* const kCommandProperty = "elementCommand";

struct Item {
    const char* title;
    const char* command;
    void (ZLDEditorWindow::*action)();
};

// Table order is menu order. The command strings must match those compared in create and validate;
// a command that validate does not name is enabled whenever something is selected.
const Item kItems[] = {
    {"Duplicate", "duplicateElements", &ZLDEditorWindow::duplicateElements},
    {"Duplicate In Place", "duplicateElementsInPlace", &ZLDEditorWindow::duplicateElementsInPlace},
    {"Delete", "delete", &ZLDEditorWindow::deleteSelection},
    {"Group", "groupElements", &ZLDEditorWindow::groupElements},
    {"Ungroup", "ungroupElements", &ZLDEditorWindow::ungroupElements},
    {"Rename", "renameElement", &ZLDEditorWindow::renameElement},
    {"Delete Mask", "deleteMask", &ZLDEditorWindow::deleteMask},
    {"Show Mask", "toggleMaskVisibility", &ZLDEditorWindow::toggleMaskVisibility},
};

// The mask that belongs to the one selected element (the element itself when it is a mask).
std::shared_ptr<ZLElement> maskOfSingleSelection(const std::vector<std::shared_ptr<ZLElement>>& selected)
{
    // Two or more selected elements give no mask even if one of them is a mask, so both mask items
    // are disabled then.
    if (selected.size() != 1)
        return nullptr;
    const std::shared_ptr<ZLElement>& element = selected.front();
    if (element->isMask())
        return element;
    return element->mask();
}

} // namespace

namespace ZLDElementContextMenu {

QMenu* create(QWidget* parent, const ZLDWeakDelegate<ZLDEditorWindow>& wc, bool withRename)
{
    auto* menu = new QMenu(QStringLiteral("Contextual Menu"), parent);
    for (const Item& item : kItems) {
        // QByteArray compares the characters; comparing the two char pointers directly would
        // compare addresses.
        if (!withRename && QByteArray(item.command) == "renameElement")
            continue;
        QAction* action = menu->addAction(QString::fromLatin1(item.title));
        action->setProperty(kCommandProperty, QString::fromLatin1(item.command));
        const auto method = item.action;
        // The window is tested at the moment of the click, since it may have closed after the menu
        // was made. With the menu as context object, the connection ends with the menu.
        QObject::connect(action, &QAction::triggered, menu, [wc, method] {
            if (wc)
                (wc.get()->*method)();
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, wc] { validate(*menu, wc.get()); });
    return menu;
}

void validate(QMenu& menu, ZLDEditorWindow* wc)
{
    const std::shared_ptr<ZLDocument> document = wc ? wc->document() : nullptr;
    const std::shared_ptr<ZLElementSelectionManager> manager = document ? document->selectionManager() : nullptr;
    const std::vector<std::shared_ptr<ZLElement>> selected = manager ? manager->selectedElements() : std::vector<std::shared_ptr<ZLElement>>();
    const bool setupMode = document && document->project() && document->project()->isSetupMode();
    // Starts false for an empty selection, so "Ungroup" needs at least one element, and a single
    // one that is not a group disables it.
    bool allGroups = !selected.empty();
    for (const std::shared_ptr<ZLElement>& element : selected)
        allGroups = allGroups && element->isGroup();
    const std::shared_ptr<ZLElement> mask = maskOfSingleSelection(selected);

    for (QAction* action : menu.actions()) {
        const QString command = action->property(kCommandProperty).toString();
        if (command == QLatin1String("ungroupElements"))
            action->setEnabled(allGroups);
        else if (command == QLatin1String("deleteMask"))
            action->setEnabled(mask && setupMode);
        else if (command == QLatin1String("toggleMaskVisibility")) {
            // Unlike deleting, showing or hiding a mask is also offered outside setup mode.
            action->setEnabled(mask != nullptr);
            // With no mask the disabled item reads "Hide Mask", whatever title the table gave it.
            action->setText(mask && mask->hidden() ? QStringLiteral("Show Mask") : QStringLiteral("Hide Mask"));
        } else {
            action->setEnabled(!selected.empty());
        }
    }
}

} // namespace ZLDElementContextMenu
