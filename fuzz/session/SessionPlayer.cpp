#include "fuzz/session/SessionPlayer.h"

#include "fuzz/session/RelaunchCheck.h"
#include "fuzz/session/SessionRecords.h"
#include "fuzz/session/SessionScript.h"

#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDToolbar.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLTimelineTrackView.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/ui/support/ZLDFieldEdits.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/canvas/ZaltroEditor.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/UndoManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <QDialog>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace sessionfuzz {
namespace {

// How far from a view's origin a point can be and still be pointed at.
constexpr double kReachPixels = 1e6;

// Starts each file of a model text, followed by its path and its contents.
constexpr char kEntryMark[] = "\x01";

void say(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

Qt::KeyboardModifiers modifiersOf(const QString& word)
{
    Qt::KeyboardModifiers modifiers;
    for (const QString& part : word.split(u'+')) {
        if (part == u"shift")
            modifiers |= Qt::ShiftModifier;
        else if (part == u"ctrl")
            modifiers |= Qt::ControlModifier;
        else if (part == u"alt")
            modifiers |= Qt::AltModifier;
    }
    return modifiers;
}

std::vector<ZLDWindowController*> documentWindows()
{
    std::vector<ZLDWindowController*> windows;
    ZLDocumentController& documents = ZLDocumentController::shared();
    for (const auto& document : documents.documents()) {
        ZLDWindowController* wc = documents.windowControllerOf(document);
        if (wc && wc->window() && wc->window()->isVisible())
            windows.push_back(wc);
    }
    return windows;
}

// The widgets that can be up besides the document windows: popovers and menus, then sheets,
// dialogs and the other windows, in an order that does not depend on where they are in memory.
QWidget* visiblePopup()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return nullptr;
}

QWidget* visibleSheet(ZLDWindowController* wc)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (wc && wc->window()) {
        for (QDialog* dialog : wc->window()->findChildren<QDialog*>())
            if (dialog->isVisible())
                return dialog;
    }
    QList<QWidget*> others;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<ZLDWindow*>(widget) && !widget->windowFlags().testFlag(Qt::Popup)
            && widget->width() > 0 && widget->height() > 0)
            others << widget;
    }
    std::sort(others.begin(), others.end(), [](QWidget* a, QWidget* b) {
        return std::make_pair(QString::fromLatin1(a->metaObject()->className()), a->objectName())
               < std::make_pair(QString::fromLatin1(b->metaObject()->className()), b->objectName());
    });
    return others.value(0);
}

// The children of `widget` of type T that are shown, enabled and not empty, and that `accepts`,
// in the order the widget holds them.
template <typename T>
QList<T*> visibleChildren(QWidget* widget, const std::function<bool(T*)>& accepts = {})
{
    QList<T*> found;
    for (T* child : widget->findChildren<T*>())
        if (child->isVisible() && child->isEnabled() && child->width() > 0 && child->height() > 0 && (!accepts || accepts(child)))
            found << child;
    return found;
}

// A widget that takes typed text: a line edit or a text view that is not read-only.
bool isEditableText(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

// The widget's top-level window and the point in it.
QWindow* windowFor(QWidget* widget, QPoint local, QPoint* inWindow)
{
    QWidget* top = widget->window();
    *inWindow = widget->mapTo(top, local);
    return top->windowHandle();
}

// A left click at `local` of `widget`, sent to its window while it is there.
void clickAt(QWidget* widget, QPoint local)
{
    QPoint at;
    if (QWindow* window = windowFor(widget, local, &at))
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

// Held keys go to the window with the keyboard, as the window system sends them.
QWindow* keyWindow(ZLDWindowController* wc)
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    return wc && wc->window() ? wc->window()->windowHandle() : nullptr;
}

// The modifier keys in the order they go down (and, reversed, come up) around a key.
constexpr std::array<std::pair<Qt::KeyboardModifier, Qt::Key>, 4> kModifierKeys {{
    {Qt::ShiftModifier, Qt::Key_Shift},
    {Qt::ControlModifier, Qt::Key_Control},
    {Qt::AltModifier, Qt::Key_Alt},
    {Qt::MetaModifier, Qt::Key_Meta},
}};

// The keyframes drawn on the timeline's visible rows, as points of the overlay over the tracks
// (which takes the pointer there): a keyframe's time across, its row's middle down. A row that
// is scrolled out of sight, or a time off the overlay, is out of reach.
std::vector<QPoint> keyframePoints(QWidget* timeline, ZLTimelineMarkersOverlay** overlay)
{
    const QList<ZLTimelineMarkersOverlay*> overlays = visibleChildren<ZLTimelineMarkersOverlay>(timeline);
    *overlay = overlays.value(0);
    std::vector<QPoint> points;
    if (!*overlay)
        return points;
    for (ZLTimelineTrackView* track : visibleChildren<ZLTimelineTrackView>(timeline)) {
        const auto keyframes = track->timeline();
        if (!keyframes)
            continue;
        // The overlay is no ancestor of the tracks: both map through the screen.
        const int y = (*overlay)->mapFromGlobal(track->mapToGlobal(QPoint(0, track->height() / 2))).y();
        for (const auto& keyframe : keyframes->keyframesSortedByTime()) {
            const QPoint at(int(std::lround((*overlay)->overlayXOfTime(keyframe->timeInMS()))), y);
            if ((*overlay)->rect().contains(at) && track->visibleRegion().contains(track->mapFromGlobal((*overlay)->mapToGlobal(at))))
                points.push_back(at);
        }
    }
    return points;
}

} // namespace

// Aborts the process when the main thread has not come back to its event loop for the limit:
// the sanitizer then prints where it is.
class SessionPlayer::Watchdog {
public:
    explicit Watchdog(int limitSeconds)
        : m_limit(limitSeconds)
        , m_mainThread(pthread_self())
        , m_thread([this] { watch(); })
    {
        beat();
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void beat() { m_lastBeat.store(now()); }
    void setStep(const QString& line)
    {
        std::lock_guard lock(m_mutex);
        m_step = line.toStdString();
    }

private:
    static std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::milliseconds(500));
            if (!m_stop && now() - m_lastBeat.load() > std::int64_t(m_limit) * 1000) {
                std::fprintf(stdout, "fuzz check failed: event loop held: over %d s in the step \"%s\"\n", m_limit, m_step.c_str());
                std::fflush(stdout);
                pthread_kill(m_mainThread, SIGABRT);
                m_stop = true;
            }
        }
    }

    int m_limit;
    pthread_t m_mainThread;
    std::atomic<std::int64_t> m_lastBeat {0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_step;
    std::thread m_thread;
};

SessionPlayer::SessionPlayer(QStringList lines, QString work, int holdLimitSeconds, int firstNumber, QObject* parent)
    : QObject(parent)
    , m_lines(std::move(lines))
    , m_work(std::move(work))
    , m_firstNumber(firstNumber)
    , m_watchdog(std::make_unique<Watchdog>(holdLimitSeconds))
{
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &SessionPlayer::playNext);
    // The heartbeat runs in every event loop, nested ones included.
    auto* heartbeat = new QTimer(this);
    heartbeat->setInterval(100);
    connect(heartbeat, &QTimer::timeout, this, [this] { m_watchdog->beat(); });
    heartbeat->start();
    m_records = std::make_unique<SessionRecords>(m_work);
    m_records->beginProcess();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_ended = true;
        // The signal's handler commits what was typed into a field before it writes the copies:
        // the state that makes is one the copies may hold.
        if (m_signalled)
            m_records->noteDocuments();
        m_records->noteEnd(QStringLiteral("quit"));
    });
    // Every state a recovery copy can be taken at is noted: copies are taken from timers, and
    // at a signal from its socket's notice.
    qApp->installEventFilter(this);
    recordSaves();
    installAnswers();
}

