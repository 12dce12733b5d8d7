#include "app/ui/support/ZLDMissedReleaseFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

void ZLDMissedReleaseFilter::install(QWidget* widget)
{
    widget->installEventFilter(new ZLDMissedReleaseFilter(widget));
}

ZLDMissedReleaseFilter::ZLDMissedReleaseFilter(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
}

bool ZLDMissedReleaseFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            pressed();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            released();
        break;
    case QEvent::MouseMove:
        if (m_held && !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            deliverMissedRelease(*static_cast<QMouseEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

// A widget that does not track the mouse gets no move with the button up: it tracks it until the
// release.
void ZLDMissedReleaseFilter::pressed()
{
    m_held = true;
    if (!m_widget->hasMouseTracking()) {
        m_trackingForTheHold = true;
        m_widget->setMouseTracking(true);
    }
}

void ZLDMissedReleaseFilter::released()
{
    m_held = false;
    if (m_trackingForTheHold) {
        m_trackingForTheHold = false;
        m_widget->setMouseTracking(false);
    }
}

void ZLDMissedReleaseFilter::deliverMissedRelease(const QMouseEvent& move)
{
    QMouseEvent release(QEvent::MouseButtonRelease, move.position(), move.scenePosition(), move.globalPosition(),
                        Qt::LeftButton, move.buttons(), move.modifiers(), move.pointingDevice());
    const QPointer<ZLDMissedReleaseFilter> alive(this);
    QCoreApplication::sendEvent(m_widget, &release);
    // The release passed this filter on its way unless something stopped it first; the hold ends
    // either way. The release may have closed the widget and this filter with it.
    if (alive)
        released();
}
