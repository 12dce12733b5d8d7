#pragma once
// Failures for lack of room, told with the folder where room is missing.
#include <QString>

namespace platform {

// Whether `systemError` (an errno value) tells that a write found no room: a full disk, a full
// quota, or a file past the process's size limit.
bool isLackOfRoom(int systemError);
// `reason`, followed by the folder of `path` when `systemError` tells of a lack of room, so that
// the user learns where room is missing: "No space left on device (in /tmp/zaltro-export-1-x)".
QString withFolderOfLackOfRoom(const QString& reason, int systemError, const QString& path);
// Whether `reason` was told by withFolderOfLackOfRoom for a full disk or quota (not a file past the
// size limit), for a file in `folder` or in a folder within it.
bool toldLackOfRoomWithin(const QString& reason, const QString& folder);

} // namespace platform