SessionPlayer::~SessionPlayer()
{
    m_kill.cancel();
    qApp->removeEventFilter(this);
}

void SessionPlayer::relaunched(std::uint32_t answerSeed)
{
    m_answers.seed(answerSeed);
    m_relaunchCheck = std::make_unique<RelaunchCheck>(*m_records, m_work);
}

void SessionPlayer::start()
{
    if (m_relaunchCheck) {
        m_relaunchCheck->run();
        m_relaunchCheck.reset();
    } else {
        m_records->notePackagesIn(m_work + QStringLiteral("/projects"));
    }
    m_records->noteDocuments();
    m_stepTimer.start();
}

void SessionPlayer::recordSaves()
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto note = [this] { m_records->noteDocuments(); };
    connect(&documents, &ZLDocumentController::longWorkWillStart, this, note);
    connect(&documents, &ZLDocumentController::documentClosed, this, note);
    connect(&documents, &ZLDocumentController::documentWillBeSaved, this, [this](const std::shared_ptr<ZLDocument>& document) {
        // Save As writes where the step's save panel was answered; Save, at the document's address.
        const QString path = m_chosenSavePath.isEmpty() ? document->fileURL().value_or(QString()) : m_chosenSavePath;
        if (!path.isEmpty())
            m_records->noteSaveBegun(document, path);
        m_saveBegunWith.insert(document.get(), modelText(*document));
    });
    connect(&documents, &ZLDocumentController::documentSaved, this, [this](const std::shared_ptr<ZLDocument>& document) {
        m_records->noteSaved(document);
        if (m_saveBegunWith.contains(document.get()))
            m_savesEnded.emplace_back(document, m_saveBegunWith.take(document.get()));
    });
}

void SessionPlayer::armKill(int milliseconds)
{
    m_records->noteDocuments();
    say(QStringLiteral("fuzz kill: in %1 ms").arg(milliseconds));
    m_kill.arm(milliseconds, [records = m_records.get()] {
        records->noteEnd(QStringLiteral("kill"));
        say(QStringLiteral("fuzz kill: now"));
    });
}

// A relaunch step in a process still running: a kill under way is waited for, events running.
void SessionPlayer::awaitKill()
{
    if (!m_kill.isArmed()) {
        say(QStringLiteral("fuzz relaunch: the application runs on"));
        return;
    }
    waitWithoutSteps([] { QTest::qWait(60000); });
    fail(QStringLiteral("a kill did not end the process"), QString());
}

void SessionPlayer::fail(const QString& rule, const QString& details)
{
    say(QStringLiteral("fuzz check failed: %1: %2").arg(rule, details));
    std::_Exit(3);
}

void SessionPlayer::checkTemporaryFolder(const QString& when)
{
    const QDir temporary(QDir::tempPath());
    const QStringList left = temporary.entryList({QStringLiteral("zaltro-export-*"), QStringLiteral("*.mov"), QStringLiteral(".*.partial")},
                                                 QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!left.isEmpty())
        fail(QStringLiteral("export left files in the temporary folder"), when + QStringLiteral(": ") + left.join(u' '));
}

// --- answers to what asks during a step

void SessionPlayer::installAnswers()
{
    platform::alerts::setPresenter([this](const platform::Alert& alert) {
        platform::AlertResponse response;
        response.button = alert.buttons.isEmpty() ? 0 : int(m_answers() % std::uint32_t(alert.buttons.size()));
        m_records->noteAlert(alert.messageText);
        if (m_relaunchCheck) {
            m_relaunchCheck->noteLaunchAlert(alert.messageText);
            if (alert.messageText == u"Zaltro Kept Unsaved Changes")
                m_relaunchCheck->noteLaunchQuestion(alert.informativeText, alert.buttons.value(response.button));
        }
        say(QStringLiteral("fuzz alert: %1 [%2] -> %3")
                .arg(alert.messageText, alert.buttons.join(u'|'))
                .arg(response.button));
        return response;
    });
    ZLDOpenPanel::setChooser([this](const ZLDOpenPanel::Options& options) -> QStringList {
        const std::uint32_t roll = m_answers() % 5;
        if (roll == 0)
            return {};
        if (options.choosesProjects) {
            QStringList projects;
            for (const char* folder : {"projects", "saves"})
                for (const QString& name : QDir(m_work + u'/' + QLatin1String(folder)).entryList({QStringLiteral("*.zaltro")}, QDir::Dirs))
                    projects << m_work + u'/' + QLatin1String(folder) + u'/' + name;
            projects << m_work + QStringLiteral("/exports-a");
            return {projects.value(int(roll % std::uint32_t(projects.size())))};
        }
        if (options.canChooseDirectories)
            return {m_work + (roll % 2 ? QStringLiteral("/exports-a") : QStringLiteral("/exports-b"))};
        // Files of the types the panel offers (a panel shows no other): pictures, a damaged one,
        // movies; the movie panel also takes the file of sound alone, as a name typed into it.
        const bool movies = options.allowedFileTypes.contains(QStringLiteral("mov"));
        QStringList files;
        for (const QString& name : QDir(m_work + QStringLiteral("/images")).entryList(QDir::Files, QDir::Name)) {
            const QString suffix = QFileInfo(name).suffix();
            if (options.allowedFileTypes.isEmpty() || options.allowedFileTypes.contains(suffix, Qt::CaseInsensitive)
                || (movies && suffix == u"m4a"))
                files << m_work + QStringLiteral("/images/") + name;
        }
        if (files.isEmpty())
            return {};
        // The movies outnumber the rolls that choose: one of them is drawn.
        const QString chosen = files.at(int((movies ? m_answers() : roll) % std::uint32_t(files.size())));
        say(QStringLiteral("fuzz panel: %1").arg(QFileInfo(chosen).fileName()));
        return {chosen};
    });
    ZLDocumentController::setSaveChooser([this](const QString&) -> QString {
        switch (m_answers() % 5) {
        case 0: return {};
        case 1:
            m_chosenSavePath = m_work + QStringLiteral("/saves/Plain.zaltro");
            return m_work + QStringLiteral("/saves/Plain");
        case 2: return m_chosenSavePath = m_work + QStringLiteral("/saves/Second.zaltro");
        default: return m_chosenSavePath = m_work + QStringLiteral("/saves/First.zaltro");
        }
    });
}

// --- stepping

