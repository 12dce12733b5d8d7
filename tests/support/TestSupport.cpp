/*
 * Gives tests an event-loop pump, whole-file and folder comparison helpers, an ffmpeg runner, a
 * PNG builder and ways to run or lose a child process. The folder comparison is layered: it
 * snapshots a folder into a name-to-bytes map through the file reader, then checks that map
 * against the wanted one in both directions. The PNG builder likewise stacks big-endian words and
 * checksums into chunks, and chunks into an image. Work run in a child hands its result back
 * through a pipe as a serialized map, while the parent watches time and memory.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Checked before any event is processed, so a condition that already holds returns at once,
    // even with a timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns as soon as nothing is pending, so without this pause the loop
        // would spin a core.
        QThread::msleep(1);
    }
    return true;
}

void pumpEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    file.write(contents);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::map<QString, QByteArray> filesIn(const QString& folder)
{
    std::map<QString, QByteArray> files;
    const QDir directory(folder);
    for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden))
        files[name] = readFile(directory.filePath(name));
    return files;
}

std::string filesDifferingFrom(const QString& folder, const std::map<QString, QByteArray>& wanted)
{
    const std::map<QString, QByteArray> there = filesIn(folder);
    QStringList wrong;
    for (const auto& [name, contents] : wanted) {
        const auto found = there.find(name);
        if (found == there.end() || found->second != contents)
            wrong.append(name + (found == there.end() ? QStringLiteral(" (missing)") : QStringLiteral(" (changed)")));
    }
    for (const auto& [name, contents] : there) {
        if (!wanted.count(name))
            wrong.append(name + QStringLiteral(" (not wanted)"));
    }
    return wrong.join(QStringLiteral(", ")).toStdString();
}

QString sourcePath(const QString& relative)
{
    // The environment wins so a test run can point at another checkout.
    QString root = qEnvironmentVariable("ZALTRO_SOURCE_DIR");
    // A variable that is set but empty counts as unset, and the path compiled in is used.
    if (root.isEmpty())
        root = QStringLiteral(ZALTRO_SOURCE_DIR);
    return QDir(root).filePath(relative);
}

bool runFfmpeg(const QStringList& arguments, const QString& output, std::string* log)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + arguments + QStringList{output});
    // A failed start or a run past 60 seconds makes waitForFinished false, so the exit status is
    // consulted only for a run that ended.
    const bool ok = ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    *log = ffmpeg.readAll().toStdString();
    return ok;
}

pid_t goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Being reaped, the id names no process until the system hands it out again.
    return child;
}

uint32_t crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uint8_t(byte);
        // The subtraction makes a mask: a low bit of 1 gives 0xFFFFFFFF and applies the
        // polynomial, 0 gives 0 and leaves a plain shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian32(uint32_t value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    // The checksum covers type and data, while the length counts the data alone: an empty IEND has
    // length 0 yet takes 4 + 4 + 0 + 4 = 12 bytes.
    const QByteArray body = type + data;
    return bigEndian32(uint32_t(data.size())) + body + bigEndian32(crc32(body));
}

QByteArray pngDeclaring(uint32_t width, uint32_t height)
{
    // The explicit lengths matter: without the 5, the IHDR tail would stop at its first zero byte
    // and the header would fall short of 13 bytes.
    return QByteArray("\x89PNG\r\n\x1A\n", 8)
           + pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\x06\x00\x00\x00", 5))
           + pngChunk("IDAT", QByteArray()) + pngChunk("IEND", QByteArray());
}

namespace {

constexpr int kChildBoundMS = 15000;
constexpr qint64 kChildMemoryBound = qint64(1) << 30;

qint64 residentBytesOf(pid_t child)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(child));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm counts resident pages, hence the multiplication by the page size.
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

} // namespace

std::optional<QVariantMap> runInChild(const std::function<QVariantMap()>& work, QString* why)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    // The child works on a copy of this process's memory, so only the returned map reaches the
    // caller.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << work();
        // A write to a pipe may take only part of the bytes, so the rest is sent in further
        // rounds.
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(channel[1], bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n <= 0)
                ::_exit(1);
            sent += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray received;
    QElapsedTimer running;
    running.start();
    bool ended = false;
    while (!ended) {
        if (running.elapsed() > kChildBoundMS || residentBytesOf(child) > kChildMemoryBound) {
            *why = running.elapsed() > kChildBoundMS ? QStringLiteral("it blocked") : QStringLiteral("its memory grew without end");
            ::kill(child, SIGKILL);
            // Leaves `ended` false, so the killed child is still reaped below and nothing is
            // answered.
            break;
        }
        pollfd readable{channel[0], POLLIN, 0};
        // Waits at most 50 ms, so the time and memory bounds are checked again even while the
        // child stays silent.
        if (::poll(&readable, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, n);
        // A read of 0 means every write end is closed, which is why the parent closed its own copy
        // before the loop.
        ended = n == 0;
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    QVariantMap results;
    QDataStream in(received);
    in >> results;
    return results;
}

} // namespace testsupport
