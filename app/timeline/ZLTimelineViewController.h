#pragma once
// The timeline pane of a document window: the header with playback, record, Key All, time,
// zoom, easing and animation controls; the label table of elements and animated properties on
// the left and, on the right, the ruler over the track table whose rows draw the keyframes. The
// two tables always hold the same rows and scroll together vertically; the markers overlay lies
// over the ruler and the tracks and edits them with the mouse. Selected label rows and selected
// elements mirror each other in animate mode.
#include "app/timeline/ZLDTimelinePane.h"
#include "app/timeline/ZLTimelineMarkersOverlayDelegate.h"
#include "app/timeline/ZLTimelineRows.h"
#include "app/timeline/ZLTimelineTable.h"
#include "app/timeline/ZLTimelineViewDelegate.h"
#include "app/timeline/ZLTweenSelectorViewControllerDelegate.h"
#include "app/ui/controls/TimelineElementTableViewCellDelegate.h"
#include "app/ui/theme/ZLDThemeWatcher.h"
#include "kit/model/ZLElementSelectionManagerListener.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

class QMenu;
class QScrollArea;
class QSlider;
class QToolButton;
class SynchronizedScrollView;
class ZLDAnimationsViewController;
class ZLDExportCodeSnippetWC;
class ZLDocument;
class ZLEasingStyleButton;
class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLProjectTimeManager;
class ZLPropertyKeyframe;
class ZLTimelineHitTester;
class ZLTimelineMarkersOverlay;
class ZLTimelineModelListener;
class ZLTimelineTickView;
class ZLTimelineTimeLabel;
class ZLTimelineTimeListener;
class ZLTimelineTrackView;
class ZLTimelineView;
class ZLTweenSelectorViewController;
enum class ZLLiveRecordState : uint64_t;

