// The export sheet driving real exports of a small project into temporary folders: the movie and
// PNG frames of an animation, the code export, and every way an export ends.
#include "tests/app/shell/export/ExportSheetFixture.h"

#include "app/shell/export/BackgroundExport.h"
#include "app/shell/export/ExportOptionsViewController.h"
#include "app/shell/export/ExportPlayerView.h"
#include "app/shell/export/ExportProgressViewController.h"
#include "app/shell/export/PreviewAnimationCellView.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLImageElement.h"
#include "media/composition/QFAVComposition.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/Layer.h"
#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <atomic>

using namespace exportsheettest;
using shelltest::ScriptedAlerts;
using shelltest::expectNothingLeftInTheTemporaryFolder;

namespace {

// Runs the event loop until the preview reports no export, for at most 60 seconds; the result
// tells whether it ended in time. It also succeeds at once when no export was started, so a test
// that needs a real run must first assert exportRunning(). The preview has to be alive throughout,
// so it is no use once the window has gone.
bool waitForPreviewExport(const SheetFixture& f)
{
    return testsupport::pumpEventsUntil([&] { return !f.preview()->exportRunning(); }, 60000);
}

// The same wait for the code export, whose state is kept by the sheet's content and not by the
// preview. A movie or PNG export still running does not hold it up.
bool waitForCodeExport(const SheetFixture& f)
{
    return testsupport::pumpEventsUntil([&] { return !f.content->codeExportRunning(); }, 60000);
}

// The window goes with its sheet, as quitting and closing a document window make it go: the
// preview and the exporter it kept go with it while the movie is being written.
void closeTheWindow(SheetFixture& f)
{
    // Both pointers are cleared before the reset because what they point to goes with the window.
    // After this call a test may use only what lives outside the window, such as the fixture's
    // document.
    f.content = nullptr;
    f.sheet = nullptr;
    f.window.wc.reset();
}

// The state every ending must restore: overlay hidden, export button and tabs enabled, project
// notifications running. The checks are EXPECTs, so one failure doesn't hide the others, and
// `what` names the case in each message. It reads the sheet's content, so it can follow a closed
// sheet but not closeTheWindow().
void expectIdleControls(const SheetFixture& f, const char* what)
{
    EXPECT_FALSE(f.content->exportProgressVC()->isVisible()) << what;
    EXPECT_TRUE(f.content->exportButton()->isEnabled()) << what;
    EXPECT_TRUE(f.content->exportTabVC()->isEnabled()) << what;
    EXPECT_FALSE(f.project()->notificationsArePaused()) << what;
}

} // namespace

TEST(ExportSheet, ListsAnimationsWithALengthAndSwitchesTabs)
{
    SheetFixture f;
    // Everything below goes through content, so a missing sheet must end the test here.
    ASSERT_NE(f.content, nullptr);
    EXPECT_TRUE(f.sheet->isVisible());
    // The size is asserted before row 0 is read, since indexing an empty list would be undefined.
    ASSERT_EQ(f.animationsTab()->animations().size(), 1u) << "an animation of 0 ms is not listed";
    EXPECT_EQ(f.animationsTab()->animations()[0], f.spin);
    PreviewAnimationCellView* cell = f.animationsTab()->previewCellAtRow(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->nameLabel()->text(), QStringLiteral("Spin"));
    // Spin lasts 400 ms, which the label gives in seconds.
    EXPECT_EQ(cell->lengthLabel()->text(), QStringLiteral("0.4 s"));

    // Pressing the row's first column plays the animation in the preview; again stops it.
    f.animationsTab()->tableViewDidClickRowColumn(f.animationsTab()->tableView(), 0, 0);
    EXPECT_TRUE(cell->animationRunning());
    EXPECT_EQ(f.preview()->currentRunningAnimations().size(), 1u);
    f.animationsTab()->tableViewDidClickRowColumn(f.animationsTab()->tableView(), 0, 1);
    EXPECT_TRUE(cell->animationRunning()) << "the share column does nothing";
    f.animationsTab()->tableViewDidClickRowColumn(f.animationsTab()->tableView(), 0, 0);
    EXPECT_FALSE(cell->animationRunning());
    EXPECT_TRUE(f.preview()->currentRunningAnimations().empty());

    // The selection is set from code and the handler is then called by hand, in place of a user's
    // press on the segment.
    f.content->segmentedControl()->setSelectedSegment(1);
    f.content->segmentedControlChanged();
    EXPECT_EQ(f.content->exportTabVC()->currentWidget(), f.animationsTab());
    f.content->dismissSheet();
    EXPECT_FALSE(f.sheet->isVisible());
    // Opening again after a dismissal must bring back the same sheet: the count of ExportWindow
    // children stays at 1, and the tab chosen before the dismissal is still current.
    f.window.wc->exportGeneratedCode();
    EXPECT_TRUE(f.sheet->isVisible());
    EXPECT_EQ(f.window.wc->window()->findChildren<ExportWindow*>().size(), 1) << "one sheet for the window's life";
    EXPECT_EQ(f.content->exportTabVC()->currentWidget(), f.animationsTab()) << "the tab shown last stays";
}

