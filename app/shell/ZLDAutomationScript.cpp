/*
 * Runs a script of text lines, one at a time, against the first document window.
 * startFromEnvironment() reads the lines and creates the object, whose timer calls step(); step()
 * hands the front line to run(), which splits off the verb and acts on it. A true answer drops the
 * line, while a false one leaves it at the front for the next tick, so a line that comes too early
 * waits for the window or sheet it needs. Too many tries, or a line run() gives up on at once,
 * lead to fail(), which ends the application. Both ways of ending set m_finished, which keeps
 * step() from restarting the timer.
 */
#include "app/shell/ZLDAutomationScript.h"

#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/shell/export/ExportAnimationsViewController.h"
#include "app/shell/export/ExportViewController.h"
#include "app/shell/export/ExportWindow.h"
#include "app/timeline/ZLTimelineViewController.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/Console.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kStepIntervalMS = 100;
// Counts failed tries, not clock time: 600 tries at 100 ms make 60 s, and the time spent inside
// run() comes on top.
constexpr int kMaximumWaitSteps = 600;

// Looked up afresh for each try of a line, so no pointer is kept to a window that an earlier line
// closed. Controllers without a window are skipped; null means that there is none yet, or none any
// more.
ZLDWindowController* firstWindowController()
{
    for (const auto& document : ZLDocumentController::shared().documents())
        for (const auto& controller : document->windowControllers())
            if (auto* wc = dynamic_cast<ZLDWindowController*>(controller.get()); wc && wc->window())
                return wc;
    return nullptr;
}

ExportViewController* openExportSheet(ZLDWindowController* wc)
{
    // A sheet that exists but is hidden counts as not open, so "movie" keeps waiting until it is
    // shown.
    auto* sheet = wc ? wc->window()->findChild<ExportWindow*>(QStringLiteral("ExportWindowIdentifier")) : nullptr;
    return sheet && sheet->isVisible() ? sheet->contentViewController() : nullptr;
}

// Selects the animation of that name, or none ("-", setup mode); false when there is none of
// that name.
bool automationSelectAnimation(ZLDWindowController* wc, const QString& name)
{
    const auto project = wc->document()->project();
    const auto manager = project ? project->animationsManager() : nullptr;
    if (!manager)
        return false;
    // "-" is taken before the names are searched, so an animation that is itself called "-" cannot
    // be selected.
    if (name == QLatin1String("-")) {
        manager->setSelectedAnimation(nullptr);
        return true;
    }
    for (const auto& animation : manager->allAnimations()) {
        if (animation->name() == name) {
            manager->setSelectedAnimation(animation);
            return true;
        }
    }
    return false;
}

// Selects the first element of that name; false when there is none.
bool automationSelectElement(ZLDWindowController* wc, const QString& name)
{
    const auto project = wc->document()->project();
    const auto selection = wc->document()->selectionManager();
    if (!project || !selection)
        return false;
    for (const auto& element : project->canvas()->elementAndAllDescendants()) {
        // The canvas is part of its own list of descendants and is passed over, even when its name
        // matches.
        if (!element->isCanvas() && element->name() == name) {
            selection->selectElements({element});
            return true;
        }
    }
    return false;
}

// Opens the code snippet window of the first element of that name; false when there is none.
bool automationShowSnippet(ZLDWindowController* wc, const QString& name)
{
    ZLDDocumentContentViewController* split = wc->documentSplitView();
    // The split view hands out the general pane type. A timeline pane of another class makes the
    // cast null, and the line is tried again until it times out.
    auto* timeline = split ? dynamic_cast<ZLTimelineViewController*>(split->timelineVC()) : nullptr;
    const auto project = wc->document()->project();
    if (!timeline || !project)
        return false;
    for (const auto& element : project->canvas()->elementAndAllDescendants()) {
        if (!element->isCanvas() && element->name() == name) {
            timeline->showCodeSnippetForElement(element);
            return true;
        }
    }
    return false;
}

