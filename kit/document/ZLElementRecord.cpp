/*
 * Compares and duplicates element records, each one a tree of subelements with an optional mask.
 * Both operations recurse from an element into its subelements and then into its mask. The
 * comparison stops at the first difference and goes from the element's own values to the subtrees.
 * Both name the fields by hand, so a field added to the record has to be added to both.
 */
#include "kit/document/ZLElementRecord.h"

#include <bit>
#include <cstdint>

namespace {

// Compares bit patterns because == would call 0 and -0 equal and a NaN different from itself; here
// two NaNs with the same bits are the same.
bool sameNumber(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Goes coordinate by coordinate because QPointF's own == is fuzzy and lets tiny differences pass;
// QSizeF's is too.
bool samePoint(const QPointF& a, const QPointF& b) { return sameNumber(a.x(), b.x()) && sameNumber(a.y(), b.y()); }

bool sameSize(const QSizeF& a, const QSizeF& b) { return sameNumber(a.width(), b.width()) && sameNumber(a.height(), b.height()); }

bool sameColor(const platform::Color& a, const platform::Color& b)
{
    return sameNumber(a.red, b.red) && sameNumber(a.green, b.green) && sameNumber(a.blue, b.blue) && sameNumber(a.alpha, b.alpha);
}

// The alternative held by the visited record picks the overload, and get_if gives null when
// `other` holds a different one, so unlike alternatives compare as different.
struct SameKindKeys {
    const ZLElementRecord& other;
    bool operator()(const std::monostate&) const { return std::holds_alternative<std::monostate>(other.kindKeys); }
    bool operator()(const ZLElementRecord::CanvasKeys& canvas) const
    {
        const auto* theirs = std::get_if<ZLElementRecord::CanvasKeys>(&other.kindKeys);
        return theirs && canvas.videoIdentifier == theirs->videoIdentifier;
    }
    bool operator()(const ZLElementRecord::ImageKeys& image) const
    {
        const auto* theirs = std::get_if<ZLElementRecord::ImageKeys>(&other.kindKeys);
        return theirs && image.imageIdentifier == theirs->imageIdentifier;
    }
    bool operator()(const ZLElementRecord::TextKeys& text) const
    {
        const auto* theirs = std::get_if<ZLElementRecord::TextKeys>(&other.kindKeys);
        return theirs && text.string == theirs->string && text.font == theirs->font && sameNumber(text.fontSize, theirs->fontSize)
            && sameColor(text.foregroundColor, theirs->foregroundColor) && text.alignmentMode == theirs->alignmentMode;
    }
};

} // namespace

bool ZLElementRecord::writesSameAs(const ZLElementRecord& other) const
{
    if (kind != other.kind || identifier != other.identifier || name != other.name || !sameNumber(opacity, other.opacity)
        || hidden != other.hidden || locked != other.locked || !sameNumber(rotation, other.rotation) || classType != other.classType
        || customClassType != other.customClassType || !samePoint(scale, other.scale) || !samePoint(position, other.position)
        || !samePoint(anchorPoint, other.anchorPoint) || !sameSize(size, other.size))
        return false;
    if (backgroundColor.has_value() != other.backgroundColor.has_value() || (backgroundColor && !sameColor(*backgroundColor, *other.backgroundColor)))
        return false;
    if (!std::visit(SameKindKeys {other}, kindKeys))
        return false;
    // Equal counts keep the loop's index inside both vectors, and a mask on both sides or on
    // neither lets the last line dereference other.mask.
    if (subelements.size() != other.subelements.size() || bool(mask) != bool(other.mask))
        return false;
    for (std::size_t i = 0; i < subelements.size(); ++i)
        if (!subelements[i].writesSameAs(other.subelements[i]))
            return false;
    return !mask || mask->writesSameAs(*other.mask);
}

// The unique_ptr mask rules out an implicit copy, so the subtree is rebuilt record by record and
// the result shares no mask or subelement with this one.
ZLElementRecord ZLElementRecord::copy() const
{
    ZLElementRecord copied;
    copied.kind = kind;
    copied.identifier = identifier;
    copied.name = name;
    copied.opacity = opacity;
    copied.hidden = hidden;
    copied.locked = locked;
    copied.rotation = rotation;
    copied.classType = classType;
    copied.customClassType = customClassType;
    copied.scale = scale;
    copied.position = position;
    copied.anchorPoint = anchorPoint;
    copied.size = size;
    copied.backgroundColor = backgroundColor;
    copied.kindKeys = kindKeys;
    copied.subelements.reserve(subelements.size());
    for (const ZLElementRecord& subelement : subelements)
        copied.subelements.push_back(subelement.copy());
    if (mask)
        copied.mask = std::make_unique<ZLElementRecord>(mask->copy());
    return copied;
}
