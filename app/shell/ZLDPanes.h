#pragma once
// What the document window needs of its four panes. The split makes them through the pane
// makers (ZLDPaneMakers.cpp), so a pane module replaces its stand-in by changing one maker.
#include <QWidget>
#include <cstdint>
#include <functional>

class ZLDWindowController;

class ZLDPane {
public:
    virtual ~ZLDPane() = default;
    // Called once the window exists and again when the document is bound; null on teardown.
    virtual void setWc(ZLDWindowController* wc) = 0;
    virtual QWidget* paneWidget() = 0;
};

// The layer outline.
class ZLDElementsPane : public ZLDPane {
public:
    // Starts editing the name of the top selected row.
    virtual void renameTopSelectedRow() {}
};

// The canvas editor: its view's tool and magnification, and the zoom commands.
class ZLDEditorPane : public ZLDPane {
public:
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

class ZLDPropertiesPane : public ZLDPane {};

class ZLDTimelinePane : public ZLDPane {
public:
    // Starts editing the name of the selected animation.
    virtual void presentRename() {}
};

struct ZLDPaneMakers {
    std::function<ZLDElementsPane*(QWidget* parent)> elements;
    std::function<ZLDEditorPane*(QWidget* parent)> editor;
    std::function<ZLDPropertiesPane*(QWidget* parent)> properties;
    std::function<ZLDTimelinePane*(QWidget* parent)> timeline;

    // The makers every new document window uses.
    static ZLDPaneMakers& current();
    static ZLDPaneMakers standard();
};
