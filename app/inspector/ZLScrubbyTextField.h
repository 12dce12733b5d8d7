#pragma once
// A numeric field that is also a scrub handle. A press never starts editing by itself: dragging
// reports one delta per drag event to the scrub delegate (start, deltas, end), a click without
// a drag selects the whole text for typing. While editing, the arrow keys are offered to the text
// delegate as commands, and the end of editing (Return, Enter, focus leaving) is reported once.
// Escape puts back the value shown before the typing; nothing of it is committed.
#include "app/inspector/ZLScrubbyTextFieldDelegate.h"
#include "app/inspector/ZLTextFieldDelegate.h"

#include <QCursor>
#include <QLineEdit>
#include <cstdint>

class ZLScrubbyTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ZLScrubbyTextField(QWidget* parent = nullptr);

    // Drag events since the last press (kept after the release).
    int32_t dragCount() const { return m_dragCount; }
    // Ends a scrub in progress as its release would; the moves until the release do nothing.
    void endScrubInProgress();
    // Ends an edit whose typed text was not committed yet, as Return would: the
    // text delegate is told. Nothing happens when no text was typed since the last end.
    void endTypedEditInProgress();
    ZLScrubbyTextFieldDelegate* scrubDelegate() const { return m_scrubDelegate.get(); }
    void setScrubDelegate(ZLScrubbyTextFieldDelegate* delegate) { m_scrubDelegate = delegate; }
    ZLTextFieldDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ZLTextFieldDelegate* delegate) { m_delegate = delegate; }
    QCursor orgCursor() const { return m_orgCursor; }

    // Selects the whole text and takes the focus: editing starts.
    void selectText();

signals:
    // Editing ended (after the text delegate was told).
    void editingEnded();
    // Editing ended with typed text, which the text delegate was given to commit.
    void typedValueCommitted();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void endEditing();

    int32_t m_dragCount = 0;
    bool m_pressed = false;
    bool m_editing = false;
    double m_lastX = 0;
    ZLDWeakDelegate<ZLScrubbyTextFieldDelegate> m_scrubDelegate;
    ZLDWeakDelegate<ZLTextFieldDelegate> m_delegate;
    QCursor m_orgCursor;
};
