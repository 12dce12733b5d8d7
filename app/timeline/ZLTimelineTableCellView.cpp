/*
 * Builds one row of widgets, then fills it from whichever timeline it is handed; the timeline is
 * held weakly, so the cell does not keep it alive.
 */
#include "app/timeline/ZLTimelineTableCellView.h"

#include "app/timeline/ZLKeyframeButton.h"
#include "app/timeline/ZLLoopButton.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"

#include <QHBoxLayout>

ZLTimelineTableCellView::ZLTimelineTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_loopButton(new ZLLoopButton(this))
    , m_keyframeButton(new ZLKeyframeButton(this))
    , m_propertyLabel(new QLabel(this))
{
    // ZLTimelineTable files views for reuse under their object name, so this string is the
    // identifier to ask for one back.
    setObjectName(QStringLiteral("ZLTimelineTableCellView"));
    m_propertyLabel->setObjectName(QStringLiteral("propertyLabel"));
    m_propertyLabel->setTextFormat(Qt::PlainText);
    m_loopButton->setFixedSize(18, 18);
    m_keyframeButton->setFixedSize(18, 18);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 6, 0);
    row->setSpacing(4);
    // The stretch gives the label all spare width, which keeps both buttons at the right edge.
    row->addWidget(m_propertyLabel, 1);
    row->addWidget(m_loopButton);
    row->addWidget(m_keyframeButton);
}

void ZLTimelineTableCellView::setRepresentedTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    m_representedTimeline = timeline;
    m_propertyLabel->setText(timeline ? timeline->displayString() : QString());
    if (!timeline)
        return;
    // A behaviour outside 0 to 2 leaves the loop button's mode as it was.
    const int64_t behavior = int64_t(timeline->repeatBehavior());
    if (behavior >= 0 && behavior <= 2)
        m_loopButton->setLoopMode(behavior);
}
