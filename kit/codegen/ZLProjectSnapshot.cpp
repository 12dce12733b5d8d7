/*
 * Walks a live project in bounded steps and keeps value records of it, which it later turns into
 * JSON objects. takeNextPart() drives the reading: start() resets the records and cursors, then
 * readElements() and readAnimations() go on from the cursors in m_live, so a part can stop after
 * one item and the next part can resume there. Once m_complete is set, the live project is let go
 * and the accessors open up. The subtrees are put together from the flat element records at the
 * first request, which uses the records up. The take functions empty what they return, so each
 * fits a single use.
 */
#include "kit/codegen/ZLProjectSnapshot.h"

#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLAnimationFile.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ReleaseOnMain.h"

#include <algorithm>
#include <stdexcept>

// What the snapshot reads from, all of it the live project's.
struct ZLProjectSnapshot::Live {
    std::shared_ptr<ZLProject> project;
    uint64_t stamp = 0;
    // The elements whose subelements are being read, the canvas first, each with the index of
    // its next subelement to read.
    struct Level {
        std::shared_ptr<ZLElement> element;
        std::size_t next = 0;
    };
    // An explicit stack instead of recursion, because a part may end at any depth and the next
    // part has to resume there. The shared pointers keep the elements alive between parts.
    std::vector<Level> path;
    // The size of m_animations is the cursor into this list: with 2 animations begun, the next to
    // begin is at index 2.
    std::vector<std::shared_ptr<ZLAnimation>> animations;
    // The animated elements of the animation being read that are still to read.
    std::vector<QString> identifiers;
};

// The bounds of one part: its time and its count of items read.
class ZLProjectSnapshot::PartClock {
public:
    // The clock starts running here, so a new one is made for each part.
    PartClock(int64_t items, std::chrono::microseconds time)
        : m_itemsLeft(items)
        , m_time(time)
        , m_start(std::chrono::steady_clock::now())
    {
    }
    void countItem() { --m_itemsLeft; }
    // Whether the part may read another item.
    bool allowsMore() const
    {
        if (m_itemsLeft <= 0)
            return false;
        // The unbounded time is tested by itself: comparing microseconds::max() with a clock that
        // counts nanoseconds would convert it to the finer unit and overflow.
        return m_time == unboundedTime || std::chrono::steady_clock::now() - m_start < m_time;
    }

private:
    int64_t m_itemsLeft;
    std::chrono::microseconds m_time;
    std::chrono::steady_clock::time_point m_start;
};

// A count below 1 is raised to 1, since a part that may read no item would never bring the
// snapshot forward.
ZLProjectSnapshot::ZLProjectSnapshot(std::shared_ptr<ZLProject> project, int64_t elementsPerPart,
                                     std::chrono::microseconds timePerPart)
    : m_live(std::make_unique<Live>())
    , m_elementsPerPart(std::max<int64_t>(1, elementsPerPart))
    , m_timePerPart(timePerPart)
{
    if (!project || !project->canvas())
        throw std::invalid_argument("an export copy needs a project with a canvas");
    m_live->project = std::move(project);
}

ZLProjectSnapshot::~ZLProjectSnapshot()
{
    // The snapshot may end on a job thread after the document closed: what it holds of the
    // project and of the document (their last references, then) goes on the main thread.
    if (m_live)
        platform::dispatch::releaseOnMain(std::move(m_live));
    platform::dispatch::releaseOnMain(std::move(m_shared));
}

// Runs for the first part and again after a change, so it clears whatever an abandoned pass had
// read. m_started is set last: if anything here throws, the next part begins again from the top.
void ZLProjectSnapshot::start()
{
    Live& live = *m_live;
    const ZLProject& project = *live.project;
    live.stamp = project.editStamp();
    const std::shared_ptr<ZLCanvasElement> canvas = project.canvas();
    // Checked again although the constructor did: the project may have changed between
    // construction and this part.
    if (!canvas)
        throw std::invalid_argument("an export copy needs a project with a canvas");
    m_shared = Shared{project.document(), project.preferences(), project.imageSetManager(), project.videoManager()};
    m_canvas = ZLCanvasSerializer::recordWithoutSubelements(*canvas);
    live.path = {Live::Level{canvas, 0}};
    m_elements.clear();
    // About as many as the project lists (its masks too): the records are not moved as they come.
    m_elements.reserve(std::size_t(project.elementsByIdentifier().size()));
    live.animations.clear();
    if (const std::shared_ptr<ZLAnimationsManager> animations = project.animationsManager())
        live.animations = animations->allAnimations();
    m_animations.clear();
    live.identifiers.clear();
    m_started = true;
}

