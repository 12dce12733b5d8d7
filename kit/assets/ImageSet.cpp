/*
 * Builds image sets from bitmaps, files and stored records, and turns them back into records, file
 * names and encoded bytes. A file goes through fromFile or withUrl to readFile, which decodes it
 * and hands the last path component to a constructor that reads scale and format from it. A stored
 * record goes through Metadata::fromJson, whose helpers throw ImageSetCodingError at the first bad
 * member, and then to the constructor taking a Metadata; metadata() and toJson() lead the other
 * way. After construction name() and setName() share m_nameMutex, while the other members are read
 * without a lock.
 */
#include "kit/assets/ImageSet.h"

#include "kit/assets/ImageSetCodingError.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageCodecs.h"

#include <cmath>

namespace {

using CodingKind = ImageSetCodingError::Kind;

// The file name's last component; a dot that starts it names a hidden file, not an extension.
qsizetype extensionDot(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // With no slash, slash is -1, so ".png" has its dot at 0, which is not above 0, and gives -1.
    // In "a.b/c" the dot at 1 lies before the slash at 3 and gives -1 as well, so a dotted folder
    // lends no extension.
    return dot > slash + 1 ? dot : -1;
}

QString pathExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString deletingPathExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

ImageSet::Scale scaleFromFileName(const QString& fileName)
{
    const QString base = deletingPathExtension(fileName).toLower();
    if (base.endsWith(QStringLiteral("@3x")))
        return ImageSet::Scale::scale3X;
    if (base.endsWith(QStringLiteral("@2x")))
        return ImageSet::Scale::scale2X;
    return ImageSet::Scale::scale1X;
}

QString jsonTypeName(const platform::JsonValue& value)
{
    switch (value.type()) {
    case platform::JsonValue::Type::Null:
        return QStringLiteral("null");
    case platform::JsonValue::Type::Bool:
        return QStringLiteral("a boolean");
    case platform::JsonValue::Type::Integer:
    case platform::JsonValue::Type::Double:
        return QStringLiteral("a number");
    case platform::JsonValue::Type::RawNumber:
        return QStringLiteral("a number beyond every number type");
    case platform::JsonValue::Type::String:
        return QStringLiteral("a string");
    case platform::JsonValue::Type::Array:
        return QStringLiteral("an array");
    case platform::JsonValue::Type::Object:
        return QStringLiteral("a dictionary");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new type is not handled.
    return QString();
}

// Builds the error without throwing it, so that each caller's throw stays visible as the end of
// its path. The three texts go into one arg() call, which fills the places in a single pass: a key
// that itself contains "%3" is left as it is.
ImageSetCodingError typeMismatch(const QString& key, const char* expected, const platform::JsonValue& found)
{
    return ImageSetCodingError(CodingKind::typeMismatch, QStringLiteral("Expected to decode %1 for key \"%2\" but found %3 instead.")
                                                             .arg(QLatin1String(expected), key, jsonTypeName(found)));
}

// The member `key`, which must be present (null counts as absent).
const platform::JsonValue& requiredMember(const platform::JsonObject& object, const QString& key)
{
    const platform::JsonValue* value = object.find(key);
    if (!value || value->isNull())
        throw ImageSetCodingError(CodingKind::keyNotFound, QStringLiteral("No value associated with key \"%1\".").arg(key));
    return *value;
}

QString requiredString(const platform::JsonObject& object, const QString& key)
{
    const platform::JsonValue& value = requiredMember(object, key);
    if (const QString* text = value.stringPointer())
        return *text;
    throw typeMismatch(key, "String", value);
}

const platform::JsonObject& requiredObject(const platform::JsonValue& value, const QString& key)
{
    if (const platform::JsonObject* object = value.object())
        return *object;
    throw typeMismatch(key, "Dictionary", value);
}

ImageSet::Scale decodeScale(const platform::JsonValue& value)
{
    // The scale is read as a double although toJson writes an integer, so 2 and 2.0 are both
    // scale2X. A number such as 1.5 has the right type but no case, and is dataCorrupted instead
    // of typeMismatch.
    const std::optional<double> number = value.number();
    if (!number)
        throw typeMismatch(QStringLiteral("scale"), "Double", value);
    if (const std::optional<ImageSet::Scale> scale = ImageSet::scaleFromRawValue(*number))
        return *scale;
    throw ImageSetCodingError(CodingKind::dataCorrupted, QStringLiteral("Cannot initialize Scale from invalid Double value %1")
                                                              .arg(QString::fromUtf8(platform::JsonWriter::formatDouble(*number))));
}

ImageSet::Format decodeFormat(const platform::JsonValue& value)
{
    const QString* text = value.stringPointer();
    if (!text)
        throw typeMismatch(QStringLiteral("format"), "String", value);
    // The match is exact: "jpg" or "PNG" in a record is dataCorrupted, although formatForFilename
    // accepts both as file extensions.
    if (const std::optional<ImageSet::Format> format = ImageSet::formatFromRawValue(*text))
        return *format;
    throw ImageSetCodingError(CodingKind::dataCorrupted, QStringLiteral("Cannot initialize Format from invalid String value %1").arg(*text));
}

} // namespace

// ---- ImageType and Metadata --------------------------------------------------------------

platform::JsonObject ImageSet::ImageType::toJson() const
{
    platform::JsonObject object;
    // The enumerator's position is the stored number: regular 0, mask 1, maskTemplate 2.
    // Reordering Kind would change the meaning of saved records and break the match with the
    // switch in fromJson.
    object.insert(QStringLiteral("type"), int64_t(m_kind));
    if (m_kind == Kind::maskTemplate)
        object.insert(QStringLiteral("value"), m_templateName);
    return object;
}

ImageSet::ImageType ImageSet::ImageType::fromJson(const platform::JsonValue& value)
{
    const platform::JsonObject& object = requiredObject(value, QStringLiteral("imageType"));
    const platform::JsonValue& type = requiredMember(object, QStringLiteral("type"));
    const std::optional<int64_t> code = type.integer();
    if (!code)
        throw typeMismatch(QStringLiteral("type"), "Int", type);
    switch (*code) {
    case 0:
        return regular();
    case 1:
        return mask();
    case 2:
        // The template name is required for type 2 only; for types 0 and 1 a "value" member is not
        // looked at.
        return maskTemplate(requiredString(object, QStringLiteral("value")));
    default:
        throw ImageSetCodingError(CodingKind::imageTypeDecoding, QStringLiteral("Could not decode ImageType"));
    }
}

platform::JsonObject ImageSet::Metadata::toJson() const
{
    platform::JsonObject object;
    object.insert(QStringLiteral("identifier"), identifier);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("scale"), int64_t(scale));
    object.insert(QStringLiteral("format"), ImageSet::rawValue(format));
    object.insert(QStringLiteral("imageType"), imageType.toJson());
    return object;
}

