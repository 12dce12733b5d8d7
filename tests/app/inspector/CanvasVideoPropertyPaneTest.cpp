#include "app/inspector/CanvasVideoPropertyPane.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/WorkingCopyRoom.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Console.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QToolButton>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The clips are static and made once, while the document and pane are new for each test. Tests
// share the clips, so they must only read them.
class CanvasVideoPaneTest : public panetest::PaneDocument, public ::testing::Test {
public:
    // Needs an ffmpeg on the path that has the libx264 and aac encoders. A failed ASSERT returns
    // at once and leaves the later paths empty.
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_movie = s_folder->filePath(QStringLiteral("clip.mov"));
        // Two frames of plain red: 0.2 s at 10 frames a second. Each movie has its own frame size
        // (64 x 48, 32 x 24, 40 x 30), so the size of the canvas tells which one it took.
        const int status = QProcess::execute(QStringLiteral("ffmpeg"),
            {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48:d=0.2:r=10", "-pix_fmt", "yuv420p",
             "-c:v", "libx264", s_movie});
        ASSERT_EQ(status, 0);
        s_otherMovie = s_folder->filePath(QStringLiteral("other.mov"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=32x24:d=0.2:r=10", "-pix_fmt", "yuv420p",
                       "-c:v", "libx264", s_otherMovie}),
                  0);
        // Sound alone, in each container Choose Video… may be given; and a movie with sound.
        for (const char* name : {"song.m4a", "voice “1” <b>x.mp4", "tone.mov"}) {
            // One name holds curly quotes, a space and a tag, so the alert has to show a file name
            // as it is, not as rich text. fromUtf8() keeps the quotes intact.
            s_soundOnly.append(s_folder->filePath(QString::fromUtf8(name)));
            ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=0.3",
                                                                   "-c:a", "aac", s_soundOnly.back()}),
                      0);
        }
        // A song with its cover: a still picture, no moving one.
        s_soundOnly.append(s_folder->filePath(QStringLiteral("covered.m4a")));
        // attached_pic marks the one mjpeg frame as cover art. The file therefore does have a
        // video stream, and a test for the mere presence of one would wrongly take it as a movie.
        ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=0.3", "-f", "lavfi", "-i",
                       "color=c=blue:s=32x32:d=0.1", "-map", "0:a", "-map", "1:v", "-frames:v", "1", "-c:a", "aac", "-c:v", "mjpeg",
                       "-disposition:v:0", "attached_pic", s_soundOnly.back()}),
                  0);
        s_movieWithSound = s_folder->filePath(QStringLiteral("talk.mov"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=green:s=40x30:d=0.3:r=10", "-f", "lavfi", "-i",
                       "sine=f=440:d=0.3", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "aac", s_movieWithSound}),
                  0);
        // The suffix promises a movie and the content is plain text, so the failure comes from
        // reading the file, not from its name. The text is flushed when the QFile closes at the
        // end of this function.
        s_notAMovie = s_folder->filePath(QStringLiteral("notes.mov"));
        QFile file(s_notAMovie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie");
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the clips on disk.
        delete s_folder;
        s_folder = nullptr;
    }

    CanvasVideoPaneTest()
    {
        pane.setDocument(document);
        pane.setWc(wc.get());
    }
    // The chooser outlives the fixture. Left in place, it would answer for the next test that
    // opens the panel.
    ~CanvasVideoPaneTest() override { ZLDOpenPanel::setChooser(nullptr); }

    // Answers the open panel with fixed paths and starts the choice; an empty list stands for
    // Cancel. It returns before the video is set, so callers have to wait for the outcome they
    // expect.
    void choose(const QStringList& paths)
    {
        // The paths are captured by value because the chooser stays installed after this call
        // returns.
        ZLDOpenPanel::setChooser([paths](const ZLDOpenPanel::Options&) { return paths; });
        pane.actionChooseVideo();
    }
    // Gives the canvas a background colour and a size of 300 x 200 without an undo step; answers the colour.
    platform::Color colourTheCanvas()
    {
        const platform::Color colour{0.2, 0.4, 0.6, 1.0};
        // With registration off, the set-up is no step of its own, so tests can count steps from
        // here and undo back to an empty stack. Each disable needs its matching enable, or later
        // choices would not be recorded.
        undo()->disableUndoRegistration();
        canvas()->setBackgroundColor(colour);
        canvas()->setSize(QSizeF(300, 200));
        undo()->enableUndoRegistration();
        return colour;
    }
    bool waitForBannerToChange(const QString& from)
    {
        // True as soon as the title differs or the banner is gone, false after 10 seconds with
        // neither. Callers check the new title themselves, since a vanished banner counts as a
        // change too.
        return QTest::qWaitFor([&] { return wc->currentMessageTitle() != from || !wc->messageDisplayed(); }, 10000);
    }

    static QTemporaryDir* s_folder;
    static QString s_movie;
    static QString s_otherMovie;
    static QString s_notAMovie;
    static QStringList s_soundOnly;
    static QString s_movieWithSound;
    CanvasVideoPropertyPane pane;
};

