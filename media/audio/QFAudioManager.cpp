/*
 * Plays music, dialog and sound effects, each behind an on/off switch kept in the user defaults. A
 * play call checks its switch, looks the file up in a folder, scales the volume by that of its
 * kind and starts a player. Music and dialog hold one player each; one-shot effects live in a set
 * touched only on the serial queue, looping ones in a map used on the caller's thread. Finished
 * dialog and one-shot players report back to one handler, which runs the completions, and a
 * lifetime token silences callbacks that arrive after the manager is gone.
 */
#include "media/audio/QFAudioManager.h"

#include "media/composition/QFFrameworkBundle.h"
#include "media/utilities/QFDelay.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <mutex>

namespace {

// Saved choices are found by these keys: after a renaming, a stored "off" would count as absent
// and so read as on.
const QString kMusicOn = QStringLiteral("musicOn");
const QString kDialogOn = QStringLiteral("dialogOn");
const QString kSfxOn = QStringLiteral("sfxOn");

// The switches are kept in the application's defaults, which never open a settings file or lock
// that could block.
bool readSwitch(const QString& key)
{
    const QVariant stored = platform::UserDefaults::standard().objectForKey(key);
    return stored.isValid() ? stored.toBool() : true;
}

void writeSwitch(const QString& key, bool on)
{
    platform::UserDefaults::standard().setObjectForKey(on, key);
}

// Guards the folder below, which may only be read or written with this mutex held.
std::mutex& frameworkBundleMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& frameworkBundleFolder()
{
    static QString folder;
    return folder;
}

// An index from 0 to count - 1. The count must be positive, so callers return early on an empty
// list.
int randomIndex(qsizetype count)
{
    return int(QRandomGenerator::global()->bounded(quint32(count)));
}

// A value without a text form is described by its type name, while an empty string stays empty.
QString descriptionOf(const QVariant& value)
{
    const QString text = value.toString();
    return text.isEmpty() && value.metaType().id() != QMetaType::QString ? QString::fromUtf8(value.typeName()) : text;
}

} // namespace

QFAudioManager& QFAudioManager::shared()
{
    static QFAudioManager manager; // made once, also when first asked for from several threads
    return manager;
}

QString QFAudioManager::mainBundle()
{
    return QCoreApplication::applicationDirPath();
}

// A folder that was set wins, then the framework's sounds directory, then the application's
// folder. Setting an empty folder therefore brings the default back.
QString QFAudioManager::frameworkBundle()
{
    std::lock_guard lock(frameworkBundleMutex());
    if (!frameworkBundleFolder().isEmpty())
        return frameworkBundleFolder();
    const QString sounds = QFFrameworkBundle::soundsDirectory();
    return sounds.isEmpty() ? mainBundle() : sounds;
}

void QFAudioManager::setFrameworkBundle(const QString& folder)
{
    std::lock_guard lock(frameworkBundleMutex());
    frameworkBundleFolder() = folder;
}

QFAudioManager::QFAudioManager()
    : m_serialSFXQueue(std::make_unique<platform::dispatch::SerialQueue>(QStringLiteral("QFAudioManager.serialSFXQueue")))
{
}

QFAudioManager::~QFAudioManager()
{
    // The effects' queue copies the lifetime token while it starts an effect: it is drained and
    // ended before the token goes, and the effects still playing are stopped.
    m_serialSFXQueue->sync([this] {
        for (const std::shared_ptr<QFAudioPlayer>& player : m_sfxPlayers)
            player->stop();
        m_sfxPlayers.clear();
    });
    m_serialSFXQueue.reset();
    // From here on the weak copies held by finish handlers and dialog steps are expired, so those
    // return before they touch the manager.
    m_lifetime.reset();
    if (m_dialogDelayToken && m_dialogDelayToken->state() == QFDelayToken::State::waiting)
        QFDelay::qf_cancel(m_dialogDelayToken);
}

// ---- lookup ---------------------------------------------------------------------------------------

