#include "app/inspector/CanvasVideoPropertyPane.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "app/ui/support/ZLDOpenPanel.h"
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
    static QString s_notAMovie;
    CanvasVideoPropertyPane pane;
};

QTemporaryDir* CanvasVideoPaneTest::s_folder = nullptr;
QString CanvasVideoPaneTest::s_movie;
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
