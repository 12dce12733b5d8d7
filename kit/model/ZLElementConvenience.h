#pragma once
// One-call answers about elements, animations and media times: values as the user currently
// sees them (setup values in setup mode, values at the playhead in animate mode), stamping a
// property's current value as a keyframe, walks up the tree, media time conversions and the
// script identifier of an animation.
//
// The smart accessors answer setup values whenever no playhead is reachable: an element
// without project, or a project without document or time manager.
#include "platform/av/MediaTime.h"

#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class ImageSet;
class ZLAnimation;
class ZLElement;
class ZLImageElement;

namespace ZLElementConvenience {

// --- smart accessors
QPointF smartScale(const ZLElement& element);
double smartZRotation(const ZLElement& element);
double smartOpacity(const ZLElement& element);
QPointF smartPosition(const ZLElement& element);
// The position in setup mode, the offset from it at the playhead in animate mode.
QPointF smartPositionOrTranslation(const ZLElement& element);
// The offset at the playhead; (0, 0) — no offset — in setup mode.
QPointF smartTranslation(const ZLElement& element);
double smartNetRotation(const ZLElement& element);
QPointF smartNetScale(const ZLElement& element);
std::shared_ptr<ImageSet> smartImageSet(const ZLImageElement& element);
// The setup opacity in setup mode, a keyframe at the playhead in animate mode; nothing in
// animate mode when no playhead is reachable.
void setSmartOpacity(ZLElement& element, double opacity, bool liveRecorded);

// --- stamping: the value each named timeline has at the time becomes a keyframe there.
// Nothing in setup mode.
void stampImageSourceAtTime(ZLElement& element, int32_t timeInMS);
void stampScaleAtTime(ZLElement& element, int32_t timeInMS);
void stampRotationAtTime(ZLElement& element, int32_t timeInMS);
void stampTranslationAtTime(ZLElement& element, int32_t timeInMS);
void stampOpacityAtTime(ZLElement& element, int32_t timeInMS);
void stampChildrenZOrderAtTime(ZLElement& element, int32_t timeInMS);

// --- tree walks
// Ancestors below the canvas, outermost first, ending with the direct parent.
std::vector<std::shared_ptr<ZLElement>> ancestorsToCanvas(const ZLElement& element);
// Whether `root` reaches the element through children and masks: false once the element or an
// element above it has left its parent.
bool liesWithin(const ZLElement& element, const ZLElement& root);
// The element, or for a locked one its nearest unlocked ancestor below the canvas; null when
// there is none, and for the canvas.
std::shared_ptr<ZLElement> nonLockedElementToHandle(ZLElement& element);

// --- media time
// Seconds; 0 for an invalid time, +inf for positive infinity.
double asTimeInterval(const platform::MediaTime& time);
// Milliseconds truncated toward zero; 0 for an invalid time; clamped to the Int32 range
// (positive infinity gives the largest count).
int32_t inMS(const platform::MediaTime& time);

// --- animation
// The animation's name as a script identifier for the web export.
QString gsap_codeFriendlyName(const ZLAnimation& animation);

} // namespace ZLElementConvenience