std::shared_ptr<QFAudioPlayer> QFAudioManager::audioPlayer(const QString& name, const QString& bundle) const
{
    // The name is tried as given first, then with each extension in turn: "step" finds step.m4a
    // before step.mp3, and "step.mp3" is found directly.
    const QDir folder(bundle);
    QString found;
    for (const QString& candidate : {name, name + ".m4a", name + ".mp3", name + ".aiff", name + ".caf"}) {
        const QFileInfo info(folder.filePath(candidate));
        // An empty name matches nothing, not even a file called just ".m4a".
        if (!name.isEmpty() && info.isFile()) {
            found = info.filePath();
            break;
        }
    }
    if (found.isEmpty()) {
        if (m_warnOnMissingResources)
            platform::console::print(QStringLiteral("* WARNING: no audio resource: '") + name + QStringLiteral("'"));
        return nullptr;
    }
    try {
        std::shared_ptr<QFAudioPlayer> player = QFAudioPlayer::withContentsOf(found);
        // Keeps the name that was asked for, not the path found, because cancelling an effect
        // compares against the requested name.
        player->setFileName(name);
        return player;
    } catch (const platform::MediaError&) {
        platform::console::print(QStringLiteral("* WARNING: unable to create audio player from audio resource: '") + name
                                 + QStringLiteral("'"));
        return nullptr;
    }
}

// The handler captures a plain `this`, so it checks the weak token before using it.
void QFAudioManager::becomeDelegate(const std::shared_ptr<QFAudioPlayer>& player)
{
    std::weak_ptr<int> lifetime = m_lifetime;
    player->setFinishHandler([this, lifetime](const std::shared_ptr<platform::AudioPlayer>& finished, bool successfully) {
        if (!lifetime.expired())
            audioPlayerDidFinishPlaying(finished, successfully);
    });
}

// ---- music ----------------------------------------------------------------------------------------

bool QFAudioManager::musicOn() const
{
    return readSwitch(kMusicOn);
}

// Turning music off also forgets the file name, so a later request for the same piece starts it
// anew. Turning it on starts nothing by itself.
void QFAudioManager::setMusicOn(bool on)
{
    writeSwitch(kMusicOn, on);
    if (!musicOn()) {
        if (m_musicPlayer)
            m_musicPlayer->stop();
        m_musicPlayer = nullptr;
        m_musicFileName.reset();
    }
}

void QFAudioManager::playMusic(const QString& name, const QString& bundle, float atVolume)
{
    // Asking for the current piece again does not restart it but only adjusts the volume: 0.5 with
    // a music volume of 0.8 gives 0.4. Only the name is compared, not the folder.
    if (m_musicFileName == name) {
        if (m_musicPlayer)
            m_musicPlayer->setVolume(atVolume * m_musicVolume);
        return;
    }
    cancelMusic();
    if (!musicOn())
        return;
    std::shared_ptr<QFAudioPlayer> player = audioPlayer(name, bundle);
    if (!player)
        return;
    m_musicPlayer = player;
    // Recorded only once a player exists, so a failed lookup does not make the next request look
    // like music already playing.
    m_musicFileName = name;
    player->setVolume(atVolume * m_musicVolume);
    player->setNumberOfLoops(-1);
    player->play();
}

void QFAudioManager::cancelMusic()
{
    if (m_musicPlayer)
        m_musicPlayer->stop();
    m_musicPlayer = nullptr;
    m_musicFileName.reset();
}

void QFAudioManager::didBecomeActive()
{
    if (m_musicPlayer)
        m_musicPlayer->play();
}

// ---- dialog ---------------------------------------------------------------------------------------

bool QFAudioManager::dialogOn() const
{
    return readSwitch(kDialogOn);
}

// Turning dialog off also ends a running sequence of lines: its pending pause is cancelled and the
// stored completion dropped without being called.
void QFAudioManager::setDialogOn(bool on)
{
    writeSwitch(kDialogOn, on);
    if (!dialogOn())
        cancelDialog();
}

void QFAudioManager::playRandomDialog(const QStringList& names, const QString& bundle, Completion completion)
{
    if (names.isEmpty())
        return;
    playDialog(names.at(randomIndex(names.size())), 1.0f, bundle, std::move(completion));
}

