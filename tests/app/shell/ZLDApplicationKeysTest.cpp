// New, Open and Quit from the sheets that stay up over a document window while the user works:
// each key does there what it does from the window, and the window New opens is not held by the
// sheet. File dialogs and alerts, which are answered first, carry none of them.
#include "tests/app/shell/export/ExportSheetFixture.h"

#include "app/shell/ScaleCanvasWindowController.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDToolbar.h"
#include "app/shell/ZLDToolbarCustomizationDialog.h"
#include "app/shell/ZLDocumentController.h"
#include "platform/av/AssetExportHold.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

using exportsheettest::PanelAnswers;
using exportsheettest::SpinningBox;
using exportsheettest::openExportSheet;
using exportsheettest::startLongMovieExport;
using shelltest::ScriptedAlerts;

namespace {

const QString kCloseQuestion = QStringLiteral("Do you want to save the changes made to the document “Untitled”?");

// The open panels asked for (each answered with nothing chosen), by their message.
struct OpenPanelsAsked {
    OpenPanelsAsked()
    {
        ZLDOpenPanel::setChooser([this](const ZLDOpenPanel::Options& options) {
            messages.append(options.message);
            return QStringList();
        });
    }
    ~OpenPanelsAsked() { ZLDOpenPanel::setChooser(nullptr); }
    QStringList messages;
};

// The windows a modal window blocked from its making on.
class BlockedWindows : public QObject {
public:
    BlockedWindows() { qApp->installEventFilter(this); }
    ~BlockedWindows() override { qApp->removeEventFilter(this); }
    bool contains(QObject* window) const { return m_blocked.contains(window); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            m_blocked.insert(watched);
        else if (event->type() == QEvent::WindowUnblocked)
            m_blocked.remove(watched);
        return false;
    }

private:
    QSet<QObject*> m_blocked;
};

// The application with one document, edited and never saved, in a window of its own.
struct EditedDocument {
    EditedDocument()
    {
        delegate.setQuitHandler([this] { ++quits; });
        document = documents().newDocument();
        wc = documents().windowControllerOf(document);
        made.emplace(document->project());
        document->updateChangeCount(platform::Document::ChangeType::Done);
    }
    ~EditedDocument()
    {
        documents().setTerminating(false); // the quit handler above quits nothing
        shelltest::closeAllDocuments();
        testsupport::pumpEvents();
    }
    static ZLDocumentController& documents() { return ZLDocumentController::shared(); }

    struct ClearedSettings {
        ClearedSettings() { shelltest::clearSettings(); }
    } cleared; // before the delegate registers its defaults
    ZLAppDelegate delegate;
    int quits = 0;
    std::shared_ptr<ZLDocument> document;
    ZLDWindowController* wc = nullptr;
    std::optional<SpinningBox> made;
};

// Movie exports write their first frame, then wait until the test ends (or they are cancelled):
// an export the test started is still running whenever the test looks, however fast the machine.
struct HeldMovieExports {
    HeldMovieExports() { platform::assetexporthold::holdBeforeFrame(1); }
    ~HeldMovieExports() { platform::assetexporthold::holdBeforeFrame(std::nullopt); }
    HeldMovieExports(const HeldMovieExports&) = delete;
    HeldMovieExports& operator=(const HeldMovieExports&) = delete;
};

// Makes `window` the active one and types `keys` in it, as the user would.
void typeIn(QWidget* window, QKeyCombination keys)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
    testsupport::pumpEvents();
}

} // namespace

