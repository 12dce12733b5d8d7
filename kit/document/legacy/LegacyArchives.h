#pragma once
// The class registry of the archives that packages of formats 14 to 18 hold. Their element,
// timeline and keyframe records decode as the read-only legacy records; the registry is
// private to these archives, so no other archive reader is affected by the name mappings.
#include "platform/foundation/KeyedClassRegistry.h"

#include <QString>
#include <QStringList>

namespace LegacyArchives {

inline const QString elementClassName = QStringLiteral("MockZLElement");
inline const QString timelineClassName = QStringLiteral("MockTimeline");
inline const QString keyframeClassName = QStringLiteral("MockKeyframe");

// "ZLElement", "ZaltroKit.ZLCanvasElement", "ZaltroKit.ZLGroupElement",
// "ZaltroKit.ZLImageElement" and "ZaltroKit.ZLTextElement" decode as MockZLElement;
// "ZLKeyedPropertyTimeline" as MockTimeline; "ZLPropertyKeyframe" as MockKeyframe.
const platform::KeyedClassRegistry& registry();

} // namespace LegacyArchives
