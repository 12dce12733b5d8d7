#include "kit/codegen/ZLProjectExportCopier.h"

#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/UndoManager.h"

#include <QHash>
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
    if (!project || !project->canvas())
        throw std::invalid_argument("an export copy needs a project with a canvas");

    std::shared_ptr<ZLProject> copied = ZLProject::create();
    // Edits of an export run are never undone: the copy records none.
    copied->undoManager()->disableUndoRegistration();
    copied->setDocument(project->document());
    copied->setPreferences(project->preferences());
    copied->setImageSetManager(project->imageSetManager());
    copied->setVideoManager(project->videoManager());

    auto canvas = std::dynamic_pointer_cast<ZLCanvasElement>(
        ZLCanvasSerializer::deserialize(ZLCanvasSerializer::serialize(*project->canvas())));
    if (!canvas)
        throw std::invalid_argument("the project's canvas could not be copied");
    copied->setCanvas(canvas);
    canvas->setProject(copied);
    copied->setElementsByIdentifier(identifierTable(*canvas));

    const std::shared_ptr<ZLAnimationsManager> animations = ZLAnimationsManager::create(copied);
    copied->setAnimationsManager(animations);
    if (const std::shared_ptr<ZLAnimationsManager> source = project->animationsManager()) {
        for (const std::shared_ptr<ZLAnimation>& animation : source->allAnimations())
            animations->addAnimation(ZLAnimation::deserialize(animation->serialize(), copied));
    }
    return ZLExportCopy(copied);
}
