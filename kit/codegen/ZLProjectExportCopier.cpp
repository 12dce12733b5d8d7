#include "kit/codegen/ZLProjectExportCopier.h"

#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/UndoManager.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

QHash<QString, ZLProject::ElementPtr> identifierTable(const ZLCanvasElement& canvas)
{
    QHash<QString, ZLProject::ElementPtr> table;
    for (const ZLProject::ElementPtr& element : canvas.elementAndAllDescendantsIncludingMasks())
        table.insert(element->identifier(), element);
    return table;
}

} // namespace

ZLExportCopy ZLProjectExportCopier::copy(const std::shared_ptr<ZLProject>& project)
{
    ZLProjectSnapshot snapshot(project, std::numeric_limits<int64_t>::max());
    snapshot.takeNextPart();
    return copy(snapshot);
}

ZLExportCopy ZLProjectExportCopier::copy(const ZLProjectSnapshot& snapshot)
{
    if (!snapshot.isComplete())
        throw std::invalid_argument("an export copy needs a complete snapshot");

    std::shared_ptr<ZLProject> copied = ZLProject::create();
    // Edits of an export run are never undone: the copy records none.
    copied->undoManager()->disableUndoRegistration();
    const ZLProjectSnapshot::Shared& shared = snapshot.shared();
    copied->setDocument(shared.document);
    copied->setPreferences(shared.preferences);
    copied->setImageSetManager(shared.imageSetManager);
    copied->setVideoManager(shared.videoManager);

    auto canvas = std::dynamic_pointer_cast<ZLCanvasElement>(ZLCanvasSerializer::deserialize(snapshot.canvasObject()));
    if (!canvas)
        throw std::invalid_argument("the project's canvas could not be copied");
    copied->setCanvas(canvas);
    canvas->setProject(copied);
    copied->setElementsByIdentifier(identifierTable(*canvas));

    const std::shared_ptr<ZLAnimationsManager> animations = ZLAnimationsManager::create(copied);
    copied->setAnimationsManager(animations);
    for (const ZLProjectSnapshot::Animation& animation : snapshot.animations())
        animations->addAnimation(ZLAnimation::deserialize(ZLProjectSnapshot::animationObject(animation), copied));
    return ZLExportCopy(copied);
}
