/*
 * Builds a tool button that shows its raised frame only under the pointer.
 */
#include "app/ui/controls/ZLDHighlightButton.h"

ZLDHighlightButton::ZLDHighlightButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
}
