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

#include <algorithm>
#include <stdexcept>

namespace {

int64_t subtreeSize(const ZLElement& element)
{
    int64_t size = 1;
    for (std::size_t i = 0; i < element.subelementCount(); ++i)
        size += subtreeSize(*element.subelementAt(i));
    return size;
}

} // namespace

// What the snapshot reads from, all of it the live project's.
struct ZLProjectSnapshot::Live {
    std::shared_ptr<ZLProject> project;
    uint64_t stamp = 0;
    std::vector<std::shared_ptr<ZLElement>> topLevel;
    std::vector<std::shared_ptr<ZLAnimation>> animations;
    // The animated elements of the animation being read.
    std::vector<QString> identifiers;
};

ZLProjectSnapshot::ZLProjectSnapshot(std::shared_ptr<ZLProject> project, int64_t elementsPerPart)
    : m_live(std::make_unique<Live>())
    , m_elementsPerPart(std::max<int64_t>(1, elementsPerPart))
{
    if (!project || !project->canvas())
        throw std::invalid_argument("an export copy needs a project with a canvas");
    m_live->project = std::move(project);
}

ZLProjectSnapshot::~ZLProjectSnapshot() = default;

void ZLProjectSnapshot::start()
{
    Live& live = *m_live;
    const ZLProject& project = *live.project;
    live.stamp = project.editStamp();
    const std::shared_ptr<ZLCanvasElement> canvas = project.canvas();
    if (!canvas)
        throw std::invalid_argument("an export copy needs a project with a canvas");
    m_shared = Shared{project.document(), project.preferences(), project.imageSetManager(), project.videoManager()};
    m_canvas = ZLCanvasSerializer::serializeWithoutSubelements(*canvas);
    live.topLevel = canvas->subelements();
    m_subtrees.clear();
    m_subtrees.reserve(live.topLevel.size());
    live.animations.clear();
    if (const std::shared_ptr<ZLAnimationsManager> animations = project.animationsManager())
        live.animations = animations->allAnimations();
    m_animations.clear();
    live.identifiers.clear();
    m_started = true;
}

bool ZLProjectSnapshot::takeNextPart()
{
    if (m_complete)
        return true;
    if (m_started && m_live->project->editStamp() != m_live->stamp) {
        // The parts read so far show an older project than the next would: begin again.
        ++m_restarts;
        m_started = false;
    }
    if (!m_started)
        start();
    const bool whole = m_restarts >= maximumRestarts;
    const int64_t left = readSubtrees(m_elementsPerPart, whole);
    if (m_subtrees.size() < m_live->topLevel.size())
        return false;
    readAnimations(left, whole);
    if (m_animations.size() < m_live->animations.size() || !m_live->identifiers.empty())
        return false;
    // Nothing of the live project is needed any more.
    m_live = std::make_unique<Live>();
    m_complete = true;
    return true;
}

int64_t ZLProjectSnapshot::readSubtrees(int64_t budget, bool whole)
{
    const std::vector<std::shared_ptr<ZLElement>>& topLevel = m_live->topLevel;
    while (m_subtrees.size() < topLevel.size() && (whole || budget > 0)) {
        const ZLElement& child = *topLevel[m_subtrees.size()];
        m_subtrees.push_back(ZLCanvasSerializer::serialize(child));
        budget -= subtreeSize(child);
    }
    return budget;
}

int64_t ZLProjectSnapshot::readAnimations(int64_t budget, bool whole)
{
    Live& live = *m_live;
    while (whole || budget > 0) {
        // The animation being read is the last one begun, until its identifiers are used up.
        if (live.identifiers.empty()) {
            if (m_animations.size() == live.animations.size())
                break;
            const ZLAnimation& animation = *live.animations[m_animations.size()];
            Animation read;
            read.head.insert(QStringLiteral("identifier"), animation.identifier());
            read.head.insert(QStringLiteral("name"), animation.name());
            const auto master = animation.masterKeyframesTimeline();
            read.head.insert(QStringLiteral("keyall_timeline"),
                             !master || master->isEmpty() ? platform::JsonValue()
                                                          : platform::JsonValue(ZLAnimationFile::serializeTimeline(*master)));
            live.identifiers = animation.identifiersForElementsWithTimelines();
            m_animations.push_back(std::move(read));
            --budget;
            if (live.identifiers.empty())
                continue;
        }
        const ZLAnimation& animation = *live.animations[m_animations.size() - 1];
        Animation& read = m_animations.back();
        while (!live.identifiers.empty() && (whole || budget > 0)) {
            const QString identifier = std::move(live.identifiers.back());
            live.identifiers.pop_back();
            if (const auto timelines = animation.timelinesForElementIdentifier(identifier)) {
                platform::JsonObject entry = ZLAnimationFile::serializeElementTimelines(*timelines);
                if (!entry.empty())
                    read.entries.emplace_back(identifier, std::move(entry));
            }
            --budget;
        }
    }
    return budget;
}

void ZLProjectSnapshot::releaseLiveReferencesOnMain()
{
    if (!m_live)
        return;
    platform::dispatch::mainAsync([live = std::shared_ptr<Live>(std::move(m_live))] {});
}

platform::JsonObject ZLProjectSnapshot::canvasObject() const
{
    platform::JsonObject canvas = m_canvas;
    canvas.insert(QStringLiteral("subelements"), platform::JsonArray(m_subtrees.begin(), m_subtrees.end()));
    return canvas;
}

platform::JsonObject ZLProjectSnapshot::animationObject(const Animation& animation)
{
    std::vector<const std::pair<QString, platform::JsonObject>*> entries;
    entries.reserve(animation.entries.size());
    for (const auto& entry : animation.entries)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    platform::JsonObject elementTimelines;
    for (const auto* entry : entries) {
        platform::throwIfCancelled();
        elementTimelines.insert(entry->first, entry->second);
    }
    platform::JsonObject json = animation.head;
    json.insert(QStringLiteral("element_timelines"), std::move(elementTimelines));
    return json;
}
