#include "app/inspector/CanvasVideoPropertyPane.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Console.h"

#include <QFile>
#include <QToolButton>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CanvasVideoPaneTest : public panetest::PaneDocument, public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_movie = s_folder->filePath(QStringLiteral("clip.mov"));
        const int status = QProcess::execute(QStringLiteral("ffmpeg"),
            {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48:d=0.2:r=10", "-pix_fmt", "yuv420p",
             "-c:v", "libx264", s_movie});
        ASSERT_EQ(status, 0);
        s_otherMovie = s_folder->filePath(QStringLiteral("other.mov"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=32x24:d=0.2:r=10", "-pix_fmt", "yuv420p",
                       "-c:v", "libx264", s_otherMovie}),
                  0);
        s_notAMovie = s_folder->filePath(QStringLiteral("notes.mov"));
        QFile file(s_notAMovie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    CanvasVideoPaneTest()
    {
        pane.setDocument(document);
        pane.setWc(wc.get());
    }
    ~CanvasVideoPaneTest() override { ZLDOpenPanel::setChooser(nullptr); }

    void choose(const QStringList& paths)
    {
        ZLDOpenPanel::setChooser([paths](const ZLDOpenPanel::Options&) { return paths; });
        pane.actionChooseVideo();
    }
    bool waitForBannerToChange(const QString& from)
    {
        return QTest::qWaitFor([&] { return wc->currentMessageTitle() != from || !wc->messageDisplayed(); }, 10000);
    }

    static QTemporaryDir* s_folder;
    static QString s_movie;
    static QString s_otherMovie;
    static QString s_notAMovie;
    CanvasVideoPropertyPane pane;
};

QTemporaryDir* CanvasVideoPaneTest::s_folder = nullptr;
QString CanvasVideoPaneTest::s_movie;
QString CanvasVideoPaneTest::s_otherMovie;
QString CanvasVideoPaneTest::s_notAMovie;

TEST_F(CanvasVideoPaneTest, AMovieBecomesTheCanvasVideoAfterTheProcessingBanner)
{
    choose({s_movie});
    EXPECT_EQ(wc->currentMessageTitle(), QStringLiteral("Processing Video"));
    EXPECT_FALSE(wc->messageTimer().isActive()) << "the banner stays until the copy is done";
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->videoSet(); }, 10000));
    EXPECT_FALSE(wc->messageDisplayed());
    EXPECT_TRUE(canvas()->asset());

    QTest::mouseClick(pane.trashButton(), Qt::LeftButton);
    EXPECT_FALSE(canvas()->videoSet());
    pane.actionRemoveVideo();
    EXPECT_FALSE(canvas()->videoSet());
}

// Choosing a video clears the background colour and sizes the canvas to the video. One undo takes
// the whole choice back (the video before it, or none, with its colour and size), so the canvas
// is never left with a video under a colour that hides it; redo makes the choice again. Only the
// video the canvas shows is among the project's videos, the one a save writes.
TEST_F(CanvasVideoPaneTest, UndoTakesBackTheWholeChoiceAndRedoMakesItAgain)
{
    const platform::Color colour{0.2, 0.4, 0.6, 1.0};
    undo()->disableUndoRegistration();
    canvas()->setBackgroundColor(colour);
    canvas()->setSize(QSizeF(300, 200));
    undo()->enableUndoRegistration();
    struct State {
        std::optional<QString> video;
        std::optional<platform::Color> colour;
        QSizeF size;
    };
    const auto state = [&] { return State{canvas()->videoIdentifier(), canvas()->backgroundColor(), canvas()->size()}; };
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

    undoOnce();
    expectState(first, "the second choice undone");
    undoOnce();
    expectState(before, "the first choice undone");
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    settle();
    expectState(first, "the first choice redone");
    undo()->redo();
    settle();
    expectState(second, "the second choice redone");
    undoOnce();
    expectState(first, "the second choice undone again");
}

TEST_F(CanvasVideoPaneTest, AFileThatIsNoMovieIsToldToTheUser)
{
    platform::console::Capture console;
    choose({s_notAMovie});
    ASSERT_TRUE(waitForBannerToChange(QStringLiteral("Processing Video")));
    EXPECT_EQ(wc->currentMessageTitle(), CanvasVideoPropertyPane::videoFailureMessage());
    EXPECT_TRUE(wc->messageTimer().isActive());
    EXPECT_FALSE(canvas()->videoSet());
    EXPECT_TRUE(project()->videoManager()->allAssets().empty()) << "the useless copy is not kept";
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().front().startsWith(QStringLiteral("error: ")));
}

TEST_F(CanvasVideoPaneTest, CancellingChangesNothing)
{
    choose({});
    EXPECT_FALSE(wc->messageDisplayed());
    EXPECT_FALSE(canvas()->videoSet());
}

TEST_F(CanvasVideoPaneTest, AResultForAClosedDocumentIsDropped)
{
    const std::shared_ptr<ZLCanvasElement> closedCanvas = canvas();
    choose({s_movie});
    document->close();
    QTest::qWait(300);
    EXPECT_FALSE(closedCanvas->videoSet());
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    pane.actionChooseVideo();
    pane.actionRemoveVideo();
}

TEST_F(CanvasVideoPaneTest, ShownForTheCanvasInSetupMode)
{
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    select({addImage(QStringLiteral("I"))});
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    select({});
    selectAnimation();
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
}

} // namespace
