#pragma once
// The application's style: the desktop's own, except that on a dark palette the outline of an
// unticked radio button or check box is drawn light. The desktop style draws that outline a
// shade darker than the window, which on a dark window leaves a black disc that reads as
// neither ticked nor unticked.
#include <QProxyStyle>

class ZLDThemedStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ZLDThemedStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Whether a palette is a dark one (its window darker than middle grey).
    static bool isDark(const QPalette& palette);
};
