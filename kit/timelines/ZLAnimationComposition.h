#pragma once
// A playable composition of one animation: the canvas tree as plain layers carrying the
// animation, over the canvas video (or a blank video as long as the animation).
#include <memory>

class QFAVComposition;
class ZLAnimation;

// An empty composition when the animation's project is gone. Otherwise the canvas element's
// preview package, centred in a layer of the canvas size, plays the animation from time zero;
// the composition lasts the animation's export duration, or as long as the canvas video when
// that is longer.
std::shared_ptr<QFAVComposition> createQFAVComposition(const ZLAnimation& animation);
