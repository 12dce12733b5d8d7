#pragma once
// The round dial of the rotation pane: a disc with a handle line from its centre at `radians`
// (0 to the right; y grows downward, so a positive angle turns the handle clockwise). Each drag
// event becomes one step, the angle of the pointer about the centre minus that of the previous
// pointer position, which the delegate may accept; a refused step is lost, not accumulated.
#include "app/inspector/ZLRotateControlDelegate.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

class ZLRotateControl : public QWidget {
    Q_OBJECT
public:
    explicit ZLRotateControl(QWidget* parent = nullptr);

    double radians() const { return m_radians; }
    // A NaN is stored as 0.
    void setRadians(double radians);
    ZLRotateControlDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ZLRotateControlDelegate* delegate) { m_delegate = delegate; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor handleColor() const { return m_handleColor; }
    void setHandleColor(const QColor& color);
    double lastChangeDelta() const { return m_lastChangeDelta; }
    void setLastChangeDelta(double delta) { m_lastChangeDelta = delta; }

    // The disc's centre and radius, and the end of the handle, in widget coordinates.
    QPointF discCentre() const;
    double discRadius() const;
    QPointF handleEnd() const;

    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double m_radians = 0;
    ZLDWeakDelegate<ZLRotateControlDelegate> m_delegate;
    QColor m_backgroundColor = Qt::white;
    QColor m_handleColor = QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f);
    double m_lastChangeDelta = 0;
    bool m_tracking = false;
    QPointF m_previousPoint;
};