TEST(ExportSheet, ProgressOverlayShowsTheWholePercent)
{
    SheetFixture f;
    // The render callbacks are called directly with no export running, so the progress is an exact
    // number instead of whatever a real job reports.
    f.content->renderDidStart();
    EXPECT_TRUE(f.content->exportProgressVC()->isVisible());
    EXPECT_EQ(f.content->exportProgressVC()->label()->text(), QStringLiteral("Export is 0% complete"));
    // The percent is cut, not rounded: 0.426 is 42.6%, shown as 42, where rounding would give 43.
    f.content->renderDidProgress(0.426f);
    EXPECT_EQ(f.content->exportProgressVC()->label()->text(), QStringLiteral("Export is 42% complete"));
    EXPECT_FALSE(f.content->exportButton()->isEnabled());
    f.content->renderDidFinish();
    expectIdleControls(f, "after the overlay");
}

TEST(ExportSheet, MovieExportReplacesOnlyItsFileAndOnlyOnceDone)
{
    SheetFixture f;
    ScriptedAlerts alerts;
    PanelAnswers panels;
    QTemporaryDir folder;
    writeFile(folder.filePath("Spin.mov"), "an old movie");
    writeFile(folder.filePath("keep.txt"), "mine");
    panels.answer(folder.path());
    // One export should run, so the first answer is enough; the second would serve a panel wrongly
    // opened by the presses made while the movie is written.
    panels.answer(folder.path());

    ShareAnimationCellView* share = f.animationsTab()->shareCellAtRow(0);
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(f.preview()->compositionReady()) << "started before the preview made its composition";
    share->movButton()->click();
    ASSERT_TRUE(f.preview()->exportRunning());
    EXPECT_TRUE(f.content->exportProgressVC()->isVisible());
    EXPECT_FALSE(f.content->exportTabVC()->isEnabled()) << "the buttons are disabled while it runs";
    EXPECT_FALSE(f.content->exportButton()->isEnabled());
    EXPECT_EQ(readFile(folder.filePath("Spin.mov")), QByteArray("an old movie")) << "untouched while the job runs";

    // A second press while it runs starts nothing.
    const auto exporter = f.preview()->exporter();
    // The handlers are called directly because the controls are disabled by now, and click() on a
    // disabled Qt button does nothing. This way the handlers' own refusal of a second export is
    // tested, and not just the disabled buttons.
    f.animationsTab()->shareAnimationCellViewDidClickMov(share);
    f.content->exportGeneratedCode();
    // A second export would have put another exporter in place, so an unchanged one shows that the
    // first job was left alone.
    EXPECT_EQ(f.preview()->exporter(), exporter);
    EXPECT_FALSE(f.content->codeExportRunning());

    ASSERT_TRUE(waitForPreviewExport(f));
    expectIdleControls(f, "after the movie");
    expectNothingLeftInTheTemporaryFolder("after the movie");
    // The streamed part is evaluated only when the check fails, that is when there is at least one
    // alert, so reading shown[0] here can't go past the end of an empty list.
    EXPECT_TRUE(alerts.shown.empty()) << alerts.shown[0].informativeText.toStdString();
    // The whole listing is compared, so any extra entry beside the movie and the user's own file
    // fails the test.
    EXPECT_EQ(entriesOf(folder.path()), (QStringList {"Spin.mov", "keep.txt"})) << "no staging folder is left";
    EXPECT_EQ(readFile(folder.filePath("keep.txt")), QByteArray("mine"));
    // Reading the file back shows that the old text was replaced by a real video of 64 by 48
    // pixels. What the probe reports after the size is left unchecked.
    EXPECT_TRUE(probeMovie(folder.filePath("Spin.mov")).startsWith("video,64,48")) << probeMovie(folder.filePath("Spin.mov")).toStdString();
    EXPECT_TRUE(f.preview()->currentRunningAnimations().empty());
}

