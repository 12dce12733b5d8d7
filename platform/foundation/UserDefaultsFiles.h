#pragma once
// The files QSettings and the defaults' own update lock open beside a suite's settings: what is
// at each is judged before anything opens it, so that a FIFO, a device, a folder or a link there
// never blocks or fills the process, and no lock file is waited on that QLockFile can neither
// read nor replace. Judging never blocks: it opens nothing but a small regular file of this user.
#include <QString>

namespace platform::userdefaultsfiles {

// What is at `path` when a settings file there could not be read without blocking: empty when
// nothing or a regular file is there (a link to a regular file too, which QSettings reads and
// writes through), else its kind ("a FIFO", "a symbolic link to a device", ...).
QString unreadableSettingsFileKind(const QString& path);

// Why the lock file at `path`, or the "<path>.rmlock" QLockFile takes to replace a lock left
// over, cannot be taken as QLockFile takes one, as a console line names it: the quoted path and
// the reason (`"<path>" is a FIFO, not a lock file`, `... belongs to another user (uid 0)`,
// `... cannot be read and written by this user`, `... is damaged (its first line is no process
// id)`). Empty when nothing is there, or a lock file of this user that QLockFile can read and,
// when it is left over, replace. A link is never a lock file, whatever it leads to.
QString unusableLock(const QString& path);

// Prints `line` on the console the first time it is asked for in the process, and never again.
void printOnce(const QString& line);

} // namespace platform::userdefaultsfiles
