/*
 * Builds a package with two text elements and runs the application on it, so that tests can type
 * into live fields and start over cheaply. A session keeps an untouched copy of the package beside
 * the working one. Launching copies it back before the document opens, while a reset stays in the
 * running application and undoes every edit, relaunching only when the window or document is gone.
 * Alerts, panels and sheets go through process-wide hooks, which the session sets before its first
 * launch and releases after closing its documents. Project snapshots are flattened to text, so two
 * states can be compared line by line.
 */
#include "tests/app/shell/TypedFieldSession.h"

#include "app/inspector/ZLPropertiesViewController.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDFieldEdits.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace fieldtest {

const QString kLabel = QStringLiteral("Label");
const QString kOther = QStringLiteral("Other");

namespace {

// The name also serves as the displayed string, and elementNamed later finds the element by it.
// Inserting at index 0 puts each new text before the earlier ones, so the canvas lists kOther
// ahead of kLabel.
std::shared_ptr<ZLTextElement> addText(const std::shared_ptr<ZLProject>& project, const QString& name, QPointF at)
{
    const auto text = ZLTextElement::create();
    text->setProject(project);
    text->setName(name);
    text->setString(name);
    text->setFontSize(20);
    text->setSize(QSizeF(200, 60));
    text->setPosition(at);
    project->canvas()->insertSubelement(text, 0);
    return text;
}

} // namespace

QString writeTwoTextsPackage(const QString& folder)
{
    const auto project = ZLProject::newProjectForDocument(nullptr);
    addText(project, kLabel, QPointF(300, 200));
    addText(project, kOther, QPointF(700, 500));
    project->canvas()->setClassType(ZLElementClassTypeCustom);
    return writeProjectPackage(project, QDir(folder).filePath(QStringLiteral("Fields.zaltro")));
}

// The file wrapper must be brought up to date before it is written, because the writer takes its
// contents from there. Console output is captured for that update alone; the inner scope ends the
// capture before the write.
QString writeProjectPackage(const std::shared_ptr<ZLProject>& project, const QString& path)
{
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    platform::PackageWriter().write(*project->fileWrapper(), path);
    return path;
}

// Looks through the canvas's direct children only and takes the first match; null when no child
// has that name.
std::shared_ptr<ZLElement> elementNamed(const ZLProject& project, const QString& name)
{
    for (const auto& element : project.canvas()->subelements())
        if (element->name() == name)
            return element;
    return nullptr;
}

QByteArray projectText(ZLDocument& document)
{
    QStringList leftOut;
    const auto tree = document.snapshotForCopy(ZLDocumentController::documentTypeName(), &leftOut);
    // Keyed by path, so the text comes out in path order whatever order the tree is walked in. Two
    // snapshots then differ only where their files do.
    std::map<QString, QByteArray> files;
    std::vector<std::pair<QString, std::shared_ptr<platform::FileWrapper>>> pending{{QString(), tree}};
    while (!pending.empty()) {
        auto [path, node] = pending.back();
        pending.pop_back();
        // The two names are compared with the whole path, so only the top-level ones are left out:
        // a user.json inside a subfolder would stay. The dot test reads what follows the last
        // slash, so "a/.x" is skipped.
        if (path == QStringLiteral("user.json") || path == QStringLiteral("meta.json") || path.section(u'/', -1).startsWith(u'.'))
            continue;
        if (node->isDirectory()) {
            for (const auto& [name, child] : node->fileWrappers())
                pending.emplace_back(path + name + (child->isDirectory() ? QStringLiteral("/") : QString()), child);
        } else if (node->isRegularFile() && path.endsWith(u".json")) {
            files[path] = node->regularFileContents();
        }
    }
    QByteArray text;
    for (const auto& [path, contents] : files)
        text += path.toUtf8() + '\n' + contents + '\n';
    return text;
}

