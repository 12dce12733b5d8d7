#include "kit/canvas/NullActions.h"

std::shared_ptr<const QStringList> nullLayerActions()
{
    static const std::shared_ptr<const QStringList> actions = std::make_shared<const QStringList>(QStringList{
        QStringLiteral("onOrderIn"), QStringLiteral("onOrderOut"), QStringLiteral("sublayers"),
        QStringLiteral("contents"), QStringLiteral("contentsScale"), QStringLiteral("bounds"),
        QStringLiteral("opacity"), QStringLiteral("position"), QStringLiteral("anchorPoint"),
        QStringLiteral("transform.scale.x"), QStringLiteral("transform.scale.y"), QStringLiteral("transform"),
        QStringLiteral("transform.rotation.z"), QStringLiteral("frame"), QStringLiteral("zPosition"),
        QStringLiteral("borderWidth"), QStringLiteral("lineWidth"), QStringLiteral("path"),
        QStringLiteral("fillColor"), QStringLiteral("lineDashPattern"), QStringLiteral("lineDashPhase"),
        QStringLiteral("backgroundColor"), QStringLiteral("cornerRadius"), QStringLiteral("transition"),
        QStringLiteral("mask"), QStringLiteral("strokeColor"), QStringLiteral("string"),
        QStringLiteral("font"), QStringLiteral("fontSize"), QStringLiteral("foregroundColor"),
        QStringLiteral("alignmentMode")});
    return actions;
}
