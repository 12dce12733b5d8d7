/*
 * Builds a detached project from a snapshot, for an export run to work on. The public overloads
 * end in one private copy, which creates the project and has fill load it: shared managers first,
 * then the canvas tree, the identifier table and finally the animations. Subtrees travel as JSON
 * and are put back into the canvas object before it is read. Cancellation or failure leaves by
 * exception, and the half-built project is released on the way.
 */
#include "kit/codegen/ZLProjectExportCopier.h"

#include "kit/codegen/ZLReleaseApart.h"

#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/UndoManager.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Masks are included, so they can be looked up like other elements. If two elements share an
// identifier, the later one in the walk replaces the earlier.
QHash<QString, ZLProject::ElementPtr> identifierTable(const ZLCanvasElement& canvas)
{
    QHash<QString, ZLProject::ElementPtr> table;
    for (const ZLProject::ElementPtr& element : canvas.elementAndAllDescendantsIncludingMasks()) {
        platform::throwIfCancelled();
        table.insert(element->identifier(), element);
    }
    return table;
}

} // namespace

ZLExportCopy ZLProjectExportCopier::copy(const std::shared_ptr<ZLProject>& project)
{
    // With no limit on count or time, a single part is meant to take in the whole project; if it
    // did not, the overload called below would throw.
    ZLProjectSnapshot snapshot(project, std::numeric_limits<int64_t>::max(), ZLProjectSnapshot::unboundedTime);
    snapshot.takeNextPart();
    return copy(std::move(snapshot));
}

ZLExportCopy ZLProjectExportCopier::copy(const ZLProjectSnapshot& snapshot)
{
    if (!snapshot.isComplete())
        throw std::invalid_argument("an export copy needs a complete snapshot");
    // The subtrees are copied here, so the caller's snapshot stays complete and can be used again.
    return copy(snapshot, platform::JsonArray(snapshot.subtrees().begin(), snapshot.subtrees().end()));
}

ZLExportCopy ZLProjectExportCopier::copy(ZLProjectSnapshot&& snapshot)
{
    if (!snapshot.isComplete())
        throw std::invalid_argument("an export copy needs a complete snapshot");
    // Moves the subtrees out instead of copying them. The rest of the snapshot is still read by
    // fill, so it must stay alive until the copy returns.
    std::vector<platform::JsonObject> subtrees = snapshot.takeSubtrees();
    return copy(snapshot, platform::JsonArray(std::make_move_iterator(subtrees.begin()), std::make_move_iterator(subtrees.end())));
}

ZLExportCopy ZLProjectExportCopier::copy(const ZLProjectSnapshot& snapshot, platform::JsonArray subtrees)
{
    std::shared_ptr<ZLProject> copied = ZLProject::create();
    try {
        fill(*copied, snapshot, std::move(subtrees));
    } catch (...) {
        // A cancelled (or failed) copy is let go of without holding up the report.
        zl_releaseApart(std::move(copied));
        throw;
    }
    return ZLExportCopy(copied);
}

void ZLProjectExportCopier::fill(ZLProject& copied, const ZLProjectSnapshot& snapshot, platform::JsonArray subtrees)
{
    // Requires that a shared_ptr already owns the project, which create() has seen to.
    const std::shared_ptr<ZLProject> self = copied.shared_from_this();
    // The copy is used on the job's thread and is nobody's document.
    copied.makeDetachedCopy();
    // Edits of an export run are never undone: the copy records none.
    copied.undoManager()->disableUndoRegistration();
    const ZLProjectSnapshot::Shared& shared = snapshot.shared();
    copied.setDocument(shared.document);
    copied.setPreferences(shared.preferences);
    copied.setImageSetManager(shared.imageSetManager);
    copied.setVideoManager(shared.videoManager);

    platform::JsonObject canvasObject = snapshot.canvas();
    canvasObject.insert(QStringLiteral("subelements"), std::move(subtrees));
    std::shared_ptr<ZLElement> read;
    {
        // The stored forms are let go of apart, also when the reading stops at a cancel.
        const auto release = qScopeGuard([&canvasObject] { zl_releaseApart(std::move(canvasObject)); });
        read = ZLCanvasSerializer::deserialize(canvasObject);
    }
    auto canvas = std::dynamic_pointer_cast<ZLCanvasElement>(read);
    // Catches both a null result and an element that isn't a canvas.
    if (!canvas)
        throw std::invalid_argument("the project's canvas could not be copied");
    copied.setCanvas(canvas);
    canvas->setProject(self);
    platform::throwIfCancelled();
    // The table is set before the animations are read, since they are deserialized against this
    // project.
    copied.setElementsByIdentifier(identifierTable(*canvas));

    const std::shared_ptr<ZLAnimationsManager> animations = ZLAnimationsManager::create(self);
    copied.setAnimationsManager(animations);
    for (const ZLProjectSnapshot::Animation& animation : snapshot.animations()) {
        platform::JsonObject stored = ZLProjectSnapshot::animationObject(animation);
        std::shared_ptr<ZLAnimation> made;
        {
            // Released after each animation, so stored forms don't pile up over the loop.
            const auto release = qScopeGuard([&stored] { zl_releaseApart(std::move(stored)); });
            made = ZLAnimation::deserialize(stored, self);
        }
        animations->addAnimation(made);
        platform::throwIfCancelled();
    }
}
