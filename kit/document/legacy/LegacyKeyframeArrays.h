#pragma once
// The string arrays ("array": child identifiers in z order) of the keyframes of a legacy
// timeline archive. The keyed unarchiver decodes objects by class, and the items of these
// arrays are plain strings, so they are read here from the property list itself, after the
// unarchiver has accepted the same bytes (which checks the structure of the whole list).
#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

namespace LegacyKeyframeArrays {

// One entry per keyframe record of the root timeline's "keyframes" array that decodes (holds
// "float", "imageName" as a string, or "array"), in array order: the strings of its "array"
// when that is the value it holds (empty when the entry is not an array of strings), none for
// a float or image keyframe. Empty when the archive is not shaped like a timeline archive.
std::vector<std::optional<QStringList>> keyframeArrays(const QByteArray& archive);

} // namespace LegacyKeyframeArrays
