#pragma once
// What the document window needs of its inspector pane.
#include "app/inspector/ZLInspectorWindow.h"
#include "app/ui/ZLDPane.h"

class ZLDPropertiesPane : public ZLDPane {
public:
    // Called once the window exists and again when the document is bound; null on teardown.
    virtual void setWc(ZLInspectorWindow* wc) = 0;
    // Ends a scrub in progress as its release would, so that it stays one undo step, and commits a
    // value typed into a field and left open as a step of its own.
    virtual void endGestureInProgress() {}
};
