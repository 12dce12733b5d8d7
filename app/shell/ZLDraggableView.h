#pragma once
// The timeline's header strip: dragging it up or down reports each step's vertical movement,
// positive when the pointer moves up; the first step of a drag reports 0.
#include <QWidget>

class ZLDraggableView;

class ZLDraggableViewDelegate {
public:
    virtual ~ZLDraggableViewDelegate() = default;
    virtual void draggableViewDidDragVerticallyByDelta(ZLDraggableView* view, float delta) = 0;
};

class ZLDraggableView : public QWidget {
    Q_OBJECT
public:
    explicit ZLDraggableView(QWidget* parent = nullptr);
    void setDelegate(ZLDraggableViewDelegate* delegate) { m_delegate = delegate; }
    ZLDraggableViewDelegate* delegate() const { return m_delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ZLDraggableViewDelegate* m_delegate = nullptr;
    bool m_pressed = false;
    bool m_dragged = false;
    double m_lastY = 0;
};

