/*
 * Checks the audio manager's music, dialog, one-shot effects and looping effects, using short
 * tones that the fixture makes with ffmpeg in a temporary folder. The on/off switches outlive a
 * manager, so the fixture turns them on before and after each of its tests. Sounds play in real
 * time, so tests pump the event loop either until something has happened or for a fixed time to
 * show that nothing did. Console warnings are captured and compared word for word. The settings
 * test at the end runs its cases in child processes.
 */
#include "media/audio/QFAudioManager.h"

#include "platform/foundation/Console.h"
#include "tests/support/StandardSettingsFile.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A folder of short sounds made with the ffmpeg tool, and switches that start on and end on.
class QFAudioManagerTest : public ::testing::Test {
protected:
    // A fatal failure inside makeTone leaves only that call, but googletest then skips the test
    // body, so no test runs without its sounds.
    void SetUp() override
    {
        // The sounds of 0.1 s finish within a test. The one of 5 s is long enough to be still
        // playing when it is checked, replaced or stopped.
        makeTone("beep.m4a", 0.1);
        // The only MP3 among the sounds, so finding it by its bare name needs more than the m4a
        // extension.
        makeTone("tick.mp3", 0.1);
        makeTone("long.m4a", 5.0);
        // Can be found by name but not played, so it gets past the lookup and fails when the
        // player is made.
        QFile broken(m_bundle.filePath("broken.m4a"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("this is no sound");
        broken.close();
        resetSwitches();
    }
    // Some tests end with a switch off, which would carry over to managers made later.
    void TearDown() override { resetSwitches(); }

    // A switch set through one manager is seen by those made afterwards, so a short-lived manager
    // is enough to reset them.
    void resetSwitches()
    {
        QFAudioManager switches;
        switches.setMusicOn(true);
        switches.setDialogOn(true);
        switches.setSfxOn(true);
    }
    void makeTone(const QString& name, double seconds)
    {
        QProcess ffmpeg;
        // The tone comes from ffmpeg's own sine generator, so no input file is needed, and the
        // extension of the output name picks the format. The option -nostdin keeps ffmpeg from
        // reading the test's input.
        ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                QString("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds), m_bundle.filePath(name)});
        // waitForFinished is also false if ffmpeg could not be started, so a machine without the
        // tool fails here with the name of the sound.
        ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) << name.toStdString();
    }
    QString bundle() const { return m_bundle.path(); }

    // Each test has a fixture object of its own and so a new folder, which is removed along with
    // it.
    QTemporaryDir m_bundle;
};

// Looks for one exact line and lets other output stand beside it, unlike the comparisons of the
// whole capture.
bool printed(const platform::console::Capture& capture, const QString& line)
{
    return capture.lines().contains(line);
}

} // namespace

TEST_F(QFAudioManagerTest, ResourcesAreFoundByNameThenByTheFourExtensions)
{
    struct Case {
        const char* name;
        bool warn;
        bool found;
        const char* line; // nullptr: nothing printed
    };
    // A full file name is found as it stands, and a bare one through the extensions, so 'tick'
    // leads to tick.mp3. The warn flag silences only missing sounds: 'broken' is found but cannot
    // be played, and is reported even with the flag off.
    const Case cases[] = {
        {"beep.m4a", true, true, nullptr},
        {"beep", true, true, nullptr},
        {"tick", true, true, nullptr},
        {"ghost", true, false, "* WARNING: no audio resource: 'ghost'"},
        {"ghost", false, false, nullptr},
        {"broken", false, false, "* WARNING: unable to create audio player from audio resource: 'broken'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.warn ? " warn" : ""));
        QFAudioManager manager;
        manager.setWarnOnMissingResources(c.warn);
        platform::console::Capture capture;
        manager.playMusic(c.name, bundle());
        EXPECT_EQ(manager.musicPlayer() != nullptr, c.found);
        if (c.found) {
            // The player keeps the name as it was asked for, without the extension that was found:
            // 'tick', not 'tick.mp3'.
            EXPECT_EQ(manager.musicPlayer()->fileName(), QString(c.name));
            EXPECT_TRUE(manager.musicPlayer()->isPlaying());
            EXPECT_EQ(manager.musicPlayer()->numberOfLoops(), -1);
        }
        if (c.line) {
            // Compares the whole output, so a second warning would fail as well.
            EXPECT_EQ(capture.lines(), QStringList{c.line});
        } else {
            EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join('\n').toStdString();
        }
    }
}

TEST_F(QFAudioManagerTest, MusicRestartsOnlyForANewName)
{
    QFAudioManager manager;
    manager.setMusicVolume(0.5f);
    manager.playMusic("long", bundle(), 0.8f);
    // Holding the player keeps its address from being reused, so comparing it with a later player
    // really tells the two apart.
    const auto first = manager.musicPlayer();
    ASSERT_TRUE(first);
    // The volume of the call is multiplied by the manager's factor: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(first->volume(), 0.4f);

    // The same name: only the volume changes, with the current factor.
    manager.setMusicVolume(1.0f);
    manager.playMusic("long", bundle(), 0.6f);
    EXPECT_EQ(manager.musicPlayer(), first);
    EXPECT_TRUE(first->isPlaying());
    // With the factor from the first call this would be 0.3 instead of 0.6 * 1.0.
    EXPECT_FLOAT_EQ(first->volume(), 0.6f);

    // Off: the music stops and is forgotten; another name starts nothing.
    manager.setMusicOn(false);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(manager.musicPlayer(), nullptr);
    EXPECT_FALSE(manager.musicFileName().has_value());
    manager.playMusic("beep", bundle());
    EXPECT_EQ(manager.musicPlayer(), nullptr);

    // On again resumes nothing; the old name starts afresh.
    manager.setMusicOn(true);
    EXPECT_EQ(manager.musicPlayer(), nullptr);
    // Switching off cleared the remembered name, so even the same name counts as new and gets
    // another player.
    manager.playMusic("long", bundle());
    ASSERT_TRUE(manager.musicPlayer());
    EXPECT_NE(manager.musicPlayer(), first);
    manager.cancelMusic();
    EXPECT_EQ(manager.musicPlayer(), nullptr);
}

TEST_F(QFAudioManagerTest, DialogCompletionsRunOnlyAfterAFinishedLine)
{
    QFAudioManager manager;
    int calls = 0;
    manager.playDialog("beep", 1.0f, bundle(), [&] { ++calls; });
    ASSERT_TRUE(manager.dialogPlayer());
    // With dialog on, the completion does not run inside playDialog but after the line has been
    // heard.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return calls == 1; }, 5000));
    EXPECT_TRUE(manager.dialogPlayer()); // left in place

    struct Case {
        const char* name;
        std::function<void(QFAudioManager&)> interrupt;
    };
    // Each of these acts on a beep that has just started, well before its 0.1 s are over.
    const Case interrupted[] = {
        {"cancelled", [](QFAudioManager& m) { m.cancelDialog(); }},
        {"replaced", [this](QFAudioManager& m) { m.playDialog("long", 1.0f, bundle()); }},
        {"dialog turned off", [](QFAudioManager& m) { m.setDialogOn(false); }},
    };
    for (const Case& c : interrupted) {
        SCOPED_TRACE(c.name);
        QFAudioManager other;
        int count = 0;
        other.playDialog("beep", 1.0f, bundle(), [&] { ++count; });
        c.interrupt(other);
        // Three times the length of the beep, so a completion that was still pending would have
        // arrived.
        testsupport::pumpEventsUntil([] { return false; }, 300);
        EXPECT_EQ(count, 0);
        // One case turns dialog off, and that would carry over to managers made later.
        other.setDialogOn(true);
        // The replaced case still has the long line playing.
        other.cancelDialog();
    }

    // Dialog off: the completion runs before playDialog returns.
    manager.setDialogOn(false);
    int offCalls = 0;
    manager.playDialog("long", 1.0f, bundle(), [&] { ++offCalls; });
    EXPECT_EQ(offCalls, 1);
    EXPECT_EQ(manager.dialogPlayer(), nullptr);
}

TEST_F(QFAudioManagerTest, DialogLinesPlayInOrderWithPauses)
{
    struct Case {
        const char* name;
        QVariantList lines;
        bool dialogOn;
        // False where the sequence ends early; its completion must then not run at all.
        bool completes;
        int minimumMs;
        // A warning that has to be among the printed lines, or nullptr where none is checked.
        const char* line;
    };
    // Strings name sounds, and whole or double-precision numbers are pauses in seconds. The
    // minimum times lie a little under the sums: 0 + 0.15 + 0.1 s is 250 ms, checked against 240,
    // and so is a beep, 0.05 s and a tick. With dialog off the long sounds are skipped and only
    // the 0.2 s pause is left, checked against 190.
    const Case cases[] = {
        {"empty", {}, true, true, 0, nullptr},
        {"pauses only", {qint64(0), 0.15, 0.1}, true, true, 240, nullptr},
        {"lines and a pause", {"beep", 0.05, "tick"}, true, true, 240, nullptr},
        {"dialog off still waits for pauses", {"long", 0.2, "long"}, false, true, 190, nullptr},
        {"missing line stops the sequence", {"beep", "ghost", "tick"}, true, false, 0, "* WARNING: no audio resource: 'ghost'"},
        {"single precision ends the sequence", {"beep", QVariant(1.5f), "tick"}, true, false, 0,
         "*** Warning: unknown type found: 1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFAudioManager manager;
        manager.setDialogOn(c.dialogOn);
        platform::console::Capture capture;
        int calls = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 tookMs = -1;
        manager.playDialogLines(c.lines, bundle(), [&] {
            ++calls;
            // Taken inside the completion, so that the time the pump needs to notice it is not
            // counted.
            tookMs = clock.elapsed();
        });
        if (c.completes) {
            ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return calls > 0; }, 5000));
            EXPECT_GE(tookMs, c.minimumMs);
        } else {
            // Beep and tick last 0.2 s together, so a sequence that went on past the missing line
            // would have completed by now.
            testsupport::pumpEventsUntil([] { return false; }, 600);
        }
        // Goes on a little after the first completion, to catch one that runs twice.
        testsupport::pumpEventsUntil([] { return false; }, 100);
        EXPECT_EQ(calls, c.completes ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(printed(capture, c.line)) << capture.lines().join('\n').toStdString();
        }
        manager.setDialogOn(true);
    }
}

