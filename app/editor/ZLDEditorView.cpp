#include "app/editor/ZLDEditorView.h"

#include "app/editor/ZLDDroppedFiles.h"
#include "app/editor/ZLDEditorGesture.h"
#include "app/editor/ZLDEditorWindow.h"
#include "app/editor/ZLDElementContextMenu.h"
#include "app/editor/ZLDElementDragGesture.h"
#include "app/editor/ZLDRotateGesture.h"
#include "app/editor/ZLDScaleGesture.h"
#include "app/ui/support/ZLDMissedReleaseFilter.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/Dispatch.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <cmath>
#include <numbers>

namespace {

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

// The model's callbacks, held by the view; the project and the time manager hold it weakly, so it
// goes away with the view. Callbacks that can arrive off the GUI thread (canvas video) are
// re-posted to it before they touch the view.
class ZLDEditorView::ModelListener : public ZLChangeListener, public ZLProjectTimeManagerPlayheadListener {
public:
    explicit ModelListener(ZLDEditorView* view) : m_view(view) {}

    void elementSizeChanged(const ElementPtr& element) override
    {
        if (element && element->isCanvas())
            onGuiThread([view = m_view] { view->frameChanged(); });
    }
    void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>&) override
    {
        onGuiThread([view = m_view] { view->frameChanged(); });
    }
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override
    {
        onGuiThread([view = m_view] { view->playheadMoved(); });
    }

private:
    void onGuiThread(std::function<void()> work)
    {
        if (platform::dispatch::isMainThread()) {
            work();
            return;
        }
        platform::dispatch::mainAsync([view = m_view, work = std::move(work)] {
            if (view)
                work();
        });
    }

    QPointer<ZLDEditorView> m_view;
};


ZLDEditorView::ZLDEditorView(ZLDEditorWindow* wc, QWidget* parent)
    : QWidget(parent)
    , m_wc(wc)
{
    setObjectName(QStringLiteral("ZLDEditorView"));
    setMouseTracking(true);
    ZLDMissedReleaseFilter::install(this);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMagnificationFactor(1.0);
    setSelectionState(ZLDSelectionStateSelect);
    m_contextMenu = ZLDElementContextMenu::create(this, m_wc, false);

    const std::shared_ptr<ZLDocument> doc = document();
    m_editorLayer = std::make_shared<ZaltroEditor>(doc);
    if (doc) {
        if (doc->layerController())
            doc->layerController()->setEditorLayer(m_editorLayer);
        if (doc->project() && doc->project()->canvas())
            m_editorLayer->setCanvasLayer(doc->project()->canvas()->canvasLayer());
        m_listener = std::make_shared<ModelListener>(this);
        if (doc->project())
            doc->project()->addChangeListener(m_listener);
        if (doc->timeManager())
            doc->timeManager()->addPlayheadTimeListener(m_listener);
    }
    frameChanged();

    // Layers change on the layer controller's ticks and play animations: while it is shown, the
    // view looks at the display rate whether its picture is out of date, and only then draws.
    m_redrawTimer.setInterval(16);
    connect(&m_redrawTimer, &QTimer::timeout, this, &ZLDEditorView::redrawIfOutOfDate);
}

ZLDEditorView::~ZLDEditorView()
{
    if (m_gesture)
        m_gesture->end();
    m_gesture.reset();
    const std::shared_ptr<ZLDocument> doc = document();
    if (doc && doc->project() && m_listener)
        doc->project()->removeChangeListener(m_listener.get());
}

std::shared_ptr<ZLDocument> ZLDEditorView::document() const { return m_wc ? m_wc->document() : nullptr; }

void ZLDEditorView::setMagnificationFactor(double magnification)
{
    m_magnificationFactor = ZaltroEditor::usableMagnification(magnification);
    frameChanged();
}

void ZLDEditorView::setSelectionState(ZLDSelectionState state)
{
    m_selectionState = state;
    ZLDCursorController::sharedController().setSelectionCursorForState(this, state);
}

// ---- geometry -------------------------------------------------------------------------------------

QPointF ZLDEditorView::cursorLocationInCanvas() const
{
    return m_editorLayer ? m_editorLayer->convertEditorPointToCanvas(m_mouseInEditor) : m_mouseInEditor;
}

