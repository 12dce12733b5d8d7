/*
 * Links an element to an image set through an identifier and looks the set up in the project's
 * library whenever it is asked for, so no image is held here. Setter, undo and redo share one
 * path, assignImageIdentifier followed by imageIdentifierDidChange, and differ only in whether the
 * element takes the image's size. Decoding writes the field directly and stays off that path.
 */
#include "kit/model/ZLImageElement.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/KeyedCoderExtensions.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLProject.h"
#include "media/utilities/QFGeometry.h"
#include "kit/utilities/ZLBlockPool.h"

namespace {
// Reading and writing share this key; changing it would make records already written lose their
// image.
const QString kImageIdentifierKey = QStringLiteral("imageIdentifier");
}

std::shared_ptr<ZLImageElement> ZLImageElement::create()
{
    return initialized(makePooledSharedWith<ZLImageElement>([](void* block) { return new (block) ZLImageElement(); }));
}

std::shared_ptr<ZLImageElement> ZLImageElement::createWithIdentifier(const QString& identifier)
{
    return initialized(makePooledSharedWith<ZLImageElement>([&identifier](void* block) { return new (block) ZLImageElement(identifier); }));
}

std::shared_ptr<ZLImageElement> ZLImageElement::createWithCoder(const platform::KeyedDecoder& coder)
{
    return initializedWithCoder(makePooledSharedWith<ZLImageElement>([](void* block) { return new (block) ZLImageElement(); }), coder);
}

void ZLImageElement::initWithCoder(const platform::KeyedDecoder& coder)
{
    m_imageIdentifier.clear();
    ZLElement::initWithCoder(coder);
    // Assigned without the setter, so loading neither resizes the element nor posts a change nor
    // registers undo.
    m_imageIdentifier = stringForKey(coder, kImageIdentifierKey, QString(QLatin1String("")));
}

void ZLImageElement::encodeWithCoder(platform::KeyedEncoder& coder) const
{
    ZLElement::encodeWithCoder(coder);
    encodeWithString(coder, m_imageIdentifier, kImageIdentifierKey);
}

void ZLImageElement::setImageIdentifier(const QString& identifier)
{
    assignImageIdentifier(identifier, true);
}

void ZLImageElement::assignImageIdentifier(const QString& identifier, bool resizesToImage)
{
    // The old value is copied before it is overwritten, since both the comparison and the undo
    // step need it.
    const QString previous = m_imageIdentifier;
    m_imageIdentifier = identifier;
    imageIdentifierDidChange(previous, resizesToImage);
}

void ZLImageElement::imageIdentifierDidChange(const QString& previous, bool resizesToImage)
{
    // Without a project, or with the same identifier, the value is stored and nothing else
    // happens. An undo runs through here again and registers the opposite step, which is what redo
    // then uses.
    const std::shared_ptr<ZLProject> project = this->project();
    if (!project || m_imageIdentifier == previous)
        return;
    // When the library lacks the set the size stays as it is, but the layer is still marked, the
    // change posted and undo registered.
    if (const std::shared_ptr<ImageSet> set = resizesToImage ? imageSet() : nullptr) {
        const QSizeF pixels(set->cgImage().width(), set->cgImage().height());
        // Pixels become points by dividing by the set's scale factor: 200 by 100 pixels at factor
        // 2 give 100 by 50.
        setSize(qf_scale(pixels, 1.0 / ImageSet::factor(set->scale())));
    }
    markViewLayerDirty();
    project->postElementImageNameChanged(shared_from_this());
    // Undo and redo put the identifier back without looking at the library: the size it gave
    // comes back through the size setter's own record of this step. The library is no undo step
    // and may hold other sets by then (a Replace points the elements at the new set before adding
    // it, so they keep their size), and a size read from it again would differ from the one left.
    registerUndo([previous](ZLElement& self) { static_cast<ZLImageElement&>(self).assignImageIdentifier(previous, false); });
}

std::shared_ptr<ImageSet> ZLImageElement::imageSet() const
{
    return imageSetWithIdentifier(m_imageIdentifier);
}

std::shared_ptr<ImageSet> ZLImageElement::imageSetAtTimeInMS(int32_t timeInMS) const
{
    if (!project())
        return nullptr;
    // An empty optional means there is no identifier for this time and ends in null; it does not
    // fall back to the setup image.
    const std::optional<QString> identifier = ZLElementKeyframes::imageContentsAtTimeInMS(*this, timeInMS);
    return identifier ? imageSetWithIdentifier(*identifier) : nullptr;
}

std::shared_ptr<ImageSet> ZLImageElement::imageSetWithIdentifier(const QString& identifier) const
{
    const std::shared_ptr<ZLProject> project = this->project();
    if (!project || !project->imageSetManager())
        return nullptr;
    const ImageSetManager& manager = *project->imageSetManager();
    // Existence is asked first, so the lookup runs only for identifiers the library holds.
    if (!manager.imageSetExists(identifier))
        return nullptr;
    return manager.imageSetByIdentifier(identifier);
}

QVariant ZLImageElement::setupValueForPropertyType(ZLKeyedPropertyType type) const
{
    // The identifier serves as the setup value of the image contents property; other types are
    // left to the base class.
    if (type == ZLKeyedPropertyType::ImageContents)
        return m_imageIdentifier;
    return ZLElement::setupValueForPropertyType(type);
}