QTemporaryDir* CanvasVideoPaneTest::s_folder = nullptr;
QString CanvasVideoPaneTest::s_movie;
QString CanvasVideoPaneTest::s_otherMovie;
QString CanvasVideoPaneTest::s_notAMovie;
QStringList CanvasVideoPaneTest::s_soundOnly;
QString CanvasVideoPaneTest::s_movieWithSound;

TEST_F(CanvasVideoPaneTest, AMovieBecomesTheCanvasVideoAfterTheProcessingBanner)
{
    choose({s_movie});
    // Read without running the event loop first, so the pane has to raise the banner before
    // actionChooseVideo() returns.
    EXPECT_EQ(wc->currentMessageTitle(), QStringLiteral("Processing Video"));
    EXPECT_FALSE(wc->messageTimer().isActive()) << "the banner stays until the copy is done";
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->videoSet(); }, 10000));
    EXPECT_FALSE(wc->messageDisplayed());
    EXPECT_TRUE(canvas()->asset());

    QTest::mouseClick(pane.trashButton(), Qt::LeftButton);
    EXPECT_FALSE(canvas()->videoSet());
    // A second removal, now with no video set, must leave the canvas as it is.
    pane.actionRemoveVideo();
    EXPECT_FALSE(canvas()->videoSet());
}

// Choosing a video clears the background colour and sizes the canvas to the video. One undo takes
// the whole choice back (the video before it, or none, with its colour and size), so the canvas
// is never left with a video under a colour that hides it; redo makes the choice again. Only the
// video the canvas shows is among the project's videos, the one a save writes.
TEST_F(CanvasVideoPaneTest, UndoTakesBackTheWholeChoiceAndRedoMakesItAgain)
{
    const platform::Color colour = colourTheCanvas();
    // The three things a choice changes together. No value in video or colour means that the
    // canvas has none.
    struct State {
        std::optional<QString> video;
        std::optional<platform::Color> colour;
        QSizeF size;
    };
    const auto state = [&] { return State{canvas()->videoIdentifier(), canvas()->backgroundColor(), canvas()->size()}; };
    // Compares the canvas with a snapshot and the video manager with the canvas. The manager must
    // hold one asset when a video is expected and none otherwise: after two choices the count is
    // still 1, and after both are undone it is 0. The trace names the step that failed.
    const auto expectState = [&](const State& expected, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(canvas()->videoIdentifier(), expected.video);
        EXPECT_EQ(canvas()->backgroundColor(), expected.colour);
        EXPECT_EQ(canvas()->size(), expected.size);
        const std::vector<std::shared_ptr<Asset>> assets = project()->videoManager()->allAssets();
        ASSERT_EQ(assets.size(), expected.video ? 1u : 0u) << "the project's videos are the one shown";
        if (expected.video) {
            EXPECT_EQ(assets.front()->identifier(), *expected.video);
            EXPECT_TRUE(QFile::exists(assets.front()->managedPath()));
            EXPECT_EQ(canvas()->asset(), assets.front());
        }
    };
    const State before = state();
    const auto chooseAndWait = [&](const QString& movie) {
        // Waits for the identifier to change, not for videoSet(), which is already true when the
        // second movie is chosen.
        const std::optional<QString> previous = canvas()->videoIdentifier();
        choose({movie});
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->videoIdentifier() != previous; }, 10000));
        settle();
    };
    chooseAndWait(s_movie);
    const State first = state();
    ASSERT_TRUE(first.video);
    EXPECT_FALSE(first.colour) << "a video clears the background colour";
    EXPECT_EQ(first.size, QSizeF(64, 48));
    chooseAndWait(s_otherMovie);
    const State second = state();
    EXPECT_EQ(second.size, QSizeF(32, 24));

    // The canvas size follows the steps: 32 x 24 goes back to 64 x 48, then to 300 x 200; the
    // redos give 64 x 48 and 32 x 24 again, and the last undo 64 x 48.
    undoOnce();
    expectState(first, "the second choice undone");
    undoOnce();
    expectState(before, "the first choice undone");
    // An empty stack after two undos shows that the two choices made two steps and that
    // colourTheCanvas() added none.
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    settle();
    expectState(first, "the first choice redone");
    undo()->redo();
    settle();
    expectState(second, "the second choice redone");
    undoOnce();
    // Undoing once more after the redo checks that a redone choice can itself be taken back whole.
    expectState(first, "the second choice undone again");
}

