#pragma once
// The project's image library: image sets by identifier, and a weak delegate told of each
// set added or removed.
#include <QHash>
#include <QString>
#include <memory>

class ImageSet;
class ImageSetManager;

class ImageManagerDelegate {
public:
    virtual ~ImageManagerDelegate() = default;
    virtual void didAddWithImage(const std::shared_ptr<ImageSet>& image, ImageSetManager& manager) {}
    virtual void didRemoveWithImage(const std::shared_ptr<ImageSet>& image, ImageSetManager& manager) {}
};

class ImageSetManager {
public:
    // An empty library.
    ImageSetManager() = default;

    std::shared_ptr<ImageManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ImageManagerDelegate>& delegate) { m_delegate = delegate; }

    // Stores the set under its identifier, then tells the delegate.
    void addImageSet(const std::shared_ptr<ImageSet>& imageSet);
    // Removes the set of that identifier, then tells the delegate; nothing when it is not held.
    void removeImageSet(const QString& identifier);

    std::shared_ptr<ImageSet> imageSetByIdentifier(const QString& identifier) const;
    bool imageSetExists(const QString& identifier) const { return m_imageSetsByIdentifier.contains(identifier); }
    const QHash<QString, std::shared_ptr<ImageSet>>& imageSetsByIdentifier() const { return m_imageSetsByIdentifier; }

private:
    std::weak_ptr<ImageManagerDelegate> m_delegate;
    QHash<QString, std::shared_ptr<ImageSet>> m_imageSetsByIdentifier;
};