TEST_F(QFAudioManagerTest, EffectsOfTheSameNameReplaceEachOther)
{
    QFAudioManager manager;
    // Atomic, so that it does not matter on which thread an effect's completion runs.
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    manager.playSFX("long", 1.0f, bundle(), true, [&] { ++first; });
    const auto playing = manager.sfxPlayers();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing.front()->fileName(), QString("long"));
    // The fourth argument stops effects of the same name first, so there is still one player, but
    // a new one.
    manager.playSFX("long", 1.0f, bundle(), true, [&] { ++second; });
    const auto now = manager.sfxPlayers();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.front(), playing.front());
    EXPECT_FALSE(playing.front()->isPlaying());

    // Without cancelling, effects of one name add up; a finished one leaves and calls back.
    std::atomic<int> beeps{0};
    manager.playSFX("beep", 0.5f, bundle(), false, [&] { ++beeps; });
    manager.playSFX("beep", 0.5f, bundle(), false, [&] { ++beeps; });
    // The second long effect and the two beeps.
    EXPECT_EQ(manager.sfxPlayers().size(), 3u);
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return beeps.load() == 2; }, 5000));
    // Finished beeps leave the list by themselves, so only the long effect remains.
    EXPECT_EQ(manager.sfxPlayers().size(), 1u);

    // Effects off: the completion runs at once and the same-name effects still stop.
    manager.setSfxOn(false);
    int offCalls = 0;
    manager.playSFX("long", 1.0f, bundle(), true, [&] { ++offCalls; });
    EXPECT_EQ(offCalls, 1);
    EXPECT_TRUE(manager.sfxPlayers().empty());
    // Gives late completions of the two stopped long effects time to show up before their counters
    // are checked.
    testsupport::pumpEventsUntil([] { return false; }, 200);
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 0);

    // A missing effect never calls back.
    manager.setSfxOn(true);
    std::atomic<int> ghost{0};
    manager.setWarnOnMissingResources(false);
    manager.playSFX("ghost", 1.0f, bundle(), true, [&] { ++ghost; });
    EXPECT_TRUE(manager.sfxPlayers().empty());
    EXPECT_EQ(ghost.load(), 0);
}

