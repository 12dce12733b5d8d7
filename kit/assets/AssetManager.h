#pragma once
// The project's video assets by identifier, and a weak delegate told of each asset added or
// removed.
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class Asset;
class AssetManager;

class AssetManagerDelegate {
public:
    virtual ~AssetManagerDelegate() = default;
    virtual void didAddWithAssetIdentifier(const QString& identifier, AssetManager& manager) {}
    virtual void didRemoveWithAssetIdentifier(const QString& identifier, AssetManager& manager) {}
};

class AssetManager : public std::enable_shared_from_this<AssetManager> {
public:
    AssetManager() = default;

    std::shared_ptr<AssetManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<AssetManagerDelegate>& delegate) { m_delegate = delegate; }

    const QHash<QString, std::shared_ptr<Asset>>& assetsByIdentifier() const { return m_assetsByIdentifier; }
    // None for no identifier or one that is not held.
    std::shared_ptr<Asset> assetForIdentifier(const std::optional<QString>& identifier) const;

    // Stores the asset under its identifier; the delegate is told on the main queue.
    void addAsset(const std::shared_ptr<Asset>& asset);
    // Takes the asset out of the table by its identifier, deletes its working copy on a worker
    // thread (failures ignored), then tells the delegate when there still is one.
    void remove(const std::shared_ptr<Asset>& asset);

    // Removes the file or directory at `path`; failures are ignored.
    static void removeItemIgnoringErrors(const QString& path);

private:
    std::weak_ptr<AssetManagerDelegate> m_delegate;
    QHash<QString, std::shared_ptr<Asset>> m_assetsByIdentifier;
};
