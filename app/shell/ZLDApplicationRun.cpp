#include "app/shell/ZLDApplicationRun.h"

#include "app/shell/AppVersion.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDSaveProgress.h"
#include "app/shell/ZLDTerminationSignals.h"
#include "app/shell/ZLDocumentController.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <utility>

ZLDApplicationRun::ZLDApplicationRun(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("Zaltro"));
    QApplication::setOrganizationName(QStringLiteral("Zaltro"));
    QApplication::setApplicationVersion(zaltroApplicationVersion());
    // Closing the last document window brings up the welcome window instead of quitting; the
    // delegate quits when no window is left on screen.
    QApplication::setQuitOnLastWindowClosed(false);

    ZLDAlertPresenter::install();
    ZLDSaveProgress::install();
    m_delegate = std::make_unique<ZLAppDelegate>();
    // A logout, Ctrl+C or a closed terminal keeps the unsaved changes in recovery copies.
    m_terminationSignals = std::make_unique<ZLDTerminationSignals>(
        [delegate = m_delegate.get()](int signalNumber) { delegate->applicationWillTerminateOnSignal(signalNumber); });
    // A main thread stuck past the signal keeps what the copies written in the background hold:
    // the copy being written from the last snapshot ends first.
    m_terminationSignals->setBeforeEndingUnheard([delegate = m_delegate.get()] { delegate->applicationWillEndWithMainThreadStuck(); });
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, m_delegate.get(),
                     &ZLAppDelegate::applicationLastWindowClosed, Qt::QueuedConnection);
    QObject::connect(&application, &QApplication::aboutToQuit, m_delegate.get(), [this] { willTerminate(); });
}

ZLDApplicationRun::~ZLDApplicationRun() = default;

void ZLDApplicationRun::willTerminate()
{
    if (std::exchange(m_terminated, true))
        return;
    // The documents open now are the next launch's session.
    ZLDocumentController::shared().saveSession();
    ZLDocumentController::shared().setTerminating(true);
    m_delegate->applicationWillTerminate();
}

int ZLDApplicationRun::exec(const QStringList& paths, const std::function<void()>& launched)
{
    m_delegate->applicationDidFinishLaunching(paths);
    // A signal handled inside a launch question's own event loop (before exec(), where asking
    // the application to quit does nothing) has kept the unsaved changes already: the
    // application ends here instead of running on as if nothing had come.
    if (m_delegate->terminatedBySignal()) {
        willTerminate();
        return endOfBackgroundWork(0);
    }
    if (launched)
        launched();
    return endOfBackgroundWork(QApplication::exec());
}

int ZLDApplicationRun::endOfBackgroundWork(int status)
{
    // Whatever ended the application (Quit, the last window, a signal), no job may still draw,
    // encode or write once its documents, the application object and Qt go: each is stopped and
    // waited for here. One that does not end would find them gone under it, so the process then
    // ends at once, its documents' changes already kept.
    if (platform::dispatch::stopAllWork(kBackgroundWorkWaitMs))
        return status;
    platform::console::print(QStringLiteral("WARNING: background work did not stop as the application quit; ending at once"));
    std::fflush(nullptr);
    std::_Exit(status);
}
