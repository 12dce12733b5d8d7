#pragma once
// One video asset: its identifier (also the file name of its working copy and of its file in
// the package's "videos"), the media asset the compositions play, and the path of its working
// copy in the asset manager's temporary folder. The media asset is none when the file could
// not be opened as media; the reason is kept for the messages of exports that need the video.
#include "platform/av/MediaAsset.h"

#include <QString>
#include <optional>

class Asset {
public:
    Asset(QString identifier, QString managedPath, std::optional<platform::MediaAsset> avAsset = std::nullopt)
        : m_identifier(std::move(identifier))
        , m_avAsset(std::move(avAsset))
        , m_managedPath(std::move(managedPath))
    {
    }

    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    const std::optional<platform::MediaAsset>& avAsset() const { return m_avAsset; }
    void setAvAsset(const std::optional<platform::MediaAsset>& avAsset) { m_avAsset = avAsset; }
    const QString& mediaError() const { return m_mediaError; }
    void setMediaError(const QString& error) { m_mediaError = error; }
    const QString& managedPath() const { return m_managedPath; }
    void setManagedPath(const QString& path) { m_managedPath = path; }

private:
    QString m_identifier;
    std::optional<platform::MediaAsset> m_avAsset;
    QString m_managedPath;
    QString m_mediaError;
};