TEST_F(QFAudioManagerTest, LoopingEffectsKeepOnePerNameUntilStopped)
{
    QFAudioManager manager;
    manager.setSfxVolume(0.5f);
    manager.loopSFX("beep", bundle(), 0.5f);
    const auto first = manager.loopingSFXPlayers().at("beep");
    // Loops use the same product as music: 0.5 from the call times the factor 0.5.
    EXPECT_FLOAT_EQ(first->volume(), 0.25f);
    // Loops are kept by name, so starting the same one again stops the first player and puts
    // another in its place.
    manager.loopSFX("beep", bundle());
    ASSERT_EQ(manager.loopingSFXPlayers().size(), 1u);
    const auto second = manager.loopingSFXPlayers().at("beep");
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isPlaying());

    // Turning effects off leaves loops looping (past several passes of the sound).
    manager.setSfxOn(false);
    testsupport::pumpEventsUntil([] { return false; }, 350);
    EXPECT_TRUE(second->isPlaying());
    // The switch matters when a loop is started: 'tick' is not added, while the running 'beep'
    // goes on.
    manager.loopSFX("tick", bundle());
    EXPECT_EQ(manager.loopingSFXPlayers().size(), 1u);
    manager.setSfxOn(true);

    platform::console::Capture capture;
    // The start of 'tick' was refused above, so there is nothing to stop and only the warning is
    // printed.
    manager.stopLoopingSFX("tick");
    EXPECT_EQ(capture.lines(), QStringList{"* WARNING: no looping sfx to stop tick.m4a"});
    manager.loopSFX("tick", bundle());
    manager.playSFX("long", 1.0f, bundle());
    manager.stopLoopingSFX("beep");
    EXPECT_FALSE(second->isPlaying());
    // Clears both kinds at once, here the looping 'tick' and the one-shot 'long'.
    manager.cancelSFX();
    EXPECT_TRUE(manager.loopingSFXPlayers().empty());
    EXPECT_TRUE(manager.sfxPlayers().empty());
}

