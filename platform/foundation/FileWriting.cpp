#include "platform/foundation/FileWriting.h"

#include "platform/foundation/Cancellation.h"
#include "platform/foundation/LackOfRoom.h"

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

namespace platform {

QString fileFailureReason(const QFileDevice& file, int systemError)
{
    const QString text = file.errorString();
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return withFolderOfLackOfRoom(text, systemError, file.fileName());
    if (systemError == 0)
        return QStringLiteral("the file could not be written");
    return withFolderOfLackOfRoom(QString::fromLocal8Bit(std::strerror(systemError)), systemError, file.fileName());
}

namespace {

constexpr qsizetype kTextPieceLength = qsizetype(4) << 20;

// Writes the pieces `nextPiece` gives (empty when done) through a temporary file renamed over
// `path` once all are written.
QString writeWholeFileInPieces(const QString& path, const std::function<QByteArray()>& nextPiece)
{
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: a buffered write that the system takes only in part (a full disk, a file size
    // limit) is not reported by commit(), and the file would be left cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fileFailureReason(file, errno);
    for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        errno = 0;
        if (file.write(piece) != piece.size()) {
            const QString reason = fileFailureReason(file, errno);
            file.cancelWriting();
            return reason;
        }
    }
    errno = 0;
    if (!file.commit())
        return fileFailureReason(file, errno);
    return QString();
}

} // namespace

QString writeWholeFile(const QString& path, const QByteArray& data)
{
    bool given = false;
    return writeWholeFileInPieces(path, [&] { return std::exchange(given, true) ? QByteArray() : data; });
}

QString writeWholeTextFile(const QString& path, const QString& text)
{
    qsizetype written = 0;
    return writeWholeFileInPieces(path, [&] {
        throwIfCancelled();
        qsizetype end = std::min(text.size(), written + kTextPieceLength);
        // A piece never ends between the two halves of a surrogate pair.
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            --end;
        const QByteArray piece = QStringView(text).mid(written, end - written).toUtf8();
        written = end;
        return piece;
    });
}

} // namespace platform
