#pragma once
// The stored forms of a project's element tree and animations, taken on the main thread a part at
// a time so that a large project never holds the main thread for long, from which the export copy
// is then made on the job's own thread (ZLProjectExportCopier).
//
// Consistency: the snapshot notes the project's edit stamp when it starts; when a later part finds
// the project changed since, the snapshot starts again, so the finished snapshot always shows the
// project as it was at one moment. A project small enough for one part is taken whole by the first
// call, as it is at that call. After a few restarts (a project that keeps changing) the rest is
// taken in one call.
#include "platform/foundation/JsonValue.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class AssetManager;
class ImageSetManager;
class ZLAnimation;
class ZLElement;
class ZLProject;
class ZLProjectPreferences;
class ZaltroDocument;

class ZLProjectSnapshot {
public:
    // About how many elements (or animated elements of an animation) one part reads; at least one
    // top-level subtree is read per part.
    static constexpr int64_t defaultElementsPerPart = 4000;
    // Starts again after this many restarts take the rest in one call.
    static constexpr int maximumRestarts = 3;

    explicit ZLProjectSnapshot(std::shared_ptr<ZLProject> project, int64_t elementsPerPart = defaultElementsPerPart);
    ~ZLProjectSnapshot();
    ZLProjectSnapshot(const ZLProjectSnapshot&) = delete;
    ZLProjectSnapshot& operator=(const ZLProjectSnapshot&) = delete;

    // Call on the main thread. Reads the next part; answers whether the snapshot is complete.
    bool takeNextPart();
    bool isComplete() const { return m_complete; }
    // How often the snapshot started again because the project changed.
    int restarts() const { return m_restarts; }
    // Hands what the snapshot holds of the live project (its elements and animations) to the main
    // thread to let go of there; call on the snapshot's last use off the main thread.
    void releaseLiveReferencesOnMain();

    // --- the finished snapshot, for the copy
    // What the copy shares with the project, read when the snapshot began.
    struct Shared {
        std::shared_ptr<ZaltroDocument> document;
        std::shared_ptr<ZLProjectPreferences> preferences;
        std::shared_ptr<ImageSetManager> imageSetManager;
        std::shared_ptr<AssetManager> videoManager;
    };
    const Shared& shared() const { return m_shared; }
    // The canvas's element object without its subelements, and each top-level subtree's.
    const platform::JsonObject& canvas() const { return m_canvas; }
    const std::vector<platform::JsonObject>& subtrees() const { return m_subtrees; }
    // An animation's object without "element_timelines", and its element entries (identifier,
    // entry) in no particular order.
    struct Animation {
        platform::JsonObject head;
        std::vector<std::pair<QString, platform::JsonObject>> entries;
    };
    const std::vector<Animation>& animations() const { return m_animations; }
    // The stored forms put together, as the project itself writes them: the canvas's element
    // object with its whole tree, and an animation's object with its elements in identifier order.
    platform::JsonObject canvasObject() const;
    static platform::JsonObject animationObject(const Animation& animation);

private:
    struct Live;

    void start();
    // Reads within `budget` (any amount when `whole`); answers what is left of the budget.
    int64_t readSubtrees(int64_t budget, bool whole);
    int64_t readAnimations(int64_t budget, bool whole);

    std::unique_ptr<Live> m_live;
    int64_t m_elementsPerPart;
    bool m_started = false;
    bool m_complete = false;
    int m_restarts = 0;

    Shared m_shared;
    platform::JsonObject m_canvas;
    std::vector<platform::JsonObject> m_subtrees;
    std::vector<Animation> m_animations;
};
