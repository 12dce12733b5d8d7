#pragma once
// The keyed archive of one element and its subtree, as elements travel on the pasteboard.
// Reading accepts only the element classes (and arrays) and checks the object graph: cycles,
// nesting depth, an element that appears twice (in its own subelements, under two parents,
// or as a child and a mask) are all refused with platform::KeyedArchiveError.
#include "platform/foundation/KeyedClassRegistry.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

class ZLElement;

class ZLElementArchive {
public:
    // The archive of `element` as root object. Throws platform::KeyedArchiveError when the
    // tree cannot be archived (nested deeper than the archiver allows).
    static QByteArray archivedData(const std::shared_ptr<const ZLElement>& element);
    // The element stored as root object, with its subtree; never null. Throws
    // platform::KeyedArchiveError for anything but a well-formed element archive.
    static std::shared_ptr<ZLElement> elementFromArchivedData(const QByteArray& data);

    // The archived class names of the element kinds: "ZLElement", "ZaltroKit.ZLCanvasElement",
    // "ZaltroKit.ZLGroupElement", "ZaltroKit.ZLImageElement" and "ZaltroKit.ZLTextElement".
    static const QStringList& allowedClassNames();
    // The registry of the element classes; private to element archives, so that class-name
    // mappings registered process-wide for other archives (legacy packages) do not apply.
    static const platform::KeyedClassRegistry& registry();
};