// From each sheet: Open asks for a project; New opens a document in a window the sheet does not
// hold; Quit asks about the unsaved changes, stays when the question is cancelled, and otherwise
// closes the window, which cancels a running export.
TEST(ZLDApplicationKeys, NewOpenAndQuitWorkFromTheSheetsOverADocumentWindow)
{
    enum class Sheet { exportIdle, exportRunning, scaleCanvas, toolbarPalette };
    const struct {
        const char* what;
        Sheet sheet;
    } cases[] = {
        {"the export sheet", Sheet::exportIdle},
        {"the export sheet writing a movie", Sheet::exportRunning},
        {"the Scale Canvas sheet", Sheet::scaleCanvas},
        {"the toolbar's customisation palette", Sheet::toolbarPalette},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [&] { // a row ends at its first failed assertion, the next rows still run
            EditedDocument world;
            ScriptedAlerts alerts;
            PanelAnswers exportPanels;
            QTemporaryDir folder;
            shelltest::writeFile(folder.filePath("keep.txt"), "mine");
            const BlockedWindows blocked;
            QPointer<QWidget> sheet;
            ExportViewController* exportContent = nullptr;
            switch (c.sheet) {
            case Sheet::exportIdle:
            case Sheet::exportRunning:
                sheet = openExportSheet(*world.wc);
                ASSERT_TRUE(sheet);
                exportContent = static_cast<ExportWindow*>(sheet.data())->contentViewController();
                break;
            case Sheet::scaleCanvas:
                world.wc->presentScaleCanvasUI();
                sheet = world.wc->window()->findChild<ScaleCanvasWindowController*>();
                break;
            case Sheet::toolbarPalette:
                sheet = world.wc->toolbar()->runCustomizationPalette();
                break;
            }
            ASSERT_TRUE(sheet && sheet->isVisible());
            const platform::console::Capture console;
            const HeldMovieExports held;
            if (c.sheet == Sheet::exportRunning) {
                ASSERT_TRUE(startLongMovieExport(*world.made, *exportContent, exportPanels, folder.path()));
            }
            const auto exportRuns = [&] { return exportContent && exportContent->exportPreviewVC()->exportRunning(); };

            {
                OpenPanelsAsked panels;
                typeIn(sheet, Qt::CTRL | Qt::Key_O);
                EXPECT_EQ(panels.messages, QStringList {QStringLiteral("Choose a project:")}) << "Ctrl+O asks for a project once";
            }

            typeIn(sheet, Qt::CTRL | Qt::Key_N);
            ASSERT_EQ(world.documents().documents().size(), 2u) << "Ctrl+N opens one document";
            ZLDWindow* opened = world.documents().windowControllerOf(world.documents().documents().back())->window();
            ASSERT_TRUE(opened);
            EXPECT_TRUE(opened->isVisible());
            EXPECT_FALSE(blocked.contains(opened->windowHandle())) << "the sheet holds only its own window";
            EXPECT_TRUE(blocked.contains(world.wc->window()->windowHandle())) << "the sheet holds its window";
            EXPECT_TRUE(sheet->isVisible());

            alerts.answer(1); // Cancel
            typeIn(sheet, Qt::CTRL | Qt::Key_Q);
            ASSERT_EQ(alerts.shown.size(), 1u) << "Ctrl+Q asks about the unsaved changes";
            EXPECT_EQ(alerts.shown[0].messageText, kCloseQuestion);
            EXPECT_EQ(world.quits, 0);
            EXPECT_EQ(world.documents().documents().size(), 2u) << "a cancelled question closes nothing";
            EXPECT_TRUE(sheet && sheet->isVisible());
            EXPECT_EQ(exportRuns(), c.sheet == Sheet::exportRunning) << "nor stops the export";

            alerts.answer(2); // Don't Save
            typeIn(sheet, Qt::CTRL | Qt::Key_Q);
            ASSERT_EQ(alerts.shown.size(), 2u);
            EXPECT_EQ(alerts.shown[1].messageText, kCloseQuestion);
            EXPECT_EQ(world.quits, 1);
            testsupport::pumpEvents();
            EXPECT_TRUE(world.documents().documents().empty());
            EXPECT_FALSE(sheet) << "the sheet went with its window";
            if (c.sheet == Sheet::exportRunning) {
                EXPECT_TRUE(testsupport::pumpEventsUntil(
                    [&] { return console.contains(QStringLiteral("TODO: Handle Canceled State")) && platform::dispatch::waitForJobs(0); },
                    60000))
                    << "the movie was cancelled: " << console.lines().join("\n").toStdString();
                EXPECT_EQ(shelltest::entriesOf(folder.path()), QStringList {"keep.txt"}) << "nothing is delivered";
                shelltest::expectNothingLeftInTheTemporaryFolder(c.what);
            }
        }();
    }
}

// A file dialog or an alert over the export sheet is answered first: the application's keys typed
// in it do nothing.
TEST(ZLDApplicationKeys, FileDialogsAndAlertsOverASheetCarryNone)
{
    using WhileUp = std::function<void(QWidget* dialog)>;
    const struct {
        const char* what;
        std::function<void(QWidget* sheet, const WhileUp& whileUp)> showOver;
    } cases[] = {
        {"a folder panel",
         [](QWidget* sheet, const WhileUp& whileUp) {
             ZLDOpenPanel::begin(sheet, ZLDOpenPanel::exportFolderOptions(), [](const QStringList&) {});
             auto* dialog = sheet->findChild<QFileDialog*>();
             ASSERT_TRUE(dialog && dialog->isVisible());
             whileUp(dialog);
             dialog->reject();
         }},
        {"an alert",
         [](QWidget* sheet, const WhileUp& whileUp) {
             platform::Alert alert;
             alert.messageText = QStringLiteral("Something to answer first");
             alert.window = sheet;
             QTimer::singleShot(0, sheet, [&whileUp] {
                 QWidget* box = QApplication::activeModalWidget();
                 ASSERT_TRUE(box);
                 whileUp(box);
                 box->close();
             });
             ZLDAlertPresenter::present(alert);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditedDocument world;
        QPointer<QWidget> sheet = openExportSheet(*world.wc);
        ASSERT_TRUE(sheet && sheet->isVisible());
        bool typed = false;
        c.showOver(sheet, [&](QWidget* dialog) {
            OpenPanelsAsked panels;
            for (const QAction* action : world.delegate.applicationShortcutActions())
                EXPECT_FALSE(dialog->actions().contains(action)) << action->text().toStdString();
            for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::Key_Q})
                typeIn(dialog, keys);
            EXPECT_EQ(world.documents().documents().size(), 1u) << "no document opened";
            EXPECT_TRUE(panels.messages.isEmpty()) << "no open panel";
            EXPECT_EQ(world.quits, 0);
            EXPECT_TRUE(world.wc->window()->isVisible()) << "nothing closed";
            typed = true;
        });
        EXPECT_TRUE(typed);
        EXPECT_TRUE(sheet && sheet->isVisible());
    }
}
