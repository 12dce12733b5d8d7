/*
 * Copies canvas elements to a pasteboard as JSON and makes elements from it again, along with the
 * library images they show. Writing turns the elements into value records at once, then has the
 * text of the elements and the PNGs of the images made from those records separately. Reading in
 * the same process takes the kept records while the pasteboard's change count still matches, and
 * otherwise parses the text; either way a checker goes through the whole tree before an element is
 * made from it. After elements are read, addImagesShownBy fills the target library with the images
 * it lacks. The kept records are shared state behind a mutex, keyed by the pasteboard's address.
 */
#include "app/ui/support/ZLElementPasteboard.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageCodecs.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

namespace {

// The three members of the envelope, written by propertyListObject and looked up by
// elementFromPasteboardPropertyList. Changing one of these names makes text written under the old
// name unreadable.
const QString kFormatKey = QStringLiteral("format");
const QString kVersionKey = QStringLiteral("version");
const QString kElementKey = QStringLiteral("element");

// Ends a check from any depth of the recursion. It stays inside this code:
// elementFromPasteboardPropertyList turns it into an error text, and elementsOfRecords into a fall
// back to reading the text.
struct Rejected : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being [[noreturn]], it lets the checks below go on to dereference an optional or pointer they
// have just tested.
[[noreturn]] void reject(const QString& reason) { throw Rejected(reason.toStdString()); }

// A missing identifier is refused even where an empty one is allowed: empty stands for "no image"
// in image_identifier, while an element's own identifier has to be a UUID.
void checkIdentifier(const std::optional<QString>& identifier, const QString& key, bool emptyAllowed)
{
    if (!identifier)
        reject(key + QStringLiteral(" missing"));
    if (identifier->isEmpty() && emptyAllowed)
        return;
    if (!platform::isCanonicalUuidString(*identifier))
        reject(key + QStringLiteral(" is not a UUID"));
}

// The length is QString::size(), so it counts UTF-16 units: with a maximum of 64, a text of 64
// units passes, and a character outside the basic plane uses up two of them.
void checkLength(const std::optional<QString>& text, qsizetype maximum)
{
    if (!text || text->size() > maximum)
        reject(QStringLiteral("bad text field"));
}

// Both limits are inclusive. The std::isfinite test is needed for NaN, which compares false with
// both limits and would otherwise pass.
void checkFinite(const std::optional<double>& value, double minimum, double maximum)
{
    if (!value || !std::isfinite(*value) || *value < minimum || *value > maximum)
        reject(QStringLiteral("a number out of range"));
}

// Converts the name to the enum and back: a name the enum does not know cannot come back
// unchanged, so no separate list of valid names has to be kept in step here.
void checkClassTypeName(const QString& name)
{
    if (ZLElement::stringFromClassType(ZLElement::classTypeFromString(name)) != name)
        reject(QStringLiteral("unknown class type"));
}

// Used by both checkers, so that a record and its text are held to the same limits.
constexpr double kMaximumFontSize = 100000.0;
constexpr qsizetype kMaximumKeywordLength = 64;

// Checks one element object of the tree before anything is made from it.
class ElementChecker {
public:
    // Goes through the tree depth first and throws at the first breach, so returning normally
    // means the element and everything below it passed. The top element is at depth 0, and a child
    // or a mask is one deeper than its owner.
    void check(const JsonObject& element, int depth, bool isMask)
    {
        // Tested on entry, before the recursion goes further, so the depth limit also bounds the
        // stack used by this method.
        if (depth > ZLElementPasteboard::maximumDepth)
            reject(QStringLiteral("elements nested too deeply"));
        // Counts over the whole tree, masks included, because the recursion stays in one checker.
        // A new top element therefore needs a new checker, or it would inherit the count of the
        // one before.
        if (++m_count > ZLElementPasteboard::maximumElementCount)
            reject(QStringLiteral("too many elements"));

        const std::optional<QString> kind = element.string(u"elementType");
        if (!kind || !(*kind == QLatin1StringView("group") || *kind == QLatin1StringView("text") || *kind == QLatin1StringView("image")))
            reject(QStringLiteral("not an element kind that can be pasted"));
        if (isMask && *kind != QLatin1StringView("image"))
            reject(QStringLiteral("a mask that is not an image"));
        // Refuses unknown keys, while the checks that follow refuse missing ones. Of the listed
        // keys only backgroundColor may be absent, so a new key has to be added both to the list
        // and to these checks, and to RecordChecker.
        checkKeys(element, *kind);

        checkIdentifier(element.string(u"identifier"), QStringLiteral("identifier"), false);
        checkText(element, u"name", ZLElementPasteboard::maximumNameLength);
        checkText(element, u"classType", kMaximumKeywordLength);
        checkText(element, u"customClassType", ZLElementPasteboard::maximumNameLength);
        // The dereference relies on the checkText of classType above, which has already refused a
        // missing value.
        checkClassTypeName(*element.string(u"classType"));
        checkNumber(element, u"opacity", 0.0, 1.0);
        checkNumber(element, u"rotation", -ZLElementPasteboard::maximumCoordinate, ZLElementPasteboard::maximumCoordinate);
        checkBool(element, u"isHidden");
        checkBool(element, u"isLocked");
        checkPair(element, u"position", "x", "y", -ZLElementPasteboard::maximumCoordinate);
        checkPair(element, u"anchorPoint", "x", "y", -ZLElementPasteboard::maximumCoordinate);
        checkPair(element, u"scale", "x", "y", -ZLElementPasteboard::maximumCoordinate);
        // A size may be zero but not negative, unlike the position, anchor point and scale above,
        // which accept either sign.
        checkPair(element, u"size", "width", "height", 0.0);
        if (const JsonValue* background = element.find(u"backgroundColor"))
            checkColor(*background);

        // The identifier may be empty here, for an image element that names no image;
        // collectImageIdentifiers and imagesMissingFrom skip such elements.
        if (*kind == QLatin1StringView("image"))
            checkIdentifier(element.string(u"image_identifier"), QStringLiteral("image_identifier"), true);
        if (*kind == QLatin1StringView("text"))
            checkTextKeys(element);

        const JsonArray* children = element.array(u"subelements");
        if (!children)
            reject(QStringLiteral("subelements missing"));
        if (isMask && !children->empty())
            reject(QStringLiteral("a mask with children"));
        if (*kind != QLatin1StringView("group") && !children->empty())
            reject(QStringLiteral("children under an element that holds none"));
        for (const JsonValue& child : *children) {
            if (!child.object())
                reject(QStringLiteral("a child that is not an element"));
            // A child is checked as an ordinary element, so it may have a mask of its own, even
            // inside a group that is masked.
            check(*child.object(), depth + 1, false);
        }
        // The key has to be there even when the element has no mask: null says "none", and an
        // absent key is refused.
        const JsonValue* mask = element.find(u"mask");
        if (!mask)
            reject(QStringLiteral("mask missing"));
        if (!mask->isNull()) {
            // A mask cannot itself be masked, so mask nesting stops after one step.
            if (isMask || !mask->object())
                reject(QStringLiteral("bad mask"));
            check(*mask->object(), depth + 1, true);
        }
    }

private:
    static void checkKeys(const JsonObject& element, const QString& kind)
    {
        // Compared as text, not hashed: every element of a paste of thousands has all of them.
        static constexpr QStringView common[] {
            u"identifier", u"name", u"opacity", u"isHidden", u"isLocked", u"rotation", u"classType", u"customClassType",
            u"scale", u"position", u"anchorPoint", u"size", u"elementType", u"subelements", u"mask", u"backgroundColor",
        };
        static constexpr QStringView image[] { u"image_identifier" };
        static constexpr QStringView text[] { u"string", u"font", u"fontSize", u"textForegroundColor", u"alignmentMode" };
        // A group has no keys of its own and gets an empty span, so a group with "font" is
        // refused, as is a text with "image_identifier".
        const std::span<const QStringView> ofKind = kind == QLatin1StringView("image") ? std::span<const QStringView>(image)
            : kind == QLatin1StringView("text")                                    ? std::span<const QStringView>(text)
                                                                                   : std::span<const QStringView>();
        const auto listedIn = [](std::span<const QStringView> keys, QStringView key) {
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        };
        for (const JsonObject::Member& member : element) {
            if (!listedIn(common, member.key) && !listedIn(ofKind, member.key))
                reject(QStringLiteral("unknown key"));
        }
    }

