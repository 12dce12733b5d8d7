#pragma once
// The pasteboard form of elements: our own versioned JSON of the element and its subtree with
// its masks, under one private type. Reading takes only group, text and image elements, checks
// every field and size and refuses the whole item at the first fault, so data from anywhere
// (another process, a drop) can at worst paste nothing. The images the elements show travel
// beside them, one item per image (its record and its bitmap as PNG), so that elements pasted
// into another project bring their images with them.
#include "kit/assets/ImageSet.h"
#include "platform/foundation/Pasteboard.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ImageSetManager;
class ZLElement;

class ZLElementPasteboard {
public:
    ZLElementPasteboard() = delete;

    // "org.zaltroapp.zaltro.zlelement": written, read and registered for drags.
    static const QString& elementType();
    // "org.zaltroapp.zaltro.zlimage": the record of an image the elements show, and under
    // "org.zaltroapp.zaltro.zlimage.png" in the same item its bitmap.
    static const QString& imageType();
    static const QString& imageBitmapType();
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
    // at the call, their text written on a thread of its own (a reader waits for it). The values
    // the text is written from are kept while the pasteboard holds nothing else.
    static void writeElements(platform::Pasteboard& pasteboard, const std::vector<std::shared_ptr<ZLElement>>& elements);
    // Every item that reads as an element, in order; items without the type or with bad data give none.
    // While the pasteboard holds only what writeElements last wrote there, the elements are made
    // from the values kept (no wait for the text, no reading of it), exactly as the text reads.
    static std::vector<std::shared_ptr<ZLElement>> readElements(const platform::Pasteboard& pasteboard);
    // Whether the pasteboard holds only what writeElements last wrote there (none of it changed since).
    static bool holdsOwnCopy(const platform::Pasteboard& pasteboard);

    // An image as it travels beside the elements: its record, and its bitmap (shared with its
    // set, not copied), encoded as PNG whatever the set's format, so that nothing is lost.
    struct CarriedImage {
        ImageSet::Metadata record;
        QImage bitmap;

        QByteArray recordText() const;
        // Empty when the bitmap cannot be encoded.
        QByteArray encodedBitmap() const;
    };
    // The images of their project's library that the elements (masks included) show, as they are now.
    static std::vector<CarriedImage> imagesShownBy(const std::vector<std::shared_ptr<ZLElement>>& elements);

    // A carried image as a reader finds it: its record's text, and its bitmap, fetched only for
    // an image the pasting project lacks.
    struct ImageEntry {
        QByteArray record;
        std::function<QByteArray()> bitmap;
    };
    static std::vector<ImageEntry> imageEntries(const platform::Pasteboard& pasteboard);
    // Adds to `library` the carried images that `elements` (read from where they came with them,
    // masks included) show and the library lacks, under their own identifiers and with names
    // made unique; answers how many. An entry that does not read whole is passed over.
    static int addImagesShownBy(const std::vector<std::shared_ptr<ZLElement>>& elements, const std::vector<ImageEntry>& entries,
                                ImageSetManager& library);
    // The same for the images on the pasteboard, read only when the library lacks one.
    static int addImagesShownBy(const std::vector<std::shared_ptr<ZLElement>>& elements, const platform::Pasteboard& pasteboard,
                                ImageSetManager& library);
};
