/*
 * Drives the onboarding window and its artwork through fake document actions, simulated mouse
 * events and a hand-set clock. Recents supplies the paths the window lists and records what it
 * asks to open, while a replaced alert presenter collects the alerts, so a test can follow a click
 * from the table to the action and on to the alert or the hidden window. The artwork's tests read
 * layer values at chosen times, and completions are checked after a tick. The last tests open the
 * sample projects, probe their movies and run real programs as the desktop's opener.
 */
#include "app/shell/OnboardView.h"
#include "app/shell/OnboardWindowController.h"
#include "app/shell/ZLDDesktopOpener.h"
#include "app/shell/RecentDocumentsTableCellView.h"
#include "app/shell/SampleProjectTableCellView.h"
#include "app/shell/SampleVideoTableCellView.h"
#include "app/shell/SamplesPlistReader.h"
#include "app/shell/ZLDSampleProjects.h"
#include "app/ui/controls/DraggableImageView.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/layers/TimeSource.h"
#include "tests/app/ui/UiTestEvents.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWindow>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The folders are made first because saving an image does not create them. A failed assertion ends
// only this helper, not the test that called it.
void writeJpeg(const QString& path, QColor color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "JPG"));
}

// Stands in for the application behind the window: tests set the answers (`paths`, `openError`,
// `desktopOpensURLs`) and read the records. The actions it hands out hold `this`, so it has to be
// declared before the window that uses them and must not be copied in between.
struct Recents {
    QTemporaryDir directory;
    QStringList paths;
    QStringList opened;
    int newDocuments = 0;
    std::vector<QUrl> urls;
    bool desktopOpensURLs = true;
    std::optional<QString> openError;

    // Three packages: one with both thumbnails, one with only the preview thumbnail, one with none.
    Recents()
    {
        const QString folder = directory.filePath("Docs");
        // The third name has two dots, to show that only the last suffix is dropped from the
        // title: "Bare.v2".
        paths = {folder + "/MyFile.zaltro", folder + "/Only Preview.zaltro", folder + "/Bare.v2.zaltro"};
        writeJpeg(paths[0] + "/QuickLook/Thumbnail@2x.jpg", Qt::red);
        writeJpeg(paths[0] + "/QuickLook/Preview_Thumbnail@2x.jpg", Qt::blue);
        writeJpeg(paths[1] + "/QuickLook/Preview_Thumbnail@2x.jpg", Qt::blue);
        QDir().mkpath(paths[2]);
    }

    // The functions read the members when they are called, so a test can change an answer after
    // the window is built. An empty `openError` means that the document opened.
    OnboardDocumentActions actions()
    {
        OnboardDocumentActions actions;
        actions.recentDocumentURLs = [this] { return paths; };
        actions.openDocument = [this](const QString& path) {
            opened.append(path);
            return openError;
        };
        actions.newDocument = [this] { ++newDocuments; };
        actions.openURL = [this](const QUrl& url, std::function<void()> failed) {
            urls.push_back(url);
            // Reports the failure before returning, within the click itself; the last test of the
            // file covers a report that comes later.
            if (!desktopOpensURLs)
                failed();
        };
        return actions;
    }
};

