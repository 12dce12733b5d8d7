#pragma once
// Moves the selected elements with the mouse: setup positions in setup mode, x and y translation
// keyframes at the playhead in animate mode (live-recorded while recording runs). Option held in
// setup mode drags duplicates and leaves the pressed elements where they were; Shift locks one
// axis; a single element dragged in setup mode with guidelines on snaps to the canvas's edges and
// centre lines within 20 screen points.
#include "app/editor/ZLDEditorGesture.h"

#include <QRectF>

class ZLDElementDragGesture : public ZLDEditorGesture {
public:
    using ZLDEditorGesture::ZLDEditorGesture;

    // One dragged element: the pressed element, its duplicate while Option duplication is in
    // force, and its position (setup position or translation) when the record was made.
    struct Record {
        std::shared_ptr<ZLElement> orgItem;
        std::shared_ptr<ZLElement> altItem;
        QPointF orgPosition;
    };

    bool begin() override;
    void step() override;

    // The movement `delta` (canvas points) changed so that the moved box `box` lands on a canvas
    // edge or centre line where one of its edges or its centre comes within `tolerance` of it.
    static QPointF deltaSnappedToGuides(const QPointF& delta, const QRectF& box, const QSizeF& canvasSize, double tolerance);

protected:
    void close() override;

private:
    void makeRecords(bool setupMode);
    void optionDuplication();
    void createCopies();
    void removeCopies();
    QPointF deltaLockedToAxis(const QPointF& delta, bool lockX);

    std::vector<Record> m_records;
    QPointF m_startOnScreen;
    QPointF m_reference;
    bool m_recordingAtStart = false;
    bool m_copiesMade = false;
    bool m_axisChosen = false;
    bool m_lockX = false;
};
