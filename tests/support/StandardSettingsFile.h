#pragma once
// The application's settings file moved into a folder of a test's own, for a test to put a file of
// any kind there.
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace testsupport {

// Makes `folder` the settings folder and answers where the application's settings file is kept
// there (its folder made).
inline QString standardSettingsFileIn(const QString& folder)
{
    platform::UserDefaults::setSettingsFolder(folder);
    const QString file = platform::UserDefaults::standard().settingsFilePath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    return file;
}

inline bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

} // namespace testsupport