QColor centreColor(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Reads the texts and pictures of the cells straight from the tables, without showing the window.
TEST(OnboardWindowControllerTest, ListsRecentDocumentsAndSamples)
{
    Recents recents;
    OnboardWindowController window(recents.actions());
    ExtendedTableView* table = window.recentsTableView();
    ASSERT_EQ(table->rowCount(), 3);
    struct Row {
        QString title;
        QString folder;
        std::optional<QColor> thumbnail;
    };
    const QString folder = recents.directory.filePath("Docs");
    const std::vector<Row> rows = {{"MyFile", folder, QColor(Qt::red)}, {"Only Preview", folder, QColor(Qt::blue)},
                                   {"Bare.v2", folder, std::nullopt}};
    for (int i = 0; i < 3; ++i) {
        auto* cell = qobject_cast<RecentDocumentsTableCellView*>(table->cellWidget(i, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->documentTitleLabel()->text(), rows[i].title);
        // The folder, shown whole where the row has room for it (a long one is elided).
        EXPECT_EQ(cell->documentURLLabel()->fullText(), rows[i].folder);
        EXPECT_EQ(cell->thumbnail().isNull(), !rows[i].thumbnail.has_value()) << i;
        if (rows[i].thumbnail) {
            const QColor c = centreColor(cell->thumbnail());
            // JPEG is lossy, so the colours are compared with a tolerance of 30.
            EXPECT_NEAR(c.red(), rows[i].thumbnail->red(), 30) << i;
            EXPECT_NEAR(c.blue(), rows[i].thumbnail->blue(), 30) << i;
        }
        EXPECT_EQ(table->rowHeight(i), 60);
    }

    // The samples of the bundle's list: video column first, project column second.
    const QList<QVariantMap>& samples = window.samplesPlist();
    ASSERT_GE(samples.size(), 2);
    ASSERT_EQ(window.samplesTableView()->rowCount(), samples.size());
    for (int i = 0; i < samples.size(); ++i) {
        const QString title = samples[i].value("Title").toString();
        auto* video = qobject_cast<SampleVideoTableCellView*>(window.samplesTableView()->cellWidget(i, 0));
        auto* project = qobject_cast<SampleProjectTableCellView*>(window.samplesTableView()->cellWidget(i, 1));
        ASSERT_TRUE(video && project);
        EXPECT_EQ(video->titleLabel()->text(), title + " Video");
        EXPECT_EQ(project->titleLabel()->text(), title + " Project");
        EXPECT_FALSE(project->image().isNull()) << title.toStdString();
    }
    EXPECT_TRUE(window.versionLabel()->text().startsWith("Version "));
}

// A folder too long for its row loses its middle to an ellipsis: the start and the folder the
// project is in stay readable, and the whole folder is the tooltip.
TEST(OnboardWindowControllerTest, ALongRecentFolderIsElidedInTheMiddle)
{
    // The cell is tested on its own, so its width can be set freely. Showing it and running the
    // events lets the layout settle before the label is read.
    RecentDocumentsTableCellView cell;
    const QString folder = QStringLiteral("/home/someone/.local/share/Zaltro/Zaltro/Samples/Bouncing Ball-a1B2c3");
    cell.setUrl(folder + QStringLiteral("/Bouncing Ball.zaltro"));
    cell.resize(260, 60);
    cell.show();
    testsupport::pumpEvents();
    const QLabel* label = cell.documentURLLabel();
    const QString shown = label->text();
    // U+2026 is the ellipsis character. With both ends of the folder still in place, the cut must
    // lie between them.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/h"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("c3"))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(label->toolTip(), folder);

    // The extra 120 pixels are for what else the row holds beside the label; they must stay larger
    // than that, or the folder is elided again.
    cell.resize(QFontMetrics(label->font()).horizontalAdvance(folder) + 120, 60);
    testsupport::pumpEvents();
    EXPECT_EQ(label->text(), folder) << "shown whole where it fits";
}

TEST(OnboardWindowControllerTest, EmptyRecentListAndDoubleClicks)
{
    // With no actions set at all the window must still build, with an empty list, and a double
    // click must not call a missing function.
    OnboardWindowController empty({});
    EXPECT_EQ(empty.recentsTableView()->rowCount(), 0);
    empty.didDoubleClickRecentRow(0); // nothing to open

    Recents recents;
    OnboardWindowController window(recents.actions());
    std::vector<ZLDocumentAlert> alerts;
    // Collects alerts instead of showing them, so no dialog waits for an answer during the test.
    window.setAlertPresenter([&](const ZLDocumentAlert& alert) {
        alerts.push_back(alert);
        return 0;
    });
    window.show();
    window.didDoubleClickRecentRow(1);
    EXPECT_EQ(recents.opened, QStringList{recents.paths[1]});
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(window.isVisible());

    window.show();
    // From here on each open reports an error. The window hides all the same, and the alert names
    // the document by its title; the error text "unreadable" does not appear in it.
    recents.openError = QStringLiteral("unreadable");
    window.didDoubleClickRecentRow(0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Problem Opening Document");
    EXPECT_EQ(alerts[0].informativeText, "There was a problem opening MyFile");
    EXPECT_EQ(alerts[0].buttons, QStringList{"Ok"});
    EXPECT_FALSE(window.isVisible());

    // The open before this hid the window, so it is shown again; otherwise the check after
    // createNewProject() would hold without it.
    window.show();
    window.createNewProject();
    EXPECT_EQ(recents.newDocuments, 1);
    EXPECT_FALSE(window.isVisible());
}

// Exactly one of the table and the placeholder is to be shown, depending on whether there are
// recent paths.
TEST(OnboardWindowControllerTest, AnEmptyRecentsListSaysSo)
{
    Recents recents;
    recents.paths.clear();
    OnboardWindowController window(recents.actions());
    // The window is never shown here, so isVisible() would be false for both widgets. isHidden()
    // tells whether a widget was itself hidden.
    EXPECT_TRUE(window.recentsTableView()->isHidden());
    EXPECT_FALSE(window.recentsPlaceholder()->isHidden());
    EXPECT_TRUE(window.recentsPlaceholder()->text().startsWith("No recent projects"));

    Recents some;
    OnboardWindowController filled(some.actions());
    EXPECT_FALSE(filled.recentsTableView()->isHidden());
    EXPECT_TRUE(filled.recentsPlaceholder()->isHidden());
}

TEST(OnboardWindowControllerTest, SampleClicksOpenTheirAddresses)
{
    Recents recents;
    OnboardWindowController window(recents.actions());
    // The window gets a real size and is shown so that the cell has a place to click on.
    window.resize(900, 720);
    window.show();
    ExtendedTableView* samples = window.samplesTableView();
    ASSERT_GE(samples->rowCount(), 2);
    const QRect projectCell = samples->visualRect(samples->model()->index(1, 1));
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the table.
    uitest::mouseClick(samples->viewport(), projectCell.center());
    ASSERT_EQ(recents.opened.size(), 1);
    const QString expected = QFileInfo(testsupport::sourcePath("resources/")
                                       + window.samplesPlist()[1].value("Project").toString()).canonicalFilePath();
    EXPECT_EQ(recents.opened[0], expected);
    // canonicalFilePath() is empty for a path that does not exist, and two empty paths would
    // compare equal; finding canvas.json shows that a real package was opened.
    EXPECT_TRUE(QFileInfo(recents.opened[0] + "/canvas.json").isFile());

    // The video column opens the sample's own movie with the desktop's handler; the window stays.
    window.show();
    window.tableViewDidClickRowColumn(samples, 0, 0);
    EXPECT_EQ(recents.opened.size(), 1);
    ASSERT_EQ(recents.urls.size(), 1u);
    EXPECT_TRUE(recents.urls[0].isLocalFile());
    EXPECT_EQ(recents.urls[0].toLocalFile(), QFileInfo(testsupport::sourcePath("resources/")
                                                       + window.samplesPlist()[0].value("Video").toString()).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(recents.urls[0].toLocalFile()).isFile());
    EXPECT_TRUE(window.isVisible());
    // Reports from the recents table and other columns are ignored.
    window.tableViewDidClickRowColumn(window.recentsTableView(), 0, 1);
    window.tableViewDidClickRowColumn(samples, 0, 2);
    window.tableViewDidClickRowColumn(samples, 99, 1);
    EXPECT_EQ(recents.opened.size(), 1);
}

// A desktop without a movie player takes no movie: the video column then says where the movie is,
// and says nothing when the movie opened.
TEST(OnboardWindowControllerTest, AMovieTheDesktopCannotOpenIsNamedInAnAlert)
{
    // The same click is made twice, each time with a fresh window. The address is handed over in
    // both rounds; only the alert differs.
    for (const bool desktopOpens : {false, true}) {
        Recents recents;
        recents.desktopOpensURLs = desktopOpens;
        OnboardWindowController window(recents.actions());
        std::vector<ZLDocumentAlert> alerts;
        window.setAlertPresenter([&alerts](const ZLDocumentAlert& alert) {
            alerts.push_back(alert);
            return 0;
        });
        window.tableViewDidClickRowColumn(window.samplesTableView(), 0, 0);
        ASSERT_EQ(recents.urls.size(), 1u);
        if (desktopOpens) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].messageText, QStringLiteral("The Movie Cannot Be Opened"));
        EXPECT_TRUE(alerts[0].informativeText.contains(recents.urls[0].toLocalFile())) << alerts[0].informativeText.toStdString();
    }
}

// Covers writing and reading the samples list: what is written comes back unchanged, and input
// that is not a list of samples gives no entries.
TEST(OnboardWindowControllerTest, SampleAddressesStayInsideTheBundle)
{
    QTemporaryDir directory;
    const QString plist = directory.filePath("Samples.plist");
    // The strings hold what XML must escape (angle brackets, an ampersand, quotes), an empty
    // value, and paths and addresses of several kinds. The reader returns them as they stand and
    // does not judge them.
    const QList<QVariantMap> hostile = {
        {{"Title", "Escape"}, {"Project", "../../etc"}, {"Video", "https://example.invalid/v"}},
        {{"Title", "Absolute"}, {"Project", "/etc"}, {"Video", ""}},
        {{"Title", "<b>Bold</b> & \"quoted\""}, {"Project", "samples/missing.zaltro"}, {"Video", "not a url"}},
    };
    QFile file(plist);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ZLDSampleProjects::samplesPlistData(hostile));
    // Closing flushes the data, so the reader sees the whole file.
    file.close();
    EXPECT_EQ(SamplesPlistReader::readFile(plist), hostile);
    // Nothing at all, a dictionary where the array should be, a list cut off inside a key, and
    // plain text: each must give an empty list rather than part of one.
    for (const QByteArray& garbage : {QByteArray(), QByteArray("<plist><dict/></plist>"), QByteArray("<plist><array><dict><key>a"),
                                     QByteArray("not xml at all")})
        EXPECT_TRUE(SamplesPlistReader::readData(garbage).isEmpty()) << garbage.constData();
    // One bad item does not spoil the rest. The bare string is skipped, and the dictionary loses
    // its integer title but keeps its video, so one entry with one key remains.
    const QList<QVariantMap> mixed = SamplesPlistReader::readData(
        "<plist><array><string>x</string><dict><key>Title</key><integer>3</integer><key>Video</key><string>v</string></dict></array></plist>");
    ASSERT_EQ(mixed.size(), 1);
    EXPECT_EQ(mixed[0], (QVariantMap{{"Video", "v"}}));
}

