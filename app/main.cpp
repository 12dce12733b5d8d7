// The zaltro executable: a widgets application. Arguments that name project packages open them.
#include "app/shell/AppVersion.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDAutomationScript.h"
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDSaveProgress.h"
#include "app/shell/ZLDTerminationSignals.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/AllocatorTuning.h"

#include <QApplication>

#include <utility>

int main(int argc, char** argv)
{
    platform::keepFreedMemoryForReuse();
    ZLBlockPool::prepareChunksAhead(true);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zaltro"));
    QApplication::setOrganizationName(QStringLiteral("Zaltro"));
    QApplication::setApplicationVersion(zaltroApplicationVersion());
    // Closing the last document window brings up the welcome window instead of quitting; the
    // delegate quits when no window is left on screen.
    QApplication::setQuitOnLastWindowClosed(false);

    ZLDAlertPresenter::install();
    ZLDSaveProgress::install();
    ZLAppDelegate delegate;
    // A logout, Ctrl+C or a closed terminal keeps the unsaved changes in recovery copies.
    const ZLDTerminationSignals terminationSignals(
        [&delegate](int signalNumber) { delegate.applicationWillTerminateOnSignal(signalNumber); });
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &delegate,
                     &ZLAppDelegate::applicationLastWindowClosed, Qt::QueuedConnection);
    bool terminated = false;
    const auto willTerminate = [&delegate, &terminated] {
        if (std::exchange(terminated, true))
            return;
        // The documents open now are the next launch's session.
        ZLDocumentController::shared().saveSession();
        ZLDocumentController::shared().setTerminating(true);
        delegate.applicationWillTerminate();
    };
    QObject::connect(&application, &QApplication::aboutToQuit, &delegate, willTerminate);
    QStringList paths = QApplication::arguments().mid(1);
    delegate.applicationDidFinishLaunching(paths);
    // A signal handled inside a launch question's own event loop (before exec(), where asking
    // the application to quit does nothing) has kept the unsaved changes already: the
    // application ends here instead of running on as if nothing had come.
    if (delegate.terminatedBySignal()) {
        willTerminate();
        return 0;
    }
    ZLDAutomationScript::startFromEnvironment(&application);
    const int status = QApplication::exec();
    return status;
}