namespace {

// Exit statuses of the quit below.
enum MovieQuitOutcome { movieQuitCleanly = 0, movieLeftInTheTemporaryFolder = 2, movieDeliveredAfterAll = 3, movieNeverRan = 4 };

// Quitting closes the document windows (the sheet and its preview go, and with them the exporter
// of the movie being written), then ends the event loop; what that loop had left to run is
// dropped, as the application's end drops it. The document stays open, as it does at quit.
[[noreturn]] void quitWhileTheClosedWindowsMovieIsWritten()
{
    auto* f = new SheetFixture;   // never destroyed: the process ends with the application
    ScriptedAlerts alerts;
    PanelAnswers panels;
    QTemporaryDir folder;
    writeFile(folder.filePath("keep.txt"), "mine");
    // An export that isn't under way would make the quit trivially clean, so it gets an exit
    // status of its own and can't pass for success.
    if (!startLongMovieExport(f->made, *f->content, panels, folder.path()))
        std::_Exit(movieNeverRan);
    closeTheWindow(*f);
    // exit() has no effect before the loop runs, so it is queued with a zero timer and takes
    // effect once exec() has started.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // With a null receiver this drops the queued events of every object. Cleaning up that relied
    // on one more turn of the event loop therefore doesn't happen, and what it would have removed
    // is found by the check below.
    QCoreApplication::removePostedEvents(nullptr);
    // The pattern holds this process's id, so exports of other processes running at the same time
    // don't count. With id 1234 it looks for zaltro-export-1234-*, hidden folders included.
    const bool left = !QDir(QDir::tempPath())
                           .entryList({QStringLiteral("zaltro-export-%1-*").arg(QCoreApplication::applicationPid())}, QDir::Dirs | QDir::Hidden)
                           .isEmpty();
    const bool delivered = entriesOf(folder.path()) != QStringList {"keep.txt"};
    // std::_Exit runs no destructors, so the QTemporaryDir would stay on disk unless it is removed
    // by hand. This has to come after `delivered` has been read from the folder.
    folder.remove();
    // A leftover folder is reported before a delivered movie: if both happened, the status is 2
    // and not 3.
    std::_Exit(left ? movieLeftInTheTemporaryFolder : delivered ? movieDeliveredAfterAll : movieQuitCleanly);
}

} // namespace

// Quitting while the movie of a window that quitting closed is written: the export is cancelled
// and waited for, nothing is delivered and nothing is left in the temporary folder.
TEST(ExportSheetDeathTest, QuittingWhileTheMovieOfAClosedWindowIsWrittenEndsItCleanly)
{
    // In this style the child process starts the test program afresh and runs just this test. The
    // default style forks the running process, which is unreliable once there are other threads,
    // and the export works on threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child exits with status 0. Statuses 2, 3 and 4 each name a failure, and a
    // crash fails too, since the child then doesn't exit normally.
    EXPECT_EXIT(quitWhileTheClosedWindowsMovieIsWritten(), ::testing::ExitedWithCode(movieQuitCleanly), "");
}

// The overlay's Cancel stops a long movie export: nothing is delivered and the sheet is usable again.
TEST(ExportSheet, CancelOnTheProgressOverlayStopsTheMovieExport)
{
    SheetFixture f;
    ScriptedAlerts alerts;
    PanelAnswers panels;
    QTemporaryDir folder;
    writeFile(folder.filePath("Spin.mov"), "an old movie");
    panels.answer(folder.path());
    // At its usual 400 ms the movie could be finished before Cancel is pressed; a minute of
    // animation keeps the job busy long enough.
    f.made.lengthenSpinToAMinute();

    // Capturing starts before the export, because the console line is what tells a cancelled
    // ending from a finished or failed one.
    const platform::console::Capture console;
    f.animationsTab()->shareCellAtRow(0)->movButton()->click();
    ASSERT_TRUE(f.preview()->exportRunning());
    ExportProgressViewController* overlay = f.content->exportProgressVC();
    ASSERT_TRUE(overlay->cancelButton()->isVisible());
    ASSERT_TRUE(overlay->cancelButton()->isEnabled());
    overlay->cancelButton()->click();
    EXPECT_FALSE(overlay->cancelButton()->isEnabled()) << "asked once";

    ASSERT_TRUE(waitForPreviewExport(f));
    expectIdleControls(f, "after the cancel");
    expectNothingLeftInTheTemporaryFolder("after the cancel");
    EXPECT_TRUE(console.contains(QStringLiteral("TODO: Handle Canceled State"))) << console.lines().join("\n").toStdString();
    // The old movie was there before the export, so its unchanged content shows that a cancelled
    // job doesn't touch the file it was to replace.
    EXPECT_EQ(readFile(folder.filePath("Spin.mov")), QByteArray("an old movie"));
    EXPECT_TRUE(alerts.shown.empty());

    // The next export can be cancelled again.
    panels.answer(folder.path());
    f.animationsTab()->shareCellAtRow(0)->movButton()->click();
    // The first Cancel left this button disabled, so the new export must have enabled it again.
    EXPECT_TRUE(overlay->cancelButton()->isEnabled());
    overlay->cancelButton()->click();
    ASSERT_TRUE(waitForPreviewExport(f));
}