// A step that opens a window with an event loop of its own (a modal dialog, a context menu) does
// not return while it is up: the next steps are played inside that loop, on what is up, until it
// closes. The checks run once the outermost step has returned.
// Only a loop deeper than the one the step began in counts: a step's own events are handled as it
// goes (every QTest mouse event ends by handling what is pending), and a pop-up that a drag's press
// opened (a combo box's list) is up then. Playing the next step there would press the button while
// the drag still holds it, which no user can do.
bool SessionPlayer::innerLoopOpened() const
{
    if (m_loopWindowsAtStart.isEmpty())
        return false;
    const StepStart& start = m_loopWindowsAtStart.last();
    if (QThread::currentThread()->loopLevel() <= start.loopLevel)
        return false;
    QWidget* modalNow = QApplication::activeModalWidget();
    QWidget* popupNow = QApplication::activePopupWidget();
    return (modalNow && modalNow != start.modal) || (popupNow && popupNow != start.popup);
}

SessionPlayer::StepStart SessionPlayer::stepStartNow()
{
    return {QApplication::activeModalWidget(), QApplication::activePopupWidget(), QThread::currentThread()->loopLevel()};
}

void SessionPlayer::playNext()
{
    if (m_ended || m_signalled)
        return;
    if (!m_loopWindowsAtStart.isEmpty() && !innerLoopOpened()) {
        m_stepTimer.start(kInnerLoopPollMs);
        return;
    }
    if (m_next >= m_lines.size()) {
        say(QStringLiteral("fuzz session: every step played"));
        // Inside a loop of its own (a dialog is up) nothing is waited for: leaving ends every loop.
        if (m_loopWindowsAtStart.isEmpty())
            settle();
        m_ended = true;
        // Leaves the event loops as they are: quitting would close the windows, and they may ask.
        QApplication::exit(0);
        return;
    }
    const QString line = m_lines.at(m_next++);
    m_chosenSavePath.clear();
    say(QStringLiteral("fuzz step %1: %2").arg(m_next - 1 + m_firstNumber).arg(line));
    m_watchdog->setStep(line);
    m_answers.seed(answerSeedOf(line));
    const QString command = commandOf(line);
    m_loopWindowsAtStart.append(stepStartNow());
    m_stepTimer.start(kInnerLoopPollMs);
    play(command);
    m_loopWindowsAtStart.removeLast();
    // The next step waits for this one's checks: a poll left running would play it in the events
    // handled below, before them (and after the last step, end the session unchecked).
    m_stepTimer.stop();
    if (m_ended || m_signalled)
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (m_ended)
        return;
    // A button a press step left down is up again once a later click or drag let it go.
    if (m_held && QGuiApplication::mouseButtons() == Qt::NoButton)
        m_held = false;
    if (m_loopWindowsAtStart.isEmpty())
        checkAfter(command);
    m_watchdog->beat();
    m_stepTimer.start(0);
}

void SessionPlayer::play(const QString& command)
{
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    const QString rest = command.section(u' ', 1);
    if (verb == u"click" || verb == u"quick" || verb == u"dclick" || verb == u"rclick" || verb == u"drag" || verb == u"press"
        || verb == u"release")
        mouse(verb, words);
    else if (verb == u"button")
        clickButton(words.value(1), command.section(u' ', 2));
    else if (verb == u"segment")
        clickSegment(words.value(1), words.value(2).toInt());
    else if (verb == u"key")
        key(rest);
    else if (verb == u"type")
        type(rest);
    else if (verb == u"paste")
        paste(rest);
    else if (verb == u"field")
        editField(words.value(1), words.value(2), words.value(3), command.section(u' ', 4));
    else if (verb == u"menu")
        chooseMenuItem(rest);
    else if (verb == u"mode")
        switchMode();
    else if (verb == u"undoall")
        undoAll();
    else if (verb == u"wait")
        waitWithoutSteps([&] { QTest::qWait(rest.toInt()); });
    else if (verb == u"drawing")
        waitWithoutSteps([&] { awaitCanvasPreviewDrawing(rest.toInt()); });
    else if (verb == u"settle")
        waitWithoutSteps([this] { settle(); });
    else if (verb == u"cancel")
        cancelExport();
    else if (verb == u"touch")
        touchPackage();
    else if (verb == u"window")
        nextWindow();
    else if (verb == u"kill")
        armKill(rest.toInt());
    else if (verb == u"relaunch")
        awaitKill();
    else if (verb == u"signal") {
        const int number = rest == u"INT" ? SIGINT : rest == u"HUP" ? SIGHUP : SIGTERM;
        m_records->noteDocuments();
        m_records->noteEnd(QStringLiteral("signal"));
        // The application quits from its event loop: no further step runs, and it must end.
        m_signalled = true;
        QTimer::singleShot(kSignalEndSeconds * 1000, this, [command] {
            fail(QStringLiteral("the application did not end after a termination signal"), command);
        });
        ::raise(number);
    }
}

ZLDWindowController* SessionPlayer::currentWindowController() const
{
    const std::vector<ZLDWindowController*> windows = documentWindows();
    for (ZLDWindowController* wc : windows)
        if (wc->window()->isActiveWindow())
            return wc;
    return windows.empty() ? nullptr : windows.front();
}

// --- pointer

QWidget* SessionPlayer::paneWidget(const QString& pane, QPoint* elementPoint)
{
    ZLDWindowController* wc = currentWindowController();
    if (pane == u"popup")
        return visiblePopup();
    if (pane == u"keyframe")
        return elementPoint ? keyframeWidget(elementPoint) : nullptr;
    if (pane == u"sheet")
        return visibleSheet(wc);
    if (!wc)
        return nullptr;
    ZLDDocumentContentViewController* split = wc->documentSplitView();
    if (pane == u"window")
        return wc->window();
    if (pane == u"toolbar")
        return wc->toolbar();
    if (!split)
        return nullptr;
    if (pane == u"outline")
        return split->elementsVC() ? split->elementsVC()->paneWidget() : nullptr;
    if (pane == u"timeline")
        return split->timelineVC() ? split->timelineVC()->paneWidget() : nullptr;
    if (pane == u"inspector")
        return split->propertiesVC() ? split->propertiesVC()->paneWidget() : nullptr;
    auto* editorPane = dynamic_cast<ZLDEditorViewController*>(split->editorVC());
    ZLDEditorView* view = editorPane ? editorPane->editorView() : nullptr;
    if ((pane == u"element" || pane == u"newest") && view && elementPoint) {
        const auto project = wc->document()->project();
        const auto editor = view->editorLayer();
        if (!project || !editor)
            return nullptr;
        const auto elements = project->canvas()->elementAndAllDescendants();
        const auto onTop = project->canvas()->subelements();
        if (elements.size() < 2 || onTop.empty())
            return nullptr;
        // elementPoint carries the index in and the element's centre out; the newest is the
        // canvas's front-most element, where an addition, import or paste puts it.
        const auto& element = pane == u"newest" ? onTop.back() : elements[1 + size_t(elementPoint->x()) % (elements.size() - 1)];
        // An element moved far off (a position of 1e9 typed in) is out of the pointer's reach.
        const QPointF centre = editor->convertCanvasPointToEditor(element->position());
        if (!(std::abs(centre.x()) < kReachPixels && std::abs(centre.y()) < kReachPixels))
            return nullptr;
        *elementPoint = centre.toPoint() + QPoint(elementPoint->y() % 7 - 3, 0);
        return view;
    }
    return pane == u"canvas" ? view : nullptr;
}

