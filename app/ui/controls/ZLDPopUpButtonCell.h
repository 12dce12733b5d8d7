#pragma once
// A pop-up button drawn grey with a white title and two white chevrons at its right end.
#include <QComboBox>
#include <QPainterPath>

class ZLDPopUpButtonCell : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // The two chevrons for a frame of `size`, placed from the size alone.
    static QPainterPath chevronsForSize(const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;
};
