#pragma once
// An element that shows an image set of the project's image library, named by identifier.
// Also the class of every mask. Choosing another image resizes the element to the image's size
// in points, is undoable and is posted; undo and redo give back the identifier and the size as
// they were, whatever the library holds by then.
#include "kit/model/ZLElement.h"

class ImageSet;

class ZLImageElement : public ZLElement {
public:
    ZLType elementType() const final { return ZLType::image; }
    static std::shared_ptr<ZLImageElement> create();
    // A new element with `identifier` (one read from a record), none drawn for it first.
    static std::shared_ptr<ZLImageElement> createWithIdentifier(const QString& identifier);
    // Reads "imageIdentifier" (empty when absent) without looking up any image set.
    static std::shared_ptr<ZLImageElement> createWithCoder(const platform::KeyedDecoder& coder);

    const QString& imageIdentifier() const { return m_imageIdentifier; }
    // Stores the identifier; with a project, a changed identifier resizes the element to its
    // image set (when the library holds it), marks the layer dirty, posts and registers undo.
    void setImageIdentifier(const QString& identifier);
    // The image set named by imageIdentifier; none without a project or when the library lacks it.
    std::shared_ptr<ImageSet> imageSet() const;
    // The image set the element shows at a time of the animation being shown; none without a
    // project, in setup mode, or when the library lacks it.
    std::shared_ptr<ImageSet> imageSetAtTimeInMS(int32_t timeInMS) const;

    QVariant setupValueForPropertyType(ZLKeyedPropertyType type) const override;
    void encodeWithCoder(platform::KeyedEncoder& coder) const override;

protected:
    ZLImageElement() = default;
    using ZLElement::ZLElement;
    void initWithCoder(const platform::KeyedDecoder& coder) override;

private:
    // Stores the identifier, then runs the observer: resizesToImage is false for undo and redo.
    void assignImageIdentifier(const QString& identifier, bool resizesToImage);
    void imageIdentifierDidChange(const QString& previous, bool resizesToImage);
    std::shared_ptr<ImageSet> imageSetWithIdentifier(const QString& identifier) const;

    QString m_imageIdentifier;
};
