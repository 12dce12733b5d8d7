#pragma once
// The stored forms of a project's element tree and animations, taken on the main thread a part at
// a time so that a large project never holds the main thread for long, from which the export copy
// is then made on the job's own thread (ZLProjectExportCopier).
//
// A part reads elements one at a time, in the tree's order, each without its subelements, so that
// no subtree however large makes a part long; it ends once it has read for timePerPart (or read
// elementsPerPart elements, when that is smaller). It reads each element's stored values
// (ZLElementRecord); their element objects are made, and the tree put together again, where the
// snapshot is used (subtrees(), or the text of "canvas.json": ZLCanvasTextCache).
//
// Consistency: the snapshot notes the project's edit stamp when it starts; when a later part finds
// the project changed since, the snapshot starts again, so the finished snapshot always shows the
// project as it was at one moment: that of its last part. A project small enough for one part is
// taken whole by the first call, as it is at that call. A project that keeps changing is still read
// in parts of the same bounded length: the snapshot finishes once the project stays unchanged for
// as long as reading it takes.
#include "kit/document/ZLElementRecord.h"
#include "platform/foundation/JsonValue.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <limits>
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
    // Parts are bounded by time; a count of elements bounds them only when given.
    static constexpr int64_t defaultElementsPerPart = std::numeric_limits<int64_t>::max();
    // How long one part reads at most, beyond the element it is reading.
    static constexpr std::chrono::microseconds defaultTimePerPart{std::chrono::milliseconds(25)};
    static constexpr std::chrono::microseconds unboundedTime = std::chrono::microseconds::max();

    explicit ZLProjectSnapshot(std::shared_ptr<ZLProject> project, int64_t elementsPerPart = defaultElementsPerPart,
                               std::chrono::microseconds timePerPart = defaultTimePerPart);
    ~ZLProjectSnapshot();
    ZLProjectSnapshot(const ZLProjectSnapshot&) = delete;
    ZLProjectSnapshot& operator=(const ZLProjectSnapshot&) = delete;

    // Call on the main thread. Reads the next part; answers whether the snapshot is complete.
    bool takeNextPart();
    bool isComplete() const { return m_complete; }
    // How often the snapshot started again because the project changed.
    int restarts() const { return m_restarts; }
    // How many parts were taken, restarts included.
    int parts() const { return m_parts; }
    // Hands what the snapshot holds of the live project (its elements and animations) to the main
    // thread to let go of there; call on the snapshot's last use off the main thread.
    void releaseLiveReferencesOnMain();

    // --- the finished snapshot, for the copy; on the one thread that uses it
    // What the copy shares with the project, read when the snapshot began.
    struct Shared {
        std::shared_ptr<ZaltroDocument> document;
        std::shared_ptr<ZLProjectPreferences> preferences;
        std::shared_ptr<ImageSetManager> imageSetManager;
        std::shared_ptr<AssetManager> videoManager;
    };
    const Shared& shared() const { return m_shared; }
    // The canvas's element object without its subelements, and each top-level subtree's (put
    // together from the elements read at the first call; std::logic_error before completion).
    platform::JsonObject canvas() const;
    const std::vector<platform::JsonObject>& subtrees() const;
    // The stored values of the canvas without its subelements, and of the elements below it in
    // the tree's order, each before its subelements, with how many it has (none once the
    // subtrees are put together; std::logic_error before completion).
    struct ReadElement {
        ZLElementRecord record;   // without subelements
        std::size_t subelementCount = 0;
    };
    const ZLElementRecord& canvasRecord() const { return m_canvas; }
    const std::vector<ReadElement>& elements() const;
    // The records, moved out of the snapshot (for a copy made once).
    std::vector<ReadElement> takeElements();
    // The subtrees, moved out of the snapshot (for a copy made once).
    std::vector<platform::JsonObject> takeSubtrees();
    // An animation's object without "element_timelines", and its element entries (identifier,
    // entry) in no particular order.
    struct Animation {
        platform::JsonObject head;
        std::vector<std::pair<QString, platform::JsonObject>> entries;
    };
    const std::vector<Animation>& animations() const { return m_animations; }
    // The animations, moved out of the snapshot (for a copy made once).
    std::vector<Animation> takeAnimations() { return std::exchange(m_animations, {}); }
    // The stored forms put together, as the project itself writes them: the canvas's element
    // object with its whole tree, and an animation's object with its elements in identifier order.
    platform::JsonObject canvasObject() const;
    // The canvas's element object with its whole tree, moved out of the snapshot (for a copy made
    // once: nothing of the tree is copied).
    platform::JsonObject takeCanvasObject();
    static platform::JsonObject animationObject(const Animation& animation);

private:
    struct Live;
    class PartClock;

    void start();
    // Each answers whether it read all it has to.
    bool readElements(PartClock& clock);
    bool readAnimations(PartClock& clock);
    void assembleSubtrees() const;

    std::unique_ptr<Live> m_live;
    int64_t m_elementsPerPart;
    std::chrono::microseconds m_timePerPart;
    bool m_started = false;
    bool m_complete = false;
    int m_restarts = 0;
    int m_parts = 0;

    Shared m_shared;
    ZLElementRecord m_canvas;
    // The elements below the canvas in the tree's order (each before its subelements).
    mutable std::vector<ReadElement> m_elements;
    mutable std::vector<platform::JsonObject> m_subtrees;
    mutable bool m_assembled = false;
    std::vector<Animation> m_animations;
};
