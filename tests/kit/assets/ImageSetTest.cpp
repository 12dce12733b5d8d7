// Image sets: names, scales and formats taken from file names, file names and sizes, encoded
// data, and the JSON records of "images.json".
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetCodingError.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageCodecs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Scale = ImageSet::Scale;
using Format = ImageSet::Format;
using ImageType = ImageSet::ImageType;
using CodingKind = ImageSetCodingError::Kind;

// Follows an image set from its sources to its outputs: it is built from a file name, from a
// bitmap with scale and format, from a file on disk or from a stored record, and then asked for
// names, sizes, encoded bytes and JSON. A file name is taken apart into name, scale and format,
// and these three decide the export names, the size in points and the encoding. Records go out
// through toJson and back through fromJson, and a set restored from one must keep its identity.
// Larger groups of inputs are tables of rows, with a trace that tells which row failed where the
// checks are long.
QImage solid(int width, int height, QRgb colour = 0xff336699)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

platform::JsonValue parse(const char* text)
{
    // Numbers and strings stay distinct in the parsed value, which the malformed records rely on:
    // a scale of "2" in quotes must fail where a plain 2 is read.
    return platform::JsonReader::parse(QByteArray(text));
}

TEST(ImageSetTest, FileNamesGiveNameScaleAndFormat)
{
    const struct {
        const char* fileName;
        const char* name;
        Scale scale;
        Format format;
    } cases[] = {
        {"logo.png", "logo", Scale::scale1X, Format::png},
        {"logo@2x.png", "logo", Scale::scale2X, Format::png},
        {"logo@3x.jpeg", "logo", Scale::scale3X, Format::jpeg},
        {"photo.JPG", "photo", Scale::scale1X, Format::jpeg},
        {"A@2X.PNG", "A", Scale::scale2X, Format::png},
        {"@2x.png", "Image", Scale::scale2X, Format::png},   // an empty name cannot name a file
        {"logo@2x@3x.png", "logo@2x", Scale::scale3X, Format::png},
        {"my.logo@2x.png", "my.logo", Scale::scale2X, Format::png},
        {"logo", "logo", Scale::scale1X, Format::png},
        {"scan.tiff", "scan", Scale::scale1X, Format::png},
        {"Café@3x.Jpeg", "Café", Scale::scale3X, Format::jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const ImageSet set(ImageType::mask(), solid(4, 2), QString::fromUtf8(c.fileName));
        EXPECT_EQ(set.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(set.scale(), c.scale);
        EXPECT_EQ(set.format(), c.format);
        EXPECT_EQ(set.imageType().kind(), ImageType::Kind::mask);
        // The identifier does not come from the file name. Each set gets a new one, so two sets
        // built from "a.png" below still differ.
        EXPECT_TRUE(platform::isCanonicalUuidString(set.identifier()));
    }
    EXPECT_NE(ImageSet(ImageType::regular(), solid(1, 1), "a.png").identifier(),
              ImageSet(ImageType::regular(), solid(1, 1), "a.png").identifier());
}

TEST(ImageSetTest, ExportAndPackageFileNamesFollowNameScaleAndFormat)
{
    ImageSet png(ImageType::regular(), solid(2, 2), QStringLiteral("logo@2x.png"));
    EXPECT_EQ(png.filenameIncludingExtension(), QStringLiteral("logo.png"));
    EXPECT_EQ(png.filenameIncludingScaleAndExtension(), QStringLiteral("logo@2x.png"));
    EXPECT_EQ(png.identifierFilenameIncludingExtension(), png.identifier() + QStringLiteral(".png"));

    const ImageSet jpeg(ImageType::regular(), solid(2, 2), QStringLiteral("photo.JPG"));
    // The extension is written from the format and not copied from the source, so "JPG" comes back
    // as "jpeg". At 1x the scale suffix is empty, which makes both export names equal.
    EXPECT_EQ(jpeg.filenameIncludingExtension(), QStringLiteral("photo.jpeg"));
    EXPECT_EQ(jpeg.filenameIncludingScaleAndExtension(), QStringLiteral("photo.jpeg"));
    EXPECT_EQ(jpeg.identifierFilenameIncludingExtension(), jpeg.identifier() + QStringLiteral(".jpeg"));

    // Renaming changes the export names only.
    const QString stored = png.identifierFilenameIncludingExtension();
    png.setName(QStringLiteral("badge"));
    EXPECT_EQ(png.filenameIncludingExtension(), QStringLiteral("badge.png"));
    EXPECT_EQ(png.filenameIncludingScaleAndExtension(), QStringLiteral("badge@2x.png"));
    // The package name is built from the identifier, so data stored under it can still be found
    // after a rename.
    EXPECT_EQ(png.identifierFilenameIncludingExtension(), stored);
}

TEST(ImageSetTest, SizesInPointsDivideByTheScale)
{
    const struct {
        int width;
        Scale scale;
        QSizeF points;
        bool has2x;
        bool has3x;
    } cases[] = {
        {300, Scale::scale1X, QSizeF(300, 150), false, false},
        {300, Scale::scale2X, QSizeF(150, 75), true, false},
        {300, Scale::scale3X, QSizeF(100, 50), false, true},
        {301, Scale::scale2X, QSizeF(150.5, 75), true, false},
    };
    for (const auto& c : cases) {
        // The trace packs width and scale into one number, because two of the rows share the width
        // 300 with another row and the width alone would not tell them apart.
        SCOPED_TRACE(c.width * 10 + int(c.scale));
        const ImageSet set(solid(c.width, 150), c.scale, Format::png);
        EXPECT_EQ(set.sizeInPixels(), QSizeF(c.width, 150));
        // Points are not rounded: 301 pixels at 2x are 150.5 points. QSizeF compares with a small
        // tolerance, so a difference in the last bit does not matter here.
        EXPECT_EQ(set.sizeInPoints(), c.points);
        // The two flags tell the set's own scale and not a minimum: a 3x set does not count as
        // having 2x artwork.
        EXPECT_EQ(set.has2XArtwork(), c.has2x);
        EXPECT_EQ(set.has3XArtwork(), c.has3x);
    }
    // The reciprocal is taken first: 100 px at 3x is 100 * (1.0 / 3.0), not 100 / 3.0.
    const ImageSet third(solid(100, 100), Scale::scale3X, Format::png);
    // Doubles are compared exactly here, and the two ways of computing differ in the last bit, so
    // dividing directly would fail this line.
    EXPECT_EQ(third.sizeInPoints().width(), 100 * (1.0 / 3.0));
}

TEST(ImageSetTest, ScaleAndFormatValues)
{
    const struct {
        Scale scale;
        double raw;
        const char* suffix;
        const char* designator;
    } scales[] = {
        {Scale::scale1X, 1.0, "", "1x"},
        {Scale::scale2X, 2.0, "@2x", "2x"},
        {Scale::scale3X, 3.0, "@3x", "3x"},
    };
    for (const auto& c : scales) {
        EXPECT_EQ(ImageSet::rawValue(c.scale), c.raw);
        // Each scale must survive the trip to its raw number and back, since records store the
        // number.
        EXPECT_EQ(ImageSet::scaleFromRawValue(c.raw), c.scale);
        EXPECT_EQ(ImageSet::asSuffix(c.scale), QLatin1String(c.suffix));
        EXPECT_EQ(ImageSet::asXCAssetDesignator(c.scale), QLatin1String(c.designator));
    }
    // Only 1, 2 and 3 are scales. Other numbers give no value instead of being rounded, so 1.5
    // becomes neither 1x nor 2x.
    for (double invalid : {0.0, 1.5, 4.0, -2.0}) {
        EXPECT_EQ(ImageSet::scaleFromRawValue(invalid), std::nullopt) << invalid;
    }

    EXPECT_EQ(ImageSet::formatFromRawValue(QStringLiteral("png")), Format::png);
    EXPECT_EQ(ImageSet::formatFromRawValue(QStringLiteral("jpeg")), Format::jpeg);
    // Raw values are stricter than file extensions: "jpg" and "PNG" are fine at the end of a file
    // name but are refused here, where the exact words "png" and "jpeg" are needed.
    for (const char* invalid : {"jpg", "PNG", "", "gif"}) {
        EXPECT_EQ(ImageSet::formatFromRawValue(QLatin1String(invalid)), std::nullopt) << invalid;
    }

    EXPECT_EQ(ImageSet::supportedFileTypes(), (QStringList{"jpg", "jpeg", "png"}));
    // Only the extension counts: the folder before it is ignored, and so is the letter case.
    EXPECT_EQ(ImageSet::formatForFilename(QStringLiteral("a/b.JPEG")), Format::jpeg);
    EXPECT_EQ(ImageSet::formatForFilename(QStringLiteral(".jpg")), Format::png);   // a hidden file, no extension
}

TEST(ImageSetTest, DataRepresentationEncodesTheBitmapInItsFormat)
{
    // The colour is half transparent, so a PNG that lost its alpha channel would be noticed.
    const ImageSet png(solid(6, 4, 0x80ff0000), Scale::scale1X, Format::png);
    const QByteArray pngData = png.dataRepresentation();
    EXPECT_EQ(platform::ImageCodecs::sniffFormat(pngData), platform::ImageFormat::Png);
    // QImage finds images of different formats unequal, so the decoded one is first brought to
    // ARGB32, the format of the original.
    EXPECT_EQ(platform::ImageCodecs::decode(pngData).convertToFormat(QImage::Format_ARGB32), png.cgImage());

    const ImageSet jpeg(solid(8, 8), Scale::scale1X, Format::jpeg);
    const QByteArray jpegData = jpeg.dataRepresentation();
    EXPECT_EQ(platform::ImageCodecs::sniffFormat(jpegData), platform::ImageFormat::Jpeg);
    // JPEG is lossy, so the pixels may change slightly and only the size is compared.
    EXPECT_EQ(platform::ImageCodecs::decode(jpegData).size(), QSize(8, 8));

    // A null image has nothing to encode and gives empty data, which callers can test for before
    // writing a file.
    EXPECT_TRUE(ImageSet(QImage(), Scale::scale1X, Format::png).dataRepresentation().isEmpty());
}

TEST(ImageSetTest, FilesAreReadAndThoseThatAreNoImagesGiveNothing)
{
    QTemporaryDir directory;
    const QString good = directory.filePath(QStringLiteral("badge@3x.png"));
    {
        // The inner block closes the file at its end, so that all bytes are on disk before the set
        // is read back.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::ImageCodecs::encodePng(solid(9, 6)));
    }
    const QString text = directory.filePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name promises a PNG but the content is text, so the extension alone must not be
        // enough.
        file.write("not an image");
    }

    const std::shared_ptr<ImageSet> mask = ImageSet::withUrl(good, /*isMask=*/true);
    ASSERT_TRUE(mask);
    // The name comes from the last part of the path, without folder, scale suffix or extension.
    EXPECT_EQ(mask->name(), QStringLiteral("badge"));
    EXPECT_EQ(mask->scale(), Scale::scale3X);
    EXPECT_EQ(mask->imageType().kind(), ImageType::Kind::mask);
    EXPECT_EQ(mask->sizeInPixels(), QSizeF(9, 6));
    EXPECT_EQ(ImageSet::withUrl(good, false)->imageType().kind(), ImageType::Kind::regular);

    // From here on every load must fail, and the capture shows that it does so without printing
    // anything.
    platform::console::Capture console;
    // Unreadable content, a missing file and a folder all end the same way, with a null pointer.
    // The caller cannot tell from the result which of them it was.
    EXPECT_FALSE(ImageSet::withUrl(text, false));
    EXPECT_FALSE(ImageSet::withUrl(directory.filePath(QStringLiteral("missing.png")), false));
    EXPECT_FALSE(ImageSet::fromFile(ImageType::regular(), directory.path()));
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST(ImageSetTest, RecordsAreWrittenInOrderAndReadBack)
{
    const ImageType types[] = {ImageType::regular(), ImageType::mask(), ImageType::maskTemplate(QStringLiteral("circle blur"))};
    for (const ImageType& type : types) {
        SCOPED_TRACE(int(type.kind()));
        // One file name covers several rules: a letter outside ASCII, a scale suffix and an
        // upper-case extension. It must give the name "Élan", 2x and jpeg.
        const ImageSet set(type, solid(2, 2), QStringLiteral("Élan@2x.JPG"));
        const platform::JsonObject json = set.metadata().toJson();
        QStringList keys;
        for (const auto& member : json)
            keys << member.key;
        // The list is compared unsorted, so the order in which keys are written is part of the
        // contract and not just their presence.
        EXPECT_EQ(keys, (QStringList{"identifier", "name", "scale", "format", "imageType"}));
        EXPECT_EQ(json.value("scale"), platform::JsonValue(2));
        EXPECT_EQ(json.value("format"), platform::JsonValue("jpeg"));

        const ImageSet::Metadata back = ImageSet::Metadata::fromJson(platform::JsonValue(json));
        // A set made from a file name gets a new identifier, so the old one must travel in the
        // record or stored references to the set would break.
        EXPECT_EQ(back.identifier, set.identifier());
        EXPECT_EQ(back.name, QStringLiteral("Élan"));
        EXPECT_EQ(back.scale, Scale::scale2X);
        EXPECT_EQ(back.format, Format::jpeg);
        EXPECT_EQ(back.imageType.kind(), type.kind());
        EXPECT_EQ(back.imageType.templateName(), type.templateName());

        // The bitmap is 3 by 3 where the original was 2 by 2. A record holds neither pixels nor
        // size, so the image is supplied separately.
        const ImageSet restored(solid(3, 3), back);
        EXPECT_EQ(restored.identifier(), set.identifier());
        EXPECT_EQ(restored.name(), set.name());
        EXPECT_EQ(restored.imageType().kind(), type.kind());
    }
    // Type 2 is the mask template, and its value is the template name. The key is left out for a
    // plain mask instead of being written empty.
    EXPECT_EQ(platform::JsonValue(ImageType::maskTemplate(QStringLiteral("star")).toJson()), parse(R"({"type": 2, "value": "star"})"));
    EXPECT_FALSE(ImageType::mask().toJson().contains("value"));
}

TEST(ImageSetTest, RecordsAreReadLeniently)
{
    // Keys may come in any order, unknown ones such as "extra" are skipped, and 2.0 is as good as
    // 2. A value beside type 1 is ignored, because only a template has a name to read.
    const ImageSet::Metadata record = ImageSet::Metadata::fromJson(parse(
        R"({"imageType": {"type": 1, "value": "ignored"}, "scale": 2.0, "format": "png", "name": "n", "identifier": "I", "extra": true})"));
    EXPECT_EQ(record.scale, Scale::scale2X);
    EXPECT_EQ(record.imageType.kind(), ImageType::Kind::mask);
    EXPECT_TRUE(record.imageType.templateName().isEmpty());
}

TEST(ImageSetTest, MalformedRecordsFailWithTheirReason)
{
    const struct {
        const char* json;
        CodingKind kind;
        const char* message;
    } cases[] = {
        {R"({"name": "n", "scale": 1, "format": "png", "imageType": {"type": 0}})", CodingKind::keyNotFound, "identifier"},
        {R"({"identifier": "I", "scale": 1, "format": "png", "imageType": {"type": 0}})", CodingKind::keyNotFound, "name"},
        {R"({"identifier": "I", "name": "n", "format": "png", "imageType": {"type": 0}})", CodingKind::keyNotFound, "scale"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "imageType": {"type": 0}})", CodingKind::keyNotFound, "format"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "png"})", CodingKind::keyNotFound, "imageType"},
        {R"({"identifier": 7, "name": "n", "scale": 1, "format": "png", "imageType": {"type": 0}})", CodingKind::typeMismatch, "identifier"},
        {R"({"identifier": "I", "name": "n", "scale": "2", "format": "png", "imageType": {"type": 0}})", CodingKind::typeMismatch, "scale"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "png", "imageType": 0})", CodingKind::typeMismatch, "imageType"},
        {R"({"identifier": "I", "name": "n", "scale": 1.5, "format": "png", "imageType": {"type": 0}})", CodingKind::dataCorrupted,
         "Cannot initialize Scale from invalid Double value 1.5"},
        {R"({"identifier": "I", "name": "n", "scale": 4, "format": "png", "imageType": {"type": 0}})", CodingKind::dataCorrupted,
         "Cannot initialize Scale from invalid Double value 4"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "PNG", "imageType": {"type": 0}})", CodingKind::dataCorrupted,
         "Cannot initialize Format from invalid String value PNG"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "jpg", "imageType": {"type": 0}})", CodingKind::dataCorrupted,
         "Cannot initialize Format from invalid String value jpg"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "png", "imageType": {"type": 3}})", CodingKind::imageTypeDecoding,
         "Could not decode ImageType"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "png", "imageType": {"type": -1}})", CodingKind::imageTypeDecoding,
         "Could not decode ImageType"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "png", "imageType": {"type": 2}})", CodingKind::keyNotFound, "value"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "png", "imageType": {"value": "star"}})", CodingKind::keyNotFound, "type"},
        {R"({"identifier": "I", "name": "n", "scale": 1, "format": "png", "imageType": {"type": "1"}})", CodingKind::typeMismatch, "type"},
        {R"([1, 2])", CodingKind::typeMismatch, "Dictionary"},
    };
    // The rows go from missing keys and wrong types to values outside the allowed set, then to
    // faults inside imageType. Types 3 and -1 have an error kind of their own, while type 2
    // without a value is a missing key, because a template cannot do without its name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            ImageSet::Metadata::fromJson(parse(c.json));
            // Reached only if the record was read without an exception. Without this line a
            // malformed record that was accepted would pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const ImageSetCodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            // The expected text need only occur somewhere in the message, so for missing keys and
            // wrong types the row gives just the key or type name.
            EXPECT_TRUE(error.message().contains(QLatin1String(c.message))) << error.what();
        }
    }
}

} // namespace
