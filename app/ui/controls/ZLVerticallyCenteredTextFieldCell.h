#pragma once
// A text cell that keeps its text vertically centred: drawn by the text's measured height, edited
// by the font's line height rounded down to whole points.
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

class ZLVerticallyCenteredTextFieldCell {
public:
    ZLVerticallyCenteredTextFieldCell() = default;
    ZLVerticallyCenteredTextFieldCell(QString text, QFont font) : text(std::move(text)), font(std::move(font)) {}

    // The bounds with the text's height centred in them; the height stays the bounds' height.
    QRectF titleRectForBounds(const QRectF& bounds) const;
    // The frame inset vertically by floor((height - line height) / 2) on each side.
    QRectF adjustedFrameToVerticallyCenterText(const QRectF& frame) const;
    // Where an editor for the cell goes when editing or selecting in `frame`.
    QRectF editingFrame(const QRectF& frame) const { return adjustedFrameToVerticallyCenterText(frame); }
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const;

    QString text;
    QFont font;
    bool isEditingOrSelecting = false;
};
