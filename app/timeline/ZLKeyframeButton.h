#pragma once
// A property row's add-keyframe button: a white diamond on an oval. The oval takes the highlight
// colour while the pointer is over it and a darker one while pressed. Only a press inside the
// oval counts; its release sends `clicked` wherever the pointer is then, while the button is
// enabled.
#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>

class ZLKeyframeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZLKeyframeButton(QWidget* parent = nullptr);

    bool mouseIsDown() const { return m_mouseIsDown; }
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor& color);
    // The oval inscribed in the bounds and the diamond, for the button's current size.
    QPainterPath backgroundPath() const;
    QPainterPath keyframePath() const;

    // The pointer's current position lies inside the oval.
    bool cursorIsInBackground() const;
    bool pointIsInBackground(const QPointF& point) const { return backgroundPath().contains(point); }
    // The colour the oval is filled with now.
    QColor fillColor() const;

    // The diamond for a button of `bounds`: through the top, right, bottom and left points, set
    // in from the edges by a quarter of the width and 12 % of the height.
    static QPainterPath keyframePathInRect(const QRectF& bounds);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Remakes the paths when the size changed since they were made.
    void updatePaths() const;

    bool m_mouseIsDown = false;
    QColor m_highlightColor;
    mutable QSize m_pathSize;
    mutable QPainterPath m_backgroundPath;
    mutable QPainterPath m_keyframePath;
};
