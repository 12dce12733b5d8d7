#pragma once
// A scroll view that follows the vertical scrolling of another scroll view; its horizontal offset
// stays its own. Two views that follow each other settle after one exchange.
#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollArea>

class SynchronizedScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit SynchronizedScrollView(QWidget* parent = nullptr);
    ~SynchronizedScrollView() override;

    QAbstractScrollArea* synchronizedScrollView() const { return m_synchronizedScrollView; }
    // Stops following the current view, then follows `view` (none: follows nothing).
    void setSynchronizedScrollView(QAbstractScrollArea* view);
    void stopSynchronizing();

    // Moves to the followed view's vertical offset when it differs from this view's.
    void synchronizedViewContentBoundsDidChange();

private:
    QPointer<QAbstractScrollArea> m_synchronizedScrollView;
    QMetaObject::Connection m_observation;
};
