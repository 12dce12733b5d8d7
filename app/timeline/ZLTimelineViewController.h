#pragma once
// The timeline pane of a document window: the header with zoom, time display and playback
// controls, the ruler and the track column below it. It reads everything from the document's
// time manager and animations and writes the view state into the project preferences.
#include "app/shell/ZLDPanes.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class QScrollArea;
class QSlider;
class QToolButton;
class ZLDocument;
class ZLProjectTimeManager;
class ZLTimelineMarkersOverlay;
class ZLTimelineTickView;
class ZLTimelineTimeLabel;
class ZLTimelineTimeListener;

class ZLTimelineViewController : public QWidget, public ZLDTimelinePane {
    Q_OBJECT
public:
    explicit ZLTimelineViewController(QWidget* parent = nullptr);
    ~ZLTimelineViewController() override;

    void setWc(ZLDWindowController* wc) override;
    QWidget* paneWidget() override { return this; }

    // Zoom over the table of steps; the scroll position in points stays.
    void zoomChanged();
    void timelineViewShouldZoomIn();
    void timelineViewShouldZoomOut();
    // Fits the later of the animation's end and the playhead into the track width; with
    // nothing to fit the zoom stays as it is.
    void timelineViewShouldZoomToFit();
    void updateColumnWidthBasedOnZoomScale();
    void updateTimeLabelForTime(int32_t timeInMS);

    void togglePlaybackState();
    void jumpToBeginning();
    void jumpToEnd();

    QSlider* zoomSlider() const { return m_zoomSlider; }
    ZLTimelineTimeLabel* timeLabel() const { return m_timeLabel; }
    ZLTimelineTickView* tickView() const { return m_tickView; }
    QScrollArea* trackScrollView() const { return m_trackScrollView; }
    QWidget* trackColumn() const { return m_trackColumn; }
    ZLTimelineMarkersOverlay* markersOverlay() const { return m_markersOverlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void bindDocument();
    void unbindDocument();
    void setSliderIndex(int index);
    void applyZoom(float zoom);
    void trackScrolled(int offset);
    void layOutOverlay();
    void storePlayheadPosition(int32_t timeInMS);
    int32_t fitDurationInMS() const;
    std::shared_ptr<ZLProjectTimeManager> timeManager() const;

    ZLDWindowController* m_wc = nullptr;
    std::shared_ptr<ZLDocument> m_document;
    std::shared_ptr<ZLTimelineTimeListener> m_timeListener;
    QSlider* m_zoomSlider = nullptr;
    ZLTimelineTimeLabel* m_timeLabel = nullptr;
    QToolButton* m_playPauseButton = nullptr;
    ZLTimelineTickView* m_tickView = nullptr;
    QScrollArea* m_trackScrollView = nullptr;
    QWidget* m_trackColumn = nullptr;
    ZLTimelineMarkersOverlay* m_markersOverlay = nullptr;
};
