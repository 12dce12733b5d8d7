#pragma once
// The files QSettings and the defaults' own update lock open beside a suite's settings: what is
// at each is judged before anything opens it, so that a FIFO, a device, a folder or a link there
// never blocks or fills the process. Judging never opens a file and never blocks.
#include <QString>

namespace platform::userdefaultsfiles {

// What is at `path` when a settings file there could not be read without blocking: empty when
// nothing or a regular file is there (a link to a regular file too, which QSettings reads and
// writes through), else its kind ("a FIFO", "a symbolic link to a device", ...).
QString unreadableSettingsFileKind(const QString& path);
// What is at `path` when a lock file there cannot be taken as one: empty when nothing or a small
// regular file is there, else its kind ("a FIFO", "a folder", "a symbolic link", ...). A link is
// never a lock file, whatever it leads to.
QString unusableLockFileKind(const QString& path);

// Prints `line` on the console the first time it is asked for in the process, and never again.
void printOnce(const QString& line);

} // namespace platform::userdefaultsfiles
