#pragma once
// The lock column's button: a dot, an open lock while the pointer is over an unlocked button, or a
// closed lock. A press emits `clicked` at once; the receiver decides and calls setLocked.
#include <QAbstractButton>

enum ZLLockButtonIcon : int64_t { ZLLockButtonIconDot = 0, ZLLockButtonIconUnlocked = 1, ZLLockButtonIconLocked = 2 };

class ZLLockButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZLLockButton(QWidget* parent = nullptr);

    bool mouseIsDown() const { return m_mouseIsDown; }
    int64_t iconToDraw() const { return m_iconToDraw; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    // "<0x…: ZLLockButtonIconLocked>" with the icon being drawn.
    QString description() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_mouseIsDown = false;
    int64_t m_iconToDraw = ZLLockButtonIconDot;
    bool m_locked = false;
};
