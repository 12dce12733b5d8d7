#pragma once
// Small helpers shared by the test programs.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace testsupport {

// Runs the main thread's event loop until `done` answers true or `timeoutMs` passes.
// Answers the last value of `done`.
bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs = 2000);

// Processes the events already posted to the main thread.
void pumpEvents();

// The absolute path of a file in the source tree (tests read fixtures from there).
QString sourcePath(const QString& relative);

// Runs ffmpeg quietly with `arguments` and `output` (overwritten); answers whether it succeeded
// and leaves what it printed in `log`.
bool runFfmpeg(const QStringList& arguments, const QString& output, std::string* log);

} // namespace testsupport
