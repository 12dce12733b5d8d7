#pragma once
// The model callbacks a property pane listens to, reduced to what the panes act on, and the
// registration that delivers them. The registration binds an inspector listener (which keeps the
// model's shared references, hops to the GUI thread and drops calls once the pane is gone) to an
// adapter that turns the model's callbacks into these.
#include "kit/model/ZLChangeListener.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class ZLAnimation;
class ZLDocument;

class ZLPaneModelObserver {
public:
    using ElementPtr = ZLChangeListener::ElementPtr;
    using TimelinePtr = ZLChangeListener::TimelinePtr;
    using KeyframePtr = ZLChangeListener::KeyframePtr;

    virtual ~ZLPaneModelObserver() = default;

    virtual void elementClassTypeChanged(const ElementPtr&) {}
    virtual void elementBackgroundColorChanged(const ElementPtr&) {}
    virtual void elementHasMaskChanged(const ElementPtr&) {}
    virtual void elementImageNameChanged(const ElementPtr&) {}
    virtual void keyframeChanged(const TimelinePtr&) {}
    // Children of `parent` were inserted, removed or moved (once per run of a move of many).
    virtual void childrenChanged(const ElementPtr& parent) {}
    virtual void textElementChanged() {}
    virtual void canvasVideoChanged() {}
    virtual void selectionChanged() {}
    virtual void animationSelected(const std::shared_ptr<ZLAnimation>&) {}
    virtual void playheadMoved() {}
};

class ZLInspectorListener;

class ZLPaneModelRegistration {
public:
    enum Source : unsigned {
        Project = 1,
        Selection = 2,
        Animations = 4,
        Playhead = 8,
    };

    ZLPaneModelRegistration();
    ~ZLPaneModelRegistration();
    ZLPaneModelRegistration(const ZLPaneModelRegistration&) = delete;
    ZLPaneModelRegistration& operator=(const ZLPaneModelRegistration&) = delete;

    // Registers `observer` (whose widget is `guard`) with the sources of `document` named by
    // `sources`, after removing an earlier registration.
    void attach(QWidget* guard, ZLPaneModelObserver* observer, const std::shared_ptr<ZLDocument>& document,
                unsigned sources);
    void detach();

private:
    class Adapter;
    std::unique_ptr<Adapter> m_adapter;
    std::shared_ptr<ZLInspectorListener> m_listener;
    unsigned m_sources = 0;
};