bool ZLProjectSnapshot::takeNextPart()
{
    // Has to come first: after completion m_live holds no project, so the stamp check below would
    // have nothing to read.
    if (m_complete)
        return true;
    ++m_parts;
    // After a restart the same call goes straight on to start() and reads, so a part that finds a
    // change still makes progress.
    if (m_started && m_live->project->editStamp() != m_live->stamp) {
        // The parts read so far show an older project than the next would: begin again.
        ++m_restarts;
        m_started = false;
    }
    if (!m_started)
        start();
    // Both readers share one clock, and the animations wait until the element tree is finished.
    // When the last element leaves some allowance, the same part goes on with the animations.
    PartClock clock(m_elementsPerPart, m_timePerPart);
    if (!readElements(clock) || !readAnimations(clock))
        return false;
    // Nothing of the live project is needed any more.
    m_live = std::make_unique<Live>();
    m_complete = true;
    return true;
}

// Goes through the tree depth first. With a canvas holding A (with one subelement A1) and B, the
// records come as A with count 1, A1 with 0, B with 0. At one element per part, that takes three
// parts.
bool ZLProjectSnapshot::readElements(PartClock& clock)
{
    std::vector<Live::Level>& path = m_live->path;
    while (!path.empty()) {
        // This reference points into path, and the push_back at the end of the loop may move the
        // vector's storage, so level must not be used after it.
        Live::Level& level = path.back();
        // Finished levels are popped before the clock is asked, so a part whose allowance ends
        // exactly on the last element still sees that the tree is done.
        if (level.next == level.element->subelementCount()) {
            path.pop_back();
            continue;
        }
        if (!clock.allowsMore())
            return false;
        std::shared_ptr<ZLElement> child = level.element->subelementAt(level.next++);
        m_elements.push_back(ReadElement{ZLCanvasSerializer::recordWithoutSubelements(*child), child->subelementCount()});
        clock.countItem();
        if (child->subelementCount() > 0)
            path.push_back(Live::Level{std::move(child), 0});
    }
    return true;
}

// Each turn does one of two things: begins the next animation, reading its head and listing its
// elements, or reads the timelines of one listed element. Both count as an item. The cursors are
// m_animations.size() and live.identifiers.
bool ZLProjectSnapshot::readAnimations(PartClock& clock)
{
    Live& live = *m_live;
    for (;;) {
        // The animation being read is the last one begun, until its identifiers are used up.
        if (live.identifiers.empty()) {
            // Asked before the clock, so that having nothing left to read completes the snapshot
            // even when the part's allowance is used up.
            if (m_animations.size() == live.animations.size())
                return true;
            if (!clock.allowsMore())
                return false;
            const ZLAnimation& animation = *live.animations[m_animations.size()];
            Animation read;
            read.head.insert(QStringLiteral("identifier"), animation.identifier());
            read.head.insert(QStringLiteral("name"), animation.name());
            const auto master = animation.masterKeyframesTimeline();
            // The key is written in either case; a missing or empty master timeline gives it a
            // default JsonValue.
            read.head.insert(QStringLiteral("keyall_timeline"),
                             !master || master->isEmpty() ? platform::JsonValue()
                                                          : platform::JsonValue(ZLAnimationFile::serializeTimeline(*master)));
            // An animation without timelines leaves this list empty, and the next turn simply
            // begins the following animation.
            live.identifiers = animation.identifiersForElementsWithTimelines();
            m_animations.push_back(std::move(read));
            clock.countItem();
            continue;
        }
        if (!clock.allowsMore())
            return false;
        const ZLAnimation& animation = *live.animations[m_animations.size() - 1];
        const QString identifier = std::move(live.identifiers.back());
        live.identifiers.pop_back();
        // An element without timelines, or whose entry comes out empty, adds no entry but is still
        // counted below.
        if (const auto timelines = animation.timelinesForElementIdentifier(identifier)) {
            platform::JsonObject entry = ZLAnimationFile::serializeElementTimelines(*timelines);
            if (!entry.empty())
                m_animations.back().entries.emplace_back(identifier, std::move(entry));
        }
        clock.countItem();
    }
}

platform::JsonObject ZLProjectSnapshot::canvas() const
{
    if (!m_complete)
        throw std::logic_error("the snapshot is not complete");
    return ZLCanvasSerializer::serialize(m_canvas);
}

const std::vector<ZLProjectSnapshot::ReadElement>& ZLProjectSnapshot::elements() const
{
    if (!m_complete)
        throw std::logic_error("the snapshot is not complete");
    return m_elements;
}

