#pragma once
// A slowfs mount (tools/slowfs, built beside the test programs where FUSE's library is installed)
// of a folder of its own, for tests of what a package on such a disk does: mounted while it lives,
// unmounted after. Where FUSE, its device or the right to mount is missing, it is not mounted and
// says why, and the test is skipped.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class SlowfsMount {
public:
    explicit SlowfsMount(const QStringList& options)
    {
        const QString program = qEnvironmentVariable("ZALTRO_SLOWFS", QCoreApplication::applicationDirPath() + QStringLiteral("/slowfs"));
        if (!QFileInfo(program).isExecutable()) {
            m_notMounted = QStringLiteral("slowfs is not built (FUSE's library was missing when the tests were configured)");
            return;
        }
        const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0) {
            m_notMounted = QStringLiteral("/dev/fuse cannot be opened");
            return;
        }
        ::close(device);
        QDir().mkpath(source());
        QDir().mkpath(mountPoint());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Ended (and so unmounted) with the test program, should that end without unmounting it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, QStringList{source(), mountPoint(), QStringLiteral("-f")} + options);
        // Mounted once the mount point is on a disk of its own; a slowfs that ends did not mount.
        for (int attempt = 0; attempt < 1000 && !isMounted(); ++attempt) {
            if (m_process.waitForFinished(10)) {
                m_notMounted = QStringLiteral("slowfs did not mount: ") + QString::fromLocal8Bit(m_process.readAll());
                return;
            }
        }
        if (!isMounted())
            m_notMounted = QStringLiteral("slowfs did not mount");
    }
    ~SlowfsMount()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint()});
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    SlowfsMount(const SlowfsMount&) = delete;
    SlowfsMount& operator=(const SlowfsMount&) = delete;

    // Empty when mounted; else why not.
    QString notMounted() const { return m_notMounted; }
    // The folder the mount shows, and where it shows it.
    QString source() const { return m_folder.filePath(QStringLiteral("source")); }
    QString mountPoint() const { return m_folder.filePath(QStringLiteral("mount")); }

private:
    bool isMounted() const
    {
        struct stat mount {};
        struct stat parent {};
        return ::stat(QFile::encodeName(mountPoint()).constData(), &mount) == 0
            && ::stat(QFile::encodeName(m_folder.path()).constData(), &parent) == 0 && mount.st_dev != parent.st_dev;
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_notMounted;
};

} // namespace testsupport