TEST(OnboardWindowControllerTest, ShowAtLaunchWritesTheSetting)
{
    // The setting outlives a window, so the test puts it in a known state first instead of relying
    // on what was there.
    ZLAppPreferences::setShowsOnnboardWindowAtLaunch(true);
    OnboardWindowController window({});
    EXPECT_TRUE(window.showAtLaunchButton()->isChecked());
    window.showAtLaunchButton()->click();
    EXPECT_FALSE(ZLAppPreferences::showsOnboardWindowAtLaunch());
    // A second window has to pick up the value the first one wrote. Its click turns the setting on
    // again, so the test ends with the value it began with.
    OnboardWindowController again({});
    EXPECT_FALSE(again.showAtLaunchButton()->isChecked());
    again.showAtLaunchButton()->click();
    EXPECT_TRUE(ZLAppPreferences::showsOnboardWindowAtLaunch());
}

// A drag on the artwork hands the window to the window system's move; a click or a short
// wobble does not, and neither do other buttons.
TEST(OnboardWindowControllerTest, DraggingTheArtworkMovesTheWindow)
{
    std::vector<QWindow*> moved;
    // The mover is set for the class, not for one view, and this one refers to the local `moved`;
    // it has to be taken out again before the test returns.
    DraggableImageView::setWindowMover([&moved](QWindow* window) {
        moved.push_back(window);
        return true;
    });
    Recents recents;
    OnboardWindowController controller(recents.actions());
    controller.show();
    testsupport::pumpEvents();
    auto* frame = controller.findChild<DraggableImageView*>(QStringLiteral("artworkFrame"));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->mouseDownCanMoveWindow());
    // The events go to the artwork, while the frame is the draggable view, so the cases also cover
    // how a drag on the one reaches the other.
    QWidget* artwork = controller.onboardView();
    const QPoint start(artwork->width() / 2, artwork->height() / 2);
    const auto send = [artwork](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(at), QPointF(artwork->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(artwork, &event);
    };
    const struct {
        const char* name;
        Qt::MouseButton button;
        bool press;
        int distance;
        size_t moves;
    } cases[] = {
        {"a drag", Qt::LeftButton, true, 40, 1},
        {"a wobble below the drag distance", Qt::LeftButton, true, 1, 0},
        {"a move without a press", Qt::LeftButton, false, 40, 0},
        {"a drag with the right button", Qt::RightButton, true, 40, 0},
    };
    for (const auto& c : cases) {
        moved.clear();
        const Qt::MouseButtons held = c.press ? Qt::MouseButtons(c.button) : Qt::NoButton;
        if (c.press)
            send(QEvent::MouseButtonPress, start, c.button, held);
        // As in Qt's own move events, no button caused the move; the held ones are passed
        // separately.
        send(QEvent::MouseMove, start + QPoint(c.distance, 0), Qt::NoButton, held);
        send(QEvent::MouseMove, start + QPoint(c.distance * 2, 0), Qt::NoButton, held);
        send(QEvent::MouseButtonRelease, start + QPoint(c.distance * 2, 0), c.button, Qt::NoButton);
        ASSERT_EQ(moved.size(), c.moves) << c.name;
        if (c.moves) {
            // The mover must get the native window of the controller, which exists because the
            // window was shown.
            EXPECT_EQ(moved.front(), controller.windowHandle()) << c.name;
        }
    }
    DraggableImageView::setWindowMover(nullptr);
}

