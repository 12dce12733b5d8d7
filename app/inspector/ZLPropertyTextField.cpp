/*
 * Draws a line edit on a rounded plate of its own and selects the whole text on a mouse press, so
 * that typing replaces it.
 */
#include "app/inspector/ZLPropertyTextField.h"

#include "kit/style/ZaltroStyle.h"

#include <QMouseEvent>
#include <QPainter>

ZLPropertyTextField::ZLPropertyTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setup();
}

void ZLPropertyTextField::setup()
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlignment(Qt::AlignCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Qt::white);
    // An opaque base would be painted over the plate.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    if (const std::optional<platform::Font> font = ZaltroStyle::propertyFieldFont())
        setFont(font->toQFont(this));
    resize(width() + 2, height() + 2);
}

void ZLPropertyTextField::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLineEdit opens its own on the same widget; Qt
        // allows one at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plateColor());
        painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 12, 12);
    }
    QLineEdit::paintEvent(event);
}

void ZLPropertyTextField::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    // Must follow the base handler, which places the cursor and would drop the selection.
    selectAll();
}
