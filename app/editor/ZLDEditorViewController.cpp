/*
 * Puts a document's canvas view into a scroll area and keeps its zoom and scroll position in step
 * with the project preferences. Binding a window builds the view and two listeners, then restores
 * the stored zoom and offset, or fits the canvas when the project is new. A zoom change sets the
 * view's magnification, scrolls, stores the resulting value and lastly refreshes the selection
 * handles, which read the stored value, so that order matters. Model changes reach the pane
 * through the listeners, and those that may call for a fit are gathered until the event loop's
 * next turn.
 */
#include "app/editor/ZLDEditorViewController.h"

#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorWindow.h"
#include "kit/assets/AssetManager.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/style/ZaltroStyle.h"
#include "platform/foundation/Dispatch.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Lays the editor view out again when another animation is chosen.
class ZLDEditorViewController::AnimationListener : public ZLAnimationsManagerChangeListener {
public:
    explicit AnimationListener(ZLDEditorViewController* controller) : m_controller(controller) {}
    // The controller is held by a QPointer, which turns null when the widget is destroyed, so a
    // call that comes later does nothing.
    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr&) override
    {
        if (m_controller && m_controller->editorView())
            m_controller->editorView()->frameChanged();
    }

private:
    QPointer<ZLDEditorViewController> m_controller;
};

// Hears of changes of the canvas video and of the canvas size, on the GUI thread.
class ZLDEditorViewController::CanvasVideoListener : public ZLChangeListener {
public:
    explicit CanvasVideoListener(ZLDEditorViewController* controller) : m_controller(controller) {}
    // Size changes of ordinary elements are dropped here; only the canvas's own size matters for
    // fitting.
    void elementSizeChanged(const ElementPtr& element) override
    {
        if (element && element->isCanvas())
            tell(false, true);
    }
    void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>&) override { tell(true, false); }

private:
    void tell(bool video, bool size)
    {
        if (platform::dispatch::isMainThread()) {
            if (m_controller)
                m_controller->canvasChanged(video, size);
            return;
        }
        // The QPointer is copied into the block and tested when the block runs, because the
        // controller may be destroyed between posting and running.
        platform::dispatch::mainAsync([controller = m_controller, video, size] {
            if (controller)
                controller->canvasChanged(video, size);
        });
    }

    QPointer<ZLDEditorViewController> m_controller;
};

ZLDEditorViewController::ZLDEditorViewController(QWidget* parent)
    : QWidget(parent)
    , m_scrollView(new QScrollArea(this))
{
    setObjectName(QStringLiteral("ZLDEditorViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);
    // The editor view sizes itself from the canvas and the magnification, so the scroll area must
    // not stretch it to the viewport.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_scrollView->palette();
    palette.setColor(QPalette::Window, ZaltroStyle::editorColor().toQColor());
    m_scrollView->setPalette(palette);
    m_scrollView->setAutoFillBackground(true);
}

ZLDEditorViewController::~ZLDEditorViewController() = default;

void ZLDEditorViewController::setWc(ZLDEditorWindow* wc)
{
    const std::shared_ptr<ZLDocument> doc = wc ? wc->document() : nullptr;
    // Window, document and project must all be the same for the view to be kept; a new project in
    // the same document builds a new view.
    if (wc == m_wc && m_editorView && doc && doc == m_editorView->document() && doc->project() == m_editorViewProject.lock())
        return;
    m_wc = wc;
    // Without a document or project only the window reference changes. A view made earlier stays
    // in the scroll area.
    if (!doc || !doc->project())
        return;
    // Where the canvas was shown, read before the new view replaces the old one: in a pane already
    // on screen (a Revert binds it again) the scroll bars then fall back to the start, and the
    // stored position follows them.
    const std::shared_ptr<ZLProjectPreferences> preferences = doc->project()->preferences();
    const QPointF scrollOffset = preferences ? preferences->canvasScrollOffset() : QPointF();
    m_editorView = new ZLDEditorView(wc);
    m_editorViewProject = doc->project();
    m_editorView->setSelectionState(m_selectionState);
    m_animationListener = std::make_shared<AnimationListener>(this);
    if (doc->project()->animationsManager())
        doc->project()->animationsManager()->addChangeListener(m_animationListener);
    m_canvasVideoListener = std::make_shared<CanvasVideoListener>(this);
    doc->project()->addChangeListener(m_canvasVideoListener);
    // The scroll area takes ownership of the view here and deletes the one it held before, so
    // m_editorView must already point to the new one.
    m_scrollView->setWidget(m_editorView);

    m_fillsPaneUntilZoomed = preferences && preferences->isNewProject();
    if (m_fillsPaneUntilZoomed) {
        // The zero timer puts the fit off until control is back in the event loop, after the rest
        // of the binding is done.
        QTimer::singleShot(0, this, &ZLDEditorViewController::zoomCanvasToFill);
    } else if (preferences) {
        // Zoom comes before scrolling: the stored offset is in view coordinates at the stored
        // zoom, and the scroll range depends on the view's size at that zoom.
        m_editorView->setMagnificationFactor(preferences->canvasZoomLevel());
        m_editorView->scrollPoint(scrollOffset);
    }
    // The scroll bars outlive the views, so a second binding would connect them twice without
    // UniqueConnection. On the first binding the connection comes after the restore, so restoring
    // the offset does not write it back.
    connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ZLDEditorViewController::scrollPositionChanged, Qt::UniqueConnection);
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZLDEditorViewController::scrollPositionChanged, Qt::UniqueConnection);
    m_editorView->frameChanged();
}

