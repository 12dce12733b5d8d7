#include "app/shell/ZLDToolbarButtonItem.h"

#include "app/ui/controls/ZLDHighlightButton.h"

ZLDToolbarButtonItem* ZLDToolbarButtonItem::itemWithIdentifier(const QString& identifier, QObject* parent)
{
    return new ZLDToolbarButtonItem(identifier, parent);
}

ZLDToolbarButtonItem::ZLDToolbarButtonItem(const QString& identifier, QObject* parent)
    : QWidgetAction(parent)
    , m_identifier(identifier)
    , m_button(new ZLDHighlightButton)
{
    setObjectName(identifier);
    m_button->setObjectName(identifier);
    m_button->setMinimumSize(44, 27);
    m_button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_button->setIconSize(QSize(20, 20));
    // The action owns the button from here on, also while it is not in the toolbar.
    setDefaultWidget(m_button);
}