QPointF ZLDEditorView::cursorLocationOnScreen() const { return QPointF(mapToGlobal(m_mouseInEditor.toPoint())); }

QPointF ZLDEditorView::eventAnchorPointOnCanvas() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLElementSelectionManager> selection = doc ? doc->selectionManager() : nullptr;
    if (!selection || selection->selectedElements().empty() || !doc->project())
        return QPointF(0.0, 0.0);
    const std::shared_ptr<ZLElement>& element = selection->selectedElements().back();
    if (doc->project()->isSetupMode() || !doc->timeManager())
        return element->convertToCanvas(element->anchorPointInPts());
    return element->convertToCanvas(element->anchorPointInPts(), doc->timeManager()->playheadPositionInMS());
}

void ZLDEditorView::frameChanged()
{
    const std::shared_ptr<ZLDocument> doc = document();
    const QSizeF canvasSize = doc && doc->project() && doc->project()->canvas() ? doc->project()->canvas()->size() : QSizeF();
    const QSizeF container = parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(0.0, 0.0);
    const float magnification = float(m_magnificationFactor);
    const QRectF r = ZaltroEditor::boundsSizedForCanvasSize(canvasSize, magnification, container);
    resize(int(std::ceil(r.width())), int(std::ceil(r.height())));
    if (m_editorLayer)
        m_editorLayer->refreshBounds(r, magnification);
    update();
}

QRectF ZLDEditorView::visibleRect() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            const QPoint origin = mapFrom(area->viewport(), QPoint(0, 0));
            return QRectF(QPointF(origin), QSizeF(area->viewport()->size())).intersected(QRectF(rect()));
        }
    }
    return QRectF(rect());
}

void ZLDEditorView::scrollPoint(const QPointF& point)
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->horizontalScrollBar()->setValue(int(std::lround(point.x())));
            area->verticalScrollBar()->setValue(int(std::lround(point.y())));
            return;
        }
    }
}

// ---- painting ---------------------------------------------------------------------------------------

void ZLDEditorView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (!m_editorLayer) {
        painter.fillRect(rect(), Qt::darkGray);
        return;
    }
    syncLayersBeforeDrawing();
    m_editorLayer->layoutIfNeeded();
    // Nothing drawn changed since the last whole picture (the view was only uncovered, or the
    // widgets around it changed): its pixels are copied back instead of drawing every layer again,
    // and only what it did not show (the view shows more of itself, or scrolled) is drawn.
    const QRegion restored = pictureIsOutOfDate() ? QRegion() : m_keptPicture.restore(painter, event->region());
    const QRegion toDraw = event->region() - restored;
    if (toDraw.isEmpty())
        return;
    if (!restored.isEmpty())
        painter.setClipRegion(toDraw);
    // The view is the editor's size rounded up: its last column and row may lie partly outside the
    // editor's area, which leaves them undrawn. They get the editor's colour, so that no pixel
    // keeps what the memory held before (a grab, or the screen at the scroll limit, showed it).
    const QRectF area = m_editorLayer->bounds(); // the editor is drawn in its own coordinates
    const QRect covered(QPoint(int(std::ceil(area.left())), int(std::ceil(area.top()))),
                        QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1));
    for (const QRect& strip : toDraw - covered)
        painter.fillRect(strip, ZaltroStyle::editorColor().toQColor());
    // A paint of part of the view leaves the rest as it was: only a whole picture brings the view
    // up to date, and a part drawn of the picture shown changes nothing.
    // (Widgets laid over the view, such as the pane buttons in its corners, are not in its region.)
    const bool whole = ((visibleRegion() & visibleRect().toAlignedRect()) - event->region()).isEmpty();
    const std::uint64_t changes = platform::Layer::changeCount();
    // The clocks of the part drawn join those of the picture restored around it.
    platform::FrameClocks drawnPart;
    platform::FrameClocks* clocks = !whole ? nullptr : restored.isEmpty() ? &m_drawnClocks : &drawnPart;
    m_editorLayer->renderInBands(painter, ZaltroEditor::paintThreads, platform::LayerTime::now(), clocks);
    if (whole) {
        m_drawnClocks.noteAll(drawnPart);
        m_drawnChanges = changes;
        m_keptPicture.keep(painter, event->region());
    }
}

