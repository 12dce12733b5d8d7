#pragma once
// How the export sheet's tabs reach its live preview: clipping, playing single animations, and
// the two media exports of one animation.
#include "app/ui/support/ZLDWeakDelegate.h"

#include <QString>
#include <cstdint>
#include <memory>

class ZLAnimation;

class ExportAnimationPreviewer : public ZLDDelegateLifetime {
public:
    virtual bool masksToBounds() const = 0;
    virtual void setMasksToBounds(bool masks) = 0;
    virtual void play(const std::shared_ptr<ZLAnimation>& animation) = 0;
    virtual void stop(const std::shared_ptr<ZLAnimation>& animation) = 0;
    // `to`: the destination folder.
    virtual void exportVideo(const std::shared_ptr<ZLAnimation>& animation, const QString& to) = 0;
    virtual void exportImageSequence(const std::shared_ptr<ZLAnimation>& animation, int64_t fps, const QString& to) = 0;
};
