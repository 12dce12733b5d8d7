/*
 * Carries out canvas drags as gestures with a common life cycle. A gesture's begin() notes the
 * starting point or opens an undo group, its step() reads the cursor and applies the change, and
 * end() runs close() for the clean-up before closing the group. The base class also starts and
 * stops live recording with its ghost layers, and looks up the document, project and selection
 * through the view. The gestures here scroll the view, select by rubber band, move an anchor point
 * and resize the canvas.
 */
#include "app/editor/ZLDEditorGesture.h"

#include "app/editor/ZLDEditorView.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/UndoManager.h"

#include <algorithm>
#include <cmath>

ZLDEditorGesture::ZLDEditorGesture(ZLDEditorView& view)
    : m_view(view)
{
}

// Destroying a gesture does not end it: end() must run first, or a group opened by openUndoGroup
// stays open.
ZLDEditorGesture::~ZLDEditorGesture() = default;

void ZLDEditorGesture::end()
{
    // Only the first call has an effect, so a step may end the gesture and its caller may safely
    // call end() again.
    if (m_finished)
        return;
    // Set before close(), so that a call to end() from within it returns at once.
    m_finished = true;
    // Runs while the undo group is still open, so model changes made in close() belong to the same
    // undo step.
    close();
    if (!m_undoGroupOpen)
        return;
    m_undoGroupOpen = false;
    const std::shared_ptr<ZLProject> model = project();
    const std::shared_ptr<platform::UndoManager> undo = model ? model->undoManager() : nullptr;
    if (!undo)
        return;
    // A step that ends the gesture from inside still has its batch open: its changes belong to
    // this group.
    if (ZLElementEditBatch* batch = model->openElementEditBatch())
        batch->recordUndo(*model);
    // Named while still open, so that a gesture that changed nothing renames no earlier step.
    if (!m_undoActionName.isEmpty())
        undo->setActionName(m_undoActionName);
    undo->endUndoGrouping();
}

void ZLDEditorGesture::openUndoGroup(const QString& name)
{
    const std::shared_ptr<ZLProject> model = project();
    // One group per gesture at a time: a second call while it is open does nothing, and the first
    // name stays. Without a project or undo manager the gesture simply runs without a group.
    if (!model || !model->undoManager() || m_undoGroupOpen)
        return;
    model->undoManager()->beginUndoGrouping();
    m_undoGroupOpen = true;
    m_undoActionName = name;
}

void ZLDEditorGesture::startLiveRecording(int64_t timelines, bool keepPosition, bool keepRotation, bool keepScale)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc)
        return;
    const std::vector<std::shared_ptr<ZLElement>> selected = selectedElements();
    const std::shared_ptr<ZLLiveRecorder> recorder = doc->liveRecorder();
    // Read once, before anything starts, so that the ghosts and the recorder below act on the same
    // answer.
    const bool armed = recorder && recorder->recordState() == ZLLiveRecordState::Armed;
    const std::shared_ptr<GhostLayerManager> ghosts = doc->ghostManager();
    // The ghosts are made before recording starts, from the same list of elements that the
    // recorder is given.
    if (armed && ghosts)
        ghosts->createGhostLayersFrom(selected, keepPosition, keepRotation, keepScale);
    if (selection()->selectionContainsMask() && ghosts)
        ghosts->createGhostLayersFrom(selected);
    if (armed)
        recorder->startRecordingWithTimelines(timelines, selected);
}

bool ZLDEditorGesture::isRecording() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc && doc->liveRecorder() && doc->liveRecorder()->recordState() == ZLLiveRecordState::Recording;
}

void ZLDEditorGesture::stopLiveRecording()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc)
        return;
    if (isRecording())
        doc->liveRecorder()->stopRecording();
    // Checked apart from the recording, because a selected mask gets ghost layers even when the
    // recorder is not armed.
    if (doc->ghostManager() && doc->ghostManager()->hasGhostLayers())
        doc->ghostManager()->removeGhostLayers();
}

// Asked of the view on each call and not kept, so the helpers below follow the view's current
// document and must cope with there being none.
std::shared_ptr<ZLDocument> ZLDEditorGesture::document() const { return m_view.document(); }

std::shared_ptr<ZLProject> ZLDEditorGesture::project() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc ? doc->project() : nullptr;
}

std::shared_ptr<ZLElementSelectionManager> ZLDEditorGesture::selection() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc ? doc->selectionManager() : nullptr;
}

std::vector<std::shared_ptr<ZLElement>> ZLDEditorGesture::selectedElements() const
{
    const std::shared_ptr<ZLElementSelectionManager> manager = selection();
    return manager ? manager->selectedElements() : std::vector<std::shared_ptr<ZLElement>>();
}

int32_t ZLDEditorGesture::playhead() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc && doc->timeManager() ? doc->timeManager()->playheadPositionInMS() : 0;
}

// ---- hand tool ----------------------------------------------------------------------------------

bool ZLDHandGesture::begin()
{
    ZLDCursorController::applyCursor(&view(), ZLDCursorController::handClosedCursor());
    m_lastScreenPoint = view().cursorLocationOnScreen();
    return true;
}

void ZLDHandGesture::step()
{
    // Screen coordinates are needed here: scrolling moves the canvas under the mouse, so a canvas
    // position would change with the gesture's own scrolling.
    const QPointF screen = view().cursorLocationOnScreen();
    const QPointF delta = screen - m_lastScreenPoint;
    m_lastScreenPoint = screen;
    const QRectF visible = view().visibleRect();
    // Subtracting makes the content follow the hand: a mouse moved 10 to the right shows an area
    // starting 10 further left.
    view().scrollPoint(visible.topLeft() - delta);
}

