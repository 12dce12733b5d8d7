#pragma once
// The image library's package form: "images.json" maps the file name of every image set in
// "images" to its record; the library itself reads and writes the records.
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonValue.h"

#include "kit/assets/ImageSet.h"

#include <QByteArray>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class ImageSetManager;

class ZLProjectPackageImages {
public:
    // The object of "images.json" for the manager's sets, keyed by file name.
    static platform::JsonObject metadataByFilename(const ImageSetManager& manager);
    // The same in two steps: the records as they are now, taken quickly (on the main thread),
    // and the object made of them later, on any thread.
    struct Records {
        std::vector<std::pair<QString, ImageSet::Metadata>> byFilename;   // in no order
        std::map<QString, platform::JsonValue> leftOut;
    };
    static Records records(const ImageSetManager& manager);
    static platform::JsonObject metadataByFilename(Records records);
    // The bytes of one set's file in its own format; throws platform::ImageCodecError when the
    // bitmap cannot be encoded.
    static QByteArray encodedImage(const ImageSet& imageSet);
    // Loads the library from "images.json" and the "images" directory. A package without
    // "images.json" has an empty library. A record that cannot be read, and a listed file that
    // is missing or unreadable, are skipped with a console line and their records kept for the
    // next save. An unreadable list throws (SerializationError,
    // platform::JsonError or ImageSetCodingError): opening such a package and saving it would
    // drop every image, so the read must fail instead. Nothing in the package is changed.
    // `imagesFolderProblem` says why the images folder cannot be read, when it cannot.
    static std::shared_ptr<ImageSetManager> readLibrary(const std::shared_ptr<platform::FileWrapper>& imagesJson,
                                                        const std::shared_ptr<platform::FileWrapper>& imagesDirectory,
                                                        const QString& imagesFolderProblem = {});
};
