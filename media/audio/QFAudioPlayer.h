#pragma once
// The audio player that the audio manager makes for every sound: a platform audio player with the
// name it was looked up under and, for one-shot sound effects, a completion.
#include "platform/av/AudioPlayer.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFAudioPlayer : public platform::AudioPlayer {
public:
    // Each throws MediaError when the sound cannot be read. The type hint is not needed: the
    // sound's type is read from its contents.
    static std::shared_ptr<QFAudioPlayer> withContentsOf(const QString& path, const QString& fileTypeHint = QString());
    static std::shared_ptr<QFAudioPlayer> withData(const QByteArray& data, const QString& fileTypeHint = QString());

    std::optional<QString> fileName() const { return m_fileName; }
    void setFileName(std::optional<QString> name) { m_fileName = std::move(name); }
    const std::function<void()>& completion() const { return m_completion; }
    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }

protected:
    explicit QFAudioPlayer(const QString& path)
        : platform::AudioPlayer(path)
    {
    }

private:
    std::optional<QString> m_fileName;
    std::function<void()> m_completion;
};
