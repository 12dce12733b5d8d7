#include "media/audio/QFAudioPlayer.h"

#include "platform/av/MediaError.h"

#include <QTemporaryFile>

std::shared_ptr<QFAudioPlayer> QFAudioPlayer::withContentsOf(const QString& path, const QString&)
{
    return std::shared_ptr<QFAudioPlayer>(new QFAudioPlayer(path));
}

std::shared_ptr<QFAudioPlayer> QFAudioPlayer::withData(const QByteArray& data, const QString&)
{
    // The decoder reads files: the data goes through a temporary one, removed once decoded.
    QTemporaryFile file;
    if (!file.open() || file.write(data) != data.size() || !file.flush())
        throw platform::MediaError(QStringLiteral("Can't buffer the sound data"));
    return std::shared_ptr<QFAudioPlayer>(new QFAudioPlayer(file.fileName()));
}
