// The keyed archive of elements, their duplication and their debug descriptions.
#include "kit/model/ZLElementArchive.h"

#include "kit/assets/ImageSet.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLModelError.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Uuid.h"

#include <QSet>
#include <mutex>

namespace {

const QString kIdentifierKey = QStringLiteral("identifier");
const QString kNameKey = QStringLiteral("name");
const QString kXScaleKey = QStringLiteral("xScale");
const QString kYScaleKey = QStringLiteral("yScale");
const QString kHiddenKey = QStringLiteral("hidden");
const QString kIsMaskKey = QStringLiteral("isMask");
const QString kLockedKey = QStringLiteral("locked");
const QString kOpacityKey = QStringLiteral("opacity");
const QString kPositionKey = QStringLiteral("position");
const QString kZRotationKey = QStringLiteral("zRotation");
const QString kAnchorPointKey = QStringLiteral("anchorPoint");
const QString kSizeKey = QStringLiteral("size");
const QString kExpandedKey = QStringLiteral("expanded");
const QString kScalesLockedKey = QStringLiteral("scalesLocked");
const QString kSubelementsKey = QStringLiteral("subelements");
const QString kTypeKey = QStringLiteral("type");
const QString kCustomTypeKey = QStringLiteral("customType");
const QString kMaskKey = QStringLiteral("mask");

const QString kPlainElementClass = QStringLiteral("ZLElement");
const QString kCanvasElementClass = QStringLiteral("ZaltroKit.ZLCanvasElement");
const QString kGroupElementClass = QStringLiteral("ZaltroKit.ZLGroupElement");
const QString kImageElementClass = QStringLiteral("ZaltroKit.ZLImageElement");
const QString kTextElementClass = QStringLiteral("ZaltroKit.ZLTextElement");

[[noreturn]] void fail(const QString& message) { throw platform::KeyedArchiveError(message); }

// An archived tree names each element once: a record met a second time (a child listed twice,
// or shared by two parents) is refused as it is met.
void refuseSharedRecord(const ZLElement& element)
{
    if (element.parentElement())
        fail(QStringLiteral("the element \"%1\" occurs more than once in the archive").arg(element.name()));
}

// A point or size stored as its "{a, b}" string; absent reads as zero, a malformed value fails.
std::optional<QString> geometryString(const platform::KeyedDecoder& coder, const QString& key)
{
    if (!coder.containsValueForKey(key))
        return std::nullopt;
    std::optional<QString> text = coder.decodeString(key);
    if (!text)
        fail(QStringLiteral("the value under \"%1\" is not a geometry string").arg(key));
    return text;
}

QPointF decodePoint(const platform::KeyedDecoder& coder, const QString& key)
{
    const std::optional<QString> text = geometryString(coder, key);
    if (!text)
        return QPointF();
    const std::optional<QPointF> point = platform::KeyedUnarchiver::parsePoint(*text);
    if (!point)
        fail(QStringLiteral("the value under \"%1\" is not a point").arg(key));
    return *point;
}

QSizeF decodeSize(const platform::KeyedDecoder& coder, const QString& key)
{
    const std::optional<QString> text = geometryString(coder, key);
    if (!text)
        return QSizeF(0.0, 0.0);
    const std::optional<QSizeF> size = platform::KeyedUnarchiver::parseSize(*text);
    if (!size)
        fail(QStringLiteral("the value under \"%1\" is not a size").arg(key));
    return *size;
}

std::shared_ptr<ZLElement> asElement(const std::shared_ptr<platform::KeyedCodable>& object)
{
    auto element = std::dynamic_pointer_cast<ZLElement>(object);
    if (object && !element)
        fail(QStringLiteral("an archived element holds an object that is not an element"));
    return element;
}

platform::KeyedClassRegistry& elementRegistry()
{
    static platform::KeyedClassRegistry registry;
    static std::once_flag registered;
    std::call_once(registered, [] {
        registry.registerClass(kPlainElementClass, [](platform::KeyedUnarchiver& u) { return ZLElement::createWithCoder(u); });
        registry.registerClass(kCanvasElementClass,
                               [](platform::KeyedUnarchiver& u) { return ZLCanvasElement::createWithCoder(u); });
        registry.registerClass(kGroupElementClass,
                               [](platform::KeyedUnarchiver& u) { return ZLGroupElement::createWithCoder(u); });
        registry.registerClass(kImageElementClass,
                               [](platform::KeyedUnarchiver& u) { return ZLImageElement::createWithCoder(u); });
        registry.registerClass(kTextElementClass,
                               [](platform::KeyedUnarchiver& u) { return ZLTextElement::createWithCoder(u); });
    });
    return registry;
}

// Every element of the tree, masks and their subtrees included, must occur once: an object
// referenced from two places of an archive decodes as one shared element.
void requireEachElementOnce(const ZLElement& element, QSet<const ZLElement*>& seen)
{
    if (seen.contains(&element))
        fail(QStringLiteral("the element \"%1\" occurs more than once in the archive").arg(element.name()));
    seen.insert(&element);
    if (const auto mask = element.mask())
        requireEachElementOnce(*mask, seen);
    for (const auto& child : element.subelements())
        requireEachElementOnce(*child, seen);
}

QString formatNumber(double value) { return QString::asprintf("%.2f", value); }
QString formatPair(double a, double b) { return QStringLiteral("{%1, %2}").arg(formatNumber(a), formatNumber(b)); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Archive entry points

const QStringList& ZLElementArchive::allowedClassNames()
{
    static const QStringList names{kPlainElementClass, kCanvasElementClass, kGroupElementClass, kImageElementClass,
                                   kTextElementClass};
    return names;
}

const platform::KeyedClassRegistry& ZLElementArchive::registry() { return elementRegistry(); }

QByteArray ZLElementArchive::archivedData(const std::shared_ptr<const ZLElement>& element)
{
    return platform::KeyedArchiver::archivedData(element, elementRegistry());
}

std::shared_ptr<ZLElement> ZLElementArchive::elementFromArchivedData(const QByteArray& data)
{
    std::shared_ptr<ZLElement> element;
    try {
        element = asElement(platform::KeyedUnarchiver::unarchivedObject(data, allowedClassNames(), elementRegistry()));
    } catch (const ZLModelError& error) {
        fail(QString::fromUtf8(error.what()));
    }
    if (!element)
        fail(QStringLiteral("the archive holds no element"));
    QSet<const ZLElement*> seen;
    requireEachElementOnce(*element, seen);
    return element;
}

// ---------------------------------------------------------------------------------------------
// Coding

QString ZLElement::className() const
{
    switch (elementType()) {
    case ZLType::canvas:
        return kCanvasElementClass;
    case ZLType::image:
        return kImageElementClass;
    case ZLType::text:
        return kTextElementClass;
    case ZLType::group:
        return kGroupElementClass;
    case ZLType::undefined:
        break;
    }
    return kPlainElementClass;
}

QStringList ZLElement::superclassNames() const
{
    if (elementType() == ZLType::undefined)
        return {QStringLiteral("NSObject")};
    return {kPlainElementClass, QStringLiteral("NSObject")};
}

void ZLElement::encodeWithCoder(platform::KeyedArchiver& archiver) const
{
    encodeWithCoder(static_cast<platform::KeyedEncoder&>(archiver));
}

void ZLElement::encodeWithCoder(platform::KeyedEncoder& coder) const
{
    auto* archiver = dynamic_cast<platform::KeyedArchiver*>(&coder);
    coder.encodeString(m_identifier, kIdentifierKey);
    coder.encodeString(m_name, kNameKey);
    coder.encodeFloat(float(m_scale.x()), kXScaleKey);
    coder.encodeFloat(float(m_scale.y()), kYScaleKey);
    coder.encodeBool(m_hidden, kHiddenKey);
    coder.encodeBool(isMask(), kIsMaskKey);
    coder.encodeBool(m_locked, kLockedKey);
    coder.encodeFloat(float(m_opacity), kOpacityKey);
    coder.encodeString(platform::KeyedArchiver::formatPoint(m_position), kPositionKey);
    coder.encodeFloat(float(m_zRotation), kZRotationKey);
    coder.encodeString(platform::KeyedArchiver::formatPoint(m_anchorPoint), kAnchorPointKey);
    coder.encodeString(platform::KeyedArchiver::formatSize(m_size), kSizeKey);
    coder.encodeBool(m_expanded, kExpandedKey);
    coder.encodeBool(m_scalesLocked, kScalesLockedKey);
    if (archiver)
        archiver->encodeObjects(m_subelements, kSubelementsKey);
    // The parent is left out: nothing reads it, and it would carry the whole tree along.
    coder.encodeString(stringFromClassType(m_classType), kTypeKey);
    coder.encodeString(m_customClassType, kCustomTypeKey);
    if (archiver)
        archiver->encodeObject(m_mask, kMaskKey);
}

void ZLElement::initWithCoder(const platform::KeyedDecoder& coder)
{
    m_viewLayer = std::make_shared<ZLLayer>(shared_from_this());
    markViewLayerDirty();

    // An identifier that is absent or not a canonical UUID is replaced: nothing in an archive
    // refers to it, and a saved project accepts canonical identifiers only.
    const std::optional<QString> identifier = coder.decodeString(kIdentifierKey);
    setIdentifier(identifier && platform::isCanonicalUuidString(*identifier) ? *identifier : platform::newUuidString());
    if (const std::optional<QString> name = coder.decodeString(kNameKey))
        setName(*name);
    else
        storeNameDirectly(std::nullopt);
    setScale(QPointF(coder.decodeDouble(kXScaleKey).value_or(0.0), coder.decodeDouble(kYScaleKey).value_or(0.0)));
    setHidden(coder.decodeBool(kHiddenKey).value_or(false));
    setLocked(coder.decodeBool(kLockedKey).value_or(false));
    setOpacity(coder.decodeDouble(kOpacityKey).value_or(0.0));
    setZRotation(coder.decodeDouble(kZRotationKey).value_or(0.0));
    setExpanded(coder.decodeBool(kExpandedKey).value_or(false));
    setScalesLocked(coder.decodeBool(kScalesLockedKey).value_or(false));
    setStoredGeometry(decodePoint(coder, kPositionKey), decodePoint(coder, kAnchorPointKey), decodeSize(coder, kSizeKey));

    const int64_t classType = coder.containsValueForKey(kTypeKey)
                                      ? classTypeFromString(coder.decodeString(kTypeKey).value_or(QString()))
                                      : ZLElementClassTypeDefault;
    setCustomClassType(coder.containsValueForKey(kCustomTypeKey) ? coder.decodeString(kCustomTypeKey).value_or(QString())
                                                                 : QString());

    // Children and mask are objects, which only a keyed unarchiver holds. Its decoding state
    // changes as objects are made, so it is used through a non-const reference.
    if (const auto* unarchiver = dynamic_cast<const platform::KeyedUnarchiver*>(&coder)) {
        auto& reader = const_cast<platform::KeyedUnarchiver&>(*unarchiver);
        const QStringList& allowed = ZLElementArchive::allowedClassNames();
        if (const std::shared_ptr<ZLElement> mask = asElement(reader.decodeObject(kMaskKey, allowed))) {
            auto image = std::dynamic_pointer_cast<ZLImageElement>(mask);
            if (!image)
                fail(QStringLiteral("the mask of an archived element is not an image element"));
            refuseSharedRecord(*image);
            setMask(image);
        }
        for (const auto& object : reader.decodeObjects(kSubelementsKey, allowed)) {
            const std::shared_ptr<ZLElement> child = asElement(object);
            if (child)
                refuseSharedRecord(*child);
            insertSubelement(child, m_subelements.size());
        }
    }
    // The class type comes last: a Button takes no new children, but an archived Button keeps
    // the children it was archived with.
    setClassType(classType);
}

// ---------------------------------------------------------------------------------------------
// Duplication

std::shared_ptr<ZLElement> ZLElement::elementByDuplicatingElement(const std::shared_ptr<ZLElement>& source)
{
    std::shared_ptr<ZLElement> copy = copyOutsideProject(source);
    // A copy with children then joins the source's project, as a copy that belonged to it while
    // its children were inserted did.
    const std::shared_ptr<ZLProject> project = source->project();
    if (project && copy->subelementCount() > 0) {
        copy->setProject(project);
        announceMasksOfCopiesWithChildren(copy, *project);
    }
    return copy;
}

std::shared_ptr<ZLElement> ZLElement::copyOutsideProject(const std::shared_ptr<ZLElement>& source)
{
    // The kind is read from the source without a reference to it (thousands are copied at once).
    std::shared_ptr<ZLElement> copy;
    if (dynamic_cast<const ZLCanvasElement*>(source.get())) {
        copy = ZLCanvasElement::create();
    } else if (const auto* image = dynamic_cast<const ZLImageElement*>(source.get())) {
        auto imageCopy = ZLImageElement::create();
        imageCopy->setImageIdentifier(image->imageIdentifier());
        copy = imageCopy;
    } else if (const auto* text = dynamic_cast<const ZLTextElement*>(source.get())) {
        auto textCopy = ZLTextElement::create();
        textCopy->setString(text->string());
        textCopy->setFont(text->font());
        textCopy->setFontSize(text->fontSize());
        textCopy->setForegroundColor(text->foregroundColor());
        textCopy->setAlignmentMode(text->alignmentMode());
        copy = textCopy;
    } else if (dynamic_cast<const ZLGroupElement*>(source.get())) {
        copy = ZLGroupElement::create();
    } else {
        copy = ZLElement::create();
    }

    // The copy and its subtree are made outside the project: their values are set without undo
    // steps or notifications of their own, which undoing the duplication would only replay on
    // elements out of the tree, and the project's tables take them once, as they join its tree.
    const std::vector<ElementPtr>& children = source->m_subelements;
    copy->setSize(source->size());
    copy->setName(source->name());
    copy->setScale(source->scale());
    copy->setZRotation(source->zRotation());
    copy->setOpacity(source->opacity());
    copy->setAnchorPoint(source->anchorPoint());
    copy->setHidden(source->hidden());
    copy->setPosition(source->position());
    copy->setCustomClassType(source->customClassType());

    if (const std::shared_ptr<ZLImageElement> sourceMask = source->mask()) {
        if (const std::shared_ptr<ImageSet> imageSet = sourceMask->imageSet()) {
            copy->setMaskImage(imageSet);
            if (const std::shared_ptr<ZLImageElement> mask = copy->mask()) {
                mask->setSize(sourceMask->size());
                mask->setName(sourceMask->name());
                mask->setScale(sourceMask->scale());
                mask->setZRotation(sourceMask->zRotation());
                mask->setOpacity(sourceMask->opacity());
                mask->setAnchorPoint(sourceMask->anchorPoint());
                mask->setHidden(sourceMask->hidden());
                mask->setPosition(sourceMask->position());
                mask->setCustomClassType(sourceMask->customClassType());
                mask->setClassType(sourceMask->classType());
            }
        }
    }

    // The children's copies go in together, in the sources' order. Each, with its subtree, is
    // named against the project's tree as inserting it into a copy that belonged to the project
    // named it; the copy is not in the tree, so the names do not depend on each other.
    std::vector<std::pair<ElementPtr, uint64_t>> childCopies(children.size());
    for (std::size_t i = children.size(); i-- > 0;) // made front-most first, as they always were
        childCopies[i] = {copyOutsideProject(children[i]), uint64_t(i)};
    copy->insertSubelements(childCopies);
    if (const std::shared_ptr<ZLProject> project = childCopies.empty() ? nullptr : source->project()) {
        for (const auto& entry : childCopies)
            entry.first->updateNamesToBeUniqueIn(*project);
    }
    // Last, so that a Button keeps its copied children.
    copy->setClassType(source->classType());
    return copy;
}

void ZLElement::announceMasksOfCopiesWithChildren(const ElementPtr& copy, ZLProject& project)
{
    // A copy that belonged to the project while it was made told it of its mask (which lists it).
    if (copy->subelementCount() == 0)
        return;
    if (copy->mask())
        project.postElementHasMaskChanged(copy);
    for (const ElementPtr& child : copy->m_subelements)
        announceMasksOfCopiesWithChildren(child, project);
}

// ---------------------------------------------------------------------------------------------
// Debug descriptions

QString ZLElement::debugDescriptionWithIndent(const QString& indent, bool includeTimelines) const
{
    QStringList lines;
    auto line = [&](const QString& text) { lines.append(indent + text); };
    line(QStringLiteral("<ZLMElement ") + name() + (m_locked ? QStringLiteral(" (LOCKED) ") : QString()));
    line(QStringLiteral("identifier: ") + m_identifier);
    line(QStringLiteral("name: ") + name());
    line(QStringLiteral("isGroup: ") + (isGroup() ? QStringLiteral("YES") : QStringLiteral("NO")));
    line(QStringLiteral("imageName: IMAGE NAME NOT SUPPORTED"));
    line(QStringLiteral("boundsSize: ") + formatPair(m_size.width(), m_size.height()));
    line(QStringLiteral("position: ") + formatPair(m_position.x(), m_position.y()));
    line(QStringLiteral("anchor: ") + formatPair(m_anchorPoint.x(), m_anchorPoint.y()));
    line(QStringLiteral("scale: ") + formatPair(m_scale.x(), m_scale.y()));
    line(QStringLiteral("size: ") + formatPair(m_size.width(), m_size.height()));
    line(QStringLiteral("rotationZ: ") + formatNumber(m_zRotation));
    line(QStringLiteral("opacity: ") + formatNumber(m_opacity));
    if (includeTimelines) {
        QStringList timelineLines;
        if (const std::shared_ptr<ZLElementTimelines> timelines = this->timelines()) {
            for (const auto& timeline : {timelines->xScale(), timelines->yScale(), timelines->zRotation(),
                                         timelines->xPosition(), timelines->yPosition(), timelines->opacity()}) {
                if (timeline && !timeline->isEmpty())
                    timelineLines.append(indent + timeline->debugDescription());
            }
        }
        if (timelineLines.isEmpty()) {
            line(QStringLiteral("* All Timelines Empty *"));
        } else {
            line(QStringLiteral("* Timelines *"));
            lines += timelineLines;
        }
    }
    line(QStringLiteral("subElements:"));
    const QString childIndent = indent + QStringLiteral("  |     ");
    for (const ElementPtr& child : m_subelements)
        lines.append(child->debugDescriptionWithIndent(childIndent, includeTimelines));
    line(QStringLiteral("/") + name());
    return lines.join(QLatin1Char('\n'));
}
