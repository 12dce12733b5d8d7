#include "app/timeline/ZLTimelineViewController.h"

#include "app/shell/ZLDWindowController.h"
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLTimelineTickView.h"
#include "app/timeline/ZLTimelineTimeLabel.h"
#include "app/timeline/ZLTimelineTimeListener.h"
#include "app/timeline/ZLTimelineZoomTable.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLProjectTimeManager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
constexpr int rulerHeight = 22;
constexpr int headerHeight = 28;
} // namespace

ZLTimelineViewController::ZLTimelineViewController(QWidget* parent)
    : QWidget(parent), m_timeListener(std::make_shared<ZLTimelineTimeListener>())
{
    setObjectName(QStringLiteral("ZLTimelineViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();

    m_tickView = new ZLTimelineTickView(this);
    m_tickView->setFixedHeight(rulerHeight);
    m_tickView->setBackgroundColor(ZaltroStyle::defaultTimelineColor().toQColor());

    m_trackScrollView = new QScrollArea(this);
    m_trackScrollView->setObjectName(QStringLiteral("trackScrollView"));
    m_trackScrollView->setFrameShape(QFrame::NoFrame);
    m_trackColumn = new QWidget;
    m_trackColumn->setObjectName(QStringLiteral("trackColumn"));
    m_trackScrollView->setWidget(m_trackColumn);
    m_trackScrollView->setWidgetResizable(false);
    connect(m_trackScrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ZLTimelineViewController::trackScrolled);

    layout->addWidget(m_tickView);
    layout->addWidget(m_trackScrollView, 1);

    m_markersOverlay = new ZLTimelineMarkersOverlay(this);
    m_markersOverlay->setTrackScrollView(m_trackScrollView);
    m_markersOverlay->playheadDragEnded = [this](int32_t timeInMS) { storePlayheadPosition(timeInMS); };
    m_markersOverlay->raise();
    m_trackScrollView->viewport()->installEventFilter(this);

    m_timeListener->playheadChanged = [this] {
        if (const auto tm = timeManager())
            updateTimeLabelForTime(tm->playheadPositionInMS());
        m_tickView->update();
        m_markersOverlay->update();
        updateColumnWidthBasedOnZoomScale();
    };
    m_timeListener->playbackAdvanced = [this](int32_t timeInMS) { updateTimeLabelForTime(timeInMS); };
    m_timeListener->zoomChanged = [this] {
        m_tickView->update();
        m_markersOverlay->update();
    };
    m_timeListener->playbackStateChanged = [this] {
        const auto tm = timeManager();
        if (!tm)
            return;
        m_playPauseButton->setChecked(tm->isPlayingBack());
        updateTimeLabelForTime(tm->playheadPositionInMS());
        m_tickView->setBackgroundColor((tm->isPlayingBack() ? ZaltroStyle::playbackColor()
                                                            : ZaltroStyle::defaultTimelineColor())
                                           .toQColor());
    };
}

ZLTimelineViewController::~ZLTimelineViewController() = default;

void ZLTimelineViewController::buildHeader()
{
    auto* header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 2, 4, 2);

    const auto button = [&](const QString& name, const QString& text, auto slot) {
        auto* b = new QToolButton(header);
        b->setObjectName(name);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("jumpToBeginning"), QStringLiteral("|<"), &ZLTimelineViewController::jumpToBeginning);
    m_playPauseButton = button(QStringLiteral("playPauseButton"), QStringLiteral(">"),
                               &ZLTimelineViewController::togglePlaybackState);
    m_playPauseButton->setCheckable(true);
    button(QStringLiteral("jumpToEnd"), QStringLiteral(">|"), &ZLTimelineViewController::jumpToEnd);

    m_timeLabel = new ZLTimelineTimeLabel(header);
    row->addWidget(m_timeLabel);
    row->addStretch(1);

    button(QStringLiteral("zoomOutButton"), QStringLiteral("-"), &ZLTimelineViewController::timelineViewShouldZoomOut);
    m_zoomSlider = new QSlider(Qt::Horizontal, header);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setRange(0, ZLTimelineZoomTable::lastIndex);
    m_zoomSlider->setTickPosition(QSlider::TicksBelow);
    m_zoomSlider->setTracking(true);
    m_zoomSlider->setFixedWidth(120);
    m_zoomSlider->setValue(ZLTimelineZoomTable::initialIndex);
    connect(m_zoomSlider, &QSlider::valueChanged, this, &ZLTimelineViewController::zoomChanged);
    row->addWidget(m_zoomSlider);
    button(QStringLiteral("zoomInButton"), QStringLiteral("+"), &ZLTimelineViewController::timelineViewShouldZoomIn);

    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

std::shared_ptr<ZLProjectTimeManager> ZLTimelineViewController::timeManager() const
{
    return m_document ? m_document->timeManager() : nullptr;
}

void ZLTimelineViewController::setWc(ZLDWindowController* wc)
{
    unbindDocument();
    m_wc = wc;
    m_document = wc ? wc->document() : nullptr;
    bindDocument();
}

void ZLTimelineViewController::bindDocument()
{
    const auto tm = timeManager();
    m_tickView->setTimeManager(tm);
    m_markersOverlay->setTimeManager(tm);
    if (!tm)
        return;
    tm->addPlayheadTimeListener(m_timeListener);
    tm->addZoomTimeListener(m_timeListener);
    tm->addPlaybackStateListener(m_timeListener);
    // A window always opens at the initial zoom step, scrolled to the start.
    setSliderIndex(ZLTimelineZoomTable::initialIndex);
    applyZoom(ZLTimelineZoomTable::zoomAtIndex(ZLTimelineZoomTable::initialIndex));
    m_trackScrollView->horizontalScrollBar()->setValue(0);
    updateTimeLabelForTime(tm->playheadPositionInMS());
}

void ZLTimelineViewController::unbindDocument()
{
    if (const auto tm = timeManager()) {
        tm->removePlayheadTimeListener(m_timeListener.get());
        tm->removeZoomTimeListener(m_timeListener.get());
        tm->removePlaybackStateListener(m_timeListener.get());
    }
    m_document.reset();
    m_tickView->setTimeManager(nullptr);
    m_markersOverlay->setTimeManager(nullptr);
}

void ZLTimelineViewController::setSliderIndex(int index)
{
    const QSignalBlocker block(m_zoomSlider);
    m_zoomSlider->setValue(index);
}

void ZLTimelineViewController::applyZoom(float zoom)
{
    const auto tm = timeManager();
    if (!tm)
        return;
    tm->setZoomInPointsPerMillisecond(zoom);
    if (const auto preferences = m_document->project() ? m_document->project()->preferences() : nullptr)
        preferences->setTimelineZoomLevel(m_zoomSlider->value());
    updateColumnWidthBasedOnZoomScale();
}

void ZLTimelineViewController::zoomChanged()
{
    const int index = ZLTimelineZoomTable::indexForSliderValue(m_zoomSlider->value());
    setSliderIndex(index);
    applyZoom(ZLTimelineZoomTable::zoomAtIndex(index));
}

void ZLTimelineViewController::timelineViewShouldZoomIn()
{
    setSliderIndex(std::min(m_zoomSlider->value() + 1, ZLTimelineZoomTable::lastIndex));
    zoomChanged();
}

void ZLTimelineViewController::timelineViewShouldZoomOut()
{
    setSliderIndex(std::max(m_zoomSlider->value() - 1, 0));
    zoomChanged();
}

int32_t ZLTimelineViewController::fitDurationInMS() const
{
    const auto tm = timeManager();
    int32_t duration = 0;
    if (m_document && m_document->project())
        if (const auto animations = m_document->project()->animationsManager())
            if (const auto animation = animations->selectedAnimation())
                duration = animation->durationInMS();
    return std::max(duration, tm ? tm->playheadPositionInMS() : 0);
}

void ZLTimelineViewController::timelineViewShouldZoomToFit()
{
    const float zoom = ZLTimelineZoomTable::zoomToFit(fitDurationInMS(), m_trackScrollView->width());
    if (!(zoom > 0.0f))
        return; // nothing to fit: keep the current zoom
    setSliderIndex(std::min(ZLTimelineZoomTable::insertionIndexForZoom(zoom), ZLTimelineZoomTable::lastIndex));
    applyZoom(zoom);
}

void ZLTimelineViewController::updateColumnWidthBasedOnZoomScale()
{
    const auto tm = timeManager();
    if (!tm)
        return;
    const double width = tm->pointValueFromMS(fitDurationInMS()) + m_trackScrollView->width();
    m_trackColumn->resize(int(std::ceil(width)), std::max(m_trackColumn->height(), 1));
}

void ZLTimelineViewController::updateTimeLabelForTime(int32_t timeInMS)
{
    m_timeLabel->updateTimeLabelForTime(timeInMS);
}

void ZLTimelineViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutOverlay();
    updateColumnWidthBasedOnZoomScale();
}

bool ZLTimelineViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_trackScrollView->viewport() && event->type() == QEvent::Resize) {
        layOutOverlay();
        updateColumnWidthBasedOnZoomScale();
    }
    return QWidget::eventFilter(watched, event);
}

