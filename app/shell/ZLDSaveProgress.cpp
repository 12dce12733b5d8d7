#include "app/shell/ZLDSaveProgress.h"

#include "app/shell/ZLDSaveProgressPanel.h"
#include "app/shell/ZLDTerminationSignals.h"
#include "platform/foundation/Dispatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

// What the writing thread and the waiting main thread share.
struct SaveState {
    std::atomic<bool> done{false};
    std::atomic<qint64> filesDone{0};
    std::atomic<qint64> filesTotal{0};
    std::exception_ptr failure;
};

constexpr int progressRefreshMs = 50;

bool isHeldBackUntilTheSaveEnds(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Close:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// A drop adds to a document at once (images, elements): during a save it is refused, as a
// drop over a window that takes none, rather than held until the drag has long ended.
bool isRefusedUntilTheSaveEnds(QEvent::Type type)
{
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// While a save is written, the main thread turns only to paint its windows and show the save's
// progress. Keys, clicks, typed text and window closings that reach it anyway (posted or sent
// rather than read from the window system, which keeps its own while input is excluded) are kept
// and handed on once the save has ended; drops, which the window system hands on all the same,
// are refused; timers other than the panel's wait (a timer stays due and fires
// after the save); calls queued through dispatch are held for as long (MainQueueHold).
class SaveWaitGate : public QObject {
public:
    explicit SaveWaitGate(const QObject* ownTimer)
        : m_ownTimer(ownTimer)
    {
        qApp->installEventFilter(this);
    }
    ~SaveWaitGate() override
    {
        qApp->removeEventFilter(this);
        for (auto& [receiver, event] : m_kept) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // A window's own timer schedules its repaint: the windows keep painting.
        if (type == QEvent::Timer || type == QEvent::ZeroTimerEvent)
            return watched != m_ownTimer && !watched->isWindowType();
        if (isRefusedUntilTheSaveEnds(type)) {
            event->ignore();
            return true;
        }
        if (!isHeldBackUntilTheSaveEnds(type))
            return false;
        m_kept.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    const QObject* m_ownTimer;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_kept;
    const platform::dispatch::MainQueueHold m_heldCalls;
};

// The panel over the active window, shown once the save has taken longer than a second.
class SaveProgressShown {
public:
    void refresh(const SaveState& state, qint64 elapsedMs)
    {
        if (elapsedMs < ZLDSaveProgress::progressDelayMs)
            return;
        if (!m_panel) {
            QWidget* window = QApplication::activeWindow();
            m_window = window;
            m_panel = new ZLDSaveProgressPanel(window);
            if (window)
                m_panel->move(window->geometry().center() - m_panel->rect().center());
            m_panel->show();
        }
        m_panel->setProgress(state.filesDone.load(), state.filesTotal.load());
    }
    // The panel took the activation from the window it was shown over: that window gets it back,
    // or it would stay inactive (its toolbar disabled) where no window manager hands it back.
    ~SaveProgressShown()
    {
        if (!m_panel)
            return;
        const bool panelWasActive = QApplication::activeWindow() == m_panel.data() || !QApplication::activeWindow();
        delete m_panel.data();
        if (m_window && panelWasActive)
            m_window->activateWindow();
    }

private:
    QPointer<ZLDSaveProgressPanel> m_panel;
    QPointer<QWidget> m_window;
};

} // namespace

void ZLDSaveProgress::install() { platform::Document::setWriteRunner(&ZLDSaveProgress::run); }

void ZLDSaveProgress::run(const std::function<void(const platform::PackageWriter::ProgressHandler&)>& write)
{
    if (!qApp || !platform::dispatch::isMainThread()) {
        write({});
        return;
    }
    const auto state = std::make_shared<SaveState>();
    QElapsedTimer elapsed;
    elapsed.start();
    SaveProgressShown panel;
    QTimer refresh;
    refresh.setInterval(progressRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, [&] { panel.refresh(*state, elapsed.elapsed()); });
    const SaveWaitGate gate(&refresh);
    const ZLDTerminationSignals::SaveUnderWay underWay;
    refresh.start();
    // `write` outlives the job: this function returns only once the job is done.
    platform::dispatch::jobAsync([state, &write] {
        try {
            write([&state = *state](qint64 done, qint64 total) {
                state.filesDone = done;
                state.filesTotal = total;
                ZLDTerminationSignals::noteProgress();
            });
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->done = true;
        // Wakes the waiting main thread (not through dispatch: its calls are held meanwhile).
        QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    });
    // Windows paint meanwhile. Keys and clicks wait for the save to end, and so does what comes
    // through sockets (a termination signal among them): its recovery copy would read the tree
    // this save is writing. Nothing here runs the event loop in any other way.
    while (!state->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents
                                        | QEventLoop::ExcludeSocketNotifiers);
    refresh.stop();
    if (state->failure)
        std::rethrow_exception(state->failure);
}
