#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into a call on the GUI
// thread. The signal handler does nothing but write the signal's number into a socket pair; a
// socket notifier wakes the event loop, reads it and hands it to the handler, where Qt and the
// documents may be used. Each handler is reset by its first signal, so a second one of the same
// kind ends the process at once (a stuck shutdown can still be stopped). One instance at a time.
#include <QObject>
#include <functional>

class QSocketNotifier;

class ZLDTerminationSignals : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int signalNumber)>;

    // Installs the handlers; they are removed (the default ones put back) when this is destroyed.
    explicit ZLDTerminationSignals(Handler handler, QObject* parent = nullptr);
    ~ZLDTerminationSignals() override;

    // False when the socket pair could not be made; no handler is installed then.
    bool isInstalled() const { return m_notifier != nullptr; }
    static const int handledSignals[3];

private:
    void receive();

    Handler m_handler;
    QSocketNotifier* m_notifier = nullptr;
    bool m_handled = false;
};
