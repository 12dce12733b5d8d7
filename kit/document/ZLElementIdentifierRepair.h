#pragma once
// Mends the element identifiers of a package in the current layout before it is read: an
// identifier that is taken by several elements (or, for packages of older formats, one that is
// no UUID) is replaced by a fresh one, and the animations follow. Timelines keyed by an element
// identifier stay with the element that keeps (or first held) the identifier; a stacking order
// names its own element's children under their new identifiers, so every order names exactly
// the children of its group.
//
// Of several elements sharing one identifier, the one the references in its own place point to
// keeps it: first an element whose parent's stacking order names the identifier, then one
// outside every mask, then the first in stored order (the element, its mask, its children).
#include "platform/foundation/JsonValue.h"

#include "kit/model/ZLLeftOutParts.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace platform {
class FileWrapper;
}

class ZLElementIdentifierRepair {
public:
    enum class Scope {
        // Only identifiers shared by several elements (the current format refuses any other).
        RepeatedIdentifiers,
        // Also every identifier that is no canonical UUID (the updates of older formats).
        RepeatedAndNoUuidIdentifiers,
    };

    struct Outcome {
        bool changed = false;
        // One sentence per element that was given a new identifier because another element
        // kept it: "The element "Mask Child" had the identifier of the element "Title" and was
        // given a new one."
        QStringList notes;
        // By animation, in the order given: whether the repair changed it.
        std::vector<bool> animationsChanged;
        // Adds the notes to the parts an open tells of, as elements given new identifiers.
        void addTo(ZLLeftOutParts& leftOut) const;
    };

    // Whether two elements of the canvas tree (masks and their children included) share an
    // identifier: the only case in which the current format needs the repair.
    static bool hasRepeatedIdentifiers(const platform::JsonObject& canvas);

    // Mends the canvas tree and the animation objects in place.
    static Outcome repair(platform::JsonObject& canvas, const std::vector<platform::JsonObject*>& animations, Scope scope);

    // Mends "canvas.json" and the files of "animations" of the package wrapper, replacing the
    // entries that change. Entries that cannot be read are left for the package reader to
    // refuse or leave out; nothing is written to disk.
    static Outcome repairPackage(platform::FileWrapper& package, Scope scope);

    // The same on a canvas already parsed: mends `canvas` in place and moves each animation
    // file of the package that changed, parsed and mended, into `changedAnimations` by file
    // name. Nothing in the package changes.
    static Outcome repairParsedCanvas(platform::JsonObject& canvas, const platform::FileWrapper& package, Scope scope,
                                      std::map<QString, platform::JsonObject>& changedAnimations);
};
