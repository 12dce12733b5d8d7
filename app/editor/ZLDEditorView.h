#pragma once
// The canvas in the middle of the document window. It hosts the document's editor root layer and
// paints it (the view is flipped: y grows downwards, like the layers), sizes itself for the canvas
// and the magnification, chooses the cursor for what lies under the mouse, changes the selection
// on a press and hands the press to one of its gestures: the hand tool, the rubber band, the
// anchor point, the element drag, scaling, rotation and the eight canvas-resizing gestures. Each
// gesture is a press/move/release state machine (ZLDEditorGesture) that makes one undo step; the
// layer controller's display link keeps ticking meanwhile. It also accepts dropped image files
// and element data, and carries the canvas's context menu.
//
// The view reaches the model only through its window controller's document. The mouse position
// and the modifier keys are those of the last input event the view received.
#include "app/editor/ZLDCursorController.h"
#include "app/editor/ZLDDroppedFiles.h"
#include "app/editor/ZLDEditorWindow.h"
#include "app/editor/ZLDKeptPicture.h"
#include "kit/canvas/ZaltroEditor.h"
#include "platform/layers/FrameClocks.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;
class ZLDEditorGesture;
class ZLDocument;
class ZLElement;

class ZLDEditorView : public QWidget {
    Q_OBJECT
public:
    explicit ZLDEditorView(ZLDEditorWindow* wc, QWidget* parent = nullptr);
    ~ZLDEditorView() override;

    ZLDEditorWindow* wc() const { return m_wc.get(); }
    std::shared_ptr<ZLDocument> document() const;
    const std::shared_ptr<ZaltroEditor>& editorLayer() const { return m_editorLayer; }

    double magnificationFactor() const { return m_magnificationFactor; }
    // Stores the magnification (1 in place of zero, a negative value or one that is not finite)
    // and lays the view out again.
    void setMagnificationFactor(double magnification);
    ZLDSelectionState selectionState() const { return m_selectionState; }
    void setSelectionState(ZLDSelectionState state);
    bool inScaleTransform() const { return m_inScaleTransform; }
    void setInScaleTransform(bool scaling) { m_inScaleTransform = scaling; }
    // The running gesture, none between a release and the next press.
    const ZLDEditorGesture* currentGesture() const { return m_gesture.get(); }
    // Ends the running gesture as its release would; the moves until the release do nothing.
    void endGestureInProgress() { endGesture(); }

    // The mouse in the view's coordinates, and in canvas coordinates.
    QPointF cursorLocationInEditor() const { return m_mouseInEditor; }
    QPointF cursorLocationInCanvas() const;
    // The mouse in global (screen) coordinates.
    QPointF cursorLocationOnScreen() const;
    Qt::KeyboardModifiers currentModifiers() const { return m_modifiers; }
    bool isShiftKeyDown() const { return m_modifiers.testFlag(Qt::ShiftModifier); }
    bool isOptionKeyDown() const { return m_modifiers.testFlag(Qt::AltModifier); }
    // The anchor point of the element selected last, in canvas coordinates (at the playhead in
    // animate mode); (0, 0) with nothing selected.
    QPointF eventAnchorPointOnCanvas() const;

    // Sizes the view for the canvas and the magnification and lays out the editor root layer.
    void frameChanged();
    // The part of the view shown by its scroll area (the whole view without one), and scrolling it.
    QRectF visibleRect() const;
    void scrollPoint(const QPointF& point);

    QMenu* contextMenu() const { return m_contextMenu; }

    // Drops: whether the data would be taken (a copy), and taking it at `editorPoint`.
    bool acceptsDrop(const QMimeData& data) const;
    bool performDrop(const QMimeData& data, const QPointF& editorPoint);
    static bool acceptsDrop(const ZLDDroppedFiles::DragContents& contents);
    bool performDrop(const ZLDDroppedFiles::DragContents& contents, const QPointF& editorPoint);

    // Sets the cursor for what lies under the mouse now (mouse moves call it).
    void updateCursorForMouse();

    // Whether a layer changed, or a clock that animated layers follow moved, since the view last
    // drew its whole visible part (true before it ever did).
    bool pictureIsOutOfDate() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class ModelListener;
    void redrawIfOutOfDate();
    void syncLayersBeforeDrawing();
    void startGestureForPress();
    void endGesture();
    void selectForPress(const std::shared_ptr<ZLElement>& element, bool toggle);
    void trackMouse(const QPointF& position, Qt::KeyboardModifiers modifiers);
    void playheadMoved();

    ZLDWeakDelegate<ZLDEditorWindow> m_wc;
    std::shared_ptr<ZaltroEditor> m_editorLayer;
    std::shared_ptr<ModelListener> m_listener;
    double m_magnificationFactor = 1.0;
    ZLDSelectionState m_selectionState = ZLDSelectionStateSelect;
    bool m_inScaleTransform = false;
    std::unique_ptr<ZLDEditorGesture> m_gesture;
    QPointF m_mouseInEditor;
    Qt::KeyboardModifiers m_modifiers;
    ZLDDroppedFiles::DragReading m_dragReading;
    QMenu* m_contextMenu = nullptr;
    QTimer m_redrawTimer;
    // What the last whole picture showed: the layers' change count and the clocks it read.
    std::optional<std::uint64_t> m_drawnChanges;
    platform::FrameClocks m_drawnClocks;
    // The pixels of the last whole picture, drawn again while it is not out of date.
    ZLDKeptPicture m_keptPicture;
};
