#pragma once
// A round icon toggle: a filled circle in the colour of its state with an icon over it. It does not
// change its own state: a press inside the circle followed by a release anywhere emits `clicked`
// (when enabled), and the receiver sets the state.
#include <QAbstractButton>
#include <QImage>
#include <QPainterPath>

class ZLToggleIconButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Off = 0, On = 1, Mixed = -1 };

    explicit ZLToggleIconButton(QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    QPainterPath circlePath() const { return m_circlePath; }
    bool mouseIsDown() const { return m_mouseIsDown; }
    QImage onIcon() const { return m_onIcon; }
    QImage offIcon() const { return m_offIcon; }
    // Store the image scaled to fit a square as wide as the button.
    void setOnIcon(const QImage& icon);
    void setOffIcon(const QImage& icon);
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor& color) { m_highlightColor = color; }
    QColor onColor() const { return m_onColor; }
    void setOnColor(const QColor& color) { m_onColor = color; update(); }
    QColor offColor() const { return m_offColor; }
    void setOffColor(const QColor& color) { m_offColor = color; update(); }

    int state() const { return m_state; }
    void setState(int state);
    double iconSideLength() const { return width(); }
    bool pointInCirclePath(const QPointF& point) const { return m_circlePath.contains(point); }

    // Picks the fill of the current state and stores it in backgroundColor (the first drawing step).
    void chooseBackgroundColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage fittedIcon(const QImage& icon) const;

    QColor m_backgroundColor;
    QPainterPath m_circlePath;
    bool m_mouseIsDown = false;
    QImage m_onIcon;
    QImage m_offIcon;
    QImage m_onIconSource;
    QImage m_offIconSource;
    QColor m_highlightColor;
    QColor m_onColor;
    QColor m_offColor;
    int m_state = Off;
};
