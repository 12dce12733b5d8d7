/*
 * Keeps the whole text apart from the text QLabel shows and derives the second from the first in
 * elide, which runs after a change of text, mode, size or font. sizeHint measures the whole text,
 * so a layout can offer enough room to show it uncut.
 */
#include "app/ui/controls/ZLElidingLabel.h"

#include <QEvent>
#include <QFontMetrics>

ZLElidingLabel::ZLElidingLabel(QWidget* parent)
    : QLabel(parent)
{
    // Text taken as markup would be drawn differently from the plain string that elide measures.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ZLElidingLabel::setFullText(const QString& text)
{
    m_fullText = text;
    elide();
    updateGeometry();
}

void ZLElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    elide();
}

QSize ZLElidingLabel::minimumSizeHint() const
{
    // Room for the ellipsis and a letter: the label may be squeezed that far.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("W…")), QLabel::minimumSizeHint().height()};
}

QSize ZLElidingLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_fullText) + 2 * margin(), QLabel::sizeHint().height()};
}

void ZLElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ZLElidingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ZLElidingLabel::elide()
{
    const QFontMetrics metrics(font());
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = metrics.elidedText(m_fullText, m_elideMode, std::max(0, room));
    // Setting the text can make the layout run again and return here through resizeEvent, so an
    // unchanged string is left alone.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
