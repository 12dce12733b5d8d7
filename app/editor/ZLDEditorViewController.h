#pragma once
// The canvas pane: a scroll area carrying the canvas editor view. It sets the magnification in
// fixed steps (zoomIn, zoomOut, keeping the visible centre in place) or so that the whole canvas
// fits (zoomCanvasToFill), records the magnification and the scroll position in the project
// preferences and restores both when a document opens, shows "Loading Video" while the document's
// videos are still being read, and has the selection borders redrawn after every zoom change.
// A change of the canvas video that sizes the canvas anew (Choose Video…, its undo and redo) fits
// the canvas to the pane as a new project's is fitted.
#include "app/editor/ZLDEditorPanes.h"
#include "app/editor/ZLDEditorWindow.h"
#include "platform/foundation/NotificationCenter.h"

#include <QWidget>
#include <memory>
#include <vector>

class ZLProject;

class QScrollArea;
class ZLDEditorView;

class ZLDEditorViewController : public QWidget, public ZLDEditorPane {
    Q_OBJECT
public:
    explicit ZLDEditorViewController(QWidget* parent = nullptr);
    ~ZLDEditorViewController() override;

    // Connects the pane to the window's document: makes the editor view and restores the zoom.
    // Binding the same document again keeps the view; null disconnects the pane.
    void setWc(ZLDEditorWindow* wc) override;
    QWidget* paneWidget() override { return this; }
    ZLDEditorWindow* wc() const { return m_wc.get(); }

    ZLDEditorView* editorView() const { return m_editorView; }
    QScrollArea* scrollView() const { return m_scrollView; }

    // The 22 magnifications of the zoom steps, smallest first.
    static std::vector<float> zoomValues();
    // The index of the step nearest to `value` (the lower one when halfway).
    static int32_t indexInZoomScaleClosestToFloat(float value);

    // The view's tool; kept for the view made when a document is bound.
    int64_t selectionState() const override;
    void setSelectionState(int64_t state) override;
    // The view's magnification, 1 without a view.
    double magnificationFactor() const override;

    void zoomIn() override;
    void zoomOut() override;
    void zoomCanvasToFill() override;
    void endGestureInProgress() override;
    // Redraws the view and marks the selected elements' layers dirty.
    void refreshHandles();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class AnimationListener;
    class CanvasVideoListener;
    void stepZoom(int direction);
    // The canvas video or the canvas size changed: both in one turn of the event loop (in either
    // order: a redo sizes the canvas after it shows the video) fit the canvas at the turn's end.
    void canvasChanged(bool video, bool size);
    void fitIfVideoResizedCanvas();
    void scrollPositionChanged();
    void showVideoLoadingBannerIfNeeded();

    ZLDWeakDelegate<ZLDEditorWindow> m_wc;
    QScrollArea* m_scrollView = nullptr;
    int64_t m_selectionState = 0;
    ZLDEditorView* m_editorView = nullptr;
    // The project the view was made for: a document that reads its package again (a Revert) has
    // a new project, whose canvas a new view shows.
    std::weak_ptr<ZLProject> m_editorViewProject;
    // A new project's canvas fills the pane through resizes until a zoom step.
    bool m_fillsPaneUntilZoomed = false;
    std::shared_ptr<AnimationListener> m_animationListener;
    std::shared_ptr<CanvasVideoListener> m_canvasVideoListener;
    bool m_canvasVideoChanged = false;
    bool m_canvasSizeChanged = false;
    bool m_fitCheckPending = false;
    std::unique_ptr<platform::NotificationCenter::ObserverHandle> m_videoReadObserver;
};