    static void checkText(const JsonObject& element, QAnyStringView key, qsizetype maximum)
    {
        checkLength(element.string(key), maximum);
    }

    static void checkNumber(const JsonObject& element, QAnyStringView key, double minimum, double maximum)
    {
        checkFinite(element.number(key), minimum, maximum);
    }

    static void checkBool(const JsonObject& element, QAnyStringView key)
    {
        if (!element.boolean(key))
            reject(QStringLiteral("bad flag"));
    }

    // The size test and the two lookups work together: with exactly two members, and both of the
    // named ones found, there is no room for a stray key, which checkKeys would not see as it
    // looks at the element's own keys only.
    static void checkPair(const JsonObject& element, QAnyStringView key, const char* first, const char* second, double minimum)
    {
        const JsonObject* pair = element.object(key);
        if (!pair || pair->size() != 2)
            reject(QStringLiteral("bad point or size"));
        checkFinite(pair->number(QLatin1StringView(first)), minimum, ZLElementPasteboard::maximumCoordinate);
        checkFinite(pair->number(QLatin1StringView(second)), minimum, ZLElementPasteboard::maximumCoordinate);
    }

    // Four members and four successful lookups again rule out extra keys. A null colour is refused
    // too, since it is not an object: an element without a background leaves the key out.
    static void checkColor(const JsonValue& value)
    {
        const JsonObject* color = value.object();
        if (!color || color->size() != 4)
            reject(QStringLiteral("bad colour"));
        for (const char* component : {"red", "green", "blue", "alpha"})
            checkFinite(color->number(QLatin1StringView(component)), 0.0, 1.0);
    }