TEST_F(CanvasVideoPaneTest, AFileThatIsNoMovieIsToldToTheUser)
{
    platform::console::Capture console;
    choose({s_notAMovie});
    ASSERT_TRUE(waitForBannerToChange(QStringLiteral("Processing Video")));
    EXPECT_EQ(wc->currentMessageTitle(), CanvasVideoPropertyPane::videoFailureMessage());
    // This banner runs on a timer, unlike the processing banner, which stays until the work ends.
    EXPECT_TRUE(wc->messageTimer().isActive());
    EXPECT_FALSE(canvas()->videoSet());
    EXPECT_TRUE(project()->videoManager()->allAssets().empty()) << "the useless copy is not kept";
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().front().startsWith(QStringLiteral("error: ")));
}

// A file that opens but holds sound and no picture would draw nothing and export no movie: it is
// refused at the choice with an alert that names it, and the canvas (video, colour, size), the
// undo steps, the edited state and the project's videos stay as they were, with no working copy
// left behind. A movie with sound beside its picture is taken as any movie.
TEST_F(CanvasVideoPaneTest, AFileWithNoPictureIsRefusedByNameAndChangesNothing)
{
    // A colour and a size of its own give the canvas something to lose, so a choice that cleared
    // or resized it before refusing the file would show.
    const platform::Color colour = colourTheCanvas();
    settle();
    const std::size_t stepsBefore = undoSteps();
    const std::uint64_t changesBefore = document->changeCount();
    const bool editedBefore = document->isDocumentEdited();
    const QString workingCopies = project()->videoManager()->tempDirectory();
    // Hidden and system entries are listed too, so a partial copy under a dot name counts as left
    // behind.
    const auto workingCopiesLeft = [&] {
        return QDir(workingCopies).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    for (const QString& soundOnly : s_soundOnly) {
        const QString name = QFileInfo(soundOnly).fileName();
        SCOPED_TRACE(name.toStdString());
        // New for each file, so the counts below are one alert and one console line per refusal,
        // with nothing carried over.
        shelltest::ScriptedAlerts alerts;
        platform::console::Capture console;
        choose({soundOnly});
        // Either outcome ends the wait, so a file wrongly taken as a movie fails at the alert
        // count below without waiting out the 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.shown.empty() || canvas()->videoSet(); }, 10000));
        settle();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown.front().messageText, QStringLiteral("“%1” has no picture.").arg(name));
        EXPECT_EQ(alerts.shown.front().informativeText,
                  QStringLiteral("Only a movie with a picture can be the canvas video. Nothing was changed."));
        EXPECT_EQ(console.lines(), QStringList{QStringLiteral("error: “%1” has no picture").arg(name)});
        EXPECT_FALSE(wc->messageDisplayed()) << "the processing banner is gone";

        EXPECT_FALSE(canvas()->videoSet());
        EXPECT_EQ(canvas()->backgroundColor(), std::optional(colour));
        EXPECT_EQ(canvas()->size(), QSizeF(300, 200));
        EXPECT_EQ(undoSteps(), stepsBefore);
        EXPECT_EQ(document->changeCount(), changesBefore);
        EXPECT_EQ(document->isDocumentEdited(), editedBefore);
        EXPECT_TRUE(project()->videoManager()->allAssets().empty()) << "a save holds no copy of it";
        // Polled, because the working copy may be removed a little after the alert is shown.
        EXPECT_TRUE(QTest::qWaitFor([&] { return workingCopiesLeft().isEmpty(); }, 10000)) << workingCopiesLeft().join(' ').toStdString();
    }

    // After four refusals the same pane must still take a proper movie, which shows that sound by
    // itself is no ground for refusal.
    shelltest::ScriptedAlerts alerts;
    choose({s_movieWithSound});
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->videoSet(); }, 10000));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(canvas()->size(), QSizeF(40, 30));
    EXPECT_FALSE(canvas()->backgroundColor());
    EXPECT_EQ(project()->videoManager()->allAssets().size(), 1u);
}

