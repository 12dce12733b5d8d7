#pragma once
// An image view that moves its window: a press on it (or on a child that leaves the press
// unhandled) followed by a drag past the platform's drag distance hands the window to the
// window system's interactive move, as a title bar would.
#include <QLabel>
#include <functional>

class QWindow;

class DraggableImageView : public QLabel {
    Q_OBJECT
public:
    // Starts the interactive move of a window; answers whether the window system took it.
    using WindowMover = std::function<bool(QWindow* window)>;
    // The standard mover asks the window system; none (null) puts it back.
    static void setWindowMover(WindowMover mover);

    explicit DraggableImageView(QWidget* parent = nullptr);

    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF m_pressPosition;
    bool m_pressed = false;
};
