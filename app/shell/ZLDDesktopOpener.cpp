#include "app/shell/ZLDDesktopOpener.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace {

// The openers still running. They have no parent, and the application may end before them (a quit
// or a signal while the desktop starts a player): they are left to run, and stay known here until
// they finish rather than being lost.
QSet<QProcess*>& runningOpeners()
{
    static auto* openers = new QSet<QProcess*>;   // never destroyed: the openers outlive the exit
    return *openers;
}

void letGo(QProcess* process)
{
    runningOpeners().remove(process);
    process->deleteLater();
}

} // namespace

void ZLDDesktopOpener::open(const QUrl& url, std::function<void()> failed, const QString& opener)
{
    const QString program = opener.contains(QLatin1Char('/')) ? opener : QStandardPaths::findExecutable(opener);
    if (program.isEmpty()) {
        failed();
        return;
    }
    // No parent: closing the window that asked must not stop the opener or what it starts.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(program);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    auto reportOnce = std::make_shared<std::function<void()>>(std::move(failed));
    const auto fail = [reportOnce] {
        if (const std::function<void()> report = std::exchange(*reportOnce, nullptr))
            report();
    };
    QObject::connect(process, &QProcess::finished, process, [process, fail](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            fail();
        letGo(process);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        fail();
        letGo(process);
    });
    runningOpeners().insert(process);
    process->start();
}