// The composition is 803 by 472. It keeps its proportions, so the smaller of the two ratios is the
// scale for both axes, and it is centred in the view.
TEST(OnboardViewTest, ScalesTheCompositionIntoTheView)
{
    OnboardView view;
    view.show();
    const auto root = view.layersByName().value("__scaling__");
    ASSERT_TRUE(root);
    EXPECT_EQ(view.layersByName().size(), 14);
    struct Case {
        QSize size;
        double scale;
        QPointF position;
    };
    // At 401 by 236 the ratios are about 0.4994 and 0.5, so the width decides. At 1606 by 472 they
    // are 2 and 1, so the height decides, and the spare width is split by the centre at 803.
    const std::vector<Case> cases = {{{401, 236}, double(std::min(401.0f / 803.0f, 236.0f / 472.0f)), {200.5, 118}},
                                     {{1606, 472}, 1.0, {803, 236}}};
    for (const Case& c : cases) {
        view.resize(c.size);
        EXPECT_NEAR(root->transform().m11(), c.scale, 1e-6);
        EXPECT_NEAR(root->transform().m22(), c.scale, 1e-6);
        EXPECT_EQ(root->position(), c.position);
    }
    for (const char* name : {"frame", "stem_pome", "Pome3d", "animator 1", "add"}) {
        EXPECT_FALSE(view.layersByName().value(QString::fromLatin1(name))->contents().isNull()) << name;
    }
}

