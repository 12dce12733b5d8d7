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

// The dialog is the well's own and runs without an event loop of its own: closing the window, a
// revert or a quit while it is up frees the well and the dialog with it, and a colour accepted in
// it reaches only a well that still exists.
void ZLColorWell::runColorDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto* dialog = new QColorDialog(m_color, this);
    dialog->setObjectName(QStringLiteral("colorWellDialog"));
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, &ZLColorWell::chooseColor);
    m_dialog = dialog;
    dialog->open();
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
