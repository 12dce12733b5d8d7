/*
 * A tool button that stays flat until the pointer is over it.
 */
#include "app/shell/controls/ZLDHighlightButton.h"

ZLDHighlightButton::ZLDHighlightButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
}