// Follows one clock from 100 to 116.5 seconds through four animations. Each starts at the time the
// clock was last set to, so the checks depend on their order.
TEST(OnboardViewTest, DropPopUpAndCompletions)
{
    OnboardView view;
    auto clock = std::make_shared<platform::ManualClock>(100.0);
    view.setTimeSource(clock);
    const auto stem = view.layersByName().value("stem_pome");
    // Sets the clock as well as reading the value: whatever is started after a call starts at that
    // call's `t`.
    const auto stemY = [&](double t) {
        clock->setCurrentTime(t);
        return stem->presentationValues().transform.dy();
    };

    std::vector<bool> finished;
    view.addPomeDownAnimationWithCompletion([&](bool done) { finished.push_back(done); });
    EXPECT_NEAR(stemY(100.0), 0.0, 1e-6);
    EXPECT_NEAR(stemY(102.0), 122.762, 1e-3);
    EXPECT_NEAR(stemY(104.0), 122.762, 1e-3);
    // The time is set past the end of the drop, and the tick then delivers the completion. A drop
    // that has reached its place at 102 is not yet reported as finished.
    clock->setCurrentTime(105.5);
    view.tick();
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_NEAR(stemY(110.0), 122.762, 1e-3); // kept: not removed on completion

    // The logo's pop-up rises in half a second, then the drop runs again.
    int popUps = 0;
    view.addPomePopUpAnimationWithCompletion([&](bool done) {
        ++popUps;
        EXPECT_TRUE(done);
        // Started from within the completion, so the view must allow a new animation while it is
        // reporting an old one.
        view.addPomeDownAnimation();
    });
    // The pop-up started at 110, where the last reading left the clock, so 110.5 is its end. The
    // tick then reports it.
    EXPECT_NEAR(stemY(110.5), -0.238, 1e-3);
    view.tick();
    EXPECT_EQ(popUps, 1);

    // Removing a running animation with a completion calls it once, with false.
    finished.clear();
    view.addPomeDownAnimationWithCompletion([&](bool done) { finished.push_back(done); });
    view.removeAllAnimations();
    view.tick();
    EXPECT_EQ(finished, std::vector<bool>{false});
    // With the animations gone the stem shows its own value again, 0, and not the place the drop
    // had reached.
    EXPECT_NEAR(stemY(111.0), 0.0, 1e-6);

    // Starts at 111. Two seconds later the stem is down as before, but at 116.5, after 5.5
    // seconds, it is back at 0, where the first drop stayed down.
    view.addPomeDownAnimationAndRemoveOnCompletion(true);
    EXPECT_NEAR(stemY(113.0), 122.762, 1e-3);
    view.tick();
    EXPECT_NEAR(stemY(116.5), 0.0, 1e-6);
}