// Whatever closes what shows the sheet's movie while it is written (Escape, the sheet closed as a
// window, or the document window going and then its document), the movie stops: nobody would see
// it go on. It ends cancelled, delivers nothing and leaves nothing in the temporary folder.
TEST(ExportSheet, ClosingTheSheetOrItsDocumentStopsTheMovieExport)
{
    enum class Close { escape, sheet, windowAndDocument };
    const std::pair<const char*, Close> cases[] = {{"sheet closed by Escape", Close::escape},
                                                   {"sheet closed as a window", Close::sheet},
                                                   {"window and document closed", Close::windowAndDocument}};
    // Each case builds its own fixture, since the last one destroys the window and closes the
    // document.
    for (const auto& [what, how] : cases) {
        SheetFixture f;
        ScriptedAlerts alerts;
        PanelAnswers panels;
        QTemporaryDir folder;
        writeFile(folder.filePath("keep.txt"), "mine");
        const platform::console::Capture console;
        ASSERT_TRUE(startLongMovieExport(f.made, *f.content, panels, folder.path())) << what << ": ended before the close";
        // The layers the movie's threads draw, in the tree the export put them in.
        const std::shared_ptr<platform::Layer> drawn = f.preview()->exporter()->onscreenComposition()->animatedOverlay();
        // Both pointers are shared, so the layers outlive the window and can still be compared
        // after the close. The null test lets a missing overlay fail the ASSERT below instead of
        // crashing here.
        const std::shared_ptr<platform::Layer> drawnIn = drawn ? drawn->superlayer() : nullptr;
        ASSERT_TRUE(drawnIn) << what;
        switch (how) {
        case Close::escape:
            QTest::keyClick(f.sheet, Qt::Key_Escape);
            break;
        case Close::sheet:
            f.sheet->close();
            break;
        case Close::windowAndDocument:
            // The window goes first and the document after it. From here on f.content is null, so
            // the checks after the switch use only local objects and the console.
            closeTheWindow(f);
            f.window.document->close();
            break;
        }
        // Checked straight after the close, before events are pumped, when the movie's threads may
        // still be drawing. Moving the layers to another parent at this point would change the
        // tree under them.
        EXPECT_EQ(drawn->superlayer(), drawnIn) << what << ": the sheet took back layers the export was drawing";
        ASSERT_TRUE(testsupport::pumpEventsUntil(
            [&] { return console.contains(QStringLiteral("TODO: Handle Canceled State")) && platform::dispatch::waitForJobs(0); }, 60000))
            << what << ": " << console.lines().join("\n").toStdString();
        // The condition is never true, so this pumps events for the full 100 ms. A late delivery
        // or alert gets the time to show up before the checks; the result is of no interest.
        testsupport::pumpEventsUntil([] { return false; }, 100);
        EXPECT_EQ(entriesOf(folder.path()), QStringList {"keep.txt"}) << what << ": nothing is delivered";
        expectNothingLeftInTheTemporaryFolder(what);
        EXPECT_TRUE(alerts.shown.empty()) << what;
    }
}

