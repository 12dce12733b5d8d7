#pragma once
// Whether a process of this machine is still running, for telling a stale leftover of ours (a
// partial file, a staging folder named with its writer's process id) from one in use.
#include <QtGlobal>

class QRegularExpression;
class QString;

namespace platform {

// True while a process with this id runs (also one we may not signal); false for ids that name
// no process or cannot be process ids, and for a process that ended but whose parent has not
// waited for it yet.
bool isProcessRunning(qint64 pid);

// The process id that the first group of `pattern` captures in a leftover's name (the process that
// made it); 0 when the name does not match, so is not one of those leftovers.
qint64 writerProcessOf(const QRegularExpression& pattern, const QString& name);

} // namespace platform