// The overlay lies over the ruler and the visible part of the track column, leaving the
// scroll bars free.
void ZLTimelineViewController::layOutOverlay()
{
    const QWidget* viewport = m_trackScrollView->viewport();
    const QRect tracks(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
    const QRect ruler = m_tickView->geometry();
    m_markersOverlay->setGeometry(QRect(QPoint(tracks.left(), ruler.top()), tracks.bottomRight()));
    m_markersOverlay->raise();
}

void ZLTimelineViewController::storePlayheadPosition(int32_t timeInMS)
{
    if (m_document && m_document->project())
        if (const auto preferences = m_document->project()->preferences())
            preferences->setTimelinePlayheadPosition(timeInMS);
}

void ZLTimelineViewController::trackScrolled(int offset)
{
    m_tickView->setScrollOffsetInPts(offset);
    m_markersOverlay->update();
    if (m_document && m_document->project())
        if (const auto preferences = m_document->project()->preferences())
            preferences->setTimelineScrollOffset(QPointF(offset, m_trackScrollView->verticalScrollBar()->value()));
}

void ZLTimelineViewController::togglePlaybackState()
{
    if (m_wc)
        m_wc->togglePlayPause();
}

void ZLTimelineViewController::jumpToBeginning()
{
    if (const auto tm = timeManager())
        tm->setPlayheadPositionInMS(0);
}

void ZLTimelineViewController::jumpToEnd()
{
    const auto tm = timeManager();
    if (!tm || !m_document->project())
        return;
    const auto animations = m_document->project()->animationsManager();
    const auto animation = animations ? animations->selectedAnimation() : nullptr;
    tm->setPlayheadPositionInMS(animation ? animation->durationInMS() : 0);
}