std::string firstDifference(const QByteArray& expected, const QByteArray& actual)
{
    if (expected == actual)
        return {};
    const QList<QByteArray> a = expected.split('\n');
    const QList<QByteArray> b = actual.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QByteArray left = i < a.size() ? a[i] : QByteArray("(end)");
        const QByteArray right = i < b.size() ? b[i] : QByteArray("(end)");
        if (left != right)
            return "line " + std::to_string(i + 1) + ": " + left.trimmed().toStdString() + " | " + right.trimmed().toStdString();
    }
    // Reached when the padding hides the difference, as when one text has a real last line "(end)"
    // that the other lacks.
    return "differ";
}

namespace {

void copyFolder(const QString& from, const QString& to)
{
    // The target is emptied first: files added since would otherwise survive, and QFile::copy does
    // not overwrite an existing file.
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Cutting off the source prefix leaves the relative part with its slash: from "/t/A", the
        // path "/t/A/x/y.json" becomes "/x/y.json".
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

} // namespace

FieldSession::FieldSession(const QString& package)
    : m_package(package)
    , m_pristine(package + QStringLiteral(".pristine"))
{
    // The copy must exist before launch, which replaces the package with it.
    copyFolder(m_package, m_pristine);
    m_previousPresenter = platform::alerts::setPresenter([](const platform::Alert& alert) {
        platform::AlertResponse response;
        // With the buttons Save, Cancel, Don't Save the answer is 1. An alert without a Cancel
        // gives -1 here and gets its first button.
        const int cancel = int(alert.buttons.indexOf(QStringLiteral("Cancel")));
        response.button = cancel >= 0 ? cancel : 0;
        return response;
    });
    ZLDocumentController::setSaveChooser([](const QString&) { return QString(); });
    ZLDOpenPanel::setChooser([](const ZLDOpenPanel::Options&) { return QStringList(); });
    ZLDWindowController::setExportSheetMaker([](ZLDWindowController&) -> QDialog* { return nullptr; });
    ZLDWindowController::setScaleCanvasSheetMaker([](ZLDWindowController&) -> QDialog* { return nullptr; });
    launch();
}

FieldSession::~FieldSession()
{
    // Closed while the scripted answers are still installed, so a question about unsaved changes
    // does not wait for a user.
    shelltest::closeAllDocuments();
    ZLDocumentController::setSaveChooser(nullptr);
    ZLDOpenPanel::setChooser(nullptr);
    ZLDWindowController::setExportSheetMaker(nullptr);
    ZLDWindowController::setScaleCanvasSheetMaker(nullptr);
    platform::alerts::setPresenter(m_previousPresenter);
}

void FieldSession::launch()
{
    // The old document is closed before its package is replaced on disk.
    shelltest::closeAllDocuments();
    copyFolder(m_pristine, m_package);
    m_delegate = std::make_unique<ZLAppDelegate>();
    m_delegate->setQuitHandler([] {});
    m_delegate->applicationDidFinishLaunching({m_package});
    const auto& documents = ZLDocumentController::shared().documents();
    ASSERT_EQ(documents.size(), 1u);
    document = documents.front();
    wc = ZLDocumentController::shared().windowControllerOf(document);
    ASSERT_TRUE(wc && wc->window() && QTest::qWaitForWindowActive(wc->window()));
}

// False also when a second document is open or the only one is not the session's, which makes
// reset launch again.
bool FieldSession::up() const
{
    const auto& documents = ZLDocumentController::shared().documents();
    return wc && wc->window() && wc->window()->isVisible() && documents.size() == 1 && documents.front() == document;
}

ZLPropertiesViewController& FieldSession::inspector() const
{
    return *dynamic_cast<ZLPropertiesViewController*>(wc->documentSplitView()->propertiesVC());
}

// Order matters: stray windows go first, then typed text, playback and panes, and only then are
// the edits undone and the selection made.
void FieldSession::reset(FieldsOf setup)
{
    if (!up())
        launch();
    closeStrays();
    if (QWidget* focus = QApplication::focusWidget())
        if (auto* field = qobject_cast<QLineEdit*>(focus))
            ZLDFieldEdits::revertTypedValue(*field);
    if (document->timeManager()->isPlayingBack())
        wc->commands()->action(QStringLiteral("togglePlayPause:"))->trigger();
    ZLDDocumentContentViewController& split = *wc->documentSplitView();
    // These commands are toggles, so each is triggered only when its pane is hidden; otherwise it
    // would hide a visible one.
    if (split.elementsCollapsed())
        wc->commands()->action(QStringLiteral("toggleLeftPane:"))->trigger();
    if (split.propertiesCollapsed())
        wc->commands()->action(QStringLiteral("toggleRightPane:"))->trigger();
    if (split.timelineAtMin())
        wc->commands()->action(QStringLiteral("toggleBottomPane:"))->trigger();
    wc->commands()->action(QStringLiteral("changeCursorStateToSelection:"))->trigger();
    // A move with no button held ends a drag whose release a synthetic double click left to
    // come (a slider's), before the project is taken back, not during the next step.
    QTest::mouseMove(wc->window(), wc->window()->rect().center());
    testsupport::pumpEvents();
    wc->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(wc->window()));
    wc->window()->setFocus();
    // Lets work already posted run before the undo stack is emptied, so that edits it makes are
    // undone too.
    testsupport::pumpEvents();
    const auto undo = document->undoManager();
    while (undo->canUndo())
        undo->undo();
    document->project()->animationsManager()->setSelectedAnimation(nullptr);
    const auto selection = document->selectionManager();
    selection->deselectAllElements();
    // The inspector settles on the empty selection first. Canvas stays there; Label and Rename
    // both go on to select the label.
    waitForInspector();
    if (setup != FieldsOf::Canvas)
        selection->selectElement(elementNamed(*document->project(), kLabel));
    waitForInspector();
}

