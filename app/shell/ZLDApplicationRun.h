#pragma once
// The application from its launch to its end, as the executable runs it: names, the alert
// presenter and save progress, the delegate, the termination signals, the welcome window when the
// last window closes, the session stored as it quits. Programs that drive the real application
// (the session fuzzer) run it through here too.
#include <QStringList>
#include <functional>
#include <memory>

class QApplication;
class ZLAppDelegate;
class ZLDTerminationSignals;

class ZLDApplicationRun {
public:
    // Sets the application up; `application` outlives this.
    explicit ZLDApplicationRun(QApplication& application);
    ~ZLDApplicationRun();
    ZLDApplicationRun(const ZLDApplicationRun&) = delete;
    ZLDApplicationRun& operator=(const ZLDApplicationRun&) = delete;

    ZLAppDelegate& delegate() const { return *m_delegate; }
    // Launches with `paths` open (the open-document requests), runs `launched`, then the event
    // loop; answers the exit status.
    int exec(const QStringList& paths, const std::function<void()>& launched = {});

private:
    // How long the end waits for the background work it stops (a drawing stops between layers).
    static constexpr int kBackgroundWorkWaitMs = 10000;

    void willTerminate();
    // Stops the background work before the application goes; answers `status`.
    int endOfBackgroundWork(int status);

    std::unique_ptr<ZLAppDelegate> m_delegate;
    std::unique_ptr<ZLDTerminationSignals> m_terminationSignals;
    bool m_terminated = false;
};