ImageSet::Metadata ImageSet::Metadata::fromJson(const platform::JsonObject& object)
{
    Metadata metadata;
    // The members are checked in this order and the first bad one throws, so a record with several
    // faults reports just one. Neither the form of the identifier nor the characters of the name
    // are checked here; the constructor makes the name valid.
    metadata.identifier = requiredString(object, QStringLiteral("identifier"));
    metadata.name = requiredString(object, QStringLiteral("name"));
    metadata.scale = decodeScale(requiredMember(object, QStringLiteral("scale")));
    metadata.format = decodeFormat(requiredMember(object, QStringLiteral("format")));
    metadata.imageType = ImageType::fromJson(requiredMember(object, QStringLiteral("imageType")));
    return metadata;
}

ImageSet::Metadata ImageSet::Metadata::fromJson(const platform::JsonValue& value)
{
    const platform::JsonObject* object = value.object();
    if (!object)
        throw ImageSetCodingError(CodingKind::typeMismatch,
                                  QStringLiteral("Expected to decode Dictionary but found %1 instead.").arg(jsonTypeName(value)));
    return fromJson(*object);
}

// ---- ImageSet ----------------------------------------------------------------------------

ImageSet::ImageSet(const ImageType& imageType, QImage cgImage, const QString& fileName)
    : m_name(validName(zl_stringByDeletingScaleDesignator(fileName)))
    , m_cgImage(std::move(cgImage))
    , m_identifier(platform::newUuidString())
    , m_scale(scaleFromFileName(fileName))
    , m_format(formatForFilename(fileName))
    , m_imageType(imageType)
{
}

// The name goes through validName again because a record may hold any string. The identifier is
// taken as it stands, and it later becomes a file name, so a caller reading stored records has to
// check it first, as ImageSetManager does.
ImageSet::ImageSet(QImage cgImage, const Metadata& metadata)
    : m_name(validName(metadata.name))
    , m_cgImage(std::move(cgImage))
    , m_identifier(metadata.identifier)
    , m_scale(metadata.scale)
    , m_format(metadata.format)
    , m_imageType(metadata.imageType)
{
}

ImageSet::ImageSet(QImage cgImage, Scale scale, Format format)
    : ImageSet(platform::newUuidString(), std::move(cgImage), scale, format)
{
}

// m_name stays empty here, since validName is not applied; until setName is called,
// filenameIncludingExtension gives just ".png" or ".jpeg".
ImageSet::ImageSet(QString identifier, QImage cgImage, Scale scale, Format format)
    : m_cgImage(std::move(cgImage))
    , m_identifier(std::move(identifier))
    , m_scale(scale)
    , m_format(format)
    , m_imageType(ImageType::regular())
{
}

ImageSet::FileReading ImageSet::readFile(const ImageType& imageType, const QString& path)
{
    QImage image;
    try {
        image = platform::ImageCodecs::decodeFile(path);
    } catch (const platform::ImageCodecError& error) {
        // The decoder names the file before a reason found in its contents; the caller names it.
        const QString named = QLatin1Char('"') + path + QStringLiteral("\": ");
        const QString message = error.message();
        // For the path /a/b.png a message beginning with "/a/b.png" in quotes, a colon and a space
        // loses that prefix; a message without it is passed on whole.
        return {nullptr, message.startsWith(named) ? message.mid(named.size()) : message};
    } catch (const std::exception& error) {
        return {nullptr, QString::fromUtf8(error.what())};
    }
    if (image.isNull())
        return {nullptr, QStringLiteral("The file holds no image")};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a slash, slash is -1 and mid(0) keeps the whole path.
    return {std::make_shared<ImageSet>(imageType, std::move(image), path.mid(slash + 1)), QString()};
}