void FieldSession::waitForInspector()
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inspector().refreshIsScheduled(); }, 10000));
    testsupport::pumpEvents();
}

std::vector<QLineEdit*> FieldSession::fields(FieldsOf setup)
{
    if (setup == FieldsOf::Rename) {
        // Rename reaches the row once the outline shows the selection.
        const auto nameField = [] {
            auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            // The inspector's scrubby fields are ruled out, so a focused one is not taken for the
            // outline's name editor.
            return field && !field->isReadOnly() && !qobject_cast<ZLScrubbyTextField*>(field) ? field : nullptr;
        };
        // The command is triggered again on each poll until an editor has the focus, for up to
        // five seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            wc->commands()->action(QStringLiteral("renameElement:"))->trigger();
            return nameField() != nullptr;
        }, 5000));
        if (QLineEdit* field = nameField())
            return {field};
        return {};
    }
    std::vector<QLineEdit*> open;
    for (QLineEdit* field : inspector().paneWidget()->findChildren<QLineEdit*>())
        if (field->isVisible() && field->isEnabled() && !field->isReadOnly())
            open.push_back(field);
    return open;
}

void FieldSession::closeStrays()
{
    // Closing one window can bring up another, so the sweep repeats until a round closes nothing,
    // five rounds at most.
    for (int round = 0; round < 5; ++round) {
        bool closed = false;
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            closed = true;
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != wc->window() && !qobject_cast<QMenu*>(top)) {
                top->close();
                closed = true;
            }
        testsupport::pumpEvents();
        if (!closed)
            break;
    }
}

void typeOver(QLineEdit* field, const QString& text)
{
    if (auto* scrubby = qobject_cast<ZLScrubbyTextField*>(field))
        scrubby->selectText();
    else
        field->setFocus(Qt::MouseFocusReason);
    // Everything is selected, so the first typed character replaces the old value. Empty text
    // types nothing and leaves the old value in place.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QCoreApplication::processEvents();
}

namespace {

void removeRecoveryPlaces()
{
    for (const QString& place : ZLDRecoveryCopies::folders())
        QDir(place).removeRecursively();
}

} // namespace

FieldTestScope::FieldTestScope()
{
    shelltest::clearSettings();
    removeRecoveryPlaces();
}

FieldTestScope::~FieldTestScope()
{
    testsupport::pumpEvents();
    // Documents close before the recovery folders and settings are cleared, so whatever closing
    // writes there goes as well.
    shelltest::closeAllDocuments();
    removeRecoveryPlaces();
    shelltest::clearSettings();
}

} // namespace fieldtest
