#pragma once
// Another local user of the machine, for tests of what such a user can do to our files: a folder
// every user may write in (as the temporary folder, with the sticky bit), and steps run as the
// user "nobody" in a child process. Only the superuser can act as another user; where this process
// cannot, runAsOtherUser says so and the test skips.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

constexpr uid_t kOtherUserId = 65534;

// A fresh folder directly in /tmp (which every user may reach, unlike the tests' own temporary
// folder) with the temporary folder's mode, 1777; removed with everything in it.
class SharedFolder {
public:
    SharedFolder()
    {
        QByteArray pattern("/tmp/zaltro-shared-XXXXXX");
        if (::mkdtemp(pattern.data()) && ::chmod(pattern.constData(), 01777) == 0)
            m_path = QString::fromLocal8Bit(pattern);
    }
    ~SharedFolder()
    {
        if (!m_path.isEmpty())
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), m_path});
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

// Everything under `path` (itself included), never through a link: each entry's path, owner and
// mode, with a file's contents and a link's target; for telling that nothing there changed.
inline QStringList treeListing(const QString& path)
{
    QStringList entries;
    const auto describe = [&entries](const QFileInfo& entry) {
        QString line = QStringLiteral("%1 uid %2 mode %3").arg(entry.filePath()).arg(entry.ownerId()).arg(int(entry.permissions()), 0, 16);
        if (entry.isSymLink()) {
            line += QStringLiteral(" -> ") + entry.symLinkTarget();
        } else if (entry.isFile()) {
            QFile file(entry.filePath());
            line += QStringLiteral(" holds ") + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("?"));
        }
        entries.append(line);
    };
    const QFileInfo top(path);
    if (!top.exists() && !top.isSymLink())
        return entries;
    describe(top);
    if (top.isDir() && !top.isSymLink()) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            describe(it.fileInfo());
        }
    }
    entries.sort();
    return entries;
}

enum class OtherUserStep { Done, Failed, NoOtherUser };

// Runs `step` as user and group 65534 in a child process. The child of a process with threads
// may only make system calls: `step` works on paths encoded before (mkdir, symlink, chmod, open)
// and answers whether every call succeeded.
template<typename Step>
OtherUserStep runAsOtherUser(Step&& step)
{
    if (::geteuid() != 0)
        return OtherUserStep::NoOtherUser;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUserId, kOtherUserId, kOtherUserId) != 0
            || ::setresuid(kOtherUserId, kOtherUserId, kOtherUserId) != 0)
            ::_exit(90);
        ::umask(022);
        ::_exit(step() ? 0 : 91);
    }
    if (child < 0)
        return OtherUserStep::Failed;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return OtherUserStep::Failed;
    if (WEXITSTATUS(status) == 90)
        return OtherUserStep::NoOtherUser;
    return WEXITSTATUS(status) == 0 ? OtherUserStep::Done : OtherUserStep::Failed;
}

} // namespace testsupport
