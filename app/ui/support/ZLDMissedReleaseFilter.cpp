#include "app/ui/support/ZLDMissedReleaseFilter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

// Watches the whole application while the button is held, for a pop-up (a context menu, a
// popover, a menu) being shown: it takes the mouse, so the release goes to it.
class ZLDMissedReleaseFilter::PopupWatch : public QObject {
public:
    explicit PopupWatch(ZLDMissedReleaseFilter* owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }
    void start() { qApp->installEventFilter(this); }
    void stop() { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
            m_owner->popupOpened();
        else if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType()
                 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_owner->windowReleased(static_cast<QMouseEvent*>(event)->buttons());
        return false;
    }

private:
    ZLDMissedReleaseFilter* m_owner;
};

void ZLDMissedReleaseFilter::install(QWidget* widget)
{
    widget->installEventFilter(new ZLDMissedReleaseFilter(widget));
}

ZLDMissedReleaseFilter::ZLDMissedReleaseFilter(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
    , m_popupWatch(new PopupWatch(this))
{
}

bool ZLDMissedReleaseFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto& press = *static_cast<QMouseEvent*>(event);
        notePointer(press);
        if (press.button() == Qt::LeftButton)
            pressed();
        else if (m_held)
            return !deliverMissedRelease(press.buttons() & ~Qt::LeftButton);
        break;
    }
    case QEvent::MouseButtonRelease:
        notePointer(*static_cast<QMouseEvent*>(event));
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            released();
        break;
    case QEvent::MouseMove: {
        const auto& move = *static_cast<QMouseEvent*>(event);
        notePointer(move);
        if (m_held && !(move.buttons() & Qt::LeftButton))
            return !deliverMissedRelease(move.buttons());
        break;
    }
    default:
        break;
    }
    return false;
}

void ZLDMissedReleaseFilter::notePointer(const QMouseEvent& event)
{
    m_position = event.position();
    m_scenePosition = event.scenePosition();
    m_globalPosition = event.globalPosition();
    m_modifiers = event.modifiers();
    m_device = event.pointingDevice();
}

// A widget that does not track the mouse gets no move with the button up: it tracks it until the
// release.
void ZLDMissedReleaseFilter::pressed()
{
    if (!m_held) {
        m_popupWatch->start();
        ++m_hold;
    }
    m_held = true;
    if (!m_widget->hasMouseTracking()) {
        m_trackingForTheHold = true;
        m_widget->setMouseTracking(true);
    }
}

void ZLDMissedReleaseFilter::released()
{
    if (m_held)
        m_popupWatch->stop();
    m_held = false;
    if (m_trackingForTheHold) {
        m_trackingForTheHold = false;
        m_widget->setMouseTracking(false);
    }
}

// The pop-up may open in the middle of the widget's own handling of an event (a press that shows
// a popover): the release comes once that handling is over.
void ZLDMissedReleaseFilter::popupOpened()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_held)
                deliverMissedRelease(Qt::NoButton);
        },
        Qt::QueuedConnection);
}

// A window can drop the release of a press it routed to the widget: a press made while another
// button was held through a pop-up that closed has no widget that took the press, and its release
// then goes to no widget. Once the window has handled the release, a hold it left open ends.
void ZLDMissedReleaseFilter::windowReleased(Qt::MouseButtons buttonsAfter)
{
    QMetaObject::invokeMethod(
        this,
        [this, hold = m_hold, buttonsAfter] {
            if (m_held && m_hold == hold)
                deliverMissedRelease(buttonsAfter);
        },
        Qt::QueuedConnection);
}

bool ZLDMissedReleaseFilter::deliverMissedRelease(Qt::MouseButtons buttonsAfter)
{
    QMouseEvent release(QEvent::MouseButtonRelease, m_position, m_scenePosition, m_globalPosition, Qt::LeftButton,
                        buttonsAfter, m_modifiers, m_device ? m_device : QPointingDevice::primaryPointingDevice());
    const QPointer<ZLDMissedReleaseFilter> alive(this);
    QCoreApplication::sendEvent(m_widget, &release);
    // The release passed this filter on its way unless something stopped it first; the hold ends
    // either way. The release may have closed the widget and this filter with it.
    if (!alive)
        return false;
    released();
    return true;
}
