#pragma once
// How an import of a movie failed, and the outcome of an import.
#include <QString>
#include <memory>

class Asset;

class AssetManagerError {
public:
    enum class Case { cannotCreateAssetFromURL, cannotCopyToTempDirectory, noRoomForWorkingCopy };

    // The manager was released before the import ran; carries the source path.
    static AssetManagerError cannotCreateAssetFromURL(const QString& sourcePath)
    {
        return AssetManagerError(Case::cannotCreateAssetFromURL, sourcePath);
    }
    // Copying the movie into the temporary folder failed; carries the file system's message.
    static AssetManagerError cannotCopyToTempDirectory(const QString& copyError)
    {
        return AssetManagerError(Case::cannotCopyToTempDirectory, copyError);
    }

    // The working copy of the movie at `sourcePath` needs `bytesNeeded` bytes in `folder`, which
    // has room for `bytesFree` only.
    static AssetManagerError noRoomForWorkingCopy(const QString& sourcePath, const QString& folder, qint64 bytesNeeded, qint64 bytesFree)
    {
        AssetManagerError error(Case::noRoomForWorkingCopy, sourcePath);
        error.m_folder = folder;
        error.m_bytesNeeded = bytesNeeded;
        error.m_bytesFree = bytesFree;
        return error;
    }

    Case errorCase() const { return m_case; }
    // The source path or the copy's error message.
    const QString& payload() const { return m_payload; }
    // For noRoomForWorkingCopy: where the copy was to go, the room it needs and the room there.
    const QString& folder() const { return m_folder; }
    qint64 bytesNeeded() const { return m_bytesNeeded; }
    qint64 bytesFree() const { return m_bytesFree; }
    QString description() const
    {
        switch (m_case) {
        case Case::cannotCreateAssetFromURL:
            return QStringLiteral("cannotCreateAssetFromURL(%1)").arg(m_payload);
        case Case::cannotCopyToTempDirectory:
            return QStringLiteral("cannotCopyToTempDirectory(%1)").arg(m_payload);
        case Case::noRoomForWorkingCopy:
            break;
        }
        return QStringLiteral("noRoomForWorkingCopy(%1: %2 bytes needed in %3, room for %4)").arg(m_payload).arg(m_bytesNeeded).arg(m_folder).arg(m_bytesFree);
    }

private:
    AssetManagerError(Case errorCase, QString payload)
        : m_case(errorCase)
        , m_payload(std::move(payload))
    {
    }
    Case m_case;
    QString m_payload;
    QString m_folder;
    qint64 m_bytesNeeded = 0;
    qint64 m_bytesFree = 0;
};

// Either the new asset or the error.
class AddAssetResult {
public:
    static AddAssetResult success(std::shared_ptr<Asset> asset) { return AddAssetResult(std::move(asset), nullptr); }
    static AddAssetResult failure(const AssetManagerError& error)
    {
        return AddAssetResult(nullptr, std::make_shared<const AssetManagerError>(error));
    }

    bool isSuccess() const { return !m_error; }
    // The new asset of a success; null for a failure.
    const std::shared_ptr<Asset>& asset() const { return m_asset; }
    // The error of a failure; null for a success.
    const AssetManagerError* error() const { return m_error.get(); }

private:
    AddAssetResult(std::shared_ptr<Asset> asset, std::shared_ptr<const AssetManagerError> error)
        : m_asset(std::move(asset))
        , m_error(std::move(error))
    {
    }
    std::shared_ptr<Asset> m_asset;
    std::shared_ptr<const AssetManagerError> m_error;
};
