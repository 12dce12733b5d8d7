/*
 * Builds a bundle's one-line text form by filling a template with the animation's name, the
 * duration in seconds and the variant's label.
 */
#include "kit/codegen/ZLAnimationExportBundle.h"

#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/timelines/ZLAnimation.h"

QString ZLAnimationExportBundle::labelForType(ZLAnimationExportBundleType type)
{
    switch (type) {
    case ZLAnimationExportBundleType::SingleFrameState:
        return QStringLiteral("singleFrameState");
    case ZLAnimationExportBundleType::StandardAnimation:
        return QStringLiteral("standardAnimation");
    case ZLAnimationExportBundleType::FrameSlicedAnimation:
        return QStringLiteral("frameSlicedAnimation");
    case ZLAnimationExportBundleType::PngGeneratorAnimation:
        return QStringLiteral("pngGeneratorAnimation");
    case ZLAnimationExportBundleType::Reversed:
        return QStringLiteral("reversed");
    }
    // Reached only by a value outside the enumerators, such as a cast number.
    return QString();
}

QString ZLAnimationExportBundle::description() const
{
    // A bundle without an animation gets a null name. Dividing by 1000.0 keeps the fraction: 1250
    // ms gives 1.25, where integer division would give 1.
    return ZLCodeTemplate::fill("<AniExpBundle %@ duration:%0.2fs(%@)>",
                                {animation ? animation->name() : QString(), durationInMS / 1000.0, labelForType(type)});
}