TEST_F(QFAudioManagerTest, TheStandardBounceComesFromTheFrameworkBundle)
{
    // The bounce is looked up by this fixed file name, so a copy of the beep takes its place.
    QFile::copy(QDir(bundle()).filePath("beep.m4a"), QDir(bundle()).filePath("standard_bounce_sound.m4a"));
    // The framework bundle is static and belongs to no single manager, so it is set back below
    // before other tests run.
    QFAudioManager::setFrameworkBundle(bundle());
    QFAudioManager manager;
    manager.playStandardBounceSFX();
    manager.playStandardBounceSFX(); // never cancels earlier bounces
    const auto players = manager.sfxPlayers();
    // Both bounces have to be listed at once, although they are started on the effects' queue.
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players.front()->fileName(), QString("standard_bounce_sound.m4a"));
    manager.setSfxOn(false);
    manager.playStandardBounceSFX();
    // With effects off no bounce is added, and the two earlier ones stay in the list.
    EXPECT_EQ(manager.sfxPlayers().size(), 2u);
    QFAudioManager::setFrameworkBundle(QString());
    manager.cancelSFX();
}

TEST_F(QFAudioManagerTest, AManagerDestroyedWithEffectsUnderWayWaitsForThemAndStopsThem)
{
    QFAudioManager::setFrameworkBundle(bundle());
    // Whether queued work is still running at the reset is a matter of timing, so it is tried
    // several times.
    for (int round = 0; round < 3; ++round) {
        auto manager = std::make_unique<QFAudioManager>();
        bool completed = false;
        // The closure writes to a local of this round, so the manager must not let it run once the
        // round is over.
        manager->playSFX("long", 1.0f, bundle(), false, [&completed] { completed = true; });
        manager->playStandardBounceSFX(); // looked up and started on the effects' queue
        manager->playSFX("beep", 1.0f, bundle());
        manager.reset(); // while that work may still run
        // A completion handed to the event loop before the manager was gone would arrive during
        // this wait.
        testsupport::pumpEventsUntil([] { return false; }, 50);
        EXPECT_FALSE(completed) << "a stopped effect does not complete";
    }
    QFAudioManager::setFrameworkBundle(QString());
}

