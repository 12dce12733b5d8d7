#include "platform/foundation/FileWriting.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The file's own error text, or the system's for the last call when the file has none to give.
QString reasonOf(const QSaveFile& file, int systemError)
{
    const QString text = file.errorString();
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return text;
    return systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : QStringLiteral("the file could not be written");
}

} // namespace

QString writeWholeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: a buffered write that the system takes only in part (a full disk, a file size
    // limit) is not reported by commit(), and the file would be left cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return reasonOf(file, errno);
    errno = 0;
    if (file.write(data) != data.size()) {
        const QString reason = reasonOf(file, errno);
        file.cancelWriting();
        return reason;
    }
    errno = 0;
    if (!file.commit())
        return reasonOf(file, errno);
    return QString();
}

} // namespace platform