class ZLTimelineViewController : public QWidget,
                                 public ZLDTimelinePane,
                                 public ZLTimelineTableDelegate,
                                 public ZLTimelineMarkersOverlayDelegate,
                                 public ZLTimelineViewDelegate,
                                 public TimelineElementTableViewCellDelegate,
                                 public ZLTweenSelectorViewControllerDelegate,
                                 public ZLDThemeWatcher {
    Q_OBJECT
public:
    static constexpr int rowHeight = 17;

    explicit ZLTimelineViewController(QWidget* parent = nullptr);
    ~ZLTimelineViewController() override;

    void setWc(ZLTimelineWindow* wc) override;
    QWidget* paneWidget() override { return this; }
    void presentRename() override;
    void endGestureInProgress() override;

    // --- rows
    const std::vector<ZLTimelineRow>& datasource() const { return m_datasource; }
    void reloadDataSource();
    void reloadData();
    void refreshTableRowViews();
    void updateInterfaceWithTheme();

    // --- zoom, time and playback; the scroll position in points stays on zooming
    void zoomChanged();
    void timelineViewShouldZoomIn();
    void timelineViewShouldZoomOut();
    // Fits the later of the animation's end and the playhead into the track width; with
    // nothing to fit the zoom stays as it is.
    void timelineViewShouldZoomToFit();
    void updateColumnWidthBasedOnZoomScale();
    // The transport buttons' images, in the current theme's ink and by the playback state.
    void updateTransportIcons();
    // While playing: scrolls the tracks so that the playhead's time stays in view.
    void scrollToKeepTimeInView(int32_t timeInMS);
    void updateTimeLabelForTime(int32_t timeInMS);
    void togglePlaybackState();
    void jumpToBeginning();
    void jumpToEnd();
    void recordButtonPressed();
    void keyall();
    void closeTimeline();
    void easingButtonPressed();
    void showAnimationsPopover();
    int64_t easingMode() const { return m_easingMode; }
    void setEasingMode(int64_t mode);

    // --- row buttons, deletion and arrow moves
    void keyframeButtonPressed(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    void loopModeChanged(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    void timelineViewShouldDelete();
    void timelineViewShouldMoveLeft() { moveSelectedKeyframesSideways(-1); }
    void timelineViewShouldMoveRight() { moveSelectedKeyframesSideways(+1); }
    void timelineViewShouldMoveUp() { selectNeighbourKeyframe(+1); }
    void timelineViewShouldMoveDown() { selectNeighbourKeyframe(-1); }

    // --- label table context menu
    // The menu for a row of the label table, null when the row is no row.
    QMenu* contextMenuForRow(int row);
    void deleteTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    void deleteAllTimelinesForElement(const std::shared_ptr<ZLElement>& element);
    // Debugging aid: prints the timeline's keyframes in time order to the console.
    void logTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);

    // --- model callbacks (through ZLTimelineModelListener)
    void elementNameChanged(const ZLElement* element);
    void elementTreeChanged();
    void timelineAddedKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                               const std::shared_ptr<ZLPropertyKeyframe>& keyframe);
    void timelineChangedKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                 const std::shared_ptr<ZLPropertyKeyframe>& keyframe);
    void timelineDeletedKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                 const std::shared_ptr<ZLPropertyKeyframe>& keyframe);
    void timelineChangedRepeatBehavior(const ZLKeyedPropertyTimeline* timeline);
    void animationManagerDidSelectAnimation();
    void animationManagerDidRenameAnimation(const void* animation);
    void elementSelectionChanged(const std::shared_ptr<ZLElement>& element, bool selected);
    // The changes of one step, in order: the rows of the elements found through one table and
    // the label table's selection set once.
    void elementSelectionChanged(const std::vector<ZLElementSelectionChange>& changes);
    void keyframeSelectionChanged();
    void liveRecordDidChangeState(ZLLiveRecordState state);

    // --- ZLTimelineTableDelegate
    int numberOfRowsInTableView(ZLTimelineTable* table) override;
    ZLTableRowView* rowViewForRow(ZLTimelineTable* table, int row) override;
    QWidget* viewForRow(ZLTimelineTable* table, int row) override;
    void tableViewSelectionDidChange(ZLTimelineTable* table) override;

    // --- ZLTimelineMarkersOverlayDelegate (points in overlay coordinates)
    KeyframePtr overlayKeyframeAtLocation(ZLTimelineMarkersOverlay* overlay, QPointF point) override;
    std::vector<KeyframePtr> overlayLiveRecordedKeyframesHitAtLocation(ZLTimelineMarkersOverlay* overlay,
                                                                       QPointF point) override;
    KeyframePtr overlayKeyframeTweenbarAtLocation(ZLTimelineMarkersOverlay* overlay, QPointF point) override;
    std::optional<std::set<KeyframePtr>> overlayKeyframesIntersectedByRect(ZLTimelineMarkersOverlay* overlay,
                                                                           QRectF rect) override;
    float overlayOffsetFromTopOfRow(ZLTimelineMarkersOverlay* overlay, QPointF point) override;
    bool overlayLiveRecordInWindow(ZLTimelineMarkersOverlay* overlay, QPointF point) override;

    // --- ZLTimelineViewDelegate
    void timelineViewShouldZoomIn(ZLTimelineView*) override { timelineViewShouldZoomIn(); }
    void timelineViewShouldZoomOut(ZLTimelineView*) override { timelineViewShouldZoomOut(); }
    void timelineViewShouldZoomToFit(ZLTimelineView*) override { timelineViewShouldZoomToFit(); }
    void timelineViewShouldMoveRight(ZLTimelineView*) override { timelineViewShouldMoveRight(); }
    void timelineViewShouldMoveLeft(ZLTimelineView*) override { timelineViewShouldMoveLeft(); }
    void timelineViewShouldDelete(ZLTimelineView*) override { timelineViewShouldDelete(); }
    void timelineViewShouldMoveUp(ZLTimelineView*) override { timelineViewShouldMoveUp(); }
    void timelineViewShouldMoveDown(ZLTimelineView*) override { timelineViewShouldMoveDown(); }

    void didClickExportButtonOn(TimelineElementTableViewCell* cell) override;
    // The code snippet window for the element, run modally (what a row's export button opens).
    void showCodeSnippetForElement(const std::shared_ptr<ZLElement>& element);
    // The snippet of one element in the selected animation, as the snippet window shows it.
    QString codeSnippetForElement(const std::shared_ptr<ZLElement>& element) const;
    void tweenSelectionDidChange(int64_t easingMode) override;
    void receiveThemeChangeNotification(const platform::Notification&) override { updateInterfaceWithTheme(); }

    // --- parts, for tests and the window
    QSlider* zoomSlider() const { return m_zoomSlider; }
    ZLTimelineTimeLabel* timeLabel() const { return m_timeLabel; }
    ZLTimelineTickView* tickView() const { return m_tickView; }
    QScrollArea* trackScrollView() const;
    QScrollArea* labelScrollView() const;
    QWidget* trackColumn() const { return m_tableView; }
    ZLTimelineTable* labelTableView() const { return m_labelTableView; }
    ZLTimelineTable* tableView() const { return m_tableView; }
    ZLTimelineMarkersOverlay* markersOverlay() const { return m_markersOverlay; }
    ZLTimelineView* timelineView() const { return m_timelineView; }
    QToolButton* recordButton() const { return m_recordButton; }
    QToolButton* chooseTimelineButton() const { return m_chooseTimelineButton; }
    ZLEasingStyleButton* easingModeButton() const { return m_easingModeButton; }
    ZLTweenSelectorViewController* tweenSelectorVC() const { return m_tweenSelectorVC; }
    ZLDExportCodeSnippetWC* exportSnippetWC() const { return m_exportSnippetWC.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isSelectedAnimationsKeyAllTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) const;
    void buildHeader();
    void buildBody();
    void bindDocument();
    void unbindDocument();
    void setSliderIndex(int index);
    void applyZoom(float zoom);
    void trackScrolled();
    void layOutOverlay();
    void storePlayheadPosition(int32_t timeInMS);
    void trackPointerMoved(std::optional<QPointF> at);
    int32_t fitDurationInMS() const;
    bool isSetupMode() const;
    std::shared_ptr<ZLProjectTimeManager> timeManager() const;
    std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>> hitRows() const;
    QPointF trackPointFromOverlay(QPointF point) const;
    void updateRecordButton();
    void updateRulerColor();
    void showPopover(QWidget* popover, QWidget* anchor);
    void insertRowsForFirstKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    // Whether a keyframe change of this turn is shown row by row. The first changes of a turn
    // are; after that many, the rest of the turn's changes (a Delete or an Undo of thousands of
    // keyframes) are shown once, when the turn is over, by syncRowsWithTimelines.
    bool showsKeyframeChangeRowByRow();
    void syncRowsWithTimelines();
    void repaintKeyframeSelection();
    void removeRowsForEmptyTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    // Moves every selected keyframe to the tick beside its own time (-1 before, +1 after) when
    // no keyframe would pass or reach an unselected neighbour or time 0; one undo step.
    bool moveSelectedKeyframesToNeighbourTicks(int direction);
    // Without selected keyframes the arrows nudge the selected elements instead.
    void moveSelectedKeyframesSideways(int direction);
    void selectNeighbourKeyframe(int direction);

    ZLTimelineWindow* m_wc = nullptr;
    std::shared_ptr<ZLDocument> m_document;
    std::shared_ptr<ZLTimelineTimeListener> m_timeListener;
    std::shared_ptr<ZLTimelineModelListener> m_modelListener;
    std::vector<ZLTimelineRow> m_datasource;
    bool m_selectionNotificationDisabled = false;
    bool m_treeCheckPending = false; // a comparison of the rows with the tree is queued
    int m_keyframeChangesThisTurn = 0;
    bool m_rowSyncPending = false;            // syncRowsWithTimelines is queued
    bool m_selectionRepaintPending = false;   // repaintKeyframeSelection is queued
    int64_t m_easingMode = 0;

    QSlider* m_zoomSlider = nullptr;
    ZLTimelineTimeLabel* m_timeLabel = nullptr;
    QToolButton* m_closeTimelineButton = nullptr;
    QToolButton* m_jumpToBeginningButton = nullptr;
    QToolButton* m_playPauseButton = nullptr;
    QToolButton* m_jumpToEndButton = nullptr;
    QToolButton* m_recordButton = nullptr;
    QToolButton* m_chooseTimelineButton = nullptr;
    ZLEasingStyleButton* m_easingModeButton = nullptr;
    ZLTimelineTickView* m_tickView = nullptr;
    SynchronizedScrollView* m_labelTableScrollView = nullptr;
    SynchronizedScrollView* m_tableScrollView = nullptr;
    ZLTimelineTable* m_labelTableView = nullptr;
    ZLTimelineTable* m_tableView = nullptr;
    QWidget* m_leftPane = nullptr;
    QWidget* m_rightPane = nullptr;
    ZLTimelineView* m_timelineView = nullptr;
    ZLTimelineMarkersOverlay* m_markersOverlay = nullptr;
    ZLTweenSelectorViewController* m_tweenSelectorVC = nullptr;
    QWidget* m_easingPopover = nullptr;
    ZLDAnimationsViewController* m_animationsVC = nullptr;
    QWidget* m_animationsPopover = nullptr;
    std::unique_ptr<ZLDExportCodeSnippetWC> m_exportSnippetWC;
    QPointer<ZLTimelineTrackView> m_hoveredTrack;
};
