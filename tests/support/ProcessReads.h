#pragma once
// What this process has read, for tests and benchmarks that check an operation reads only what
// it must (a copy of a sparse file that skips its holes).
#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// The bytes this process has read so far through any call (read, pread, copy_file_range,
// sendfile), from /proc/self/io; -1 when that cannot be read. Two readings tell what an
// operation between them read.
inline qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace testsupport
