#include "tests/app/shell/ZLDStandInPanes.h"

ZLDStandInPane::ZLDStandInPane(const QString& title, QWidget* parent)
    : QLabel(title, parent)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(1, 1);
    setObjectName(title);
}
