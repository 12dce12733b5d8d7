/*
 * Maps each keyed property to the names and value kind used for it in generated code, through a
 * constant table indexed by the enum's number.
 */
#include "kit/codegen/ZLCodePropertyTable.h"

namespace {

using K = ZLKeyedPropertyType;
using V = ZLCodeProperty::Value;

// Row order must equal the numeric order of ZLKeyedPropertyType, because the lookup never compares
// the type stored in a row. A row added out of place shifts every later property.
const ZLCodeProperty properties[] = {
    {K::ImageContents, "ImageContents", "contents", "contents", "", nullptr, "", V::Image, true},
    {K::Opacity, "Opacity", "opacity", "opacity", "__root", "opacity", "Opacity", V::Number, true},
    {K::Rotation, "Rotation", "transform.rotation.z", "transform.rotation.z", "__root", "transform.rotation.z", "Rotate",
     V::Number, true},
    {K::ChildrenZPositions, "", "", "", "__root", nullptr, "", V::ChildOrder, false},
    {K::XScale, "ScaleX", "transform.scale.x", "transform.scale.x", "__xScale", "transform.scale.x", "XScale", V::Number,
     true},
    {K::YScale, "ScaleY", "transform.scale.y", "transform.scale.y", "__yScale", "transform.scale.y", "YScale", V::Number,
     true},
    {K::XPosition, "TranslationX", "transform.translation.x", "position.x", "__root", "transform.translation.x", "X",
     V::Number, true},
    {K::YPosition, "TranslationY", "transform.translation.y", "position.y", "__root", "transform.translation.y", "Y",
     V::Number, true},
    {K::ZPosition, "ZPosition", "zPosition", "zPosition", "__root", nullptr, "", V::Number, true},
    {K::KeyAll, "", "", "", "", nullptr, "", V::None, false},
};

} // namespace

const ZLCodeProperty& zlCodeProperty(ZLKeyedPropertyType type)
{
    const int32_t index = int32_t(type);
    // With ten rows, 0 to 9 index directly; -1 or 10 gets the last row, so KeyAll with its None
    // value must stay last.
    if (index < 0 || index >= int32_t(std::size(properties)))
        return properties[std::size(properties) - 1];
    return properties[index];
}