// Writes the canvas editor's pixels, as the window draws them, to `path` (PNG), and the canvas's
// rectangle in that picture to `path` + ".json" as {"x", "y", "width", "height"}.
bool automationGrabCanvas(ZLDWindowController* wc, const QString& path)
{
    ZLDDocumentContentViewController* split = wc->documentSplitView();
    auto* pane = split ? dynamic_cast<ZLDEditorViewController*>(split->editorVC()) : nullptr;
    ZLDEditorView* view = pane ? pane->editorView() : nullptr;
    const auto editor = view ? view->editorLayer() : nullptr;
    const auto canvas = wc->document()->project() ? wc->document()->project()->canvas() : nullptr;
    if (!editor || !canvas)
        return false;
    if (const auto controller = wc->document()->layerController())
        controller->displayLinkCall();
    const QPointF topLeft = editor->convertCanvasPointToEditor(QPointF(0, 0));
    const QPointF bottomRight = editor->convertCanvasPointToEditor(QPointF(canvas->size().width(), canvas->size().height()));
    // The conversion may turn an axis round, and normalized() keeps width and height positive:
    // corners (10, 210) and (110, 10) become x 10, y 10, width 100, height 200.
    const QRectF rect = QRectF(topLeft, bottomRight).normalized();
    const QImage picture = view->grab().toImage();
    QFile json(path + QStringLiteral(".json"));
    const QByteArray record = QJsonDocument(QJsonObject{{QStringLiteral("x"), rect.x()},
                                                        {QStringLiteral("y"), rect.y()},
                                                        {QStringLiteral("width"), rect.width()},
                                                        {QStringLiteral("height"), rect.height()}})
                                  .toJson();
    // The order matters: the JSON file is opened only after the picture is saved, so a failed
    // picture leaves no new record beside it. A failure of the record leaves the picture in place.
    return picture.save(path, "PNG") && json.open(QIODevice::WriteOnly) && json.write(record) == record.size();
}

} // namespace

bool ZLDAutomationScript::startFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable(kEnvironmentVariable);
    // An unset and an empty variable are treated alike: no script and no message.
    if (path.isEmpty())
        return false;
    // Only a regular file of script size: a pipe would block the launch and a device or a
    // huge file would be read without end.
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > kMaximumScriptSize || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        platform::console::print(QStringLiteral("automation failed: cannot read ") + path);
        return false;
    }
    QStringList lines;
    // The read is capped again, so a file that grows after the size check still yields at most
    // kMaximumScriptSize bytes. Blank lines are dropped here, so step() never meets an empty line.
    for (const QString& line : QString::fromUtf8(file.read(kMaximumScriptSize)).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    // The parent owns the script; destroying it also ends the timer and with it the run.
    new ZLDAutomationScript(lines, parent);
    return true;
}

ZLDAutomationScript::ZLDAutomationScript(QStringList lines, QObject* parent)
    : QObject(parent)
    , m_lines(std::move(lines))
{
    // Nothing runs during construction: the first line waits for the event loop and one full
    // interval.
    m_timer.setInterval(kStepIntervalMS);
    connect(&m_timer, &QTimer::timeout, this, &ZLDAutomationScript::step);
    m_timer.start();
}

void ZLDAutomationScript::step()
{
    // A script that ends without "quit" just stops its timer and leaves the application running.
    if (m_lines.isEmpty()) {
        m_timer.stop();
        return;
    }
    // A copy, not a reference: fail() clears m_lines and the line must still be readable for its
    // message.
    const QString line = m_lines.front();
    // Only the first try is printed; the silent retries keep a waiting line from filling the
    // console.
    if (m_waitedSteps == 0)
        platform::console::print(QStringLiteral("automation: ") + line);
    // A line may run a modal window: no other line runs meanwhile.
    m_timer.stop();
    const bool done = run(line);
    if (!m_finished)
        m_timer.start();
    // A line that called fail() must answer false, because m_lines is empty by then and
    // removeFirst() needs an element.
    if (done) {
        m_lines.removeFirst();
        // Each line gets the full waiting time for itself, whatever the one before it used up.
        m_waitedSteps = 0;
    } else if (++m_waitedSteps > kMaximumWaitSteps) {
        fail(line);
    }
}