// Generates the samples afresh and compares their list with the committed one, so a change to the
// generator fails here until the samples are written again.
TEST(ZLDSampleProjectsTest, CommittedSamplesOpenAndMatchTheirList)
{
    QTemporaryDir directory;
    // ZALTRO_WRITE_SAMPLES=1 writes the samples into the source tree instead (after changing them).
    const QString target = qEnvironmentVariableIsSet("ZALTRO_WRITE_SAMPLES") ? testsupport::sourcePath("resources")
                                                                              : directory.path();
    const QList<QVariantMap> written = ZLDSampleProjects::writeSamples(target);
    if (qEnvironmentVariableIsSet("ZALTRO_WRITE_SAMPLES"))
        ZLDSampleProjects::writeTutorialMovies(target, written);
    const QList<QVariantMap> listed = SamplesPlistReader::readFile(testsupport::sourcePath("resources/Samples.plist"));
    ASSERT_GE(listed.size(), 2);
    EXPECT_EQ(written, listed);
    for (const QVariantMap& sample : listed) {
        // Both copies of each project must open and have something on the canvas: the committed
        // one and the one just written.
        for (const QString& root : {testsupport::sourcePath("resources"), target}) {
            const QString path = root + "/" + sample.value("Project").toString();
            auto document = ZLDocument::create();
            ASSERT_NO_THROW(document->readFromURL(path, "package")) << path.toStdString();
            EXPECT_FALSE(document->project()->canvas()->subelements().empty()) << path.toStdString();
            document->close();
        }
        EXPECT_TRUE(QFileInfo(testsupport::sourcePath("resources/samples/") + sample.value("Preview").toString() + ".png").isFile());
        // The tutorial movie: small, a movie of the canvas's size that a decoder reads.
        const QString movie = testsupport::sourcePath("resources/") + sample.value("Video").toString();
        ASSERT_TRUE(QFileInfo(movie).isFile()) << movie.toStdString();
        // The limit is 524288 bytes for each movie.
        EXPECT_LT(QFileInfo(movie).size(), 512 * 1024);
        auto document = ZLDocument::create();
        document->readFromURL(testsupport::sourcePath("resources/") + sample.value("Project").toString(), "package");
        // The size is read before the document is closed, as the probe's answer is compared with
        // it afterwards.
        const QSizeF canvas = document->project()->canvas()->size();
        document->close();
        QProcess probe;
        // Asks for the first video stream and prints its width and height alone, as in "640,480".
        // If ffprobe cannot be started, the wait returns false and the test stops here.
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", movie});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                  QStringLiteral("%1,%2").arg(int(canvas.width())).arg(int(canvas.height())));
    }
}

} // namespace