    static void checkTextKeys(const JsonObject& element)
    {
        checkText(element, u"string", ZLElementPasteboard::maximumTextLength);
        checkText(element, u"font", ZLElementPasteboard::maximumNameLength);
        checkText(element, u"alignmentMode", kMaximumKeywordLength);
        checkNumber(element, u"fontSize", 0.0, kMaximumFontSize);
        // Unlike backgroundColor, the text colour is required, so its absence is an error here and
        // not a skipped check.
        const JsonValue* color = element.find(u"textForegroundColor");
        if (!color)
            reject(QStringLiteral("text colour missing"));
        checkColor(*color);
    }

    int m_count = 0;
};

// Checks a record of this process as ElementChecker checks its text, before the record stands in
// for the text: it must be refused by neither and read back as it is. Beyond the checker's bounds,
// its text must be of whole characters (the writer puts a replacement character for half a
// pair) and surely within the size limit, reckoned from above: every line at its indentation,
// no longer than a key and the longest number, and each text character six bytes at most.
class RecordChecker {
public:
    // Follows ElementChecker::check rule by rule, with level added to track indentation. A limit
    // changed in one has to be changed in the other: if this one were looser, a paste in this
    // process would accept what the text refuses.
    void check(const ZLElementRecord& record, int depth, bool isMask, int level)
    {
        if (depth > ZLElementPasteboard::maximumDepth)
            reject(QStringLiteral("elements nested too deeply"));
        if (++m_count > ZLElementPasteboard::maximumElementCount)
            reject(QStringLiteral("too many elements"));
        using Kind = ZLElement::ZLType;
        if (record.kind != Kind::group && record.kind != Kind::text && record.kind != Kind::image)
            reject(QStringLiteral("not an element kind that can be pasted"));
        if (isMask && record.kind != Kind::image)
            reject(QStringLiteral("a mask that is not an image"));
        // Charges the element for all its lines at the deepest indentation they reach, two spaces
        // a level, with one level more for the members of points and colours. At topLevel that is
        // 48 * (2 * 3 + 56) = 2976 bytes, and for a child of the top element, at level 4, 48 * (2
        // * 5 + 56) = 3168.
        m_bound += kLinesPerElement * (2 * (level + 1) + kLongestLine);

        checkIdentifier(record.identifier, QStringLiteral("identifier"), false);
        checkText(record.name, ZLElementPasteboard::maximumNameLength);
        const QString classType = ZLElement::stringFromClassType(record.classType);
        checkText(classType, kMaximumKeywordLength);
        checkText(record.customClassType, ZLElementPasteboard::maximumNameLength);
        checkClassTypeName(classType);
        checkFinite(record.opacity, 0.0, 1.0);
        const double maximum = ZLElementPasteboard::maximumCoordinate;
        checkFinite(record.rotation, -maximum, maximum);
        for (const QPointF& point : {record.position, record.anchorPoint, record.scale}) {
            checkFinite(point.x(), -maximum, maximum);
            checkFinite(point.y(), -maximum, maximum);
        }
        checkFinite(record.size.width(), 0.0, maximum);
        checkFinite(record.size.height(), 0.0, maximum);
        if (record.backgroundColor)
            checkColor(*record.backgroundColor);

        // Goes by the keys the record holds as well as by its kind: keys that are present are
        // checked, and an image record without them is refused, as its text would be for the
        // missing image_identifier.
        if (const auto* image = std::get_if<ZLElementRecord::ImageKeys>(&record.kindKeys)) {
            checkIdentifier(image->imageIdentifier, QStringLiteral("image_identifier"), true);
            // checkIdentifier adds nothing to the bound, so the room for this identifier is added
            // here.
            m_bound += kLongestLine;
        } else if (record.kind == Kind::image) {
            reject(QStringLiteral("image_identifier missing"));
        }
        if (const auto* text = std::get_if<ZLElementRecord::TextKeys>(&record.kindKeys)) {
            checkText(text->string, ZLElementPasteboard::maximumTextLength);
            checkText(text->font, ZLElementPasteboard::maximumNameLength);
            checkText(text->alignmentMode, kMaximumKeywordLength);
            checkFinite(text->fontSize, 0.0, kMaximumFontSize);
            checkColor(text->foregroundColor);
        } else if (record.kind == Kind::text) {
            reject(QStringLiteral("text keys missing"));
        }

        if (isMask && !record.subelements.empty())
            reject(QStringLiteral("a mask with children"));
        if (record.kind != Kind::group && !record.subelements.empty())
            reject(QStringLiteral("children under an element that holds none"));
        // A child's members lie two levels deeper, one for the subelements array and one for the
        // child's object. A mask sits directly under its key, so it adds one level.
        for (const ZLElementRecord& child : record.subelements)
            check(child, depth + 1, false, level + 2);
        if (record.mask) {
            if (isMask)
                reject(QStringLiteral("bad mask"));
            check(*record.mask, depth + 1, true, level + 1);
        }
        // Tested after the subtree, when the subtree's share is in the sum. The sum cannot run
        // away before that: the element count and the length of each text are limited before they
        // are added. The bound is an overestimate, so a record refused here may still have text
        // that fits, and readElements then reads that text.
        if (m_bound > ZLElementPasteboard::maximumDataSize)
            reject(QStringLiteral("maybe too much data"));
    }