void ZLDHandGesture::close() { ZLDCursorController::applyCursor(&view(), ZLDCursorController::handCursor()); }

// ---- rubber band --------------------------------------------------------------------------------

bool ZLDRubberBandGesture::begin()
{
    m_start = view().cursorLocationInCanvas();
    return true;
}

void ZLDRubberBandGesture::step()
{
    const QPointF m = view().cursorLocationInCanvas();
    // The drag may go in any direction, so the corner is the smaller of each coordinate: from (50,
    // 40) to (20, 70) gives the corner (20, 40) and a size of 30 x 30.
    const QRectF band(QPointF(std::min(m_start.x(), m.x()), std::min(m_start.y(), m.y())),
                      QSizeF(std::abs(m.x() - m_start.x()), std::abs(m.y() - m_start.y())));
    const std::shared_ptr<ZaltroEditor>& editor = view().editorLayer();
    editor->updateSelectionRect(band);
    // The hits are worked out afresh from the whole band at each step, not added to those of the
    // step before.
    if (const std::shared_ptr<ZLElementSelectionManager> manager = selection())
        manager->selectElements(editor->elementsHitInSelectionRect(band));
}

void ZLDRubberBandGesture::close() { view().editorLayer()->updateSelectionRect(QRectF()); }

// ---- anchor point -------------------------------------------------------------------------------

bool ZLDAnchorPointGesture::begin()
{
    // Opened before the first step, so that the anchor changes of the whole drag share one undo
    // group.
    openUndoGroup();
    return true;
}

void ZLDAnchorPointGesture::step()
{
    const std::shared_ptr<ZaltroEditor>& editor = view().editorLayer();
    // The marker follows the mouse in every case; the element's anchor point changes only if the
    // checks below pass.
    editor->anchorPointLayer()->setPosition(view().cursorLocationInCanvas());
    const std::shared_ptr<ZLProject> model = project();
    const std::vector<std::shared_ptr<ZLElement>> selected = selectedElements();
    if (!model || !model->isSetupMode() || selected.size() != 1)
        return;
    const std::shared_ptr<ZLElement>& element = selected.front();
    const std::shared_ptr<ZLLayer>& layer = element->viewLayer();
    const QSizeF size = element->size();
    // An element without width or height has no relative anchor point, and the division below
    // would be by zero.
    if (!layer || !editor->canvasLayer() || size.width() == 0.0 || size.height() == 0.0)
        return;
    // The marker's position is in canvas coordinates; converting it to the element's contents
    // layer accounts for the layer's own placement.
    const QPointF p = layer->contentsLayer()->convertPointFromLayer(editor->anchorPointLayer()->position(), editor->canvasLayer().get());
    // The anchor is a fraction of the size: (50, 25) in a 200 x 100 element gives (0.25, 0.25). It
    // is not clamped here, so a mouse outside the element gives values below 0 or above 1.
    element->setAnchorPoint(QPointF(p.x() / size.width(), p.y() / size.height()));
}

// ---- canvas resizing ------------------------------------------------------------------------------

ZLDCanvasResizeGesture::ZLDCanvasResizeGesture(ZLDEditorView& view, ZaltroEditorLocation location)
    : ZLDEditorGesture(view)
    , m_location(location)
{
}

bool ZLDCanvasResizeGesture::begin()
{
    openUndoGroup();
    return true;
}

void ZLDCanvasResizeGesture::step()
{
    using namespace ZaltroEditorLocations;
    const std::shared_ptr<ZLProject> model = project();
    const std::shared_ptr<ZLCanvasElement> canvas = model ? model->canvas() : nullptr;
    if (!canvas)
        return;
    const QPointF c = view().cursorLocationInCanvas();
    const double W = canvas->size().width();
    const double H = canvas->size().height();
    const double m = view().magnificationFactor();
    // A corner sets one horizontal and one vertical flag, an edge just one. Go by the coordinates
    // and not the names: canvasBottom and both Top corners act at y = 0, canvasTop and both Bottom
    // corners at y = H.
    const bool left = m_location == canvasLeft || m_location == canvasTopLeft || m_location == canvasBottomLeft;
    const bool right = m_location == canvasRight || m_location == canvasTopRight || m_location == canvasBottomRight;
    const bool yZero = m_location == canvasBottom || m_location == canvasTopRight || m_location == canvasTopLeft;
    const bool yH = m_location == canvasTop || m_location == canvasBottomRight || m_location == canvasBottomLeft;

    double width = W;
    double height = H;
    // The far edge counts as fixed: with W = 400 and the mouse at x = -20 the width becomes 420.
    if (left)
        width = W - c.x();
    if (right)
        width = c.x();
    if (yZero)
        height = H - c.y();
    if (yH)
        height = c.y();
    // Dragging past the opposite edge would give zero or a negative size, so each side stays at
    // least 1.
    canvas->setSize(QSizeF(std::max(width, 1.0), std::max(height, 1.0)));

    // Growing at x = 0 or y = 0 adds room at the far side in canvas coordinates: scrolling by the
    // magnified growth keeps the grabbed edge under the mouse. The growth is what the canvas took,
    // which stops at its smallest and largest sizes.
    if (left || yZero) {
        const QSizeF grown = canvas->size() - QSizeF(W, H);
        const QRectF visible = view().visibleRect();
        // With a growth of 20 at magnification 2 the view scrolls by 40. A shrinking canvas gives
        // a negative growth and scrolls the other way, and an axis whose flag is not set stays
        // put.
        view().scrollPoint(visible.topLeft() + QPointF(left ? m * grown.width() : 0.0, yZero ? m * grown.height() : 0.0));
    }
}
