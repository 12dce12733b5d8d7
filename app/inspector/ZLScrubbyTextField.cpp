#include "app/inspector/ZLScrubbyTextField.h"

#include "app/ui/support/ZLDFieldEdits.h"
#include "app/ui/support/ZLDMissedReleaseFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

ZLTextCommand ZLTextCommandForKeyEvent(const QKeyEvent& event)
{
    const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
    const Qt::KeyboardModifiers others = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (others != Qt::NoModifier)
        return ZLTextCommand::Other;
    switch (event.key()) {
    case Qt::Key_Up:
        return shift ? ZLTextCommand::MoveUpAndModifySelection : ZLTextCommand::MoveUp;
    case Qt::Key_Down:
        return shift ? ZLTextCommand::MoveDownAndModifySelection : ZLTextCommand::MoveDown;
    default:
        return ZLTextCommand::Other;
    }
}

ZLScrubbyTextField::ZLScrubbyTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    setMouseTracking(false);
    ZLDMissedReleaseFilter::install(this);
    setCursor(Qt::SizeHorCursor);
}

void ZLScrubbyTextField::selectText()
{
    setFocus(Qt::MouseFocusReason);
    selectAll();
    m_editing = true;
}

void ZLScrubbyTextField::enterEvent(QEnterEvent* event)
{
    m_orgCursor = cursor();
    setCursor(Qt::SizeHorCursor);
    QLineEdit::enterEvent(event);
}

void ZLScrubbyTextField::leaveEvent(QEvent* event)
{
    if (m_dragCount == 0)
        setCursor(Qt::ArrowCursor);
    QLineEdit::leaveEvent(event);
}

void ZLScrubbyTextField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // The base handling is not run: a press alone never starts editing.
    m_dragCount = 0;
    m_pressed = true;
    m_lastX = event->position().x();
    m_orgCursor = cursor();
    setCursor(Qt::SizeHorCursor);
    event->accept();
}

void ZLScrubbyTextField::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !event->buttons().testFlag(Qt::LeftButton)) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const double x = event->position().x();
    const float delta = float(x - m_lastX);
    m_lastX = x;
    ++m_dragCount;
    if (m_dragCount == 1) {
        // A scrub goes on from the value typed and left open: it is committed first, as Return would.
        endTypedEditInProgress();
        if (ZLScrubbyTextFieldDelegate* delegate = scrubDelegate())
            delegate->scrubbyTextFieldDidStartScrubbing(this);
    }
    if (ZLScrubbyTextFieldDelegate* delegate = scrubDelegate())
        delegate->scrubbyTextFieldDidScrubWithDelta(this, delta);
    setCursor(Qt::SizeHorCursor);
    event->accept();
}

void ZLScrubbyTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragCount != 0) {
        if (ZLScrubbyTextFieldDelegate* delegate = scrubDelegate())
            delegate->scrubbyTextFieldDidEndScrubbing(this);
    } else {
        selectText();
    }
    setCursor(m_orgCursor);
    event->accept();
}

void ZLScrubbyTextField::endScrubInProgress()
{
    if (!m_pressed || m_dragCount == 0)
        return;
    m_pressed = false;
    if (ZLScrubbyTextFieldDelegate* delegate = scrubDelegate())
        delegate->scrubbyTextFieldDidEndScrubbing(this);
    setCursor(m_orgCursor);
}

void ZLScrubbyTextField::endTypedEditInProgress()
{
    if (isModified())
        endEditing();
}

void ZLScrubbyTextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a second press: no word selection, no editing by itself.
    mousePressEvent(event);
}

void ZLScrubbyTextField::keyPressEvent(QKeyEvent* event)
{
    // Escape drops the typing: the field shows its value again and nothing is committed later,
    // when the focus leaves.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && ZLDFieldEdits::revertTypedValue(*this)) {
        m_editing = false;
        selectAll();
        event->accept();
        return;
    }
    m_editing = true;
    const ZLTextCommand command = ZLTextCommandForKeyEvent(*event);
    // Keys that insert text are typing; every other key (arrows, Return, Tab, ...) is an editing
    // command offered to the text delegate first.
    const QString text = event->text();
    const bool isCommand = command != ZLTextCommand::Other || text.isEmpty() || !text.at(0).isPrint();
    if (isCommand) {
        // An arrow step goes on from the value typed and left open: it is committed first.
        if (command != ZLTextCommand::Other)
            endTypedEditInProgress();
        ZLTextFieldDelegate* textDelegate = delegate();
        if (textDelegate && textDelegate->controlTextViewDoCommandBySelector(this, command)) {
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        endEditing();
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ZLScrubbyTextField::focusOutEvent(QFocusEvent* event)
{
    endEditing();
    QLineEdit::focusOutEvent(event);
}

void ZLScrubbyTextField::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    const bool typed = isModified();
    if (ZLTextFieldDelegate* textDelegate = delegate())
        textDelegate->controlTextShouldEndEditing(this);
    setModified(false);
    if (typed)
        emit typedValueCommitted();
    emit editingEnded();
}
