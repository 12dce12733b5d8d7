#include "kit/assets/AssetManager.h"

#include "kit/assets/Asset.h"
#include "platform/foundation/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::shared_ptr<Asset> AssetManager::assetForIdentifier(const std::optional<QString>& identifier) const
{
    if (!identifier)
        return nullptr;
    return m_assetsByIdentifier.value(*identifier);
}

void AssetManager::addAsset(const std::shared_ptr<Asset>& asset)
{
    if (!asset)
        return;
    m_assetsByIdentifier.insert(asset->identifier(), asset);
    std::weak_ptr<AssetManager> weakSelf = weak_from_this();
    const QString identifier = asset->identifier();
    platform::dispatch::mainAsync([weakSelf, identifier] {
        std::shared_ptr<AssetManager> self = weakSelf.lock();
        if (!self)
            return;
        if (std::shared_ptr<AssetManagerDelegate> delegate = self->delegate())
            delegate->didAddWithAssetIdentifier(identifier, *self);
    });
}

void AssetManager::remove(const std::shared_ptr<Asset>& asset)
{
    if (!asset)
        return;
    const QString identifier = asset->identifier();
    m_assetsByIdentifier.remove(identifier);
    const QString path = asset->managedPath();
    if (!path.isEmpty())
        platform::dispatch::globalAsync([path] { removeItemIgnoringErrors(path); });
    if (std::shared_ptr<AssetManagerDelegate> delegate = m_delegate.lock())
        delegate->didRemoveWithAssetIdentifier(identifier, *this);
}

void AssetManager::removeItemIgnoringErrors(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}
