#include "platform/foundation/Processes.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/types.h>

namespace platform {

namespace {

// A process that has ended but that its parent has not waited for yet (a zombie) still has its
// id; its state in /proc tells it runs no more. Unknown (no /proc) counts as running.
bool hasEndedAwaitingItsParent(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(4096);
    // "<pid> (<name>) <state> ...": the name may hold anything, parentheses too.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return false;
    const char state = line.at(nameEnd + 2);
    return state == 'Z' || state == 'X';
}

} // namespace

bool isProcessRunning(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    return !hasEndedAwaitingItsParent(pid);
}

qint64 writerProcessOf(const QRegularExpression& pattern, const QString& name)
{
    const QRegularExpressionMatch match = pattern.match(name);
    bool ok = false;
    const qint64 pid = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    return ok ? pid : 0;
}

} // namespace platform
