#include "platform/foundation/LackOfRoom.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform {

namespace {
constexpr int kLackOfRoomErrors[] = {ENOSPC, EDQUOT, EFBIG};
constexpr int kFullDiskErrors[] = {ENOSPC, EDQUOT};
} // namespace

bool isLackOfRoom(int systemError)
{
    return std::find(std::begin(kLackOfRoomErrors), std::end(kLackOfRoomErrors), systemError) != std::end(kLackOfRoomErrors);
}

QString withFolderOfLackOfRoom(const QString& reason, int systemError, const QString& path)
{
    if (!isLackOfRoom(systemError) || path.isEmpty())
        return reason;
    return QStringLiteral("%1 (in %2)").arg(reason, QFileInfo(path).absolutePath());
}

bool toldLackOfRoomWithin(const QString& reason, const QString& folder)
{
    // "... <the system's words> (in <folder>)", as a sentence may end it with a full stop.
    const QString ended = reason.endsWith(QLatin1Char('.')) ? reason.chopped(1) : reason;
    if (folder.isEmpty() || !ended.endsWith(QLatin1Char(')')))
        return false;
    const qsizetype told = ended.lastIndexOf(QStringLiteral(" (in "));
    if (told < 0)
        return false;
    // The folder follows the system's own words for a full disk or quota (a file past the
    // process's size limit is no lack of room on the disk).
    const QString said = ended.left(told);
    const bool lackOfRoom = std::any_of(std::begin(kFullDiskErrors), std::end(kFullDiskErrors), [&said](int error) {
        return said.endsWith(QString::fromLocal8Bit(std::strerror(error)));
    });
    if (!lackOfRoom)
        return false;
    const QString where = QDir::cleanPath(ended.mid(told + 5, ended.size() - told - 6));
    const QString within = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return where == within || where.startsWith(within + QLatin1Char('/'));
}

} // namespace platform
