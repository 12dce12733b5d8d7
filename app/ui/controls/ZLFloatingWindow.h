#pragma once
// A borderless, see-through window with a shadow that moves when its background is dragged,
// whatever window flags the caller asks for.
#include <QPoint>
#include <QWidget>

class ZLFloatingWindow : public QWidget {
    Q_OBJECT
public:
    explicit ZLFloatingWindow(QWidget* parent = nullptr, Qt::WindowFlags requested = {});

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_dragOffset;
};