// True when the line is done; false to try it again at the next step.
bool ZLDAutomationScript::run(const QString& line)
{
    // Only the first space separates, so paths and names may contain spaces: "open /tmp/My File"
    // gives the verb "open" and the argument "/tmp/My File".
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    ZLDWindowController* wc = firstWindowController();
    if (verb == QLatin1String("folder")) {
        // The argument is captured by value because the chooser stays installed after this line is
        // done.
        ZLDOpenPanel::setChooser([argument](const ZLDOpenPanel::Options&) { return QStringList {argument}; });
        return true;
    }
    if (verb == QLatin1String("wait-file"))
        return QFileInfo::exists(argument);
    if (verb == QLatin1String("open")) {
        ZLDocumentController::shared().openDocumentWithContentsOfURL(argument, true);
        return true;
    }
    if (verb == QLatin1String("quit")) {
        m_finished = true;
        m_timer.stop();
        QApplication::quit();
        return true;
    }
    // The verbs above work without a window. Everything below needs one, so even an unknown verb
    // is retried here until a window exists and only then reported.
    if (!wc)
        return false; // the window is not up yet
    if (verb == QLatin1String("command")) {
        // Enabled states may be stale, so they are refreshed before the test. An unknown or
        // disabled command is tried again rather than skipped.
        wc->validateCommands();
        QAction* action = wc->commands()->action(argument);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }
    if (verb == QLatin1String("animation"))
        return automationSelectAnimation(wc, argument);
    if (verb == QLatin1String("select"))
        return automationSelectElement(wc, argument);
    if (verb == QLatin1String("snippet"))
        return automationShowSnippet(wc, argument);
    if (verb == QLatin1String("playhead")) {
        bool ok = false;
        const int milliseconds = argument.toInt(&ok);
        // Waiting would not mend a bad number, so this fails at once: "250" moves the playhead,
        // "abc" ends the script.
        if (!ok || !wc->document()->timeManager()) {
            fail(line);
            return false;
        }
        wc->document()->timeManager()->setPlayheadPositionInMS(milliseconds);
        return true;
    }
    if (verb == QLatin1String("grab")) {
        if (automationGrabCanvas(wc, argument))
            return true;
        fail(line);
        return false;
    }
    if (verb == QLatin1String("close")) {
        ZLDocumentController::shared().closeDocument(wc->document());
        return true;
    }
    if (verb == QLatin1String("movie")) {
        ExportViewController* sheet = openExportSheet(wc);
        if (!sheet)
            return false;
        ExportAnimationsViewController* tab = sheet->exportAnimationsVC();
        for (size_t row = 0; row < tab->animations().size(); ++row) {
            if (tab->animations()[row]->name() == argument) {
                // The first animation of that name decides. While its cell is absent or its button
                // disabled, the line is tried again.
                ShareAnimationCellView* cell = tab->shareCellAtRow(int(row));
                if (!cell || !cell->movButton()->isEnabled())
                    return false;
                cell->movButton()->click();
                return true;
            }
        }
        return false;
    }
    fail(line);
    return false;
}

void ZLDAutomationScript::fail(const QString& line)
{
    m_finished = true;
    // Needed when step() reports a timeout, as it has already restarted the timer by then.
    m_timer.stop();
    m_lines.clear();
    platform::console::print(QStringLiteral("automation failed: ") + line);
    // exit() only asks the event loop to return, so the callers still run to their end after this
    // call.
    QApplication::exit(1);
}