std::vector<float> ZLDEditorViewController::zoomValues()
{
    return {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f,
            2.0f,  2.5f, 3.0f,  3.5f, 4.0f,  5.0f, 6.0f,  7.0f, 8.0f,  9.0f, 10.0f};
}

// Linear search for the smallest distance. For 1.1 the distances are 0.1 to 1.0 and 0.15 to 1.25,
// so the result is 7, the index of 1.0. For 4.5 both 4.0 and 5.0 are 0.5 away; the strict
// comparison keeps 15, the index of 4.0.
int32_t ZLDEditorViewController::indexInZoomScaleClosestToFloat(float value)
{
    const std::vector<float> values = zoomValues();
    if (values.size() < 2)
        return 0;
    float best = std::fabs(values[0] - value);
    int32_t index = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const float d = std::fabs(values[i] - value);
        // The comparison must come before best is lowered, or no step would ever count as nearer.
        if (best > d)
            index = int32_t(i);
        best = std::min(best, d);
    }
    return index;
}

int64_t ZLDEditorViewController::selectionState() const
{
    return m_editorView ? m_editorView->selectionState() : m_selectionState;
}

void ZLDEditorViewController::setSelectionState(int64_t state)
{
    // Stored even when a view exists, since setWc hands this value to the next view it makes.
    m_selectionState = state;
    if (m_editorView)
        m_editorView->setSelectionState(state);
}

double ZLDEditorViewController::magnificationFactor() const
{
    return m_editorView ? m_editorView->magnificationFactor() : 1.0;
}

void ZLDEditorViewController::zoomIn() { stepZoom(+1); }

void ZLDEditorViewController::zoomOut() { stepZoom(-1); }

// Steps from the nearest fixed magnification, not from the current one. A fitted zoom of 0.83 is
// nearest to 0.75, so zooming in gives 1.0 and zooming out 0.5. At either end of the list the
// index stays where it is.
void ZLDEditorViewController::stepZoom(int direction)
{
    // From the first step on, resizing the pane no longer refits a new project's canvas.
    m_fillsPaneUntilZoomed = false;
    if (!m_editorView)
        return;
    const QRectF visible = m_editorView->visibleRect();
    const double m = m_editorView->magnificationFactor();
    // The centre is taken in unscaled canvas units before the magnification changes. With a
    // visible part of 400 x 300 at (200, 100) and zoom 1 it is (400, 250); at 1.25 that point lies
    // at (500, 312.5), so the view scrolls to (300, 162.5).
    const QPointF centre = visible.center() / m;
    const std::vector<float> values = zoomValues();
    int32_t index = indexInZoomScaleClosestToFloat(float(m));
    if (direction > 0 && index < int32_t(values.size()) - 1)
        ++index;
    if (direction < 0 && index > 0)
        --index;
    m_editorView->setMagnificationFactor(double(values[std::size_t(index)]));
    const double m2 = m_editorView->magnificationFactor();
    m_editorView->scrollPoint(centre * m2 - QPointF(visible.width() / 2.0, visible.height() / 2.0));
    // Stored before refreshHandles, which takes the zoom from the preferences and not from the
    // view.
    if (const std::shared_ptr<ZLDocument> doc = m_wc ? m_wc->document() : nullptr)
        doc->project()->preferences()->setCanvasZoomLevel(m2);
    refreshHandles();
}

void ZLDEditorViewController::zoomCanvasToFill()
{
    const std::shared_ptr<ZLDocument> doc = m_wc ? m_wc->document() : nullptr;
    if (!m_editorView || !doc || !doc->project())
        return;
    const QSizeF canvas = doc->project()->canvas()->size();
    double m = 1.0;
    // Keeps a canvas side below one unit out of the divisions; the magnification is then 1.
    if (std::floor(canvas.width()) != 0.0 && std::floor(canvas.height()) != 0.0) {
        const QSizeF pane = size();
        // The smaller ratio lets both sides fit, and 0.95 leaves a margin. An 800 x 600 canvas in
        // a 1000 x 600 pane gives min(1.25, 1.0) * 0.95 = 0.95. The pane's own size is used, so
        // visible scroll bars do not alter the result.
        m = std::min(pane.width() / canvas.width(), pane.height() / canvas.height()) * 0.95;
        // Zero is left unclamped, as clamping would turn it into the minimum zoom and hide from
        // the view that there was no usable size.
        if (m > 0.0)
            m = std::clamp(m, ZLProjectPreferences::minimumCanvasZoomLevel, ZLProjectPreferences::maximumCanvasZoomLevel);
    }
    // A pane without a size gives no usable magnification; the view then keeps 1.
    m_editorView->setMagnificationFactor(m);
    // Read after the magnification is set, because that lays the view out again and changes its
    // rectangle.
    const QPointF middle = QRectF(m_editorView->rect()).center();
    const QSizeF clip = m_scrollView->viewport()->size();
    m_editorView->scrollPoint(middle - QPointF(clip.width() / 2.0, clip.height() / 2.0));
    // The view's value is stored instead of m, since the view puts 1 in place of a value it cannot
    // use.
    doc->project()->preferences()->setCanvasZoomLevel(m_editorView->magnificationFactor());
    refreshHandles();
}

