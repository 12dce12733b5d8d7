#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into a call on the GUI
// thread. The signal handler does nothing but write the signal's number into a socket pair; a
// socket notifier wakes the event loop, reads it and hands it to the handler, where Qt and the
// documents may be used. The handlers stay installed: every signal reaches the handler, also one
// that comes while an earlier one is being handled (it waits for the event loop). A signal that
// was ignored when the handlers were installed (started under nohup) stays ignored. While calls to
// the main thread are held (platform::dispatch::MainQueueHold: a save is being written), a signal
// waits for the hold to end. One instance at a time.
//
// A main thread that never comes back to its event loop must not make the process unstoppable:
// a signal the main thread has not picked up within `pickUpWait` (while it is not handling an
// earlier one, and while neither the main thread itself nor anything it waits for made progress in
// that time: see noteProgress), or the third signal, ends the process as the signal's default
// action would. A main thread that works (it spends processor time: drawing a large scene, say) is
// not stuck: the signal waits for it, up to twelve pick-up waits (a minute), so that the handler
// keeps the last change; one that works longer never returns and is ended as a stuck one. Before a stuck main thread's process ends, what can be finished
// without it is (setBeforeEndingUnheard: the recovery copy being written).
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

class ZLDTerminationSignals : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int signalNumber)>;
    static constexpr std::chrono::milliseconds kDefaultPickUpWait {5000};

    // Installs the handlers; the dispositions found are put back when this is destroyed.
    explicit ZLDTerminationSignals(Handler handler, QObject* parent = nullptr,
                                   std::chrono::milliseconds pickUpWait = kDefaultPickUpWait);
    ~ZLDTerminationSignals() override;

    // False when the socket pair could not be made; no handler is installed then.
    bool isInstalled() const { return m_notifier != nullptr; }
    static const int handledSignals[3];
    // Whether `signalNumber` reaches the handler (false for one ignored at installation).
    bool handles(int signalNumber) const;
    // Told from any thread by work the main thread is waiting for (a save writing its files)
    // each time it gets on: a signal that waits for the main thread meanwhile does not end the
    // process while such notes keep coming within each pick-up wait.
    static void noteProgress();
    // Held by a save for as long as it writes: the main thread waits for it, and one call of
    // the save on a slow disk (syncing, renaming) may take longer than the pick-up wait without
    // a note. Meanwhile a signal waits `savePatienceFactor` pick-up waits between notes.
    class SaveUnderWay {
    public:
        SaveUnderWay();
        ~SaveUnderWay();
        SaveUnderWay(const SaveUnderWay&) = delete;
        SaveUnderWay& operator=(const SaveUnderWay&) = delete;
    };
    static constexpr int savePatienceFactor = 12;
    // Run on the watchdog's own thread before a signal the main thread did not pick up ends the
    // process; it must not need the main thread.
    void setBeforeEndingUnheard(std::function<void()> finish);

private:
    class Watchdog;

    void receive();
    void handOn(int signalNumber);

    Handler m_handler;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<int> m_installed;
    std::unique_ptr<Watchdog> m_watchdog;
};
