#include "platform/foundation/LackOfRoom.h"

#include <QFileInfo>
#include <cerrno>

namespace platform {

bool isLackOfRoom(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG;
}

QString withFolderOfLackOfRoom(const QString& reason, int systemError, const QString& path)
{
    if (!isLackOfRoom(systemError) || path.isEmpty())
        return reason;
    return QStringLiteral("%1 (in %2)").arg(reason, QFileInfo(path).absolutePath());
}

} // namespace platform
