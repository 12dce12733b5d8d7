#pragma once
// The image library's package form: "images.json" maps the file name of every image set in
// "images" to its record ("identifier", "scale" 1/2/3, "format" "png"/"jpeg").
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <memory>

class ImageSet;
class ImageSetManager;

class ZLProjectPackageImages {
public:
    // The object of "images.json" for the manager's sets, keyed by file name.
    static platform::JsonObject metadataByFilename(const ImageSetManager& manager);
    // The bytes of one set's file in its own format; throws platform::ImageCodecError.
    static QByteArray encodedImage(const ImageSet& imageSet);
    // Loads the library from "images.json" and the "images" directory (either may be null).
    // An unreadable list gives an empty library ("Couldn't deserialize ImageSetManager"); a
    // listed file that is missing, unreadable, or not named by a UUID and a plain extension is
    // skipped with a console line. Nothing in the package is changed.
    static std::shared_ptr<ImageSetManager> readLibrary(const std::shared_ptr<platform::FileWrapper>& imagesJson,
                                                        const std::shared_ptr<platform::FileWrapper>& imagesDirectory);
};