void ZLDEditorView::syncLayersBeforeDrawing()
{
    // A gesture's step or a command changes the model at once and asks for a frame, while the
    // layers follow on the layer controller's next tick: a frame drawn before that tick showed the
    // old layers and the tick's frame came right after it. The layers queued since the last tick
    // follow now, so that one frame shows the change (the tick then finds nothing to do).
    const std::shared_ptr<ZLDocument> doc = document();
    if (const std::shared_ptr<ZaltroLayerController> controller = doc ? doc->layerController() : nullptr)
        controller->displayLinkCall();
}

bool ZLDEditorView::pictureIsOutOfDate() const
{
    return !m_drawnChanges || *m_drawnChanges != platform::Layer::changeCount() || m_drawnClocks.moved();
}

void ZLDEditorView::redrawIfOutOfDate()
{
    if (pictureIsOutOfDate())
        update();
}

void ZLDEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_redrawTimer.start();
}

void ZLDEditorView::hideEvent(QHideEvent* event)
{
    m_redrawTimer.stop();
    m_keptPicture.forget();
    QWidget::hideEvent(event);
}

// ---- mouse --------------------------------------------------------------------------------------------

void ZLDEditorView::trackMouse(const QPointF& position, Qt::KeyboardModifiers modifiers)
{
    m_mouseInEditor = position;
    m_modifiers = modifiers;
}

void ZLDEditorView::enterEvent(QEnterEvent* event)
{
    trackMouse(event->position(), event->modifiers());
    ZLDCursorController::sharedController().setSelectionCursorForState(this, m_selectionState);
}

void ZLDEditorView::leaveEvent(QEvent*)
{
    ZLDCursorController::applyCursor(this, ZLDCursor{QStringLiteral("arrow"), 0.0f, QCursor(Qt::ArrowCursor)});
}

void ZLDEditorView::mouseMoveEvent(QMouseEvent* event)
{
    trackMouse(event->position(), event->modifiers());
    if (m_gesture) {
        m_gesture->step();
        if (m_gesture && m_gesture->finished())
            m_gesture.reset();
        // The layers follow the move in this turn of the event loop, so that the frame asked for
        // only draws: with thousands moved, the two in one turn would hold the window as long as both.
        syncLayersBeforeDrawing();
        update();
        return;
    }
    updateCursorForMouse();
}

void ZLDEditorView::updateCursorForMouse()
{
    if (m_selectionState == ZLDSelectionStateHand || !m_editorLayer)
        return;
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLElementSelectionManager> selection = doc ? doc->selectionManager() : nullptr;
    if (!selection || !doc->project())
        return;
    ZLDCursorController& cursors = ZLDCursorController::sharedController();
    const QPointF mouse = cursorLocationInCanvas();
    const uint64_t count = selection->selectedElementsCount();
    if (count == 0) {
        cursors.setCursorForEventLocation(this, m_editorLayer->locationAtPosition(mouse, nullptr, 0), 0.0, false, 0.0f, m_selectionState);
        return;
    }
    // The cursor shows what a press here would do: the same layer and code as the press.
    const std::shared_ptr<ZLLayer> layer = m_editorLayer->layerAtLocationInEditor(cursorLocationInEditor(), selection->selectedElements(),
                                                                                 m_selectionState == ZLDSelectionStateDirect);
    const ZaltroEditorLocation code = m_editorLayer->locationAtPosition(mouse, layer, count);
    const std::shared_ptr<ZLElement> element = layer ? layer->element() : nullptr;
    if (!element) {
        cursors.setCursorForEventLocation(this, code, 0.0, false, 0.0f, m_selectionState);
        return;
    }
    const bool setupMode = doc->project()->isSetupMode();
    const int32_t t = doc->timeManager() ? doc->timeManager()->playheadPositionInMS() : 0;
    const double rotation = setupMode ? element->zRotation() : ZLElementKeyframes::zRotationAtTimeInMS(*element, t);
    const double netRotation = 360.0 - rotation * 180.0 / std::numbers::pi;
    const QPointF a = eventAnchorPointOnCanvas();
    const float fromAnchor = float(-std::atan2(a.x() - mouse.x(), mouse.y() - a.y()) * 180.0 / std::numbers::pi);
    const QPointF netScale = element->netScale();
    cursors.setCursorForEventLocation(this, code, netRotation, netScale.x() * netScale.y() < 0.0, fromAnchor, m_selectionState);
}

