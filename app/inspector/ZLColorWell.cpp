#include "app/inspector/ZLColorWell.h"

#include <QColorDialog>
#include <QPainter>

ZLColorWell::ZLColorWell(QWidget* parent)
    : QToolButton(parent)
{
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &ZLColorWell::runColorDialog);
}

void ZLColorWell::setColor(const QColor& color)
{
    m_color = color.isValid() ? color : QColor::fromRgbF(0, 0, 0, 0);
    update();
}

void ZLColorWell::chooseColor(const QColor& color)
{
    if (!color.isValid())
        return;
    setColor(color);
    const QColor chosen = m_color;
    emit colorChosen(chosen);
}

void ZLColorWell::runColorDialog()
{
    const QColor chosen = QColorDialog::getColor(m_color, this, QString(), QColorDialog::ShowAlphaChannel);
    chooseColor(chosen);
}

void ZLColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect swatch = rect().adjusted(3, 3, -3, -3);
    const int square = 6;
    for (int y = swatch.top(); y <= swatch.bottom(); y += square)
        for (int x = swatch.left(); x <= swatch.right(); x += square) {
            const bool dark = ((x - swatch.left()) / square + (y - swatch.top()) / square) % 2;
            painter.fillRect(QRect(x, y, square, square).intersected(swatch), dark ? QColor(204, 204, 204) : Qt::white);
        }
    painter.fillRect(swatch, m_color);
    painter.setPen(isEnabled() ? QColor(128, 128, 128) : QColor(200, 200, 200));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