// elements() is called for its completeness check. Afterwards the snapshot has no element records,
// so a later subtrees() would find nothing to put together: use one or the other.
std::vector<ZLProjectSnapshot::ReadElement> ZLProjectSnapshot::takeElements()
{
    elements();
    return std::exchange(m_elements, {});
}

const std::vector<platform::JsonObject>& ZLProjectSnapshot::subtrees() const
{
    if (!m_complete)
        throw std::logic_error("the snapshot is not complete");
    if (!m_assembled)
        assembleSubtrees();
    return m_subtrees;
}

// m_assembled stays true after the move, so a second call returns an empty list instead of
// assembling again.
std::vector<platform::JsonObject> ZLProjectSnapshot::takeSubtrees()
{
    subtrees();
    return std::exchange(m_subtrees, {});
}

// Rebuilds the tree from the flat records by their counts alone. For A (1), A1 (0), B (0): A is
// opened with one to come; A1 is finished and goes to A, whose count drops to 0; A gets its
// "subelements" and, with nothing left open, becomes top-level; B follows it directly. This relies
// on the records standing in the order readElements() made them.
void ZLProjectSnapshot::assembleSubtrees() const
{
    // An element whose subelements are still being put together, and how many are still to come.
    struct Open {
        platform::JsonObject object;
        std::size_t left;
        platform::JsonArray subelements;
    };
    std::vector<Open> open;
    std::vector<platform::JsonObject> topLevel;
    for (const ReadElement& read : m_elements) {
        platform::JsonObject object = ZLCanvasSerializer::serialize(read.record);
        if (read.subelementCount > 0) {
            open.push_back(Open{std::move(object), read.subelementCount, {}});
            open.back().subelements.reserve(read.subelementCount);
            continue;
        }
        // A finished element goes to its parent, which may then be finished too.
        platform::JsonObject done = std::move(object);
        // One finished element can finish a whole chain of ancestors, so this climbs until a
        // parent still waits for more or no parent is open.
        for (;;) {
            if (open.empty()) {
                topLevel.push_back(std::move(done));
                break;
            }
            // Valid only until pop_back(), which is why the parent's object is moved out first.
            Open& parent = open.back();
            parent.subelements.push_back(std::move(done));
            if (--parent.left > 0)
                break;
            parent.object.insert(QStringLiteral("subelements"), std::move(parent.subelements));
            done = std::move(parent.object);
            open.pop_back();
        }
    }
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<ReadElement>().swap(m_elements);
    m_subtrees = std::move(topLevel);
    m_assembled = true;
}

// Leaves m_live null, which the destructor allows for. An unfinished snapshot cannot take another
// part after this, since takeNextPart() reads through m_live.
void ZLProjectSnapshot::releaseLiveReferencesOnMain()
{
    if (m_live)
        platform::dispatch::releaseOnMain(std::move(m_live));
}

// Copies the subtrees and leaves them in the snapshot, so it can be called repeatedly, unlike
// takeCanvasObject().
platform::JsonObject ZLProjectSnapshot::canvasObject() const
{
    platform::JsonObject canvas = this->canvas();
    canvas.insert(QStringLiteral("subelements"), platform::JsonArray(subtrees().begin(), subtrees().end()));
    return canvas;
}

platform::JsonObject ZLProjectSnapshot::takeCanvasObject()
{
    std::vector<platform::JsonObject> subtrees = takeSubtrees();
    platform::JsonArray subelements;
    subelements.reserve(subtrees.size());
    for (platform::JsonObject& subtree : subtrees)
        subelements.push_back(std::move(subtree));
    platform::JsonObject canvas = this->canvas();
    canvas.insert(QStringLiteral("subelements"), std::move(subelements));
    return canvas;
}

platform::JsonObject ZLProjectSnapshot::animationObject(const Animation& animation)
{
    // Pointers are sorted instead of the pairs, so the const animation stays as it is and no JSON
    // object is moved. Sorting by identifier makes the result independent of the order in which
    // the entries were read.
    std::vector<const std::pair<QString, platform::JsonObject>*> entries;
    entries.reserve(animation.entries.size());
    for (const auto& entry : animation.entries)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    platform::JsonObject elementTimelines;
    for (const auto* entry : entries) {
        // Asked for each entry, so a cancelled job stops within a long animation; the exception
        // leaves the snapshot unchanged.
        platform::throwIfCancelled();
        elementTimelines.insert(entry->first, entry->second);
    }
    platform::JsonObject json = animation.head;
    json.insert(QStringLiteral("element_timelines"), std::move(elementTimelines));
    return json;
}
