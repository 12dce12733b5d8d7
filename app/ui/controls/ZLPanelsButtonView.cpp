/*
 * Lays three flat 24 by 24 buttons in a fixed row, 30 apart, and forwards their clicks as signals,
 * so the strip holds no pane state.
 */
#include "app/ui/controls/ZLPanelsButtonView.h"

ZLPanelsButtonView::ZLPanelsButtonView(QWidget* parent)
    : QWidget(parent)
    , m_leftButton(makeButton(QRect(3, 3, 24, 24)))
    , m_centerButton(makeButton(QRect(33, 3, 24, 24)))
    , m_rightButton(makeButton(QRect(63, 3, 24, 24)))
{
    connect(m_leftButton, &QToolButton::clicked, this, &ZLPanelsButtonView::toggleLeftPane);
    connect(m_centerButton, &QToolButton::clicked, this, &ZLPanelsButtonView::toggleBottomPane);
    connect(m_rightButton, &QToolButton::clicked, this, &ZLPanelsButtonView::toggleRightPane);
}

QToolButton* ZLPanelsButtonView::makeButton(const QRect& frame)
{
    // Runs from the member initialisers, where the QWidget base is already built and can be the
    // parent.
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setGeometry(frame);
    button->setIconSize(frame.size());
    return button;
}
