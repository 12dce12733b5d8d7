#pragma once
// What the document window needs of its layer outline and its canvas pane.
#include "app/editor/ZLDEditorWindow.h"
#include "app/ui/ZLDPane.h"

#include <cstdint>

// The layer outline.
class ZLDElementsPane : public ZLDPane {
public:
    // Called once the window exists and again when the document is bound; null on teardown.
    virtual void setWc(ZLDEditorWindow* wc) = 0;
    // Starts editing the name of the top selected row.
    virtual void renameTopSelectedRow() {}
};

// The canvas editor: its view's tool and magnification, and the zoom commands.
class ZLDEditorPane : public ZLDPane {
public:
    // Called once the window exists and again when the document is bound; null on teardown.
    virtual void setWc(ZLDEditorWindow* wc) = 0;
    // 0 select, 1 direct select, 2 hand.
    virtual int64_t selectionState() const = 0;
    virtual void setSelectionState(int64_t state) = 0;
    virtual double magnificationFactor() const = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void zoomCanvasToFill() = 0;
    // Ends the mouse gesture running on the canvas, if any, as its release would.
    virtual void endGestureInProgress() {}
};