// A video whose working copy cannot fit (a file size limit fails writes as a full disk does) is
// refused with an alert that names it, the folder and the room the copy needs; nothing changes
// and no partial copy is left.
TEST_F(CanvasVideoPaneTest, AVideoWithoutRoomForItsCopyIsRefusedNamingTheFolderAndTheRoom)
{
    const platform::Color colour = colourTheCanvas();
    settle();
    const std::size_t stepsBefore = undoSteps();
    const QString workingCopies = project()->videoManager()->tempDirectory();
    // The limit is half the clip's size, so for a clip of 3000 bytes the alert must say that 3000
    // are needed and that there is room for 1500.
    const qint64 size = QFileInfo(s_movie).size();
    shelltest::ScriptedAlerts alerts;
    platform::console::Capture console;
    {
        // The braces end the limit before the checks and before the second choice, which needs to
        // write the full copy. The wait belongs inside them, since the copy is still being made
        // when choose() returns.
        const testsupport::FileSizeLimit limited(rlim_t(size / 2));
        choose({s_movie});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.shown.empty() || canvas()->videoSet(); }, 10000));
    }
    settle();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().messageText, QStringLiteral("There is no room for a copy of “clip.mov”."));
    // The three values go into one arg() call, which replaces the markers in a single pass; a
    // percent sign in the folder's path is then not taken for a marker.
    EXPECT_EQ(alerts.shown.front().informativeText,
              QStringLiteral("Zaltro works on a copy of the video, and it needs %1 in %2, which has room for %3. Make room there (or "
                             "start Zaltro with TMPDIR naming a folder that has room) and choose the video again. Nothing was changed.")
                  .arg(WorkingCopyRoom::sizeText(size), QDir::cleanPath(QFileInfo(QDir::tempPath()).absoluteFilePath()),
                       WorkingCopyRoom::sizeText(size / 2)));
    EXPECT_FALSE(wc->messageDisplayed()) << "no banner beside the alert";
    // Looks for one matching line and allows others beside it, so the whole console output is
    // printed if the count is wrong.
    EXPECT_EQ(console.lines().filter(QStringLiteral("error: noRoomForWorkingCopy(%1: ").arg(s_movie)).size(), 1)
        << console.lines().join(u'\n').toStdString();
    EXPECT_FALSE(canvas()->videoSet());
    EXPECT_EQ(canvas()->backgroundColor(), std::optional(colour));
    EXPECT_EQ(undoSteps(), stepsBefore);
    EXPECT_TRUE(project()->videoManager()->allAssets().empty());
    EXPECT_TRUE(QDir(workingCopies).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // With room, the same video is chosen.
    choose({s_movie});
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->videoSet(); }, 10000));
    // Still the one alert from the refusal: the choice that succeeded added none.
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(CanvasVideoPaneTest, CancellingChangesNothing)
{
    // An empty list is what the panel answers on Cancel. Nothing is waited for, as no banner may
    // be raised and no copy begun.
    choose({});
    EXPECT_FALSE(wc->messageDisplayed());
    EXPECT_FALSE(canvas()->videoSet());
}