void ZLDEditorView::mousePressEvent(QMouseEvent* event)
{
    trackMouse(event->position(), event->modifiers());
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_gesture) {
        m_gesture->end();
        m_gesture.reset();
    }
    startGestureForPress();
    update();
}

void ZLDEditorView::startGestureForPress()
{
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLElementSelectionManager> selection = doc ? doc->selectionManager() : nullptr;
    if (!doc || !selection || !m_editorLayer)
        return;
    std::unique_ptr<ZLDEditorGesture> gesture;
    if (m_selectionState == ZLDSelectionStateHand) {
        gesture = std::make_unique<ZLDHandGesture>(*this);
    } else {
        const std::shared_ptr<ZLLayer> layer = m_editorLayer->layerAtLocationInEditor(
            cursorLocationInEditor(), selection->selectedElements(), m_selectionState == ZLDSelectionStateDirect);
        const ZaltroEditorLocation code = m_editorLayer->locationAtPosition(cursorLocationInCanvas(), layer, selection->selectedElementsCount());
        const std::shared_ptr<ZLElement> element = layer ? layer->element() : nullptr;
        if (code == ZaltroEditorLocations::anchorPoint) {
            gesture = std::make_unique<ZLDAnchorPointGesture>(*this);
        } else {
            setFocus(Qt::MouseFocusReason);
            if (code >= ZaltroEditorLocations::canvasLeft && code <= ZaltroEditorLocations::canvasBottomLeft) {
                gesture = std::make_unique<ZLDCanvasResizeGesture>(*this, code);
            } else if (code >= ZaltroEditorLocations::firstHandle && code <= ZaltroEditorLocations::lastHandle) {
                selectForPress(element, false);
                gesture = std::make_unique<ZLDScaleGesture>(*this, layer, code);
            } else if (code == ZaltroEditorLocations::rotation) {
                selectForPress(element, isShiftKeyDown());
                gesture = std::make_unique<ZLDRotateGesture>(*this);
            } else if (code == ZaltroEditorLocations::body) {
                selectForPress(element, isShiftKeyDown());
                gesture = std::make_unique<ZLDElementDragGesture>(*this);
            } else {
                selectForPress(element, isShiftKeyDown());
                gesture = std::make_unique<ZLDRubberBandGesture>(*this);
            }
        }
    }
    if (gesture && gesture->begin())
        m_gesture = std::move(gesture);
}

void ZLDEditorView::selectForPress(const std::shared_ptr<ZLElement>& element, bool toggle)
{
    const std::shared_ptr<ZLElementSelectionManager> selection = document()->selectionManager();
    if (toggle) {
        if (element && selection->elementIsSelected(element))
            selection->deselectElement(element);
        else if (element)
            selection->selectElement(element);
        return;
    }
    if (!element) {
        selection->deselectAllElements();
    } else if (!selection->elementIsSelected(element)) {
        const ZLElementSelectionManager::Batch oneChange(*selection);
        selection->deselectAllElements();
        selection->selectElement(element);
    }
}

void ZLDEditorView::mouseReleaseEvent(QMouseEvent* event)
{
    trackMouse(event->position(), event->modifiers());
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endGesture();
}

void ZLDEditorView::endGesture()
{
    if (!m_gesture)
        return;
    const std::unique_ptr<ZLDEditorGesture> gesture = std::move(m_gesture);
    gesture->end();
    // What the end changed shows at once (the layers follow the model now); an end that changed
    // nothing drawn (a drag whose last move is on screen) draws no frame: with a hundred thousand
    // elements in sight, a frame is a tenth of a second.
    syncLayersBeforeDrawing();
    redrawIfOutOfDate();
}