// The I-th (modulo) keyframe on show in the timeline, a pixel or so beside its middle; the overlay
// over the tracks takes the pointer there.
QWidget* SessionPlayer::keyframeWidget(QPoint* keyframePoint)
{
    ZLDWindowController* wc = currentWindowController();
    ZLDDocumentContentViewController* split = wc ? wc->documentSplitView() : nullptr;
    QWidget* timeline = split && split->timelineVC() ? split->timelineVC()->paneWidget() : nullptr;
    if (!timeline || !timeline->isVisible())
        return nullptr;
    ZLTimelineMarkersOverlay* overlay = nullptr;
    const std::vector<QPoint> points = keyframePoints(timeline, &overlay);
    if (points.empty())
        return nullptr;
    const size_t index = size_t(keyframePoint->x()) % points.size();
    say(QStringLiteral("fuzz keyframe: %1 of %2").arg(index).arg(points.size()));
    *keyframePoint = points[index] + QPoint(keyframePoint->y() % 5 - 2, 0);
    return overlay;
}

// Reads the point at words[at], words[at + 1] for the pane words[1].
bool SessionPlayer::pointIn(const QStringList& words, int at, QWidget** target, QPoint* local)
{
    const double x = words.value(at).toDouble();
    const double y = words.value(at + 1).toDouble();
    QPoint element(int(x * 1000), int(y * 1000));
    *target = paneWidget(words.value(1), &element);
    QWidget* widget = *target;
    if (!widget || !widget->isVisible() || !widget->window()->windowHandle() || widget->width() < 2 || widget->height() < 2)
        return false;
    if (words.value(1) == u"element" || words.value(1) == u"newest" || words.value(1) == u"keyframe")
        *local = element;
    else
        *local = QPoint(int(x * (widget->width() - 1)), int(y * (widget->height() - 1)));
    return true;
}

void SessionPlayer::mouse(const QString& verb, const QStringList& words)
{
    QWidget* target = nullptr;
    QPoint local;
    if (!pointIn(words, 2, &target, &local)) {
        // The button is let go wherever the pointer is: the window that took the press gets it.
        if (verb == u"release")
            releaseHeldButton();
        return;
    }
    const bool drag = verb == u"drag";
    QPoint end = local;
    QWidget* endTarget = target;
    if (drag && !pointIn(words, 4, &endTarget, &end))
        return;
    const Qt::KeyboardModifiers modifiers = modifiersOf(words.value(drag ? 6 : 4));
    QPoint at;
    QPoint to;
    // Every event of the step goes to the window pressed in while it is there: one that an
    // earlier event closed (a menu, a sheet) gets nothing more.
    const QPointer<QWindow> window = windowFor(target, local, &at);
    windowFor(target, end, &to);
    // A release alone presses nothing: a popup stays up through it.
    notePointer(target, local, verb != u"release");
    const auto send = [&window, modifiers](QTest::MouseAction action, Qt::MouseButton button, QPoint point) {
        if (window)
            QTest::mouseEvent(action, window, button, modifiers, point);
    };
    if (verb == u"click") {
        send(QTest::MouseClick, Qt::LeftButton, at);
    } else if (verb == u"quick") {
        send(QTest::MouseClick, Qt::LeftButton, at);
        send(QTest::MouseClick, Qt::LeftButton, at);
    } else if (verb == u"dclick") {
        send(QTest::MouseDClick, Qt::LeftButton, at);
    } else if (verb == u"rclick") {
        send(QTest::MouseClick, Qt::RightButton, at);
    } else if (verb == u"press") {
        send(QTest::MousePress, Qt::LeftButton, at);
        m_held = true;
        m_pressWindow = window;
        m_pressAt = at;
        m_pressGlobal = window ? window->mapToGlobal(at) : QPoint();
    } else if (verb == u"release") {
        send(QTest::MouseRelease, Qt::LeftButton, at);
        m_held = false;
    } else {
        send(QTest::MousePress, Qt::LeftButton, at);
        // The keys held through the drag come with every move, as the window system reports them
        // (QTest's own moves carry none: an Alt-drag copied nothing and Shift locked no axis).
        for (int i = 1; i <= 5 && window; ++i) {
            send(QTest::MouseMove, Qt::NoButton, at + (to - at) * i / 5);
            QCoreApplication::processEvents();
        }
        send(QTest::MouseRelease, Qt::LeftButton, to);
    }
    if (!window)
        m_held = false;
}

void SessionPlayer::releaseHeldButton()
{
    if (m_held && m_pressWindow)
        QTest::mouseRelease(m_pressWindow, Qt::LeftButton, Qt::NoModifier, m_pressAt);
    else if (m_held)
        releaseWithoutPressWindow();
    m_held = false;
}

// The window that took the press has closed meanwhile (Close while the button is held): the
// window system still reports the release, to whatever window is under the pointer or none, and
// so Qt, like QTest's own record of the buttons, learns that the button is up.
void SessionPlayer::releaseWithoutPressWindow()
{
    QTestPrivate::qtestMouseButtons.setFlag(Qt::LeftButton, false);
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    qt_handleMouseEvent(nullptr, m_pressGlobal, m_pressGlobal, QTestPrivate::qtestMouseButtons, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
}

void SessionPlayer::notePointer(QWidget* target, QPoint local, bool presses)
{
    if (m_popupBefore)
        m_popupBefore->removeEventFilter(this);
    m_popupBefore = visiblePopup();
    m_popupClosed = false;
    m_globalPress = target->mapToGlobal(local);
    m_pressOutsidePopup = presses && m_popupBefore && !m_popupBefore->frameGeometry().contains(m_globalPress);
    // A popover closed by the first press and shown again by a later one of the same step (the
    // second click of a double click on the control that opens it) was closed as it should be.
    if (m_pressOutsidePopup)
        m_popupBefore->installEventFilter(this);
}

bool SessionPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Timer || event->type() == QEvent::SockAct)
        m_records->noteDocuments();
    if (event->type() == QEvent::Hide && watched == m_popupBefore.data())
        m_popupClosed = true;
    return QObject::eventFilter(watched, event);
}

// The button at `which` of the pane: the I-th (modulo) visible enabled one, or the first one with
// that name or title.
void SessionPlayer::clickButton(const QString& pane, const QString& which)
{
    QWidget* widget = paneWidget(pane, nullptr);
    if (!widget || !widget->isVisible())
        return;
    QList<QAbstractButton*> buttons = visibleChildren<QAbstractButton>(widget);
    if (auto* self = qobject_cast<QAbstractButton*>(widget))
        buttons.prepend(self);
    bool numbered = false;
    const int index = which.toInt(&numbered);
    if (!numbered) {
        const auto named = std::find_if(buttons.begin(), buttons.end(), [&which](QAbstractButton* button) {
            return button->objectName() == which || QString(button->text()).remove(u'&') == which;
        });
        buttons = named == buttons.end() ? QList<QAbstractButton*>() : QList<QAbstractButton*> {*named};
    }
    if (buttons.isEmpty())
        return;
    QAbstractButton* button = buttons.at(std::max(index, 0) % int(buttons.size()));
    say(QStringLiteral("fuzz button: %1 \"%2\"").arg(button->objectName(), button->text()));
    clickAt(button, button->rect().center());
}

