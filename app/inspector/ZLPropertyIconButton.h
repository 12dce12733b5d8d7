#pragma once
// The round button at the head of a pane: a circle in the background colour with the property's
// icon; under the pointer or pressed the circle takes the highlight colour and shows a keyframe
// badge ("instant_keyframe" when the data source says a new keyframe would be instant, else
// "keyframe"). A press inside the circle arms it; the release, wherever it happens, sends
// `clicked` when the button is enabled. A disabled button draws a clear circle and its icon.
#include "app/inspector/ZLPropertyIconButtonDataSource.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPainterPath>

class ZLPropertyIconButton : public QAbstractButton {
    Q_OBJECT
public:
    // What one drawing puts in the circle.
    struct Appearance {
        QColor circleColor;
        // "icon", "keyframe" or "instant_keyframe".
        QString drawn;
    };

    explicit ZLPropertyIconButton(QWidget* parent = nullptr);

    static QColor defaultHighlightColor() { return QColor(92, 199, 253); }

    bool mouseIsDown() const { return m_mouseIsDown; }
    QImage icon() const { return m_icon; }
    // Keeps the image scaled to fit 25 x 25 points.
    void setIcon(const QImage& image);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor& color);
    ZLPropertyIconButtonDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(ZLPropertyIconButtonDataSource* dataSource) { m_dataSource = dataSource; }
    QColor currentColor() const { return m_currentColor; }
    const QPainterPath& circlePath() const { return m_circlePath; }
    bool pointInCirclePath(const QPointF& point) const { return m_circlePath.contains(point); }

    // The appearance with the pointer at `pointer` (button coordinates), in the order: disabled,
    // pressed, pointer inside the circle, at rest.
    Appearance appearanceWithPointerAt(const QPointF& pointer);

    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The oval inscribed in the bounds.
    void updateCirclePath();

    bool m_mouseIsDown = false;
    QImage m_icon;
    QColor m_backgroundColor = Qt::white;
    QColor m_highlightColor = defaultHighlightColor();
    ZLDWeakDelegate<ZLPropertyIconButtonDataSource> m_dataSource;
    QColor m_currentColor;
    QPainterPath m_circlePath;
};
