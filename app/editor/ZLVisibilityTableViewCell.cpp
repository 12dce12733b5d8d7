/*
 * Shows an element's visibility as one of two theme images on a button. Binding an element sets
 * the state from its hidden flag, and a background style change picks the image pair anew; both
 * end in showState, which keeps the state and the icon in step.
 */
#include "app/editor/ZLVisibilityTableViewCell.h"

#include "app/ui/controls/ZLElementRowAppearance.h"
#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLElement.h"

#include <QHBoxLayout>
#include <QPixmap>

ZLVisibilityTableViewCell::ZLVisibilityTableViewCell(QWidget* parent)
    : QWidget(parent)
    , m_visibilityButton(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_visibilityButton->setObjectName(QStringLiteral("visibilityButton"));
    m_visibilityButton->setAutoRaise(true);
    m_visibilityButton->setFocusPolicy(Qt::NoFocus);
    m_visibilityButton->setIconSize(QSize(16, 16));
    layout->addWidget(m_visibilityButton, 0, Qt::AlignCenter);
    // Loads the first images: until a theme supplies them both are null and the icon is blank.
    setBackgroundStyle(ZLDBackgroundStyle::Normal);
}

void ZLVisibilityTableViewCell::setRepresentedElement(const std::shared_ptr<ZLElement>& element)
{
    m_representedElement = element;
    if (element)
        showState(!element->hidden());
}

void ZLVisibilityTableViewCell::setBackgroundStyle(ZLDBackgroundStyle style)
{
    m_backgroundStyle = style;
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    if (!theme)
        return;
    // The row's selection decides the images, not `style`; an unknown selection counts as
    // unselected.
    const bool rowSelected = ZLElementRowAppearance::rowSelectionOf(*this).value_or(false);
    m_image = rowSelected ? theme->visibilityOFFSelected() : theme->visibilityOFF();
    m_alternateImage = rowSelected ? theme->visibilityONSelected() : theme->visibilityON();
    // Same state again, so that the icon comes from the new pair.
    showState(buttonState());
}

void ZLVisibilityTableViewCell::showState(bool on)
{
    // The state follows the model only: a click asks the controller, which sets it again.
    m_state = on;
    m_visibilityButton->setIcon(QIcon(QPixmap::fromImage(on ? m_alternateImage : m_image)));
}
