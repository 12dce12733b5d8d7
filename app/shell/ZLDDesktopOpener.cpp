#include "app/shell/ZLDDesktopOpener.h"

#include <QProcess>
#include <QStandardPaths>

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
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        fail();
        process->deleteLater();
    });
    process->start();
}
