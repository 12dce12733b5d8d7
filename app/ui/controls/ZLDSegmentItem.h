#pragma once
// One segment of a ZLDSegmentedControl: its title and its fill while selected.
#include <QColor>
#include <QString>

class ZLDSegmentItem {
public:
    static ZLDSegmentItem segmentItemWithTitle(const QString& title, const QColor& selectionColor)
    {
        ZLDSegmentItem item;
        item.title = title;
        item.selectedColor = selectionColor;
        return item;
    }

    QColor selectedColor;
    QString title;
};
