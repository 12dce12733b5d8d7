#include "platform/foundation/Processes.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/types.h>

namespace platform {

bool isProcessRunning(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace platform
