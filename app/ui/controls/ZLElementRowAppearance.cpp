/*
 * Gives element row cells a common look and keeps no state of its own: results come from the
 * arguments, the current theme and the cell's parent widget. layOutCell arranges the widgets,
 * applyLockedOpacity dims the cell through a graphics effect, and refreshCell joins the row's
 * selection with the element to pick the name colour and icon. The selection is read afresh at
 * each call, so cells need a refresh after it changes.
 */
#include "app/ui/controls/ZLElementRowAppearance.h"

#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLElement.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

QImage ZLElementRowAppearance::typeIconForElement(const ZLElement& element, bool selected)
{
    const auto theme = ZLDThemeManager::currentTheme();
    // The class type wins over the kind: a group whose class type is Button gets the button icon,
    // not the folder.
    switch (element.classType()) {
    case ZLElementClassTypeButton:
        return selected ? theme->buttonSelectedIMG() : theme->buttonIMG();
    case ZLElementClassTypeCustom:
        return selected ? theme->customSelectedIMG() : theme->customIMG();
    default:
        break;
    }
    switch (element.elementType()) {
    case ZLElement::ZLType::group:
        return selected ? theme->folderSelectedIMG() : theme->folderIMG();
    case ZLElement::ZLType::text:
        return selected ? theme->textSelectedIMG() : theme->textIMG();
    case ZLElement::ZLType::image:
        return selected ? theme->imageSelectedIMG() : theme->imageIMG();
    default:
        return {};
    }
}

QColor ZLElementRowAppearance::nameColor(bool selected)
{
    const auto theme = ZLDThemeManager::currentTheme();
    return selected ? theme->elementNameHighlightCellTextColor() : theme->elementNameCellTextColor();
}

void ZLElementRowAppearance::applyLockedOpacity(QWidget& cell, bool locked)
{
    // An opacity effect already on the cell is reused. Otherwise setGraphicsEffect gives the cell
    // a new one, and Qt deletes an effect of another kind that was there.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(cell.graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&cell);
        cell.setGraphicsEffect(effect);
    }
    effect->setOpacity(locked ? 0.5 : 1.0);
}

double ZLElementRowAppearance::opacityOf(const QWidget& cell)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(cell.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

std::optional<bool> ZLElementRowAppearance::rowSelectionOf(const QWidget& cell)
{
    // Only the direct parent counts: a cell nested in a further widget inside the row reads as not
    // being in a row.
    const auto* row = qobject_cast<const ZLTableRowView*>(cell.parentWidget());
    if (!row)
        return std::nullopt;
    return row->isSelected();
}

bool ZLElementRowAppearance::refreshCell(const QWidget& cell, const std::shared_ptr<ZLElement>& element, QLineEdit& name,
                                         QLabel& icon)
{
    const auto rowSelected = rowSelectionOf(cell);
    if (!element || !rowSelected)
        return false;
    QPalette palette = name.palette();
    palette.setColor(QPalette::Text, nameColor(*rowSelected));
    name.setPalette(palette);
    icon.setPixmap(QPixmap::fromImage(typeIconForElement(*element, *rowSelected)));
    return true;
}

QHBoxLayout* ZLElementRowAppearance::layOutCell(QWidget& cell, QLabel& icon, QLineEdit& name)
{
    auto* layout = new QHBoxLayout(&cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    icon.setFixedSize(20, 20);
    icon.setScaledContents(true);
    name.setFrame(false);
    name.setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(&icon);
    // The stretch of 1 hands the name the spare width; a widget added later without stretch, like
    // the timeline's share button, keeps its own.
    layout->addWidget(&name, 1);
    return layout;
}
