/*
 * A row of checkable tool buttons in which a button's place in the layout is its segment number.
 * The count and the lookup both read the layout, so a button's number holds as long as buttons are
 * only appended.
 */
#include "app/shell/standins/ZLDSegmentedControlStandIn.h"

#include <QHBoxLayout>
#include <QToolButton>

ZLDSegmentedControlStandIn::ZLDSegmentedControlStandIn(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ZLDSegmentedControlStandIn::addSegment(const QString& title)
{
    auto* button = new QToolButton(this);
    button->setText(title);
    button->setCheckable(true);
    const int segment = segmentCount();
    button->setProperty("segment", segment);
    layout()->addWidget(button);
    // The selection is updated before the signal goes out, so a receiver that reads
    // selectedSegment() gets the new segment.
    connect(button, &QToolButton::clicked, this, [this, segment] {
        setSelectedSegment(segment);
        emit segmentActivated(segment);
    });
}

int ZLDSegmentedControlStandIn::segmentCount() const
{
    return layout()->count();
}

QToolButton* ZLDSegmentedControlStandIn::segmentButton(int segment) const
{
    QLayoutItem* item = layout()->itemAt(segment);
    return item ? qobject_cast<QToolButton*>(item->widget()) : nullptr;
}

// A number without a button, such as -1, unchecks them all.
void ZLDSegmentedControlStandIn::setSelectedSegment(int segment)
{
    m_selected = segment;
    for (int i = 0; i < segmentCount(); ++i)
        segmentButton(i)->setChecked(i == segment);
}
