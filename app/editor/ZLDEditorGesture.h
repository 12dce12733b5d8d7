#pragma once
// One mouse gesture on the canvas, from the press to the release: the view makes it on a press,
// hands it every move with the button down and every change of Shift or Option, and ends it on the
// release. A gesture that is refused at its start changes nothing and does not run. Every gesture
// that runs collects its model changes in one undo group, so that it is undone in one step.
//
// This file holds the small gestures (hand tool, rubber band, anchor point, canvas resizing);
// the element drag, scaling and rotation have files of their own.
#include "kit/canvas/ZaltroEditor.h"

#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

class ZLDEditorView;
class ZLDocument;
class ZLElement;
class ZLElementSelectionManager;
class ZLProject;

class ZLDEditorGesture {
public:
    explicit ZLDEditorGesture(ZLDEditorView& view);
    virtual ~ZLDEditorGesture();
    ZLDEditorGesture(const ZLDEditorGesture&) = delete;
    ZLDEditorGesture& operator=(const ZLDEditorGesture&) = delete;

    // Starts the gesture; false when it is refused (nothing changed).
    virtual bool begin() { return true; }
    // A mouse move with the button held.
    virtual void step() = 0;
    // Shift or Option was pressed or released.
    virtual void modifiersChanged() {}
    // The button was released (or the view is going away). Runs the closing steps once.
    void end();
    // True once the closing steps have run (at the release, or earlier when the gesture stopped
    // by itself, for instance when live recording ended).
    bool finished() const { return m_finished; }

protected:
    // The gesture's own closing steps, run once.
    virtual void close() {}
    // Ends the gesture early, from inside a step.
    void finishEarly() { end(); }

    // The opening of a gesture that may record live: when the recorder is armed, ghosts of the
    // selection that keep the flagged properties and a recording of `timelines`; ghosts that keep
    // everything whenever a mask is selected.
    void startLiveRecording(int64_t timelines, bool keepPosition, bool keepRotation, bool keepScale);
    // True while the document's live recorder records.
    bool isRecording() const;
    // The closing: stops a running recording and removes the ghosts.
    void stopLiveRecording();

    // Opens the gesture's undo group; `name` names it when it closes with changes.
    void openUndoGroup(const QString& name = QString());

    ZLDEditorView& view() const { return m_view; }
    std::shared_ptr<ZLDocument> document() const;
    std::shared_ptr<ZLProject> project() const;
    std::shared_ptr<ZLElementSelectionManager> selection() const;
    std::vector<std::shared_ptr<ZLElement>> selectedElements() const;
    int32_t playhead() const;

private:
    ZLDEditorView& m_view;
    bool m_finished = false;
    bool m_undoGroupOpen = false;
    QString m_undoActionName;
};

// Hand tool: the canvas follows the mouse.
class ZLDHandGesture : public ZLDEditorGesture {
public:
    using ZLDEditorGesture::ZLDEditorGesture;
    bool begin() override;
    void step() override;

protected:
    void close() override;

private:
    QPointF m_lastScreenPoint;
};

// Rubber band: the selection becomes the top-level elements the rectangle touches.
class ZLDRubberBandGesture : public ZLDEditorGesture {
public:
    using ZLDEditorGesture::ZLDEditorGesture;
    bool begin() override;
    void step() override;

protected:
    void close() override;

private:
    QPointF m_start;
};

// Anchor point: the marker follows the mouse; in setup mode with one element selected the
// element's anchor point follows it (the element keeps its place).
class ZLDAnchorPointGesture : public ZLDEditorGesture {
public:
    using ZLDEditorGesture::ZLDEditorGesture;
    bool begin() override;
    void step() override;
};

// Resizes the canvas from one of its edges or corners (location codes 1 to 8).
class ZLDCanvasResizeGesture : public ZLDEditorGesture {
public:
    ZLDCanvasResizeGesture(ZLDEditorView& view, ZaltroEditorLocation location);
    bool begin() override;
    void step() override;

private:
    ZaltroEditorLocation m_location;
};
