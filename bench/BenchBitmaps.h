#pragma once
// The picture every benchmark scene puts on its image layers: a soft rounded gradient whose hue
// follows the layer's index, so neighbouring layers differ.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

inline QImage makeBenchBitmap(int index)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(128, 128, 128);
    gradient.setColorAt(0.0, QColor::fromHsv((index * 37) % 360, 200, 255, 255));
    gradient.setColorAt(0.7, QColor::fromHsv((index * 37 + 120) % 360, 220, 200, 200));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);
    return image;
}
