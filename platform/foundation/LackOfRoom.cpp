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
    if (folder.isEmpty())
        return false;
    // "... <the system's words> (in <folder or a folder in it>)", as a sentence may end it with a
    // full stop. The folder is looked for as itself: its name may hold " (in " or ")".
    const QString ended = reason.endsWith(QLatin1Char('.')) ? reason.chopped(1) : reason;
    const QString within = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString opening = QStringLiteral(" (in ") + within;
    const qsizetype told = ended.lastIndexOf(opening);
    if (told < 0 || !ended.endsWith(QLatin1Char(')')))
        return false;
    const QString rest = ended.mid(told + opening.size(), ended.size() - told - opening.size() - 1);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        return false;
    // The folder follows the system's own words for a full disk or quota (a file past the
    // process's size limit is no lack of room on the disk).
    const QString said = ended.left(told);
    return std::any_of(std::begin(kFullDiskErrors), std::end(kFullDiskErrors), [&said](int error) {
        return said.endsWith(QString::fromLocal8Bit(std::strerror(error)));
    });
}

} // namespace platform
