// The shared null-actions tables: their keys, their order, and that every user gets one object.
#include "kit/canvas/NullActions.h"
#include "kit/model/ZLGeometryFunctions.h"

#include <gtest/gtest.h>


namespace {

// Fixes the contents of the shared null-action tables, so that adding, dropping or moving a key
// fails here. The full table is checked against a literal key list, and the editor's smaller table
// is then checked against that same list by position.
TEST(NullActionsTest, ThirtyOneKeysInBuildOrderAllWithoutAction)
{
    const QStringList expected{
        "onOrderIn", "onOrderOut", "sublayers", "contents", "contentsScale", "bounds", "opacity", "position",
        "anchorPoint", "transform.scale.x", "transform.scale.y", "transform", "transform.rotation.z", "frame",
        "zPosition", "borderWidth", "lineWidth", "path", "fillColor", "lineDashPattern", "lineDashPhase",
        "backgroundColor", "cornerRadius", "transition", "mask", "strokeColor", "string", "font", "fontSize",
        "foregroundColor", "alignmentMode"};
    EXPECT_EQ(nullLayerActionKeys(), expected);
    const auto table = nullLayerActions();
    ASSERT_TRUE(table);
    // Together with the loop below, the size rules out extra keys.
    EXPECT_EQ(table->size(), 31);
    for (const QString& key : expected) {
        // Presence comes first, because looking up a missing key gives a default value that could
        // pass for null too.
        ASSERT_TRUE(table->contains(key)) << key.toStdString();
        EXPECT_TRUE(table->value(key).isNull()) << key.toStdString();
    }
    EXPECT_EQ(nullLayerActions(), table) << "one table for the whole process";
}

TEST(NullActionsTest, TheEditorTableLacksTheStrokeAndTextKeys)
{
    const auto editor = editorNullLayerActions();
    EXPECT_EQ(editor->size(), 25);
    EXPECT_EQ(ZLLayerNullActions(), editor);
    for (const QString& key : nullLayerActionKeys()) {
        // The editor has the keys at positions 0 to 24, ending with "mask"; "strokeColor" at 25 is
        // the first one it lacks. Reordering the list therefore changes what this expects.
        EXPECT_EQ(editor->contains(key), nullLayerActionKeys().indexOf(key) < 25) << key.toStdString();
    }
    EXPECT_FALSE(editor->contains(QStringLiteral("strokeColor")));
    EXPECT_FALSE(editor->contains(QStringLiteral("string")));
    EXPECT_TRUE(editor->contains(QStringLiteral("mask")));
}

} // namespace
