#include "kit/assets/ImageSetManager.h"

#include "kit/assets/ImageSet.h"

void ImageSetManager::addImageSet(const std::shared_ptr<ImageSet>& imageSet)
{
    if (!imageSet)
        return;
    m_imageSetsByIdentifier.insert(imageSet->identifier(), imageSet);
    if (std::shared_ptr<ImageManagerDelegate> delegate = m_delegate.lock())
        delegate->didAddWithImage(imageSet, *this);
}

void ImageSetManager::removeImageSet(const QString& identifier)
{
    const std::shared_ptr<ImageSet> removed = m_imageSetsByIdentifier.take(identifier);
    if (!removed)
        return;
    if (std::shared_ptr<ImageManagerDelegate> delegate = m_delegate.lock())
        delegate->didRemoveWithImage(removed, *this);
}

std::shared_ptr<ImageSet> ImageSetManager::imageSetByIdentifier(const QString& identifier) const
{
    return m_imageSetsByIdentifier.value(identifier);
}
