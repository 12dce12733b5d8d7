/*
 * Builds the class registry on the first call of registry() and hands out that same one
 * afterwards. Three decoders are registered under the legacy record names, and the names found in
 * archives are then mapped onto them.
 */
#include "kit/document/legacy/LegacyArchives.h"

#include "kit/document/legacy/MockAnimation.h"
#include "kit/document/legacy/MockZLElement.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace LegacyArchives {

namespace {

platform::KeyedClassRegistry& makeRegistry()
{
    // Static, so that the reference returned here stays valid after the call.
    static platform::KeyedClassRegistry registry;
    registry.registerClass(elementClassName, [](platform::KeyedUnarchiver& coder) {
        return std::make_shared<MockZLElement>(coder);
    });
    // Unlike the element decoder, this one and the keyframe one may give null, for a record they
    // refuse.
    registry.registerClass(timelineClassName, [](platform::KeyedUnarchiver& coder) {
        return MockTimeline::decode(coder);
    });
    registry.registerClass(keyframeClassName, [](platform::KeyedUnarchiver& coder) {
        return MockKeyframe::decode(coder);
    });
    for (const char* archivedName : {"ZLElement", "ZaltroKit.ZLCanvasElement", "ZaltroKit.ZLGroupElement",
                                     "ZaltroKit.ZLImageElement", "ZaltroKit.ZLTextElement"})
        registry.setClassForArchivedName(elementClassName, QLatin1String(archivedName));
    registry.setClassForArchivedName(timelineClassName, QStringLiteral("ZLKeyedPropertyTimeline"));
    registry.setClassForArchivedName(keyframeClassName, QStringLiteral("ZLPropertyKeyframe"));
    return registry;
}

} // namespace

const platform::KeyedClassRegistry& registry()
{
    // The static reference makes makeRegistry() run once, so nothing is registered twice.
    static platform::KeyedClassRegistry& shared = makeRegistry();
    return shared;
}

} // namespace LegacyArchives
