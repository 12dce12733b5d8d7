#pragma once
// A clip view whose coordinates run top-down from the top left (widgets always do).
#include <QWidget>

class ZLDFlippedClipView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    static constexpr bool isFlipped() { return true; }
};