// One dialog plays at a time: a new one stops the old and replaces its completion, which is not
// called.
void QFAudioManager::playDialog(const QString& name, float volume, const QString& bundle, Completion completion)
{
    if (m_dialogPlayer)
        m_dialogPlayer->stop();
    m_dialogPlayer = nullptr;
    m_dialogCompletion = std::move(completion);
    if (!dialogOn()) {
        // With dialog off the completion runs at once, so a sequence moves on silently. It is
        // taken out of the member first because it may start the next line, which stores its own.
        if (Completion now = std::exchange(m_dialogCompletion, nullptr))
            now();
        return;
    }
    std::shared_ptr<QFAudioPlayer> player = audioPlayer(name, bundle);
    if (!player)
        return;
    m_dialogPlayer = player;
    player->setVolume(volume * m_dialogVolume);
    // Attached before playing starts, so that even a very short sound reports its end.
    becomeDelegate(player);
    player->play();
}

void QFAudioManager::playDialogLines(const QVariantList& lines, const QString& bundle, Completion completion)
{
    continueDialogLines(lines, bundle, std::move(completion));
}

// Handles one element and passes the rest on in a closure. For "hello", 0.5, "bye" it plays hello,
// waits for a delay of 0.5 once that has finished, plays bye and then calls the completion, when
// the list is empty.
void QFAudioManager::continueDialogLines(QVariantList lines, const QString& bundle, Completion completion)
{
    if (lines.isEmpty()) {
        if (completion)
            completion();
        return;
    }
    const QVariant first = lines.takeFirst();
    std::weak_ptr<int> lifetime = m_lifetime;
    // Everything is captured by value, as the step runs long after this call has returned.
    auto next = [this, lifetime, lines, bundle, completion] {
        if (!lifetime.expired())
            continueDialogLines(lines, bundle, completion);
    };
    switch (first.metaType().id()) {
    case QMetaType::QString:
        playDialog(first.toString(), 1.0f, bundle, next);
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: {
        // A later pause replaces the token of an earlier one without cancelling it.
        m_dialogDelayToken = QFDelay::qf_runAfterDelay(first.toDouble(), [this, lifetime, next] {
            if (lifetime.expired())
                return;
            // Cleared before the next step, which may be another pause that stores a new token;
            // clearing afterwards would lose that one.
            m_dialogDelayToken = nullptr;
            next();
        });
        return;
    }
    default:
        platform::console::print(QStringLiteral("*** Warning: unknown type found: ") + descriptionOf(first));
        return;
    }
}

void QFAudioManager::cancelDialog()
{
    if (m_dialogDelayToken) {
        QFDelay::qf_cancel(m_dialogDelayToken);
        m_dialogDelayToken = nullptr;
    }
    if (m_dialogPlayer)
        m_dialogPlayer->stop();
    m_dialogPlayer = nullptr;
    m_dialogCompletion = nullptr;
}

// ---- sound effects --------------------------------------------------------------------------------

bool QFAudioManager::sfxOn() const
{
    return readSwitch(kSfxOn);
}

// Only affects effects requested later; unlike music and dialog, those already playing go on.
void QFAudioManager::setSfxOn(bool on)
{
    writeSwitch(kSfxOn, on);
}

void QFAudioManager::scheduleCancelSFX(const QString& name)
{
    m_serialSFXQueue->async([this, name] {
        for (auto player = m_sfxPlayers.begin(); player != m_sfxPlayers.end();) {
            if ((*player)->fileName() == name) {
                (*player)->stop();
                player = m_sfxPlayers.erase(player);
            } else {
                ++player;
            }
        }
    });
}

// Lookup and start happen on the queue, so the caller does not wait for the file, and the effects'
// volume is read when the job runs.
void QFAudioManager::schedulePlaySFX(const QString& name, float volume, const QString& bundle, Completion completion)
{
    m_serialSFXQueue->async([this, name, volume, bundle, completion] {
        std::shared_ptr<QFAudioPlayer> player = audioPlayer(name, bundle);
        if (!player)
            return;
        player->setVolume(volume * m_sfxVolume);
        becomeDelegate(player);
        player->play();
        player->setCompletion(completion);
        // A sound that ends at once is still handled properly: its removal is queued behind this
        // job, so it finds the player in the set and the completion in place.
        m_sfxPlayers.insert(player);
    });
}