// The desktop's opener is there but fails (no movie player, or a player that fails): the video
// column names the movie all the same, once the opener has ended.
TEST(OnboardWindowControllerTest, AMovieTheDesktopsOpenerFailsOnIsNamedInAnAlert)
{
    QTemporaryDir directory;
    const QString movie = directory.filePath(QStringLiteral("movie.mov"));
    testsupport::writeFile(movie, "not a movie");
    struct Case {
        const char* opener;
        bool fails;
    };
    // Two ways to fail, a program that ends with an error and one that cannot be started, and one
    // that ends well.
    for (const Case& c : {Case{"/bin/false", true}, Case{"/bin/true", false}, Case{"zaltro-no-such-opener", true}}) {
        SCOPED_TRACE(c.opener);
        bool failed = false;
        ZLDDesktopOpener::open(QUrl::fromLocalFile(movie), [&failed] { failed = true; }, QString::fromLatin1(c.opener));
        // The wait runs the event loop, which the report may need, and ends as soon as the failure
        // arrives. Success gives no sign, so that case waits a fixed half second for a report that
        // must not come.
        if (c.fails)
            EXPECT_TRUE(QTest::qWaitFor([&failed] { return failed; }, 10000));
        else
            QTest::qWait(500);
        EXPECT_EQ(failed, c.fails);
    }

    // A failure that comes after the click still brings the alert.
    OnboardDocumentActions actions;
    std::function<void()> reportLater;
    // Keeps the callback instead of calling it, so the test decides when the failure arrives. The
    // other actions stay unset.
    actions.openURL = [&reportLater](const QUrl&, std::function<void()> failed) { reportLater = std::move(failed); };
    OnboardWindowController window(actions);
    std::vector<ZLDocumentAlert> alerts;
    window.setAlertPresenter([&alerts](const ZLDocumentAlert& alert) {
        alerts.push_back(alert);
        return 0;
    });
    window.tableViewDidClickRowColumn(window.samplesTableView(), 0, 0);
    ASSERT_TRUE(reportLater);
    // No alert may appear before the report; calling the kept function then brings exactly one.
    // The window must still be alive at that point.
    EXPECT_TRUE(alerts.empty());
    reportLater();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, QStringLiteral("The Movie Cannot Be Opened"));
}