TEST(ExportSheet, FrameExportWritesTheTypedRateAndRefusesBadRates)
{
    struct Case {
        const char* typed;
        bool exported;
        // setText() puts text in the field past any validator, while key presses are subject to
        // it. The cases with this flag therefore also show that the field itself accepts each
        // character.
        bool keys = false; // typed key by key, as a user does: no key is dropped on the way
    };
    // Two rates are accepted, 10 and 12. The refused ones are empty, zero, negative, one above the
    // limit of 240, or written in another form than plain digits. "+9" and "1e1" would be 9 and 10
    // if read as numbers, both within range, so it is the way they are written that gets them
    // refused.
    const Case cases[] = {{"10", true},  {"", false},          {"0", false},          {"-5", false},
                          {"241", false}, {"+9", false},       {"12.5", false, true}, {"1e1", false, true},
                          {"12", true, true}};
    for (const Case& c : cases) {
        SheetFixture f;
        ScriptedAlerts alerts;
        PanelAnswers panels;
        QTemporaryDir folder;
        writeFile(folder.filePath("keep.txt"), "mine");
        panels.answer(folder.path());
        // The rate field sits in the panel's accessory view, so it is filled in from this callback
        // while the panel is up. An ASSERT in here leaves only the lambda; the checks after the
        // click still run.
        panels.onPanel = [&](const ZLDOpenPanel::Options& options) {
            QLineEdit* field = ExportAnimationsViewController::frameRateFieldOf(options.accessoryView);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(), QStringLiteral("24"));
            if (c.keys) {
                // The field starts with 24. Selecting it all makes the first key replace that
                // text; otherwise the typed digits would be added to it.
                field->selectAll();
                QTest::keyClicks(field, QString::fromLatin1(c.typed));
                EXPECT_EQ(field->text(), QString::fromLatin1(c.typed)) << "the field shows what was typed";
            } else {
                field->setText(QString::fromLatin1(c.typed));
            }
        };
        f.animationsTab()->shareCellAtRow(0)->pngButton()->click();
        EXPECT_EQ(panels.panelsShown, 1) << c.typed;
        // A short export may be over by the time this is read, so a kept exporter counts as a
        // start just as a running one does. A refused rate must leave neither.
        EXPECT_EQ(f.preview()->exportRunning() || f.preview()->exporter(), c.exported) << c.typed;
        ASSERT_TRUE(waitForPreviewExport(f)) << c.typed;
        expectIdleControls(f, c.typed);
        expectNothingLeftInTheTemporaryFolder(c.typed);
        QStringList frames = entriesOf(folder.path());
        frames.removeAll("keep.txt");
        // The floor of 4 frames holds for both accepted rates: 0.4 s gives 4 frames at 10 per
        // second and 4.8 at 12.
        if (c.exported) {
            EXPECT_TRUE(alerts.shown.empty()) << c.typed;
            // 400 ms at 10 frames per second.
            EXPECT_GE(frames.size(), 4) << frames.join(", ").toStdString();
            for (const QString& frame : frames) {
                EXPECT_TRUE(frame.endsWith(".png")) << frame.toStdString();
            }
        } else {
            ASSERT_EQ(alerts.shown.size(), 1u) << c.typed;
            EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Cannot Export"));
            EXPECT_TRUE(alerts.shown[0].informativeText.contains("240")) << c.typed;
            EXPECT_TRUE(frames.isEmpty()) << c.typed;
        }
    }
}

TEST(ExportSheet, AnEmptyCanvasIsRefusedBeforeAnyPanel)
{
    SheetFixture f;
    ScriptedAlerts alerts;
    PanelAnswers panels;
    // One side of zero is enough for the refusal; the height stays at 500.
    f.project()->canvas()->setSize(QSizeF(0, 500));
    f.animationsTab()->shareCellAtRow(0)->movButton()->click();
    f.animationsTab()->shareCellAtRow(0)->pngButton()->click();
    EXPECT_EQ(panels.panelsShown, 0);
    // One alert for each of the two buttons, movie and PNG.
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].informativeText, QStringLiteral("Cannot export as PNG or Mov when canvas width or height is '0'"));
    EXPECT_EQ(alerts.shown[0].buttons, QStringList {QStringLiteral("Ok")});
    EXPECT_EQ(f.preview()->exporter(), nullptr);
}

TEST(ExportSheet, CodeExportMergesIntoTheFolderAndClosesTheSheet)
{
    SheetFixture f;
    ScriptedAlerts alerts;
    PanelAnswers panels;
    QTemporaryDir folder;
    writeFile(folder.filePath("keep.txt"), "mine");
    // An image set from an earlier export, inside the catalogue that carries the project's name.
    // Merging keeps files the export doesn't know, such as keep.txt, but this catalogue is
    // replaced as a whole, so the old set must be gone afterwards.
    QDir(folder.path()).mkpath("Untitled.xcassets/Old.imageset");
    panels.answer(folder.path());

    f.content->exportButton()->click();
    ASSERT_TRUE(f.content->codeExportRunning());
    EXPECT_TRUE(f.project()->notificationsArePaused());
    EXPECT_FALSE(f.content->exportButton()->isEnabled());
    EXPECT_TRUE(f.content->exportProgressVC()->isVisible()) << "the code export shows its progress";
    const auto exporter = f.content->exporter();
    // Called directly, since the disabled button would swallow a click. Neither a new exporter nor
    // a second panel may come of it.
    f.content->exportGeneratedCode();
    EXPECT_EQ(f.content->exporter(), exporter) << "a second press starts nothing";
    EXPECT_EQ(panels.panelsShown, 1);

    ASSERT_TRUE(waitForCodeExport(f));
    expectIdleControls(f, "after the code export");
    expectNothingLeftInTheTemporaryFolder("after the code export");
    EXPECT_TRUE(alerts.shown.empty()) << alerts.shown[0].informativeText.toStdString();
    EXPECT_FALSE(f.sheet->isVisible()) << "a completed code export closes the sheet";
    const QStringList entries = entriesOf(folder.path());
    EXPECT_TRUE(entries.contains("keep.txt"));
    // Only the extension is checked, so the test doesn't depend on how the generated files are
    // named.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QString& name) { return name.endsWith(".swift"); }))
        << entries.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Untitled.xcassets/Old.imageset")))
        << "the project's old catalogue is replaced";
    // A name with a leading dot would be a hidden leftover of the delivery.
    for (const QString& name : entries) {
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    }
}

