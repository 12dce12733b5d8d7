#pragma once
// Plays three kinds of sound from audio files in a bundle (a folder of resources): background
// music (one piece at a time, looping), dialog (one line at a time, alone or as a sequence with
// pauses) and sound effects (any number at once, one-shot or looping). Each kind has a volume
// factor and an on/off switch; the switches are kept in the user settings ("musicOn", "dialogOn",
// "sfxOn", on by default).
//
// Music, dialog and looping effects are driven from the main thread. One-shot effects run on a
// serial queue of their own, in the order asked for; their completions run there too.
#include "media/audio/QFAudioPlayer.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QFDelayToken;

namespace platform::dispatch {
class SerialQueue;
}

class QFAudioManager {
public:
    using Completion = std::function<void()>;

    // The one shared manager, made on first use (from any thread).
    static QFAudioManager& shared();
    // The application's own bundle: the folder of its executable.
    static QString mainBundle();
    // The framework's bundle, where "standard_bounce_sound.m4a" lies: the "sounds" folder of the
    // installation's resources unless set (the main bundle when there is no resource folder).
    static QString frameworkBundle();
    static void setFrameworkBundle(const QString& folder);

    QFAudioManager();
    ~QFAudioManager();
    QFAudioManager(const QFAudioManager&) = delete;
    QFAudioManager& operator=(const QFAudioManager&) = delete;

    bool warnOnMissingResources() const { return m_warnOnMissingResources; }
    void setWarnOnMissingResources(bool warn) { m_warnOnMissingResources = warn; }

    // ---- music ----------------------------------------------------------------------------------
    bool musicOn() const;
    // Turning it off stops and forgets the music; turning it on starts nothing.
    void setMusicOn(bool on);
    float musicVolume() const { return m_musicVolume; }
    void setMusicVolume(float volume) { m_musicVolume = volume; }
    // The same name again only changes the volume; another name stops the old music first.
    void playMusic(const QString& name, const QString& bundle = mainBundle(), float atVolume = 1.0f);
    void cancelMusic();
    std::shared_ptr<QFAudioPlayer> musicPlayer() const { return m_musicPlayer; }
    std::optional<QString> musicFileName() const { return m_musicFileName; }
    // Resumes the music player, if there is one.
    void didBecomeActive();

    // ---- dialog ---------------------------------------------------------------------------------
    bool dialogOn() const;
    // Turning it off cancels the dialog.
    void setDialogOn(bool on);
    float dialogVolume() const { return m_dialogVolume; }
    void setDialogVolume(float volume) { m_dialogVolume = volume; }
    // An empty list plays nothing and calls nothing.
    void playRandomDialog(const QStringList& names, const QString& bundle = mainBundle(), Completion completion = {});
    // `completion` runs after the line has finished by itself, or at once while dialog is off.
    void playDialog(const QString& name, float volume = 1.0f, const QString& bundle = mainBundle(), Completion completion = {});
    // Names (strings) are played one after another with pauses (integers or doubles, in seconds)
    // between them; any other element prints a warning and ends the sequence there.
    void playDialogLines(const QVariantList& lines, const QString& bundle = mainBundle(), Completion completion = {});
    void cancelDialog();
    std::shared_ptr<QFAudioPlayer> dialogPlayer() const { return m_dialogPlayer; }
    bool hasDialogPause() const { return m_dialogDelayToken != nullptr; }

    // ---- sound effects --------------------------------------------------------------------------
    bool sfxOn() const;
    // Turning it off stops nothing: effects under way go on.
    void setSfxOn(bool on);
    float sfxVolume() const { return m_sfxVolume; }
    void setSfxVolume(float volume) { m_sfxVolume = volume; }
    // An empty list plays nothing.
    void playRandomSFX(const QStringList& names, const QString& bundle = mainBundle(), bool cancelsPreviousWithSameName = true);
    void playSFX(const QString& name, float volume = 1.0f, const QString& bundle = mainBundle(),
                 bool cancelPreviousWithSameName = true, Completion completion = {});
    // Stops the one-shot effects of that name (on the effects' queue); their completions are dropped.
    void cancelSFX(const QString& name);
    void playStandardBounceSFX();
    void loopSFX(const QString& name, const QString& bundle = mainBundle(), float volume = 1.0f);
    void stopLoopingSFX(const QString& name);
    // Stops every effect, one-shot and looping.
    void cancelSFX();
    std::map<QString, std::shared_ptr<QFAudioPlayer>> loopingSFXPlayers() const { return m_loopingSFXPlayers; }
    // The one-shot effects playing now, after the work queued before this call.
    std::vector<std::shared_ptr<QFAudioPlayer>> sfxPlayers() const;

    // The finish callback of the players this manager plays with itself as delegate.
    void audioPlayerDidFinishPlaying(const std::shared_ptr<platform::AudioPlayer>& player, bool successfully);

private:
    std::shared_ptr<QFAudioPlayer> audioPlayer(const QString& name, const QString& bundle) const;
    void becomeDelegate(const std::shared_ptr<QFAudioPlayer>& player);
    void scheduleCancelSFX(const QString& name);
    void schedulePlaySFX(const QString& name, float volume, const QString& bundle, Completion completion);
    void continueDialogLines(QVariantList lines, const QString& bundle, Completion completion);

    bool m_warnOnMissingResources = true;
    std::shared_ptr<QFAudioPlayer> m_musicPlayer;
    std::optional<QString> m_musicFileName;
    float m_musicVolume = 1.0f;
    std::shared_ptr<QFAudioPlayer> m_dialogPlayer;
    Completion m_dialogCompletion;
    float m_dialogVolume = 1.0f;
    std::shared_ptr<QFDelayToken> m_dialogDelayToken;
    std::unique_ptr<platform::dispatch::SerialQueue> m_serialSFXQueue;
    float m_sfxVolume = 1.0f;
    std::set<std::shared_ptr<QFAudioPlayer>> m_sfxPlayers; // touched on m_serialSFXQueue only
    std::map<QString, std::shared_ptr<QFAudioPlayer>> m_loopingSFXPlayers;
    // Work that outlives the manager (player callbacks, delays) checks this first.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
