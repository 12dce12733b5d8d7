#pragma once
// The model callbacks a property pane listens to, and the registration that delivers them.
// The model holds its listeners as shared objects and some callbacks (keyframes, canvas video)
// arrive on whatever thread made the change; the registration owns a small forwarding object,
// hands every callback to the pane on the GUI thread while the pane's widget is alive, and
// unregisters from exactly the objects it registered with.
#include "kit/model/ZLChangeListener.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class ZLAnimation;
class ZLAnimationsManager;
class ZLDocument;
class ZLElementSelectionManager;
class ZLProject;
class ZLProjectTimeManager;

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
    virtual void textElementChanged() {}
    virtual void canvasVideoChanged() {}
    virtual void selectionChanged() {}
    virtual void animationSelected(const std::shared_ptr<ZLAnimation>&) {}
    virtual void playheadMoved() {}
};

class ZLPaneModelRegistration {
public:
    enum Source : unsigned {
        Project = 1,
        Selection = 2,
        Animations = 4,
        Playhead = 8,
    };

    ZLPaneModelRegistration() = default;
    ~ZLPaneModelRegistration() { detach(); }
    ZLPaneModelRegistration(const ZLPaneModelRegistration&) = delete;
    ZLPaneModelRegistration& operator=(const ZLPaneModelRegistration&) = delete;

    // Registers `observer` (whose widget is `guard`) with the sources of `document` named by
    // `sources`, after removing an earlier registration.
    void attach(QWidget* guard, ZLPaneModelObserver* observer, const std::shared_ptr<ZLDocument>& document,
                unsigned sources);
    void detach();

private:
    class Forwarder;
    std::shared_ptr<Forwarder> m_forwarder;
    std::weak_ptr<ZLProject> m_project;
    std::weak_ptr<ZLAnimationsManager> m_animations;
    std::weak_ptr<ZLElementSelectionManager> m_selection;
    std::weak_ptr<ZLProjectTimeManager> m_timeManager;
};