TEST_F(CanvasVideoPaneTest, AResultForAClosedDocumentIsDropped)
{
    // Holding the canvas here keeps it alive past close(), so that it can still be asked whether a
    // late result reached it.
    const std::shared_ptr<ZLCanvasElement> closedCanvas = canvas();
    choose({s_movie});
    document->close();
    // A fixed wait, since there is no event to wait for: the time lets a late result arrive, and
    // the check is that nothing came of it.
    QTest::qWait(300);
    EXPECT_FALSE(closedCanvas->videoSet());
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    // A pane still bound to the closed document must take both actions without effect.
    pane.actionChooseVideo();
    pane.actionRemoveVideo();
}

TEST_F(CanvasVideoPaneTest, ShownForTheCanvasInSetupMode)
{
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    select({addImage(QStringLiteral("I"))});
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    select({});
    // The selection is emptied first, so it is the animation and not the image that hides the pane
    // here.
    selectAnimation();
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
}

} // namespace

// Choose Video… lists the movies of every kind the media readers open, whatever the case of their
// names (camcorders write "00001.MTS"), and the folders; other files only once "All files" is
// chosen in the list of file types.
TEST_F(CanvasVideoPaneTest, ChooseVideoListsEveryKindOfMovieAndOffersAllFiles)
{
    // The files are empty: the dialog filters by name alone, so no real movies are needed.
    QTemporaryDir folder;
    const QStringList movies = {"clip.mov",  "phone.mp4", "old.m4v",   "a.avi",     "b.mkv",    "c.webm",    "d.mpg",
                                "e.mpeg",    "f.3gp",     "tape.dv",   "00001.MTS", "00002.m2ts", "rec.m2t", "air.ts",
                                "VTS_01_1.VOB", "cam.mxf", "web.flv",  "win.wmv",   "free.ogv"};
    // Close misses for the filter: text, sound, a still picture, and a movie's base name without a
    // suffix.
    const QStringList others = {"notes.txt", "song.m4a", "picture.png", "clip"};
    for (const QString& name : movies + others)
        testsupport::writeFile(QDir(folder.path()).filePath(name), "");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Takes")));

    // With no chooser set, the pane opens a QFileDialog as its own child and returns while it is
    // still up, so the test can find it and work it.
    pane.actionChooseVideo();
    auto* dialog = pane.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(folder.path());
    // These are the object names Qt gives the parts of its own widget dialog; a native dialog
    // would have neither.
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(list && types);
    // Reads the rows under the view's root index, which are the names left after filtering, and
    // sorts them so that the dialog's own order does not matter.
    const auto shown = [&] {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            names.append(list->model()->index(row, 0, list->rootIndex()).data().toString());
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    const auto sorted = [](QStringList names) {
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    const QStringList wanted = sorted(movies + QStringList{QStringLiteral("Takes")});
    // The file system model fills in from the event loop. The pump's answer is not checked,
    // because the comparison that follows names whatever is absent or extra. Here 20 names are
    // due: 19 movies and the folder.
    testsupport::pumpEventsUntil([&] { return shown().size() >= wanted.size(); });
    EXPECT_EQ(shown().join(u' ').toStdString(), wanted.join(u' ').toStdString());

    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(1), QStringLiteral("All files (*)"));
    types->setFocus();
    // A key press picks the entry as a user would and makes the combo box send activated(), which
    // setCurrentIndex() does not; the dialog changes its filter on that signal.
    QTest::keyClick(types, Qt::Key_Down);
    const QStringList everything = sorted(movies + others + QStringList{QStringLiteral("Takes")});
    // The four other files join the list, so 24 names are due.
    testsupport::pumpEventsUntil([&] { return shown().size() >= everything.size(); });
    EXPECT_EQ(shown().join(u' ').toStdString(), everything.join(u' ').toStdString());
    // Closing without accepting hands the pane no path, so the canvas must still have no video.
    dialog->reject();
    testsupport::pumpEvents();
    EXPECT_FALSE(canvas()->videoSet());
}