// The code export runs under the sheet's progress overlay with Cancel; Cancel, and closing the
// sheet (by Escape or as a window) while it runs, stop it: nothing is delivered, nothing is left in
// the temporary folder, and the sheet is idle again with the project's notifications resumed.
TEST(ExportSheet, CodeExportShowsProgressAndCancelOrClosingTheSheetStopsIt)
{
    enum class Stop { cancel, escape, close };
    struct Case {
        const char* what;
        Stop stop;
    };
    const Case cases[] = {
        {"Cancel", Stop::cancel},
        {"sheet closed by Escape", Stop::escape},
        {"sheet closed as a window", Stop::close},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        ScriptedAlerts alerts;
        PanelAnswers panels;
        QTemporaryDir folder;
        writeFile(folder.filePath("keep.txt"), "mine");
        panels.answer(folder.path());
        const platform::console::Capture console;
        int endings = 0;
        // Connected before the export starts, so that even a very early ending is counted.
        QObject::connect(f.content->codeExport(), &BackgroundExport::finished, [&] { ++endings; });

        f.content->exportButton()->click();
        ASSERT_TRUE(f.content->codeExportRunning()) << c.what;
        ExportProgressViewController* overlay = f.content->exportProgressVC();
        EXPECT_TRUE(overlay->isVisible()) << c.what;
        EXPECT_TRUE(overlay->cancelButton()->isEnabled()) << c.what;
        switch (c.stop) {
        case Stop::cancel:
            overlay->cancelButton()->click();
            break;
        case Stop::escape:
            QTest::keyClick(f.sheet, Qt::Key_Escape);
            EXPECT_FALSE(f.sheet->isVisible()) << c.what;
            break;
        case Stop::close:
            f.sheet->close();
            EXPECT_FALSE(f.sheet->isVisible()) << c.what;
            break;
        }
        ASSERT_TRUE(waitForCodeExport(f)) << c.what;
        // Pumps for a full 100 ms after the end, so that a second finished signal, a late alert or
        // a late delivery would be seen. Cancel and closing the sheet must lead to exactly one
        // ending.
        testsupport::pumpEventsUntil([] { return false; }, 100);

        EXPECT_EQ(endings, 1) << c.what;
        expectIdleControls(f, c.what);
        EXPECT_TRUE(alerts.shown.empty()) << c.what;
        EXPECT_EQ(entriesOf(folder.path()), QStringList {"keep.txt"}) << c.what << ": nothing is delivered";
        // lines() is searched for a whole line equal to CANCELLED; a longer line that merely
        // contains the word doesn't count.
        EXPECT_TRUE(console.lines().contains("CANCELLED")) << c.what << ": " << console.lines().join("\n").toStdString();
        expectNothingLeftInTheTemporaryFolder(c.what);
    }
}

namespace {

// Laid over the preview's picture: counts the frames of the player that are drawn (once for each
// band of rows a frame is drawn in).
class FrameCountingLayer : public platform::Layer {
public:
    // Reports one primitive although drawContent() paints nothing: the layer is there to be
    // visited and leaves the picture as it is.
    int contentPrimitiveCount() const override { return 1; }
    void drawContent(QPainter&, const QRectF&) const override { ++frames; }
    // Mutable because drawContent() is const, and atomic so that bands drawn on different threads
    // lose no count.
    mutable std::atomic<int> frames{0};
};

} // namespace

