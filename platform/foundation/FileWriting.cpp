#include "platform/foundation/FileWriting.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace platform {

QString fileFailureReason(const QFileDevice& file, int systemError)
{
    const QString text = file.errorString();
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return text;
    return systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : QStringLiteral("the file could not be written");
}

QString writeWholeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: a buffered write that the system takes only in part (a full disk, a file size
    // limit) is not reported by commit(), and the file would be left cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fileFailureReason(file, errno);
    errno = 0;
    if (file.write(data) != data.size()) {
        const QString reason = fileFailureReason(file, errno);
        file.cancelWriting();
        return reason;
    }
    errno = 0;
    if (!file.commit())
        return fileFailureReason(file, errno);
    return QString();
}

} // namespace platform