void ZLDEditorViewController::canvasChanged(bool video, bool size)
{
    // Flags add up until the pending check runs. A call with (true, false) followed by (false,
    // true) leaves both set with a single check scheduled, which then fits the canvas.
    m_canvasVideoChanged = m_canvasVideoChanged || video;
    m_canvasSizeChanged = m_canvasSizeChanged || size;
    if (m_fitCheckPending)
        return;
    m_fitCheckPending = true;
    QTimer::singleShot(0, this, &ZLDEditorViewController::fitIfVideoResizedCanvas);
}

void ZLDEditorViewController::fitIfVideoResizedCanvas()
{
    const bool fit = m_canvasVideoChanged && m_canvasSizeChanged;
    // Both flags are dropped whatever the outcome, so a video change in one turn cannot pair with
    // a resize in a later one.
    m_canvasVideoChanged = m_canvasSizeChanged = m_fitCheckPending = false;
    // A pane not on screen has no size to fit to.
    if (fit && isVisible())
        zoomCanvasToFill();
}

// Callers must store the new zoom in the preferences first; the borders would otherwise follow the
// previous one.
void ZLDEditorViewController::refreshHandles()
{
    if (m_editorView)
        m_editorView->update();
    const std::shared_ptr<ZLDocument> doc = m_wc ? m_wc->document() : nullptr;
    if (!doc || !doc->selectionManager() || !doc->project() || !doc->project()->preferences())
        return;
    // Of a selected element only its border's handles and outline keep their size on screen:
    // they follow the zoom where they are, and the elements' layers are not synced again.
    const double zoom = doc->project()->preferences()->canvasZoomLevel();
    for (const std::shared_ptr<ZLElement>& element : doc->selectionManager()->selectedElements()) {
        if (const std::shared_ptr<ZLLayer>& layer = element->viewLayer(); layer && layer->borderLayer())
            layer->borderLayer()->followZoom(zoom);
    }
}

void ZLDEditorViewController::scrollPositionChanged()
{
    const std::shared_ptr<ZLDocument> doc = m_wc ? m_wc->document() : nullptr;
    if (!doc || !doc->project() || !doc->project()->preferences())
        return;
    // Either scroll bar's signal stores both coordinates. They are view coordinates at the current
    // zoom, the form setWc passes back to scrollPoint.
    doc->project()->preferences()->setCanvasScrollOffset(m_editorView ? m_editorView->visibleRect().topLeft() : QPointF());
}

void ZLDEditorViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_editorView)
        m_editorView->frameChanged();
    // The window's layout settles after the first show (restored pane sizes, the timeline of
    // animate mode): a new project's canvas keeps filling the pane until the user zooms.
    if (m_fillsPaneUntilZoomed && isVisible())
        zoomCanvasToFill();
}

void ZLDEditorViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showVideoLoadingBannerIfNeeded();
}

void ZLDEditorViewController::showVideoLoadingBannerIfNeeded()
{
    const std::shared_ptr<ZLDocument> doc = m_wc ? m_wc->document() : nullptr;
    const std::shared_ptr<ZLProject> project = doc ? doc->project() : nullptr;
    const std::shared_ptr<AssetManager> videos = project ? project->videoManager() : nullptr;
    // Nothing is shown when the canvas has no video or the first read is over. An observer already
    // in place means the banner was raised before, so showing the pane again does not repeat it.
    if (!videos || !project->canvas()->videoIdentifier() || videos->initialFileWrapperReadCompleted() || m_videoReadObserver)
        return;
    m_wc->showMessageTitle(QStringLiteral("Loading Video"), false);
    // The handlers capture this weak reference and not the pane, and test it only when the message
    // is to be hidden, by which time the window may be gone.
    ZLDWeakDelegate<ZLDEditorWindow> wc = m_wc;
    m_videoReadObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        AssetManager::initialFileWrapperReadCompletedNotification(),
        [wc](const platform::Notification&) {
            platform::dispatch::performOnMain(
                [wc] {
                    if (wc)
                        wc->hideMessage();
                },
                false);
        },
        videos.get());
}

void ZLDEditorViewController::endGestureInProgress()
{
    if (m_editorView)
        m_editorView->endGestureInProgress();
}