// The code export's progress panel comes up over the sheet and goes on Cancel without drawing the
// preview again (the panel shows the sheet's last frame, the preview its last frame); a change of
// the player is drawn.
TEST(ExportSheet, CodeExportsPanelComesAndGoesWithoutDrawingThePreviewAgain)
{
    SheetFixture f;
    ScriptedAlerts alerts;
    PanelAnswers panels;
    QTemporaryDir folder;
    // The counting layer is added to the player's own layer, so the composition has to be in place
    // first.
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return f.preview()->compositionReady(); }, 10000));
    ExportPlayerView* player = f.preview()->compositionPlayerView();
    const auto counter = std::make_shared<FrameCountingLayer>();
    // Far larger than the picture, so that a redraw of any part of it meets this layer.
    counter->setFrame(QRectF(0, 0, 4000, 4000));
    player->compositionPlayerView().playerLayer()->addSublayer(counter);
    player->playerDidChange();
    // Proves that the counter works before anything rests on it. With a layer that is never drawn,
    // the later comparison would be 0 with 0 and pass for nothing.
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return counter->frames > 0; }));
    // Lets draws that are still queued finish, so that they fall into the count taken next and not
    // into the panel's.
    testsupport::pumpEvents();
    const int before = counter->frames;

    const platform::console::Capture console;
    panels.answer(folder.path());
    f.content->exportButton()->click();
    ASSERT_TRUE(f.content->codeExportRunning());
    ExportProgressViewController* overlay = f.content->exportProgressVC();
    {
        // The panel is drawn while the job's reports wait, so that its end (a small project's
        // export can end within one turn of the event loop) cannot come before Cancel.
        platform::dispatch::MainQueueHold reportsWait;
        testsupport::pumpEvents();
        EXPECT_TRUE(overlay->isVisible());
        overlay->cancelButton()->click();
    }
    // Waiting has to come after the hold has gone out of scope: while it lasts, the job's reports
    // don't arrive and codeExportRunning() would not change.
    ASSERT_TRUE(waitForCodeExport(f));
    testsupport::pumpEvents();
    EXPECT_FALSE(overlay->isVisible());
    // A completed code export closes the sheet, so a visible one shows that Cancel came in time.
    // It also gives the next check its meaning, as a hidden preview would not be drawn anyway.
    ASSERT_TRUE(f.sheet->isVisible());
    EXPECT_EQ(counter->frames, before) << "the preview was drawn again for the panel";

    // The counterpart of the check above: the layer still counts when the player does change, so
    // the unchanged number was not due to a counter that had stopped working.
    player->playerDidChange();
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return counter->frames > before; }));
}

namespace {

// Every file below `folder`, by its relative path.
QStringList codeExportFilesBelow(const QString& folder)
{
    // QDirIterator gives no fixed order, so the list is sorted to keep messages and the joined
    // source the same from run to run. Hidden files are listed too.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Joins all .swift and .m files into one text. A search in it tells that some file holds a word,
// not which one; headers are left out.
QByteArray codeExportGeneratedSource(const QString& folder)
{
    QByteArray text;
    for (const QString& file : codeExportFilesBelow(folder))
        if (file.endsWith(".swift") || file.endsWith(".m"))
            text += readFile(QDir(folder).filePath(file));
    return text;
}

} // namespace

// What the Options tab shows is what the code export writes: platform, images and clipping.
TEST(ExportSheet, CodeExportFollowsEveryChoiceOfTheOptionsTab)
{
    // One fixture serves all cases, so the choices made in one are still set when the next begins.
    // Each case therefore sets all three options itself.
    SheetFixture f;
    auto picture = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::green);
    const auto imageSet = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
    imageSet->setName(QStringLiteral("Leaf"));
    f.project()->imageSetManager()->addImageSet(imageSet);
    auto image = ZLImageElement::create();
    // The element refers to the image set by identifier, so the set has to be in the project's
    // manager as well as the element on the canvas for the export to have a picture to write.
    image->setImageIdentifier(imageSet->identifier());
    image->setSize(QSizeF(8, 8));
    image->setPosition(QPointF(30, 30));
    f.project()->canvas()->insertSubelement(image, 1);

    struct Case {
        int platformRow; // 0 macOS, 1 iOS
        int imageRow;    // 0 none, 1 catalogue, 2 directory, 3 cleaned directory
        bool clips;
        const char* platformMark;
        bool catalogue;
        bool imagesFolder;
    };
    // The second case, for example, picks macOS, a directory and no clipping: the source must
    // mention AppKit, files must lie under images/, and neither an .xcassets path nor a clipping
    // property may appear.
    const Case cases[] = {
        {1, 1, true, "UIKit", true, false},   {0, 2, false, "AppKit", false, true},
        {1, 3, false, "UIKit", false, true},  {0, 0, true, "AppKit", false, false},
    };
    for (const Case& c : cases) {
        // Names the case by its choices; the first one reads 1/1/1.
        const std::string label = std::to_string(c.platformRow) + "/" + std::to_string(c.imageRow) + "/" + std::to_string(c.clips);
        ScriptedAlerts alerts;
        PanelAnswers panels;
        QTemporaryDir folder;
        panels.answer(folder.path());
        // A completed code export closes the sheet, so from the second case on it has to be opened
        // again.
        if (!f.sheet->isVisible())
            f.window.wc->exportGeneratedCode();
        ExportOptionsViewController* tab = f.content->exportOptionsVC();
        tab->platformMatrix()->button(c.platformRow)->click();
        tab->imageOptionMatrix()->button(c.imageRow)->click();
        // A click flips the checkbox, so it is pressed only when it differs from the wanted state.
        if (tab->clipsToBoundsCheckbox()->isChecked() != c.clips)
            tab->clipsToBoundsCheckbox()->click();

        f.content->exportButton()->click();
        ASSERT_TRUE(waitForCodeExport(f)) << label;
        EXPECT_TRUE(alerts.shown.empty()) << label;
        const QStringList files = codeExportFilesBelow(folder.path());
        const bool hasCatalogue = std::any_of(files.begin(), files.end(), [](const QString& name) { return name.contains(".xcassets/"); });
        const bool hasImages = std::any_of(files.begin(), files.end(), [](const QString& name) { return name.startsWith("images/"); });
        EXPECT_EQ(hasCatalogue, c.catalogue) << label << ": " << files.join(", ").toStdString();
        EXPECT_EQ(hasImages, c.imagesFolder) << label << ": " << files.join(", ").toStdString();
        const QByteArray source = codeExportGeneratedSource(folder.path());
        EXPECT_TRUE(source.contains(c.platformMark)) << label;
        // Clipping can be written in three ways, and any one of them counts. With clipping off,
        // none of the three may appear.
        EXPECT_EQ(source.contains("__scaling__.layer.masksToBounds") || source.contains("__scaling__.masksToBounds")
                      || source.contains("__scaling__.clipsToBounds"),
                  c.clips)
            << label;
    }
}

