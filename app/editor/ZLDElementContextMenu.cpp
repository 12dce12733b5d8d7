#include "app/editor/ZLDElementContextMenu.h"

#include "app/shell/ZLDWindowController.h"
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
    void (ZLDWindowController::*action)();
};

const Item kItems[] = {
    {"Duplicate", "duplicateElements", &ZLDWindowController::duplicateElements},
    {"Duplicate In Place", "duplicateElementsInPlace", &ZLDWindowController::duplicateElementsInPlace},
    {"Delete", "delete", &ZLDWindowController::deleteSelection},
    {"Group", "groupElements", &ZLDWindowController::groupElements},
    {"Ungroup", "ungroupElements", &ZLDWindowController::ungroupElements},
    {"Rename", "renameElement", &ZLDWindowController::renameElement},
    {"Delete Mask", "deleteMask", &ZLDWindowController::deleteMask},
    {"Show Mask", "toggleMaskVisibility", &ZLDWindowController::toggleMaskVisibility},
};

// The mask that belongs to the one selected element (the element itself when it is a mask).
std::shared_ptr<ZLElement> maskOfSingleSelection(const std::vector<std::shared_ptr<ZLElement>>& selected)
{
    if (selected.size() != 1)
        return nullptr;
    const std::shared_ptr<ZLElement>& element = selected.front();
    if (element->isMask())
        return element;
    return element->mask();
}

} // namespace

namespace ZLDElementContextMenu {

QMenu* create(QWidget* parent, const QPointer<ZLDWindowController>& wc, bool withRename)
{
    auto* menu = new QMenu(QStringLiteral("Contextual Menu"), parent);
    for (const Item& item : kItems) {
        if (!withRename && QByteArray(item.command) == "renameElement")
            continue;
        QAction* action = menu->addAction(QString::fromLatin1(item.title));
        action->setProperty(kCommandProperty, QString::fromLatin1(item.command));
        const auto method = item.action;
        QObject::connect(action, &QAction::triggered, menu, [wc, method] {
            if (wc)
                (wc.data()->*method)();
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, wc] { validate(*menu, wc.data()); });
    return menu;
}

void validate(QMenu& menu, ZLDWindowController* wc)
{
    const std::shared_ptr<ZLDocument> document = wc ? wc->document() : nullptr;
    const std::shared_ptr<ZLElementSelectionManager> manager = document ? document->selectionManager() : nullptr;
    const std::vector<std::shared_ptr<ZLElement>> selected = manager ? manager->selectedElements() : std::vector<std::shared_ptr<ZLElement>>();
    const bool setupMode = document && document->project() && document->project()->isSetupMode();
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
            action->setEnabled(mask != nullptr);
            action->setText(mask && mask->hidden() ? QStringLiteral("Show Mask") : QStringLiteral("Hide Mask"));
        } else {
            action->setEnabled(!selected.empty());
        }
    }
}

} // namespace ZLDElementContextMenu
