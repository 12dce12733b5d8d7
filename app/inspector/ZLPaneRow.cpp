/*
 * Builds and themes the small widgets that pane header rows share. The functions keep no state,
 * and the theme is looked up at each call, so colours and images must be applied again after a
 * theme change.
 */
#include "app/inspector/ZLPaneRow.h"

#include "app/inspector/ZLPropertyIconButton.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

// The widgets are children of the pane, but the row itself has no parent yet, so the caller must
// add it to a layout.
QHBoxLayout* ZLPaneRow::makeHeaderRow(QWidget* pane, const QString& title, ZLPropertyIconButton*& icon)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    icon = new ZLPropertyIconButton(pane);
    icon->setFixedSize(32, 32);
    icon->setEnabled(false);
    row->addWidget(icon);
    row->addWidget(new QLabel(title, pane));
    row->addStretch(1);
    return row;
}

QToolButton* ZLPaneRow::makeTrashButton(QWidget* parent, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    showTrashImage(button);
    return button;
}

// Without a current theme the button keeps whatever icon it had.
void ZLPaneRow::showTrashImage(QToolButton* button)
{
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        button->setIcon(QIcon(QPixmap::fromImage(theme->propTrashIMG())));
}

void ZLPaneRow::applyTheme(ZLPropertyIconButton* icon, const QImage& image)
{
    // The image is set even when there is no theme; only the background depends on one.
    icon->setIcon(image);
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        icon->setBackgroundColor(theme->propertyIconButtonBackgroundColor());
}
