#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace testsupport {

// Runs the main thread's event loop until `done` answers true or `timeoutMs` passes.
// Answers the last value of `done`.
bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs = 2000);

// Processes the events already posted to the main thread.
void pumpEvents();

// The absolute path of a file in the source tree (tests read fixtures from there).
QString sourcePath(const QString& relative);

// Whole-file helpers: writing fails the running test when the file cannot be opened; reading a
// missing file answers empty.
void writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);
// The names in `folder`, hidden ones too, sorted by name.
QStringList entriesOf(const QString& folder);
// The bytes of each regular file in `folder` (not below it), hidden ones too, by name.
std::map<QString, QByteArray> filesIn(const QString& folder);
// The names of `wanted` that `folder` lacks ("name (missing)") or holds with other bytes
// ("name (changed)"), and the files it holds besides ("name (not wanted)"), joined by ", ".
std::string filesDifferingFrom(const QString& folder, const std::map<QString, QByteArray>& wanted);

// The id of a process that has ended and been waited for: what a process that died left names it.
pid_t goneProcess();

// Runs `work` in a child process and answers what it returned. A child still running after 15
// seconds, or holding more than 1 GiB, is killed and answers nothing, with the reason in `why`:
// a run that blocks or fills memory fails the test instead of hanging it.
std::optional<QVariantMap> runInChild(const std::function<QVariantMap()>& work, QString* why);

// Runs ffmpeg quietly with `arguments` and `output` (overwritten); answers whether it succeeded
// and leaves what it printed in `log`.
bool runFfmpeg(const QStringList& arguments, const QString& output, std::string* log);

// PNG pieces written byte by byte: the CRC-32 of a chunk, a big-endian word, a chunk, and a
// PNG whose valid header declares the given size, followed by empty image data (a decoder that
// checks the size first refuses a huge one without reading a pixel).
uint32_t crc32(const QByteArray& bytes);
QByteArray bigEndian32(uint32_t value);
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);
QByteArray pngDeclaring(uint32_t width, uint32_t height);

} // namespace testsupport
