#pragma once
// A named animation of a project: per animated element one bundle of property timelines,
// keyed by the element's identifier, and the animation's own Key All master timeline. Showing
// it links every element (and mask) to its bundle; while it is the selected animation it
// listens to the project so that an element inserted into the tree gets its bundle at once.
// Its stored form is one JSON file (ZLAnimationFile.cpp defines serialize, jsonData and
// deserialize).
#include "kit/model/ZLChangeListener.h"
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ZLAnimationsManager;
class ZLElement;
class ZLElementTimelines;
class ZLKeyedPropertyTimeline;
class ZLProject;

class ZLAnimation : public std::enable_shared_from_this<ZLAnimation>, public ZLChangeListener {
public:
    using ElementTimelinesPtr = std::shared_ptr<ZLElementTimelines>;
    using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

    // Named "Untitled Animation", with a fresh UUID string identifier, no bundles and an empty
    // Key All timeline. Held by a shared_ptr (create() or make_shared).
    ZLAnimation();
    ZLAnimation(QString identifier, QString name);
    ~ZLAnimation() override;
    static std::shared_ptr<ZLAnimation> create();
    ZLAnimation(const ZLAnimation&) = delete;
    ZLAnimation& operator=(const ZLAnimation&) = delete;

    // --- fields
    std::shared_ptr<ZLAnimationsManager> animationsManager() const { return m_animationsManager.lock(); }
    void setAnimationsManager(const std::shared_ptr<ZLAnimationsManager>& manager) { m_animationsManager = manager; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    // The Key All timeline (type 9, no element); always present, owned by this animation.
    TimelinePtr masterKeyframesTimeline() const;
    // A null timeline is ignored; the timeline becomes owned by this animation.
    void setMasterKeyframesTimeline(const TimelinePtr& timeline);
    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    void setProject(const std::shared_ptr<ZLProject>& project) { m_project = project; }

    // --- bundles
    // The bundles and their element identifiers, in no defined order.
    std::vector<ElementTimelinesPtr> allElementTimelines() const;
    std::size_t elementTimelinesCount() const { return std::size_t(m_elementTimelinesByElementIdentifier.size()); }
    std::vector<QString> identifiersForElementsWithTimelines() const;
    ElementTimelinesPtr timelinesForElementIdentifier(const QString& identifier) const;
    void clearTimelineGroups();
    // Stores the bundle under the identifier, replacing an earlier one.
    void addTimelineGroup(const ElementTimelinesPtr& timelines, const QString& elementIdentifier);
    // Drops the bundle stored under the identifier, if any.
    void removeTimelineGroup(const QString& elementIdentifier);
    // Some bundle has a repeating timeline.
    bool loops() const;
    // Some timeline of some bundle has a keyframe; the Key All timeline does not count.
    bool hasKeyframes() const;

    // A Key All keyframe at the time: value 0 on the master timeline, with the default easing,
    // one added (or changed) callback and one undo step.
    void addKeyAll(int32_t timeInMS);

    // A new animation, added to the manager, in which every timeline of `animation` plays
    // backwards (ZLReversedAnimation.cpp). Nothing is applied to the canvas.
    static std::shared_ptr<ZLAnimation> animationByReversing(const std::shared_ptr<ZLAnimation>& animation,
                                                             const std::shared_ptr<ZLAnimationsManager>& manager);

    // Links every element and mask under `root` to its bundle (made when missing) and prepares
    // the live layers: selected layers stay editable at the playhead, the others play this
    // animation (setup mode only strips the selected layers' manual animations).
    void applyAnimationWithRootElement(const std::shared_ptr<ZLElement>& root);

    // --- durations
    // The longest bundle duration (-1 without bundles); in a project never shorter than the
    // canvas video, and at least 0.
    int32_t durationInMS() const;
    // The same with the bundles' export durations (autoreverse counts twice).
    int32_t exportDurationInMS() const;
    double durationInSeconds() const { return durationInMS() / 1000.0; }
    double exportDurationInSeconds() const { return exportDurationInMS() / 1000.0; }

    // ZLChangeListener: an element inserted while this animation is the selected one gets its
    // bundle and a dirty layer. Only the element itself; its descendants and mask get theirs the
    // next time the animation is shown.
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;

    // "Animation: " and the name.
    QString description() const;

    // --- stored form (ZLAnimationFile.cpp)
    // The animation object of the file.
    platform::JsonObject serialize() const;
    // serialize() as pretty-printed JSON text; empty bytes (and "Got an error: " on the
    // console) when it cannot be written, e.g. for a non-finite keyframe value.
    QByteArray jsonData() const;
    // A new animation from an animation object, against a project whose element tree is
    // loaded. Throws SerializationError; nothing of a failed read remains.
    static std::shared_ptr<ZLAnimation> deserialize(const platform::JsonObject& json, const std::shared_ptr<ZLProject>& project);

private:
    ElementTimelinesPtr retrieveOrCreateTimelinesForElement(const ZLElement& element);
    int32_t durationIncludingCanvasVideo(int32_t bundlesDurationInMS) const;
    void prepareLayersUnder(const ZLElement& root, bool setupMode) const;
    // Whether any timeline of the element's bundle here, or its parent's stacking order, has a
    // keyframe to play.
    bool playsSomethingOn(const ZLElement& element) const;

    std::weak_ptr<ZLAnimationsManager> m_animationsManager;
    QString m_name;
    QString m_identifier;
    TimelinePtr m_masterKeyframesTimeline;
    std::weak_ptr<ZLProject> m_project;
    QHash<QString, ElementTimelinesPtr> m_elementTimelinesByElementIdentifier;
    // The longest bundle duration and the keyframe lists' change count it was worked out at:
    // asked again and again (the timeline pane's width on every resize and frame played), it
    // would otherwise visit every element's bundle each time.
    struct BundlesDuration {
        uint64_t changeCount = ~uint64_t(0);
        int32_t durationInMS = -1;
    };
    mutable std::mutex m_bundlesDurationMutex;
    mutable BundlesDuration m_bundlesDuration;
};