// A click in the middle of the I-th (modulo) segment of the pane's first visible segmented control.
void SessionPlayer::clickSegment(const QString& pane, int index)
{
    QWidget* widget = paneWidget(pane, nullptr);
    if (!widget || !widget->isVisible())
        return;
    const QList<ZLDSegmentedControl*> controls = visibleChildren<ZLDSegmentedControl>(widget);
    if (controls.isEmpty() || controls.front()->segments().empty())
        return;
    ZLDSegmentedControl* control = controls.front();
    const int count = int(control->segments().size());
    const int segment = std::max(index, 0) % count;
    say(QStringLiteral("fuzz segment: %1 %2").arg(control->objectName()).arg(segment));
    clickAt(control, QPoint(control->width() * (2 * segment + 1) / (2 * count), control->height() / 2));
}

// As a user edits a field: a click into it (which selects what it holds, or else everything is
// selected with the keys), the text typed over it, then the key that ends the edit. The field is
// the I-th (modulo) visible enabled one of the pane, or the first one of that name or class.
void SessionPlayer::editField(const QString& pane, const QString& which, const QString& end, const QString& text)
{
    QWidget* widget = paneWidget(pane, nullptr);
    if (!widget || !widget->isVisible())
        return;
    QList<QWidget*> fields = visibleChildren<QWidget>(widget, [](QWidget* child) { return isEditableText(child); });
    if (isEditableText(widget))
        fields.prepend(widget);
    bool numbered = false;
    const int index = which.toInt(&numbered);
    if (!numbered) {
        const auto named = std::find_if(fields.begin(), fields.end(), [&which](QWidget* field) {
            return field->objectName() == which || QLatin1String(field->metaObject()->className()) == which;
        });
        fields = named == fields.end() ? QList<QWidget*>() : QList<QWidget*> {*named};
    }
    if (fields.isEmpty())
        return;
    QPointer<QWidget> field = fields.at(std::max(index, 0) % int(fields.size()));
    say(QStringLiteral("fuzz field: %1 %2 \"%3\"")
            .arg(QString::fromLatin1(field->metaObject()->className()), field->objectName(),
                 qobject_cast<QLineEdit*>(field) ? qobject_cast<QLineEdit*>(field)->text() : QString()));
    const QPoint centre = field->rect().center();
    notePointer(field, centre, true);
    if (!field->window()->windowHandle())
        return;
    clickAt(field, centre);
    auto* line = qobject_cast<QLineEdit*>(field.data());
    if (field && field->hasFocus() && (!line || !line->hasSelectedText()))
        key(QStringLiteral("Ctrl+A"));
    type(text);
    if (end != u"-")
        key(end);
}

void SessionPlayer::switchMode()
{
    ZLDWindowController* wc = currentWindowController();
    QWidget* mode = wc && wc->toolbar() ? static_cast<QWidget*>(wc->toolbar()->modeButton()) : nullptr;
    if (!mode || !mode->isVisible())
        return;
    clickAt(mode, QPoint(mode->width() * (m_answers() % 2 ? 3 : 1) / 4, mode->height() / 2));
}

// --- keys and menus

void SessionPlayer::key(const QString& sequence)
{
    if (!keyWindow(currentWindowController()))
        return;
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
    Qt::Key code;
    Qt::KeyboardModifiers modifiers;
    if (sequence == u"Ctrl")
        code = Qt::Key_Control;
    else if (sequence == u"Alt")
        code = Qt::Key_Alt;
    else if (sequence == u"Shift")
        code = Qt::Key_Shift;
    else if (keys.isEmpty())
        return;
    else {
        code = keys[0].key();
        modifiers = keys[0].keyboardModifiers();
    }
    const char ascii = QTest::keyToAscii(code);
    keyStroke(code, modifiers, ascii ? QString(QChar::fromLatin1(ascii)) : QString());
}

void SessionPlayer::type(const QString& text)
{
    for (const QChar character : text) {
        if (!keyWindow(currentWindowController()))
            return;
        const Qt::Key code = character.isLetter() ? Qt::Key(character.toUpper().unicode()) : Qt::Key(character.unicode());
        keyStroke(code, Qt::NoModifier, QString(character));
    }
}

// Waits, at most `patienceMs`, until the canvas preview of the document in front is being drawn
// in the background: the next step (a quit, a signal) lands in the middle of that drawing, however
// quickly it goes.
void SessionPlayer::awaitCanvasPreviewDrawing(int patienceMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < patienceMs) {
        ZLDWindowController* wc = currentWindowController();
        const auto project = wc && wc->document() ? wc->document()->project() : nullptr;
        if (!project)
            return;
        if (project->isDrawingCanvasPreview()) {
            say(QStringLiteral("fuzz drawing: the canvas preview is being drawn"));
            return;
        }
        QTest::qWait(2);
    }
}

// A long text is pasted, as a user brings one in: typed, it would be thousands of keystrokes.
void SessionPlayer::paste(const QString& text)
{
    if (!keyWindow(currentWindowController()))
        return;
    QGuiApplication::clipboard()->setText(text);
    key(QStringLiteral("Ctrl+V"));
}

// The modifiers go down one by one, then the key goes down and up, then the modifiers come up in
// reverse, each event carrying the modifiers held as it happens.
void SessionPlayer::keyStroke(Qt::Key code, Qt::KeyboardModifiers modifiers, const QString& text)
{
    Qt::KeyboardModifiers held;
    for (const auto& [modifier, modifierKey] : kModifierKeys) {
        if (!modifiers.testFlag(modifier))
            continue;
        sendKey(QEvent::KeyPress, modifierKey, held, QString());
        held |= modifier;
    }
    sendKey(QEvent::KeyPress, code, modifiers, text);
    sendKey(QEvent::KeyRelease, code, modifiers, text);
    for (auto it = kModifierKeys.rbegin(); it != kModifierKeys.rend(); ++it) {
        if (!modifiers.testFlag(it->first))
            continue;
        sendKey(QEvent::KeyRelease, it->second, held, QString());
        held &= ~it->first;
    }
}

// One key event, to the window that has the keyboard as it happens: an earlier event of the same
// keystroke may have closed the window that had it (a menu that a modifier's press closes).
void SessionPlayer::sendKey(QEvent::Type type, Qt::Key code, Qt::KeyboardModifiers modifiers, const QString& text)
{
    const QPointer<QWindow> window = keyWindow(currentWindowController());
    if (!window)
        return;
    QTest::simulateEvent(window, type == QEvent::KeyPress, code, modifiers, text, false);
}

// The menu bar cannot be reached while an application-modal dialog or a popup is up (a sheet
// leaves it to the commands' validation).
bool SessionPlayer::menuBarReachable()
{
    const QWidget* modal = QApplication::activeModalWidget();
    return !QApplication::activePopupWidget() && (!modal || modal->windowModality() == Qt::WindowModal);
}

