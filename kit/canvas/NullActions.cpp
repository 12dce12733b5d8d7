/*
 * Builds two action tables from one ordered key list, each mapping a leading run of the keys to
 * null values. Both accessors go through the same builder and differ only in how many keys they
 * ask for, so the order of the list decides what the shorter table holds. A key added among the
 * first 25 pushes "mask" out of that table unless kEditorKeyCount grows with it.
 */
#include "kit/canvas/NullActions.h"

namespace {

// Keys 1 to 25 are shared by both tables; 26 is a shape-layer key, 27 to 31 are text-layer keys.
constexpr qsizetype kEditorKeyCount = 25;

std::shared_ptr<const platform::LayerActions> tableOfFirstKeys(qsizetype count)
{
    auto table = std::make_shared<platform::LayerActions>();
    const QStringList& keys = nullLayerActionKeys();
    // The second bound keeps the index inside the list when `count` is larger than it. With a
    // count of 25 the last key inserted is keys[24], "mask".
    for (qsizetype i = 0; i < count && i < keys.size(); ++i)
        table->insert(keys[i], QVariant());
    return table;
}

} // namespace

const QStringList& nullLayerActionKeys()
{
    static const QStringList keys{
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
        QStringLiteral("alignmentMode")};
    return keys;
}

std::shared_ptr<const platform::LayerActions> nullLayerActions()
{
    static const std::shared_ptr<const platform::LayerActions> table = tableOfFirstKeys(nullLayerActionKeys().size());
    return table;
}

std::shared_ptr<const platform::LayerActions> editorNullLayerActions()
{
    // The initialiser runs once, and concurrent first callers wait for it.
    static const std::shared_ptr<const platform::LayerActions> table = tableOfFirstKeys(kEditorKeyCount);
    return table;
}
