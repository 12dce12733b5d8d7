#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into a call on the GUI
// thread. The signal handler does nothing but write the signal's number into a socket pair; a
// socket notifier wakes the event loop, reads it and hands it to the handler, where Qt and the
// documents may be used. The handlers stay installed: every signal reaches the handler, also one
// that comes while an earlier one is being handled (it waits for the event loop). A signal that
// was ignored when the handlers were installed (started under nohup) stays ignored. One instance
// at a time.
//
// A main thread that never comes back to its event loop must not make the process unstoppable:
// a signal the main thread has not picked up within `pickUpWait` (while it is not handling an
// earlier one), or the third signal, ends the process as the signal's default action would.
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

private:
    class Watchdog;

    void receive();

    Handler m_handler;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<int> m_installed;
    std::unique_ptr<Watchdog> m_watchdog;
};
