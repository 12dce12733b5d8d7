#pragma once
// A project of images that animations move, read at the limit of open files so that some of its
// files are read through the package (which a test then removes), and what its model shows: the
// canvas, the image list, each animation's animated elements and the images the library opened.
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLProject.h"
#include "tests/support/LowOpenFileLimit.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <map>
#include <ostream>
#include <vector>

namespace shelltest {

constexpr int kAnimatedImages = 6;

// A package "Animated.zaltro" in `folder` of kAnimatedImages images, each shown by an element
// that each of two animations moves; its path.
QString writeAnimatedImagesPackage(const QString& folder);
// The package's image files, "images/" before each name.
QStringList imageFilesOf(const QString& package);

// While it lives, a held read of a package holds none of its files: each is kept in memory
// while the allowance lasts (`kept` sets it), or else read through the package.
struct AtTheOpenFileLimit {
    enum class Kept {
        Nothing,
        // The files listed before "images.json", the images among them: the files from
        // "images.json" on are read through the package.
        TheFilesUpToTheImages,
        // The images (and the save's record listed before the previews): the previews,
        // "canvas.json" and the animations' files (each larger than all the images together)
        // are read through the package, as are the files after the images.
        OnlyTheImages,
    };
    AtTheOpenFileLimit(const QString& package, Kept kept);
    testsupport::MemoryForUnheldFiles memory;
    testsupport::LowOpenFileLimit limit {0};
};

// Whether the file at `path` of the document's package is read through the package.
bool readThroughThePackage(const ZLDocument& document, const QString& path);

struct ModelSeen {
    double canvasWidth = 0;
    std::size_t elements = 0;
    QStringList listedImages;                  // the files "images.json" names
    QStringList imagesShown;                   // the sets the library opened with
    std::map<QString, std::vector<QString>> animated;   // by animation name
    bool operator==(const ModelSeen&) const = default;
};
void PrintTo(const ModelSeen& seen, std::ostream* out);

ModelSeen modelOf(const ZLProject& project);
// The model of the project at `package` as a document opens it; "images.json" as it names them.
ModelSeen modelOfPackage(const QString& package);

} // namespace shelltest