void SessionPlayer::chooseMenuItem(const QString& item)
{
    ZLDWindowController* wc = currentWindowController();
    if (!wc || !menuBarReachable())
        return;
    QAction* action = nullptr;
    if (item.startsWith(u"title:")) {
        const QString title = item.mid(6);
        for (QAction* candidate : wc->window()->menuBar()->findChildren<QAction*>())
            if (QString(candidate->text()).remove(u'&') == title)
                action = candidate;
        if (!action)
            for (QMenu* menu : wc->window()->menuBar()->findChildren<QMenu*>())
                for (QAction* candidate : menu->actions())
                    if (QString(candidate->text()).remove(u'&') == title)
                        action = candidate;
    } else {
        action = wc->commands()->action(item);
    }
    if (!action)
        return;
    // The menu that holds the item is validated as it opens.
    for (QObject* holder : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder))
            emit menu->aboutToShow();
    // A submenu (Open Recent) is filled as it opens; one of its items is chosen.
    if (QMenu* submenu = action->menu()) {
        emit submenu->aboutToShow();
        QList<QAction*> items;
        for (QAction* candidate : submenu->actions())
            if (!candidate->isSeparator() && !candidate->menu())
                items << candidate;
        if (items.isEmpty())
            return;
        action = items.at(int(m_answers() % std::uint32_t(items.size())));
        say(QStringLiteral("fuzz menu item: %1").arg(action->text()));
    }
    say(QStringLiteral("fuzz menu: %1%2").arg(item, action->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
    if (action->isEnabled())
        action->trigger();
}

// --- whole-session steps

// Runs a wait in which no step is played, unless a loop of its own opens meanwhile.
void SessionPlayer::waitWithoutSteps(const std::function<void()>& wait)
{
    m_loopWindowsAtStart.last() = stepStartNow();
    wait();
}

void SessionPlayer::undoAll()
{
    ZLDWindowController* wc = currentWindowController();
    if (!wc || !menuBarReachable())
        return;
    const std::shared_ptr<ZLDocument> document = wc->document();
    const auto undo = document->undoManager();
    QAction* undoItem = wc->commands()->action(QStringLiteral("undo:"));
    QAction* redoItem = wc->commands()->action(QStringLiteral("redo:"));
    if (!undo || !undoItem || !redoItem)
        return;
    // Redoing everything comes back to this state only when nothing was left to redo.
    const bool redoEndsHere = !undo->canRedo();
    // Undo first commits a value typed into a field and left open, as a step of its own: the
    // state that redoing everything gives back holds it.
    ZLDFieldEdits::commitTypedValuesIn(*wc->window());
    const QByteArray before = modelText(*document);
    const auto runAll = [&](QAction* item, bool (platform::UndoManager::*can)() const) {
        for (int i = 0; i < 100000 && (undo.get()->*can)(); ++i) {
            wc->validateCommands();
            if (!item->isEnabled())
                return false;
            item->trigger();
            QCoreApplication::processEvents();
            if (m_ended || ZLDocumentController::shared().windowControllerOf(document) != wc)
                return false;
        }
        return !(undo.get()->*can)();
    };
    if (!runAll(undoItem, &platform::UndoManager::canUndo))
        return;
    // Images imported stay in the project's image library: adding to it is no undo step. Nor is
    // choosing or removing the canvas's video (which may resize the canvas): a project that has
    // or had one is not compared (its import also ends in the middle of the runs below).
    const QByteArray videos = QByteArray(kEntryMark) + "videos/";
    const auto seen = m_seen.constFind(document.get());
    // A baseline holds for the history it was noted in: a revert reads the project again with a
    // history of its own.
    if (seen != m_seen.constEnd() && !seen->baseline.isEmpty() && seen->baselineUndo.lock() == undo && !seen->baseline.contains(videos)
        && !modelText(*document).contains(videos) && withoutImageLibrary(modelText(*document)) != withoutImageLibrary(seen->baseline))
        fail(QStringLiteral("undoing everything did not give back the project as it was"),
             differences(withoutImageLibrary(seen->baseline), withoutImageLibrary(modelText(*document))));
    if (!runAll(redoItem, &platform::UndoManager::canRedo))
        return;
    if (redoEndsHere && !before.contains(videos) && !modelText(*document).contains(videos) && modelText(*document) != before)
        fail(QStringLiteral("redoing everything did not give back the project as it was"),
             differences(before, modelText(*document)));
}

void SessionPlayer::settle()
{
    const QDir temporary(QDir::tempPath());
    const auto exporting = [&temporary] {
        return !temporary.entryList({QStringLiteral("zaltro-export-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
    };
    (void)QTest::qWaitFor([&] { return !exporting(); }, 120000);
    QTest::qWait(200);
    if (!m_ended && !exporting())
        checkTemporaryFolder(QStringLiteral("after every export ended"));
}

// Cancel on the progress panel of a running export: over the sheet (movie, PNG and code exports)
// or over the window (HTML and Objective-C exports).
void SessionPlayer::cancelExport()
{
    ZLDWindowController* wc = currentWindowController();
    for (QWidget* place : {visibleSheet(wc), wc ? static_cast<QWidget*>(wc->window()) : nullptr}) {
        if (!place)
            continue;
        for (QWidget* panel : visibleChildren<QWidget>(place, [](QWidget* child) { return child->objectName() == u"exportProgressPanel"; })) {
            const QList<QPushButton*> buttons = visibleChildren<QPushButton>(panel);
            if (buttons.isEmpty())
                continue;
            say(QStringLiteral("fuzz cancel: %1").arg(buttons.front()->text()));
            clickAt(buttons.front(), buttons.front()->rect().center());
            return;
        }
    }
}

// Another program writes the package's element file again, as it was: the package changed on
// disk, what it holds did not. The new file is put in place whole (a new file by rename), so a
// kill of the application meanwhile never finds the package without it.
void SessionPlayer::touchPackage()
{
    ZLDWindowController* wc = currentWindowController();
    const auto path = wc ? wc->document()->fileURL() : std::nullopt;
    if (!path)
        return;
    QFile canvas(*path + QStringLiteral("/canvas.json"));
    if (!canvas.open(QIODevice::ReadOnly))
        return;
    const QByteArray contents = canvas.readAll();
    canvas.close();
    QSaveFile rewritten(canvas.fileName());
    if (rewritten.open(QIODevice::WriteOnly) && rewritten.write(contents) == contents.size())
        rewritten.commit();
}

void SessionPlayer::nextWindow()
{
    const std::vector<ZLDWindowController*> windows = documentWindows();
    if (windows.size() < 2 || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    const auto current = std::find(windows.begin(), windows.end(), currentWindowController());
    ZLDWindowController* next = current == windows.end() || current + 1 == windows.end() ? windows.front() : *(current + 1);
    next->window()->raise();
    next->window()->activateWindow();
    // The window may close while it is waited for (a close under way): it is held by a guard.
    const QPointer<QWindow> window = next->window()->windowHandle();
    (void)QTest::qWaitFor([&window] { return !window || window->isActive(); }, 2000);
}

// --- checks

QByteArray SessionPlayer::modelText(ZLDocument& document)
{
    QStringList leftOut;
    std::shared_ptr<platform::FileWrapper> tree;
    try {
        tree = document.snapshotForCopy(ZLDocumentController::documentTypeName(), &leftOut);
    } catch (const std::exception& failure) {
        return QByteArray("(no snapshot: ") + failure.what() + ')';
    }
    // Every file of the project, by path: JSON as it is, others by digest. Left out: the previews,
    // the window's state ("user.json": scroll offsets, zoom, pane sizes, playhead), the
    // application's note of itself ("meta.json") and the saves' own records (hidden files).
    // An animation keeps the timelines of a deleted element (its undo puts them back), so a save
    // writes them; reading the package skips them, and the file stays as read until an edit of the
    // animation writes it without them. They are no part of the project: left out too.
    QSet<QString> identifiers;
    if (const auto project = document.project(); project && project->canvas())
        for (const auto& element : project->canvas()->elementAndAllDescendantsIncludingMasks())
            identifiers.insert(element->identifier());
    std::map<QString, QByteArray> files;
    std::vector<std::pair<QString, std::shared_ptr<platform::FileWrapper>>> pending {{QString(), tree}};
    while (!pending.empty()) {
        auto [path, node] = pending.back();
        pending.pop_back();
        if (path == QStringLiteral("QuickLook/") || path == QStringLiteral("user.json") || path == QStringLiteral("meta.json")
            || path.section(u'/', -1).startsWith(u'.'))
            continue;
        if (node->isDirectory()) {
            for (const auto& [name, child] : node->fileWrappers())
                pending.emplace_back(path + name + (child->isDirectory() ? QStringLiteral("/") : QString()), child);
        } else if (node->isRegularFile()) {
            QByteArray contents;
            try {
                contents = node->regularFileContents();
            } catch (const std::exception& failure) {
                contents = QByteArray("(unreadable: ") + failure.what() + ')';
            }
            if (path.startsWith(QStringLiteral("animations/")) && path.endsWith(u".json"))
                contents = withoutTimelinesOfAbsentElements(contents, identifiers);
            files[path] = path.endsWith(u".json") ? contents : QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex();
        }
    }
    QByteArray text;
    for (const auto& [path, contents] : files)
        text += kEntryMark + path.toUtf8() + '\n' + contents + '\n';
    return text;
}

QByteArray SessionPlayer::withoutTimelinesOfAbsentElements(const QByteArray& json, const QSet<QString>& identifiers)
{
    platform::JsonValue animation;
    try {
        animation = platform::JsonReader::parse(json);
    } catch (const std::exception&) {
        return json;
    }
    platform::JsonValue* timelines = animation.object() ? animation.object()->find(u"element_timelines") : nullptr;
    platform::JsonObject* entries = timelines ? timelines->object() : nullptr;
    if (!entries)
        return json;
    QStringList absent;
    for (const platform::JsonObject::Member& entry : *entries)
        if (!identifiers.contains(entry.key))
            absent.append(entry.key);
    if (absent.isEmpty())
        return json;
    for (const QString& identifier : absent)
        entries->remove(identifier);
    return platform::JsonWriter::write(animation);
}

QByteArray SessionPlayer::withoutImageLibrary(const QByteArray& text)
{
    QByteArray kept;
    for (const QByteArray& entry : text.split(kEntryMark[0]))
        if (!entry.isEmpty() && !entry.startsWith("images"))
            kept += kEntryMark + entry;
    return kept;
}

namespace {

// A model text's entries, each a list of lines, by path.
std::map<QByteArray, QList<QByteArray>> modelEntries(const QByteArray& text)
{
    std::map<QByteArray, QList<QByteArray>> result;
    for (const QByteArray& entry : text.split(kEntryMark[0])) {
        const qsizetype end = entry.indexOf('\n');
        if (end > 0)
            result[entry.left(end)] = entry.mid(end + 1).split('\n');
    }
    return result;
}

} // namespace

// The entries of two model texts that differ, each with the first lines where they part.
QString SessionPlayer::differences(const QByteArray& expected, const QByteArray& found, int linesPerFile)
{
    const auto before = modelEntries(expected);
    const auto after = modelEntries(found);
    QString report;
    for (const auto& [path, lines] : before) {
        const auto other = after.find(path);
        if (other == after.end()) {
            report += QStringLiteral("\n  %1: gone").arg(QString::fromUtf8(path));
            continue;
        }
        int reported = 0;
        for (qsizetype i = 0; i < std::max(lines.size(), other->second.size()) && reported < linesPerFile; ++i) {
            if (lines.value(i) != other->second.value(i)) {
                report += QStringLiteral("\n  %1 line %2: expected \"%3\", found \"%4\"")
                              .arg(QString::fromUtf8(path))
                              .arg(i + 1)
                              .arg(QString::fromUtf8(lines.value(i).trimmed()), QString::fromUtf8(other->second.value(i).trimmed()));
                ++reported;
            }
        }
    }
    for (const auto& [path, lines] : after)
        if (!before.count(path))
            report += QStringLiteral("\n  %1: added").arg(QString::fromUtf8(path));
    return report;
}

qsizetype SessionPlayer::differingLineCount(const QByteArray& expected, const QByteArray& found)
{
    const auto before = modelEntries(expected);
    const auto after = modelEntries(found);
    qsizetype count = 0;
    for (const auto& [path, lines] : before) {
        const auto other = after.find(path);
        const QList<QByteArray> none;
        const QList<QByteArray>& theirs = other == after.end() ? none : other->second;
        for (qsizetype i = 0; i < std::max(lines.size(), theirs.size()); ++i)
            count += lines.value(i) != theirs.value(i);
    }
    for (const auto& [path, lines] : after)
        if (!before.count(path))
            count += lines.size();
    return count;
}

void SessionPlayer::noteBaselines()
{
    // Documents closed since: their entries go (another may take the address).
    QHash<const ZLDocument*, Seen> open;
    for (const auto& document : ZLDocumentController::shared().documents())
        open.insert(document.get(), m_seen.value(document.get()));
    m_seen = open;
    for (const auto& document : ZLDocumentController::shared().documents()) {
        const auto undo = document->undoManager();
        Seen& seen = m_seen[document.get()];
        if (undo && !undo->canUndo() && (seen.baselineChangeCount != document->changeCount() || seen.baselineUndo.lock() != undo)) {
            seen.baseline = modelText(*document);
            seen.baselineChangeCount = document->changeCount();
            seen.baselineUndo = undo;
        }
    }
}

void SessionPlayer::checkSavedPackages()
{
    for (const auto& document : ZLDocumentController::shared().documents()) {
        Seen& seen = m_seen[document.get()];
        const auto path = document->fileURL();
        if (!path) {
            seen.seenWithoutPackage = true;
            continue;
        }
        if (document->fileModificationDate() == seen.savedDate || document->isDocumentEdited())
            continue;
        const bool opened = !seen.savedDate.isValid();
        seen.savedDate = document->fileModificationDate();
        // After every save, a new document's first included; not at the first look at a document
        // opened from its package, which may come after a value was typed into a field.
        if (!opened || seen.seenWithoutPackage)
            checkFieldsAfterSave(*document);
        if (opened)
            continue;
        const auto stored = ZLDocument::create();
        try {
            stored->readFromURL(*path, ZLDocumentController::documentTypeName());
        } catch (const std::exception& failure) {
            fail(QStringLiteral("a package just saved cannot be read"), *path + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
        }
        const QByteArray reopened = modelText(*stored);
        stored->close();
        const QByteArray held = modelText(*document);
        if (reopened != held)
            fail(QStringLiteral("a package just saved differs from its document"),
                 *path + differences(held, reopened));
    }
}

// A save marks as saved the state it wrote: after the step that saved, its document is unedited
// unless something changed it after the save began (judged once no undo group is open in it,
// when its edited state is settled).
void SessionPlayer::checkSavedDocumentsUnedited(const QString& command)
{
    std::vector<std::pair<std::weak_ptr<ZLDocument>, QByteArray>> unsettled;
    for (auto& [saved, begun] : m_savesEnded) {
        const std::shared_ptr<ZLDocument> document = saved.lock();
        const auto& open = ZLDocumentController::shared().documents();
        if (!document || std::find(open.begin(), open.end(), document) == open.end())
            continue;
        const auto undo = document->undoManager();
        if (undo && undo->groupingLevel() != 0) {
            unsettled.emplace_back(saved, std::move(begun));
            continue;
        }
        if (document->isDocumentEdited() && modelText(*document) == begun)
            fail(QStringLiteral("a save left its document edited though nothing changed it after the save began"),
                 document->projectName() + QStringLiteral(" after \"%1\"").arg(command));
    }
    m_savesEnded = std::move(unsettled);
}

// The package holds what the window showed as it was saved: it holds the document (see above),
// and no field of the window still shows a value typed into it that the document does not hold.
void SessionPlayer::checkFieldsAfterSave(const ZLDocument& document)
{
    ZLDWindowController* wc = nullptr;
    for (ZLDWindowController* candidate : documentWindows())
        if (candidate->document().get() == &document)
            wc = candidate;
    if (!wc || !wc->window())
        return;
    for (const QLineEdit* field : wc->window()->findChildren<QLineEdit*>()) {
        if (field->window() == wc->window() && field->isVisible() && ZLDFieldEdits::holdsTypedValue(*field))
            fail(QStringLiteral("a save left out a value typed into a field"),
                 QStringLiteral("%1 \"%2\" shows \"%3\"")
                     .arg(QString::fromLatin1(field->metaObject()->className()), field->objectName(), field->text()));
    }
}

// An undo group open in the window's document, the one its arrow keys hold while held aside.
bool SessionPlayer::undoGroupOpen(ZLDWindowController* wc)
{
    const auto undo = wc->document()->undoManager();
    return undo && undo->groupingLevel() != 0 && !wc->arrowUndoGroupOpen();
}

// A selected element outside its document's tree (a command on the selection would act on it,
// or put it back into the tree); two elements of one document under one identifier (what refers
// to an element by it, its timelines, the stacking order, a package read again, cannot tell them
// apart).
void SessionPlayer::checkSelectionsAndIdentifiers(const QString& command)
{
    for (const auto& document : ZLDocumentController::shared().documents()) {
        const auto project = document->project();
        if (!project || !project->canvas())
            continue;
        const auto inTree = project->canvas()->elementAndAllDescendantsIncludingMasks();
        QSet<const ZLElement*> members;
        for (const auto& element : inTree)
            members.insert(element.get());
        if (const auto selection = document->selectionManager()) {
            for (const auto& selected : selection->selectedElements())
                if (!members.contains(selected.get()))
                    fail(QStringLiteral("an element outside the document is selected"),
                         QStringLiteral("\"%1\" (%2) after \"%3\"").arg(selected->name(), selected->identifier(), command));
        }
        QHash<QString, QString> names;
        for (const auto& element : inTree) {
            const QString name = element->name();
            const auto other = names.constFind(element->identifier());
            if (other != names.constEnd())
                fail(QStringLiteral("two elements of a document share an identifier"),
                     QStringLiteral("\"%1\" and \"%2\" (%3) after \"%4\"").arg(*other, name, element->identifier(), command));
            names.insert(element->identifier(), name);
        }
    }
}

// The tree a document's package holds (read from disk, or written there since) is the one its
// model holds: saves and copies take it as it is while it is there, so every change of the tree
// must take it out.
void SessionPlayer::checkPackageTreeIsCurrent(const QString& command)
{
    const auto canonical = [](const QByteArray& text) {
        return platform::JsonWriter::write(platform::JsonReader::parse(text), {.sortedKeys = true});
    };
    for (const auto& document : ZLDocumentController::shared().documents()) {
        const auto project = document->project();
        const auto package = project ? project->fileWrapper() : nullptr;
        const auto held = package && package->isDirectory() ? package->child(QStringLiteral("canvas.json")) : nullptr;
        if (!held || !held->isRegularFile() || !project->canvas())
            continue;
        QByteArray stored;
        try {
            stored = canonical(held->regularFileContents());
        } catch (const std::exception&) {
            continue;   // gone with its package, or not the project's to judge
        }
        const QByteArray model = platform::JsonWriter::write(platform::JsonValue(ZLCanvasSerializer::serialize(*project->canvas())), {.sortedKeys = true});
        if (stored != model)
            fail(QStringLiteral("the package holds another tree than its document"),
                 document->projectName() + QStringLiteral(" after \"%1\"").arg(command)
                     + differences(QByteArray(kEntryMark) + "canvas.json\n" + model, QByteArray(kEntryMark) + "canvas.json\n" + stored, 20));
    }
}

bool SessionPlayer::anyUndoGroupOpen()
{
    const std::vector<ZLDWindowController*> windows = documentWindows();
    return std::any_of(windows.begin(), windows.end(), &SessionPlayer::undoGroupOpen);
}

void SessionPlayer::checkAfter(const QString& command)
{
    if (!m_held) {
        // The colour dialog's "Pick Screen Color" holds the mouse until the next click or Escape,
        // as it is meant to: that grab follows no press.
        QWidget* grabber = QWidget::mouseGrabber();
        if (grabber && !grabber->inherits("QColorDialog"))
            fail(QStringLiteral("a mouse grab outlived its release"), QString::fromLatin1(grabber->metaObject()->className()));
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            fail(QStringLiteral("a mouse button stayed down after its release"), command);
        // A change registered outside any group (an import that ends meanwhile, say) opens a group
        // that the end of its event-loop turn closes: that turn is let end before groups are judged.
        if (anyUndoGroupOpen()) {
            QCoreApplication::processEvents();
            if (m_ended)
                return;
        }
        for (ZLDWindowController* wc : documentWindows()) {
            const auto undo = wc->document()->undoManager();
            if (undoGroupOpen(wc))
                fail(QStringLiteral("an undo group stayed open after its input ended"),
                     QStringLiteral("level %1 after \"%2\"").arg(undo->groupingLevel()).arg(command));
            auto* editorPane = wc->documentSplitView() ? dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC()) : nullptr;
            if (editorPane && editorPane->editorView() && editorPane->editorView()->inScaleTransform())
                fail(QStringLiteral("a canvas drag outlived its release"), command);
        }
    }
    if (m_pressOutsidePopup && m_popupBefore && !m_popupClosed && m_popupBefore->isVisible())
        fail(QStringLiteral("a popover stayed up after a click outside it"),
             QString::fromLatin1(m_popupBefore->metaObject()->className()) + QStringLiteral(" after \"%1\"").arg(command));
    if (m_popupBefore)
        m_popupBefore->removeEventFilter(this);
    m_popupBefore = nullptr;
    m_pressOutsidePopup = false;
    checkSavedDocumentsUnedited(command);
    if (m_held)
        return;
    checkSelectionsAndIdentifiers(command);
    checkPackageTreeIsCurrent(command);
    checkSavedPackages();
    noteBaselines();
    m_records->noteDocuments();
}

} // namespace sessionfuzz