    // The level of the members of the top element in its item's text.
    static constexpr int topLevel = 2;

private:
    // Lines of an element's own text: its members, the members of its points, size and
    // colours with their closing lines, and its own closing line.
    static constexpr qsizetype kLinesPerElement = 48;
    // A line without its indentation and text: the longest key, " : ", the longest number, ",".
    static constexpr qsizetype kLongestLine = 56;

    void checkText(const QString& text, qsizetype maximum)
    {
        checkLength(text, maximum);
        if (!text.isValidUtf16())
            reject(QStringLiteral("half a character"));
        m_bound += 6 * text.size() + 2;
    }

    static void checkColor(const platform::Color& color)
    {
        for (const double component : {color.red, color.green, color.blue, color.alpha})
            checkFinite(component, 0.0, 1.0);
    }

    // Like the bound below, it covers one top element with its subtree, so elementsOfRecords makes
    // a new checker for each record.
    int m_count = 0;
    qsizetype m_bound = 128; // the envelope of format and version
};

} // namespace

// Serves both as the pasteboard type of an element item and as the value of "format" inside its
// text, so a change affects what is offered and what is accepted.
const QString& ZLElementPasteboard::elementType()
{
    static const QString type = QStringLiteral("org.zaltroapp.zaltro.zlelement");
    return type;
}

const QString& ZLElementPasteboard::imageType()
{
    static const QString type = QStringLiteral("org.zaltroapp.zaltro.zlimage");
    return type;
}

// Stored in the same item as the imageType record, which is how imageEntries pairs a record with
// its bitmap.
const QString& ZLElementPasteboard::imageBitmapType()
{
    static const QString type = QStringLiteral("org.zaltroapp.zaltro.zlimage.png");
    return type;
}