void ZLDEditorView::keyPressEvent(QKeyEvent* event)
{
    const bool modifierKey = event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt;
    Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Shift)
        modifiers |= Qt::ShiftModifier;
    if (event->key() == Qt::Key_Alt)
        modifiers |= Qt::AltModifier;
    m_modifiers = modifiers;
    if (modifierKey && m_gesture) {
        m_gesture->modifiersChanged();
        return;
    }
    // The arrow keys nudge the selection, which the window's own key handling does; passed on to
    // the parent as usual they reach the scroll area around the canvas first, which scrolls.
    if (isArrowKey(event->key()) && window() != this) {
        QCoreApplication::sendEvent(window(), event);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZLDEditorView::keyReleaseEvent(QKeyEvent* event)
{
    const bool modifierKey = event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt;
    Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Shift)
        modifiers &= ~Qt::ShiftModifier;
    if (event->key() == Qt::Key_Alt)
        modifiers &= ~Qt::AltModifier;
    m_modifiers = modifiers;
    if (modifierKey && m_gesture) {
        m_gesture->modifiersChanged();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ZLDEditorView::contextMenuEvent(QContextMenuEvent* event)
{
    m_contextMenu->popup(event->globalPos());
}

void ZLDEditorView::playheadMoved()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->selectionManager())
        return;
    if (doc->liveRecorder() && doc->liveRecorder()->recordState() == ZLLiveRecordState::Recording)
        return;
    for (const std::shared_ptr<ZLElement>& element : doc->selectionManager()->selectedElements()) {
        if (element->viewLayer())
            element->viewLayer()->setDirty(true);
    }
}

// ---- drops ------------------------------------------------------------------------------------------

bool ZLDEditorView::acceptsDrop(const QMimeData& data) const
{
    return acceptsDrop(ZLDDroppedFiles::readDragContents(data));
}

bool ZLDEditorView::performDrop(const QMimeData& data, const QPointF& editorPoint)
{
    return performDrop(ZLDDroppedFiles::readDragContents(data), editorPoint);
}

bool ZLDEditorView::acceptsDrop(const ZLDDroppedFiles::DragContents& contents)
{
    return !contents.elements.empty() || !contents.files.isEmpty();
}

bool ZLDEditorView::performDrop(const ZLDDroppedFiles::DragContents& contents, const QPointF& editorPoint)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !m_wc)
        return false;
    m_mouseInEditor = editorPoint;
    bool accepted = false;
    if (!contents.files.isEmpty()) {
        if (!contents.anyReadableImage)
            return false;
        std::shared_ptr<ZLElement> parent = doc->project()->canvas();
        int64_t index = int64_t(parent->subelements().size());
        const std::vector<std::shared_ptr<ZLElement>> selected = doc->selectionManager()->selectedElements();
        if (!selected.empty() && selected.front()->parentElement()) {
            parent = selected.front()->parentElement();
            index = selected.front()->index() + 1;
        }
        m_wc->receivedDroppedImageURLsAtPosition(contents.files, cursorLocationInCanvas(), parent, index);
        accepted = true;
    }
    if (ZLDDroppedFiles::pasteElements(*m_wc.get(), contents.elements, contents.images))
        accepted = true;
    return accepted;
}

void ZLDEditorView::dragEnterEvent(QDragEnterEvent* event)
{
    m_dragReading.endDrag();
    dragMoveEvent(event);
}

// The data is read once per drag: moves ask the reading made when the drag entered. A drag too
// large to drop is let through to its drop, which says so.
void ZLDEditorView::dragMoveEvent(QDragMoveEvent* event)
{
    const ZLDDroppedFiles::DragContents& contents = m_dragReading.contentsOf(*event->mimeData());
    if (acceptsDrop(contents) || contents.tooLarge) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZLDEditorView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dragReading.endDrag();
    QWidget::dragLeaveEvent(event);
}

void ZLDEditorView::dropEvent(QDropEvent* event)
{
    const ZLDDroppedFiles::DragContents contents = m_dragReading.contentsOf(*event->mimeData());
    m_dragReading.endDrag();
    if (contents.tooLarge) {
        ZLDDroppedFiles::tellDropTooLarge(this);
        event->ignore();
        return;
    }
    if (performDrop(contents, event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
