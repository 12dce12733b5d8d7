#pragma once
// The first cell of a row of the export sheet's animations list: the animation's name, its
// length ("1.5 s") and a play or stop image. Running, the cell is filled with the theme's animate
// colour and shows the stop image; idle, it shows the play image and the length.
#include "app/ui/controls/ZLElidingLabel.h"

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>

class PreviewAnimationCellView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewAnimationCellView(QWidget* parent = nullptr);

    // Long names end in "…" and show whole as the label's tooltip.
    ZLElidingLabel* nameLabel() const { return m_nameLabel; }
    QLabel* lengthLabel() const { return m_lengthLabel; }
    QLabel* playImageView() const { return m_playImageView; }

    bool animationRunning() const { return m_animationRunning; }
    void setAnimationRunning(bool running) { m_animationRunning = running; }
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int64_t duration() const { return m_duration; }
    void setDuration(int64_t durationInMS) { m_duration = durationInMS; }

    // "%.1f s" up to 99.0 seconds, whole seconds ("150 s") above.
    static QString lengthText(int64_t durationInMS);
    void updateLengthLabel();
    void updateAppearance();
    // The background of the running look (clear when idle).
    QColor backgroundColor() const { return m_backgroundColor; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ZLElidingLabel* m_nameLabel;
    QLabel* m_lengthLabel;
    QLabel* m_playImageView;
    bool m_animationRunning = false;
    QString m_name;
    int64_t m_duration = 0;
    QColor m_borderColor;
    QColor m_backgroundColor = Qt::transparent;
};
