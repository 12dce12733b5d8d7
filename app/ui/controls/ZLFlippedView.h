#pragma once
// A plain view whose coordinates run top-down from the top left (widgets always do); kept as a
// class of its own for the views that are placed as one.
#include <QWidget>

class ZLFlippedView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    static constexpr bool isFlipped() { return true; }
};
