#pragma once
// A property row's loop button: shows the repeat behaviour of the row's timeline (0 never, 1
// forever, 2 forever with autoreverse) with the theme's loop images. It never changes its own
// mode: a click emits `clicked` and the receiver advances the mode and writes the timeline.
#include <QAbstractButton>
#include <QImage>
#include <cstdint>

class ZLLoopButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZLLoopButton(QWidget* parent = nullptr);

    int64_t loopMode() const { return m_loopMode; }
    // Stores the mode and shows its image: 0 off, 1 loop, 2 and 3 reverse; a larger mode keeps
    // the image shown.
    void setLoopMode(int64_t mode);
    QImage image() const { return m_image; }

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t m_loopMode = 0;
    QImage m_image;
};