namespace {

// The stored form of an element and its subtree, in its envelope of format and version.
JsonObject propertyListObject(const ZLElementRecord& record)
{
    JsonObject root;
    root.insert(kFormatKey, ZLElementPasteboard::elementType());
    root.insert(kVersionKey, int64_t(ZLElementPasteboard::formatVersion));
    root.insert(kElementKey, ZLCanvasSerializer::serialize(record));
    return root;
}

QByteArray propertyListText(JsonObject&& root)
{
    return platform::JsonWriter::write(JsonValue(std::move(root))); // written without a copy of the tree
}

// The image identifiers a record and its subtree show, masks included.
void collectImageIdentifiers(const ZLElementRecord& record, QSet<QString>& identifiers)
{
    // An empty identifier names no image and is left out. The set keeps an image shown by several
    // elements from being carried more than once.
    if (const auto* image = std::get_if<ZLElementRecord::ImageKeys>(&record.kindKeys); image && !image->imageIdentifier.isEmpty())
        identifiers.insert(image->imageIdentifier);
    for (const ZLElementRecord& child : record.subelements)
        collectImageIdentifiers(child, identifiers);
    if (record.mask)
        collectImageIdentifiers(*record.mask, identifiers);
}

// The images of the library that the records show, taken as they are now.
std::vector<ZLElementPasteboard::CarriedImage> imagesShownByRecords(const std::vector<ZLElementRecord>& records,
                                                                    const ImageSetManager* library)
{
    std::vector<ZLElementPasteboard::CarriedImage> carried;
    if (!library)
        return carried;
    QSet<QString> identifiers;
    for (const ZLElementRecord& record : records)
        collectImageIdentifiers(record, identifiers);
    for (const QString& identifier : std::as_const(identifiers)) {
        // An identifier the library does not know is skipped: the element is still copied, without
        // that image.
        if (const std::shared_ptr<ImageSet> set = library->imageSetByIdentifier(identifier))
            carried.push_back({set->metadata(), set->cgImage()});
    }
    return carried;
}

// Null entries are skipped, and the result is null when no element is left or the first has no
// project. Images are looked up in this one project's library, so the elements are expected to
// come from the same project.
std::shared_ptr<ZLProject> projectOfFirst(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    const auto found = std::find_if(elements.begin(), elements.end(), [](const auto& element) { return element != nullptr; });
    return found == elements.end() ? nullptr : (*found)->project();
}

// The item of one image; none when its bitmap cannot be encoded.
std::optional<platform::Pasteboard::Item> imageItem(const ZLElementPasteboard::CarriedImage& image)
{
    // encodedBitmap reports a failure as empty data, so one bitmap that cannot be encoded costs
    // its own item and not the others.
    QByteArray bitmap = image.encodedBitmap();
    if (bitmap.isEmpty())
        return std::nullopt;
    return platform::Pasteboard::Item{{ZLElementPasteboard::imageType(), image.recordText()},
                                      {ZLElementPasteboard::imageBitmapType(), std::move(bitmap)}};
}

// The identifiers of the images the elements show that the library lacks.
QSet<QString> imagesMissingFrom(const std::vector<std::shared_ptr<ZLElement>>& elements, const ImageSetManager& library)
{
    QSet<QString> missing;
    for (const std::shared_ptr<ZLElement>& root : elements) {
        // The root is dereferenced without a test, so the caller has to pass no null elements
        // here, unlike in writeElements and imagesShownBy, which skip them.
        for (const std::shared_ptr<ZLElement>& element : root->elementAndAllDescendantsIncludingMasks()) {
            const auto* image = dynamic_cast<const ZLImageElement*>(element.get());
            if (image && !image->imageIdentifier().isEmpty() && !library.imageSetExistsWithIdentifier(image->imageIdentifier()))
                missing.insert(image->imageIdentifier());
        }
    }
    return missing;
}

// The record an entry carries, when whole and naming its image by a UUID.
std::optional<ImageSet::Metadata> recordOfEntry(const QByteArray& text)
{
    // The size is tested before parsing, so oversized data costs no work. Parse errors and
    // incomplete records end as an empty result, and addMissingImages goes on to the next entry.
    if (text.size() > ZLElementPasteboard::maximumDataSize)
        return std::nullopt;
    try {
        ImageSet::Metadata record = ImageSet::Metadata::fromJson(platform::JsonReader::parse(text));
        if (platform::isCanonicalUuidString(record.identifier))
            return record;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The bitmap of an entry, when within the limit of an image file and it decodes.
std::optional<QImage> bitmapOfEntry(const QByteArray& data)
{
    // The limit applies to the encoded bytes and is tested before decoding. A null image counts as
    // a failure just like an exception, so the caller has one case to handle.
    if (data.isEmpty() || data.size() > ImageSetManager::imageFileLimit().maximumBytes)
        return std::nullopt;
    try {
        QImage image = platform::ImageCodecs::decode(data);
        if (!image.isNull())
            return image;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

using Records = std::vector<ZLElementRecord>;

// The records of the elements this process last wrote to each pasteboard, with the change count
// the pasteboard had once they were written: while the count stays, the pasteboard holds their
// text and nothing else of the element type, and a reader in this process takes the records.
class OwnCopies {
public:
    // The change count has to be the one left by the last of our writes; a count taken earlier
    // would make heldBy drop the records at the first call.
    static void keep(const platform::Pasteboard& pasteboard, int64_t changeCount, std::shared_ptr<const Records> records)
    {
        Copy previous;
        {
            const std::lock_guard lock(mutex());
            // A pasteboard seen for the first time gets an empty Copy here; its null records make
            // letGo do nothing.
            Copy& copy = copies()[&pasteboard];
            previous = std::exchange(copy, Copy{changeCount, std::move(records)});
        }
        // Called after the lock is released, as in forget and heldBy, so that handing over the old
        // records does not hold up other threads.
        letGo(std::move(previous));
    }
    static void forget(const platform::Pasteboard& pasteboard)
    {
        Copy previous;
        {
            const std::lock_guard lock(mutex());
            const auto found = copies().find(&pasteboard);
            if (found == copies().end())
                return;
            previous = std::move(found->second);
            copies().erase(found);
        }
        letGo(std::move(previous));
    }
    // The records the pasteboard holds the text of, or none once it changed.
    static std::shared_ptr<const Records> heldBy(const platform::Pasteboard& pasteboard)
    {
        Copy stale;
        {
            const std::lock_guard lock(mutex());
            const auto found = copies().find(&pasteboard);
            if (found == copies().end())
                return nullptr;
            // The change count is read while the mutex is held, and the mutex is not recursive, so
            // Pasteboard::changeCount must not lead back into this class.
            if (found->second.changeCount == pasteboard.changeCount())
                return found->second.records;
            stale = std::move(found->second);
            copies().erase(found);
        }
        letGo(std::move(stale));
        return nullptr;
    }

private:
    struct Copy {
        int64_t changeCount = 0;
        std::shared_ptr<const Records> records;
    };
    // On a worker: the records of a large copy are freed one by one.
    static void letGo(Copy copy)
    {
        // The lambda takes over this reference and drops it on the worker. A reader that still
        // holds the records keeps them alive, and they are then freed when it lets go.
        if (copy.records)
            platform::dispatch::jobAsync([records = std::move(copy.records)]() mutable { records.reset(); });
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::map<const platform::Pasteboard*, Copy>& copies()
    {
        static std::map<const platform::Pasteboard*, Copy> c;
        return c;
    }
};

// The elements of the records, as their text reads: none when a record might read otherwise
// (its text is read then).
std::optional<std::vector<std::shared_ptr<ZLElement>>> elementsOfRecords(const Records& records)
{
    try {
        // All records are checked before the first element is made, so a refusal of the last one
        // leaves no half-built result. One refused record sends the whole copy to its text.
        for (const ZLElementRecord& record : records)
            RecordChecker().check(record, 0, false, RecordChecker::topLevel);
        std::vector<std::shared_ptr<ZLElement>> elements;
        elements.reserve(records.size());
        for (const ZLElementRecord& record : records)
            elements.push_back(ZLCanvasSerializer::elementFromRecord(record));
        return elements;
    } catch (const Rejected&) {
    } catch (const SerializationError&) {
    }
    return std::nullopt;
}

// Works through the entries until nothing is missing and returns the number of images added. The
// set is taken by value because it is used up on the way.
int addMissingImages(QSet<QString> missing, const std::vector<ZLElementPasteboard::ImageEntry>& entries, ImageSetManager& library)
{
    int added = 0;
    for (const ZLElementPasteboard::ImageEntry& entry : entries) {
        if (missing.isEmpty())
            break;
        const std::optional<ImageSet::Metadata> record = recordOfEntry(entry.record);
        if (!record || !missing.contains(record->identifier))
            continue;
        // The bitmap is fetched and decoded only once the record is known to name a missing image,
        // so entries for images the library already has cost no decoding.
        std::optional<QImage> bitmap = entry.bitmap ? bitmapOfEntry(entry.bitmap()) : std::nullopt;
        if (!bitmap)
            continue;
        // Removed only after the bitmap decoded: a broken entry leaves its identifier missing, so
        // a later entry may still supply it, while a duplicate of a good entry is skipped.
        missing.remove(record->identifier);
        const auto imageSet = std::make_shared<ImageSet>(std::move(*bitmap), *record);
        // The name is made unique before the set is added, while the library does not yet hold the
        // set under its own name.
        imageSet->setName(library.uniqueImageSetName(imageSet->name()));
        library.add(imageSet, false);
        ++added;
    }
    return added;
}

} // namespace

QByteArray ZLElementPasteboard::CarriedImage::recordText() const
{
    return platform::JsonWriter::write(JsonValue(record.toJson()));
}

QByteArray ZLElementPasteboard::CarriedImage::encodedBitmap() const
{
    // A failed encoding becomes empty data and not an exception, since this runs inside the
    // callback that makes the pasteboard items.
    try {
        return platform::ImageCodecs::encodePng(bitmap);
    } catch (const std::exception&) {
        return QByteArray();
    }
}

// Takes records first, so it finds images by the same walk as writeElements, masks and nested
// children included. Without a project the result is empty.
std::vector<ZLElementPasteboard::CarriedImage> ZLElementPasteboard::imagesShownBy(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    std::vector<ZLElementRecord> records;
    for (const std::shared_ptr<ZLElement>& element : elements) {
        if (element)
            records.push_back(ZLCanvasSerializer::record(*element));
    }
    const std::shared_ptr<ZLProject> project = projectOfFirst(elements);
    return imagesShownByRecords(records, project ? project->imageSetManager().get() : nullptr);
}

QByteArray ZLElementPasteboard::pasteboardPropertyList(const ZLElement& element)
{
    return propertyListText(propertyListObject(ZLCanvasSerializer::record(element)));
}

// Returns null on failure and then fills error, if given, with the reason; on success error is
// left untouched. The checks run from the envelope inwards, and deserialize sees only an element
// that ElementChecker has passed.
std::shared_ptr<ZLElement> ZLElementPasteboard::elementFromPasteboardPropertyList(const QByteArray& data, QString* error)
{
    try {
        if (data.isEmpty() || data.size() > maximumDataSize)
            reject(QStringLiteral("no data or too much data"));
        const JsonValue parsed = platform::JsonReader::parse(data);
        const JsonObject* root = parsed.object();
        // With the count fixed at three, finding format, version and element below leaves no room
        // for another key.
        if (!root || root->size() != 3)
            reject(QStringLiteral("not element data"));
        // A missing or non-text format gives an empty optional, which compares unequal to the
        // type, so it is refused here as well.
        if (root->string(kFormatKey) != elementType())
            reject(QStringLiteral("not element data"));
        const std::optional<int64_t> version = root->integer(kVersionKey);
        if (!version || *version != formatVersion)
            reject(QStringLiteral("unknown version"));
        const JsonObject* element = root->object(kElementKey);
        if (!element)
            reject(QStringLiteral("no element"));
        ElementChecker().check(*element, 0, false);
        return ZLCanvasSerializer::deserialize(*element);
    } catch (const Rejected& rejected) {
        if (error)
            *error = QString::fromStdString(rejected.what());
    } catch (const platform::JsonError& jsonError) {
        if (error)
            *error = QString::fromUtf8(jsonError.what());
    } catch (const SerializationError& serializationError) {
        if (error)
            *error = serializationError.description();
    }
    return nullptr;
}

// Every step that changes the pasteboard hands back a change count, and the chain of counts shows
// whether someone else wrote in between. If clearContents gives 41, the elements should give 42
// and the images 43, and the records are kept under 43. If the elements give 43 instead, another
// write took 42 and nothing is kept.
void ZLElementPasteboard::writeElements(platform::Pasteboard& pasteboard, const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    // Done before anything is written, so that no older records remain for this pasteboard if the
    // new ones end up not being kept.
    OwnCopies::forget(pasteboard);
    const int64_t cleared = pasteboard.clearContents();
    // The elements' values are read here, as they are now; their objects and text are made apart
    // from the records, which hold nothing of the elements but their values. The records are
    // kept too: a paste in this process while the pasteboard holds their text makes the elements
    // from them, without waiting for the text and reading it.
    auto records = std::make_shared<Records>();
    records->reserve(elements.size());
    for (const std::shared_ptr<ZLElement>& element : elements) {
        if (element)
            records->push_back(ZLCanvasSerializer::record(*element));
    }
    // From here on the records are const, because the callback below and OwnCopies share them. The
    // callback holds its own reference, so moving this one away at the end does not affect it.
    std::shared_ptr<const Records> written = std::move(records);
    const std::shared_ptr<ZLProject> project = projectOfFirst(elements);
    // Collected now, not in the callback, so the copy carries the images as they are at this
    // moment even if the library changes before the PNGs are made.
    std::vector<CarriedImage> images = imagesShownByRecords(*written, project ? project->imageSetManager().get() : nullptr);
    // The elements and their images are made apart from each other: a paste into the project
    // copied from reads only the elements, and need not wait for the images' PNGs.
    int64_t changeCount = pasteboard.writeItemsMadeApart(
        [written] {
            std::vector<platform::Pasteboard::Item> items;
            items.reserve(written->size());
            for (const ZLElementRecord& record : *written)
                items.push_back({{elementType(), propertyListText(propertyListObject(record))}});
            return items;
        },
        {elementType()});
    bool onlyOurs = changeCount == cleared + 1;
    if (!images.empty()) {
        const int64_t imagesCount = pasteboard.writeItemsMadeApart(
            [images = std::move(images)] {
                std::vector<platform::Pasteboard::Item> items;
                items.reserve(images.size());
                for (const CarriedImage& image : images) {
                    if (std::optional<platform::Pasteboard::Item> item = imageItem(image))
                        items.push_back(std::move(*item));
                }
                return items;
            },
            {imageType(), imageBitmapType()});
        // Each write has to follow directly on the one before; a gap at either step is enough to
        // give up the records.
        onlyOurs = onlyOurs && imagesCount == changeCount + 1;
        // The image write moved the count on, so the records have to be kept under this later
        // value, or heldBy would take our own write for a foreign one.
        changeCount = imagesCount;
    }
    // (Another writer in between leaves its items among ours: those are read from their text.)
    if (onlyOurs)
        OwnCopies::keep(pasteboard, changeCount, std::move(written));
}

std::vector<std::shared_ptr<ZLElement>> ZLElementPasteboard::readElements(const platform::Pasteboard& pasteboard)
{
    if (const std::shared_ptr<const Records> records = OwnCopies::heldBy(pasteboard)) {
        // An empty optional means a record failed the check, and control falls through to the
        // text. An empty list is a valid answer and is returned as it is.
        if (std::optional<std::vector<std::shared_ptr<ZLElement>>> elements = elementsOfRecords(*records))
            return std::move(*elements);
    }
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (const platform::Pasteboard::Item& item : pasteboard.items(elementType())) {
        // An item that fails its checks is left out without a message, and the others are still
        // returned, so the result may be shorter than the number of items.
        if (std::shared_ptr<ZLElement> element = elementFromPasteboardPropertyList(item.value(elementType())))
            elements.push_back(std::move(element));
    }
    return elements;
}

// Tells whether the records are still held, not whether they will pass RecordChecker, so
// readElements may still turn to the text after a true answer. Like any call to heldBy, it drops
// an entry that has gone stale.
bool ZLElementPasteboard::holdsOwnCopy(const platform::Pasteboard& pasteboard) { return OwnCopies::heldBy(pasteboard) != nullptr; }

std::vector<ZLElementPasteboard::ImageEntry> ZLElementPasteboard::imageEntries(const platform::Pasteboard& pasteboard)
{
    std::vector<ImageEntry> entries;
    for (const platform::Pasteboard::Item& item : pasteboard.items(imageType())) {
        const auto record = item.find(imageType());
        if (record == item.end())
            continue;
        // The capture fetches the bitmap's bytes now, so the entry no longer depends on the
        // pasteboard; decoding waits until addMissingImages asks for them.
        entries.push_back({*record, [bitmap = item.value(imageBitmapType())] { return bitmap; }});
    }
    return entries;
}

// For entries already taken from a pasteboard with imageEntries. The elements are those just read,
// and the library is the one of the project they go into.
int ZLElementPasteboard::addImagesShownBy(const std::vector<std::shared_ptr<ZLElement>>& elements, const std::vector<ImageEntry>& entries,
                                          ImageSetManager& library)
{
    return addMissingImages(imagesMissingFrom(elements, library), entries, library);
}

int ZLElementPasteboard::addImagesShownBy(const std::vector<std::shared_ptr<ZLElement>>& elements, const platform::Pasteboard& pasteboard,
                                          ImageSetManager& library)
{
    // A paste into the project copied from finds every image there: nothing is read or decoded.
    QSet<QString> missing = imagesMissingFrom(elements, library);
    // The entries are read only when something is missing, because imageEntries fetches the bytes
    // of every image item on the pasteboard, needed or not.
    return missing.isEmpty() ? 0 : addMissingImages(std::move(missing), imageEntries(pasteboard), library);
}
