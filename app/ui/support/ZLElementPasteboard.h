#pragma once
// The pasteboard form of elements: our own versioned JSON of the element and its subtree with
// its masks, under one private type. Reading takes only group, text and image elements, checks
// every field and size and refuses the whole item at the first fault, so data from anywhere
// (another process, a drop) can at worst paste nothing.
#include "platform/foundation/Pasteboard.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class ZLElement;

class ZLElementPasteboard {
public:
    ZLElementPasteboard() = delete;

    // "org.zaltroapp.zaltro.zlelement": written, read and registered for drags.
    static const QString& elementType();
    static constexpr int formatVersion = 1;

    // Limits of what is read.
    static constexpr qsizetype maximumDataSize = 32 * 1024 * 1024;
    static constexpr int maximumElementCount = 20000;
    static constexpr int maximumDepth = 64;
    static constexpr qsizetype maximumNameLength = 1024;
    static constexpr qsizetype maximumTextLength = 1024 * 1024;
    static constexpr double maximumCoordinate = 1.0e7;

    // The data of `element` and its whole subtree.
    static QByteArray pasteboardPropertyList(const ZLElement& element);
    // A new, unattached element tree, or null with the reason in `error` (when given).
    static std::shared_ptr<ZLElement> elementFromPasteboardPropertyList(const QByteArray& data, QString* error = nullptr);

    // One item per element, in order, after the pasteboard is cleared: the elements as they are
    // at the call, their text written on a thread of its own (a reader waits for it).
    static void writeElements(platform::Pasteboard& pasteboard, const std::vector<std::shared_ptr<ZLElement>>& elements);
    // Every item that reads as an element, in order; items without the type or with bad data give none.
    static std::vector<std::shared_ptr<ZLElement>> readElements(const platform::Pasteboard& pasteboard);
};
