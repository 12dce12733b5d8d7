/*
 * Follows the vertical position of another scroll area by listening to its scroll bar; the
 * horizontal position is left alone. The link runs one way, and a view follows one other at a
 * time.
 */
#include "app/ui/controls/SynchronizedScrollView.h"

#include <QScrollBar>

SynchronizedScrollView::SynchronizedScrollView(QWidget* parent)
    : QScrollArea(parent)
{
}

SynchronizedScrollView::~SynchronizedScrollView()
{
    stopSynchronizing();
}

void SynchronizedScrollView::setSynchronizedScrollView(QAbstractScrollArea* view)
{
    if (view == m_synchronizedScrollView)
        return;
    // The old connection goes first, otherwise the former view would keep triggering updates here.
    stopSynchronizing();
    m_synchronizedScrollView = view;
    if (!view)
        return;
    m_observation = connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                            [this] { synchronizedViewContentBoundsDidChange(); });
}

void SynchronizedScrollView::stopSynchronizing()
{
    if (!m_synchronizedScrollView)
        return;
    disconnect(m_observation);
    m_synchronizedScrollView = nullptr;
}

void SynchronizedScrollView::synchronizedViewContentBoundsDidChange()
{
    if (!m_synchronizedScrollView)
        return;
    const int changedY = m_synchronizedScrollView->verticalScrollBar()->value();
    // Lets two views that follow each other settle once their values agree.
    if (verticalScrollBar()->value() == changedY)
        return;
    verticalScrollBar()->setValue(changedY);
}