std::shared_ptr<ImageSet> ImageSet::fromFile(const ImageType& imageType, const QString& path)
{
    return readFile(imageType, path).imageSet;
}

std::shared_ptr<ImageSet> ImageSet::withUrl(const QString& path, bool isMask)
{
    return fromFile(isMask ? ImageType::mask() : ImageType::regular(), path);
}

QString ImageSet::name() const
{
    // The copy is made while the lock is held, so a rename on another thread cannot change the
    // text the caller is reading.
    std::lock_guard lock(m_nameMutex);
    return m_name;
}

QString ImageSet::validName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("Image");
    QString valid = name;
    for (QChar& c : valid) {
        const bool quote = c == u'"' || c == u'\'' || c == u'`';
        const bool separator = c == u'/' || c == u'\\';
        // The line and paragraph separators have Unicode categories of their own and are not
        // Other_Control, so they are tested by name; tab and newline fall under the category. One
        // character replaces one, so the length stays: a/b'c becomes a_b_c.
        const bool control = c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (quote || separator || control)
            c = u'_';
    }
    return valid;
}

// An ImageSetManager that already holds this image set is not told, and its name table keeps the
// earlier name. loadLibrary therefore settles the name before it enters the set.
void ImageSet::setName(const QString& name)
{
    const QString valid = validName(name);
    std::lock_guard lock(m_nameMutex);
    m_name = valid;
}

ImageSet::Metadata ImageSet::metadata() const
{
    // The values follow the declaration order of Metadata. Identifier and name are both strings,
    // so swapping them would still compile.
    return Metadata{m_identifier, name(), m_scale, m_format, m_imageType};
}

QString ImageSet::filenameIncludingExtension() const
{
    // The extension comes from the format, not from the imported file: an image set read from a
    // ".jpg" file is written as ".jpeg".
    return name() + QLatin1Char('.') + rawValue(m_format);
}

QString ImageSet::filenameIncludingScaleAndExtension() const
{
    return name() + asSuffix(m_scale) + QLatin1Char('.') + rawValue(m_format);
}

QString ImageSet::identifierFilenameIncludingExtension() const
{
    // Built from the identifier, so a rename does not move the file; ImageSetManager uses this as
    // the record's key.
    return m_identifier + QLatin1Char('.') + rawValue(m_format);
}

QSizeF ImageSet::sizeInPixels() const
{
    return QSizeF(double(m_cgImage.width()), double(m_cgImage.height()));
}

QSizeF ImageSet::sizeInPoints() const
{
    // The reciprocal first, then the product: 100 px at 3x is 100 * (1.0 / 3.0).
    const double factor = 1.0 / rawValue(m_scale);
    const QSizeF pixels = sizeInPixels();
    return QSizeF(pixels.width() * factor, pixels.height() * factor);
}

// Encodes on every call, so keep the result when it is needed twice. A failure is not thrown but
// gives an empty array, which the caller has to test for before writing it.
QByteArray ImageSet::dataRepresentation() const
{
    try {
        if (m_format == Format::png)
            return platform::ImageCodecs::encodePng(m_cgImage);
        return platform::ImageCodecs::encodeJpeg(m_cgImage);
    } catch (const std::exception&) {
        return QByteArray();
    }
}

const QStringList& ImageSet::supportedFileTypes()
{
    static const QStringList types{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    return types;
}

ImageSet::Format ImageSet::formatForFilename(const QString& fileName)
{
    const QString extension = pathExtension(fileName).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return Format::jpeg;
    return Format::png;
}

std::optional<ImageSet::Scale> ImageSet::scaleFromRawValue(double value)
{
    // Exact comparison is intended: 2.5 or NaN matches no case and gives nothing, which
    // decodeScale turns into an error.
    if (value == 1.0)
        return Scale::scale1X;
    if (value == 2.0)
        return Scale::scale2X;
    if (value == 3.0)
        return Scale::scale3X;
    return std::nullopt;
}

QString ImageSet::asSuffix(Scale scale)
{
    if (scale == Scale::scale2X)
        return QStringLiteral("@2x");
    if (scale == Scale::scale3X)
        return QStringLiteral("@3x");
    return QString();
}

QString ImageSet::asXCAssetDesignator(Scale scale)
{
    return QString::number(int(scale)) + QLatin1Char('x');
}

QString ImageSet::rawValue(Format format)
{
    // These strings are stored in records as well as used as extensions; formatFromRawValue must
    // accept the same two, or saved records can no longer be read.
    return format == Format::png ? QStringLiteral("png") : QStringLiteral("jpeg");
}

std::optional<ImageSet::Format> ImageSet::formatFromRawValue(const QString& value)
{
    if (value == QLatin1String("png"))
        return Format::png;
    if (value == QLatin1String("jpeg"))
        return Format::jpeg;
    return std::nullopt;
}
