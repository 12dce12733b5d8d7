#pragma once
// A label that scrubs: a press starts, each drag event to the right increments and to the left
// decrements (no movement sends nothing), the release ends. It is neither editable nor
// selectable.
#include "app/inspector/ZLScrubbyLabelDelegate.h"

#include <QLabel>

class ZLScrubbyLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZLScrubbyLabel(QWidget* parent = nullptr);

    ZLScrubbyLabelDelegate* scrubbyDelegate() const { return m_scrubbyDelegate.get(); }
    void setScrubbyDelegate(ZLScrubbyLabelDelegate* delegate) { m_scrubbyDelegate = delegate; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ZLDWeakDelegate<ZLScrubbyLabelDelegate> m_scrubbyDelegate;
    bool m_scrubbing = false;
    double m_lastX = 0;
};