TEST(ExportSheet, EveryEndingRemovesTheOverlayAndResumesNotifications)
{
    enum class Ending { panelCancelled, failed, cancelled };
    struct Case {
        const char* what;
        bool movie;
        Ending ending;
    };
    // A cancelled code export is not among these cases;
    // CodeExportShowsProgressAndCancelOrClosingTheSheetStopsIt covers it.
    const Case cases[] = {
        {"code, panel cancelled", false, Ending::panelCancelled},
        {"movie, panel cancelled", true, Ending::panelCancelled},
        {"code, failed", false, Ending::failed},
        {"movie, failed", true, Ending::failed},
        {"movie, cancelled", true, Ending::cancelled},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        ScriptedAlerts alerts;
        PanelAnswers panels;
        QTemporaryDir folder;
        writeFile(folder.filePath("Spin.mov"), "an old movie");
        const platform::console::Capture console;
        // A temporary folder that cannot hold the export's own folder: the request is refused.
        const QByteArray temporaryFolder = qgetenv("TMPDIR");
        // The path runs through Spin.mov, which is a plain file, so no folder can be created there
        // whatever the user's rights are.
        const QString unusable = folder.filePath("Spin.mov/temporary");
        if (c.ending == Ending::failed)
            qputenv("TMPDIR", unusable.toUtf8());
        // A null path stands for the user cancelling the panel.
        panels.answer(c.ending == Ending::panelCancelled ? QString() : folder.path());
        if (c.movie)
            f.animationsTab()->shareCellAtRow(0)->movButton()->click();
        else
            f.content->exportButton()->click();
        // Spin keeps its short length here, so the cancel is sent right after the click, before
        // events are pumped again. If no exporter was made, nothing is cancelled and the console
        // check at the end fails the case.
        if (c.ending == Ending::cancelled && f.preview()->exporter())
            f.preview()->exporter()->cancelExport();
        const bool ended = waitForPreviewExport(f) && waitForCodeExport(f);
        // Restored before the ASSERT, which would otherwise leave the test with the unusable
        // folder still set for all the tests that follow. The leftover check at the end needs the
        // real folder too.
        qputenv("TMPDIR", temporaryFolder);
        ASSERT_TRUE(ended) << c.what;
        expectIdleControls(f, c.what);
        // None of these endings closes the sheet; of the code export's endings only completion
        // does that.
        EXPECT_TRUE(f.sheet->isVisible()) << c.what;
        EXPECT_EQ(readFile(folder.filePath("Spin.mov")), QByteArray("an old movie")) << c.what;
        EXPECT_EQ(entriesOf(folder.path()), QStringList {"Spin.mov"}) << c.what;
        if (c.ending == Ending::failed) {
            // The console is printed first because the ASSERT that follows leaves the test, and
            // its lines may tell why the alert is missing or doubled.
            if (alerts.shown.size() != 1) {
                ADD_FAILURE() << console.lines().join("\n").toStdString();
            }
            ASSERT_EQ(alerts.shown.size(), 1u) << c.what;
            // Refused before it began: what can't be exported, and why.
            EXPECT_EQ(alerts.shown[0].messageText, c.movie ? QStringLiteral("“Spin” can’t be exported.") : QStringLiteral("The project can’t be exported."))
                << c.what;
            EXPECT_EQ(alerts.shown[0].informativeText,
                      QStringLiteral("The temporary folder \"%1\" cannot be used for exports.").arg(unusable)) << c.what;
        } else {
            EXPECT_TRUE(alerts.shown.empty()) << c.what;
        }
        if (c.ending == Ending::cancelled) {
            EXPECT_TRUE(console.lines().contains("TODO: Handle Canceled State")) << c.what;
        }
        expectNothingLeftInTheTemporaryFolder(c.what);
    }
}
