#include "app/shell/ZLDSaveProgress.h"

#include "platform/foundation/Dispatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>

namespace {

// What the writing thread and the waiting main thread share.
struct SaveState {
    std::atomic<bool> done{false};
    std::atomic<qint64> filesDone{0};
    std::atomic<qint64> filesTotal{0};
    std::exception_ptr failure;
};

constexpr int progressRefreshMs = 50;

// The panel over the active window, shown once the save has taken longer than a second.
class SaveProgressPanel {
public:
    void refresh(const SaveState& state, qint64 elapsedMs)
    {
        if (elapsedMs < ZLDSaveProgress::progressDelayMs)
            return;
        if (!m_dialog) {
            m_dialog = new QProgressDialog(QApplication::activeWindow());
            m_dialog->setWindowTitle(QStringLiteral("Saving"));
            m_dialog->setCancelButton(nullptr);
            m_dialog->setWindowModality(Qt::WindowModal);
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->show();
        }
        const qint64 total = state.filesTotal.load();
        const qint64 done = state.filesDone.load();
        m_dialog->setMaximum(int(qMax<qint64>(total, 1)));
        m_dialog->setValue(int(qMin(done, qMax<qint64>(total, 1))));
        m_dialog->setLabelText(done < total ? QStringLiteral("Saving the project… %1 of %2 files written").arg(done).arg(total)
                                            : QStringLiteral("Saving the project… making sure every file is on disk"));
    }
    ~SaveProgressPanel() { delete m_dialog.data(); }

private:
    QPointer<QProgressDialog> m_dialog;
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
    // `write` outlives the job: this function returns only once the job is done.
    platform::dispatch::jobAsync([state, &write] {
        try {
            write([&state = *state](qint64 done, qint64 total) {
                state.filesDone = done;
                state.filesTotal = total;
            });
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->done = true;
        // Wakes the waiting main thread.
        platform::dispatch::mainAsync([] {});
    });
    QElapsedTimer elapsed;
    elapsed.start();
    SaveProgressPanel panel;
    QTimer refresh;
    refresh.setInterval(progressRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, [&] { panel.refresh(*state, elapsed.elapsed()); });
    refresh.start();
    // Windows paint and timers run meanwhile. Keys and clicks wait for the save to end, and so
    // does what comes through sockets (a termination signal among them): its recovery copy
    // would build the tree this save is reading.
    while (!state->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents
                                        | QEventLoop::ExcludeSocketNotifiers);
    refresh.stop();
    if (state->failure)
        std::rethrow_exception(state->failure);
}
