// The zaltro executable: a widgets application. Arguments that name project packages open them.
#include "app/shell/AppVersion.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDAutomationScript.h"
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDocumentController.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int terminationSockets[2] = {-1, -1};

void requestTermination(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationSockets[0], &byte, 1);
}

// SIGTERM and SIGINT quit through the event loop, so termination runs as after "Quit".
void quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationSockets[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationSockets[1], &byte, 1);
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = requestTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zaltro"));
    QApplication::setOrganizationName(QStringLiteral("Zaltro"));
    QApplication::setApplicationVersion(zaltroApplicationVersion());
    quitOnTerminationSignals();

    ZLDAlertPresenter::install();
    ZLAppDelegate delegate;
    QStringList paths = QApplication::arguments().mid(1);
    delegate.applicationDidFinishLaunching(paths);
    ZLDAutomationScript::startFromEnvironment(&application);
    QObject::connect(&application, &QApplication::aboutToQuit, &delegate, [&delegate] {
        // The documents open now are the next launch's session.
        ZLDocumentController::shared().saveSession();
        ZLDocumentController::shared().setTerminating(true);
        delegate.applicationWillTerminate();
    });
    const int status = QApplication::exec();
    return status;
}