// Does without the fixture, since it plays nothing and needs none of the generated tones.
TEST(QFAudioManagerBundleTest, TheShippedBounceSoundIsAShortSound)
{
    // Without a bundle of its own the manager looks in the installation's "sounds" folder.
    QFAudioManager::setFrameworkBundle(QString());
    const QString folder = QFAudioManager::frameworkBundle();
    EXPECT_TRUE(folder.endsWith("resources/sounds")) << folder.toStdString();
    const QString path = QDir(folder).filePath("standard_bounce_sound.m4a");
    const auto player = QFAudioPlayer::withContentsOf(path);
    // A duration above zero shows that the file could be opened as sound; the upper bound keeps it
    // short enough for an effect.
    EXPECT_GT(player->duration(), 0.1);
    EXPECT_LT(player->duration(), 1.0);
}

// A FIFO where the settings file or Qt's lock beside it belongs never blocks the switches: with
// no settings file to read they are on; with no lock the stored ones are read and none is
// written. Each case runs in a child process, so that a blocked one fails instead of hanging.
TEST(QFAudioManagerSwitches, AFifoInTheSettingsFolderNeverBlocks)
{
    const struct {
        const char* fifoSuffix;
        bool sfxOn;
    } cases[] = {{"", true}, {".lock", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fifoSuffix);
        const QTemporaryDir folder;
        QString why;
        // Values travel back as a map, because expectations that fail inside the child would not
        // be counted in this process. No map means that the child was blocked or failed.
        const std::optional<QVariantMap> seen = testsupport::runInChild(
            [&] {
                const QString file = testsupport::standardSettingsFileIn(folder.path());
                // Stored as off, the opposite of the default, so the value seen tells whether the
                // file was read: false when only the lock is a FIFO, true once the FIFO has taken
                // the file's place.
                testsupport::writeFile(file, "[General]\nsfxOn=false\n");
                const QString fifo = file + QString::fromLatin1(c.fifoSuffix);
                // A FIFO cannot be made where something already exists, so the settings file has
                // to go first. In the lock case there is usually nothing to remove.
                QFile::remove(fifo);
                const bool made = testsupport::makeFifo(fifo);
                // Made only after the FIFO is in place, so that its first use of the settings
                // already meets it.
                QFAudioManager manager;
                const bool sfxOn = manager.sfxOn();
                manager.setMusicOn(false);
                return QVariantMap {{QStringLiteral("made"), made}, {QStringLiteral("sfxOn"), sfxOn},
                                    {QStringLiteral("musicOn"), manager.musicOn()}};
            },
            &why);
        ASSERT_TRUE(seen) << "the child did not end: " << why.toStdString();
        // Without a FIFO in the folder the checks below would prove nothing.
        EXPECT_TRUE((*seen)["made"].toBool());
        EXPECT_EQ((*seen)["sfxOn"].toBool(), c.sfxOn);
        EXPECT_TRUE((*seen)["musicOn"].toBool()) << "a switch is not kept without the settings file or its lock";
    }
}