void QFAudioManager::playSFX(const QString& name, float volume, const QString& bundle, bool cancelPreviousWithSameName,
                             Completion completion)
{
    // Queued ahead of the new effect, so the serial order stops older players of that name but not
    // the one about to start. This happens even when effects are switched off.
    if (cancelPreviousWithSameName)
        scheduleCancelSFX(name);
    if (!sfxOn()) {
        if (completion)
            completion();
        return;
    }
    schedulePlaySFX(name, volume, bundle, std::move(completion));
}

void QFAudioManager::playRandomSFX(const QStringList& names, const QString& bundle, bool cancelsPreviousWithSameName)
{
    if (names.isEmpty())
        return;
    playSFX(names.at(randomIndex(names.size())), 1.0f, bundle, cancelsPreviousWithSameName);
}

// Earlier bounces are not cancelled, so quick repeats overlap.
void QFAudioManager::playStandardBounceSFX()
{
    if (!sfxOn())
        return;
    schedulePlaySFX(QStringLiteral("standard_bounce_sound.m4a"), 1.0f, frameworkBundle(), nullptr);
}

void QFAudioManager::cancelSFX(const QString& name)
{
    scheduleCancelSFX(name);
}

// One-shot effects stop when the queue gets to them, looping ones right here. Completions of the
// one-shot effects are skipped, since the finish handler no longer finds their players in the set.
void QFAudioManager::cancelSFX()
{
    m_serialSFXQueue->async([this] {
        for (const std::shared_ptr<QFAudioPlayer>& player : m_sfxPlayers)
            player->stop();
        m_sfxPlayers.clear();
    });
    for (const auto& [name, player] : m_loopingSFXPlayers)
        player->stop();
    m_loopingSFXPlayers.clear();
}

void QFAudioManager::loopSFX(const QString& name, const QString& bundle, float volume)
{
    if (!sfxOn())
        return;
    std::shared_ptr<QFAudioPlayer> player = audioPlayer(name, bundle);
    if (!player)
        return;
    player->setVolume(volume * m_sfxVolume);
    player->setNumberOfLoops(-1);
    player->play();
    // A player already looping under the name is dropped; as it goes, its sound ends.
    if (const auto old = m_loopingSFXPlayers.find(name); old != m_loopingSFXPlayers.end())
        old->second->stop();
    // Stored only after the new player has started, so a failed lookup leaves an older loop under
    // this name running.
    m_loopingSFXPlayers[name] = player;
}

void QFAudioManager::stopLoopingSFX(const QString& name)
{
    const auto found = m_loopingSFXPlayers.find(name);
    if (found == m_loopingSFXPlayers.end()) {
        platform::console::print(QStringLiteral("* WARNING: no looping sfx to stop ") + name + QStringLiteral(".m4a"));
        return;
    }
    // A copy of the pointer, not a reference: erasing the entry invalidates the iterator, and the
    // player must live until it is stopped.
    const std::shared_ptr<QFAudioPlayer> player = found->second;
    m_loopingSFXPlayers.erase(found);
    player->stop();
}

// Waits for the jobs already queued and returns a copy, so later starts and stops do not change
// the result.
std::vector<std::shared_ptr<QFAudioPlayer>> QFAudioManager::sfxPlayers() const
{
    std::vector<std::shared_ptr<QFAudioPlayer>> players;
    m_serialSFXQueue->sync([&] { players.assign(m_sfxPlayers.begin(), m_sfxPlayers.end()); });
    return players;
}

void QFAudioManager::audioPlayerDidFinishPlaying(const std::shared_ptr<platform::AudioPlayer>& player, bool successfully)
{
    if (m_dialogPlayer && player == m_dialogPlayer) {
        if (successfully && m_dialogCompletion) {
            // Moved out before the call because the completion may play the next line, which sets
            // a new completion that must survive.
            const Completion completion = std::exchange(m_dialogCompletion, nullptr);
            completion();
        }
        return;
    }
    std::shared_ptr<QFAudioPlayer> effect = std::dynamic_pointer_cast<QFAudioPlayer>(player);
    if (!effect)
        return;
    m_serialSFXQueue->async([this, effect] {
        // Erasing nothing means the effect was cancelled, or was a dialog player since replaced,
        // and no completion runs. Otherwise the completion is called here, on the effects' queue
        // and not on the thread that asked for the sound.
        if (m_sfxPlayers.erase(effect) > 0 && effect->completion())
            effect->completion()();
    });
}
