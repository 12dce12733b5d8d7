#include "kit/export/ExportRoomWatch.h"

#include "kit/assets/WorkingCopyRoom.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LackOfRoom.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The watch looks at the folder at most this often.
constexpr auto kLookEvery = std::chrono::milliseconds(100);

QString folderShown(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}


} // namespace

struct ExportRoomWatch::State {
    std::mutex mutex;
    std::condition_variable changed;
    double fraction = 0.0;
    bool progressed = false;
    bool stopped = false;

    bool isStopped()
    {
        std::lock_guard lock(mutex);
        return stopped;
    }
    // The share written told since the last call; none once the watch is stopped. Wakes now and
    // then to see whether the application's work is being ended.
    std::optional<double> nextProgress()
    {
        std::unique_lock lock(mutex);
        while (!stopped && !progressed) {
            if (platform::dispatch::stopRequested())
                return std::nullopt;
            changed.wait_for(lock, kLookEvery);
        }
        if (stopped)
            return std::nullopt;
        progressed = false;
        return fraction;
    }
};

ExportRoomWatch::ExportRoomWatch(QString folder, QString destination)
    : m_folder(std::move(folder))
    , m_destination(std::move(destination))
    , m_state(std::make_shared<State>())
{
}

ExportRoomWatch::~ExportRoomWatch()
{
    stop();
}

void ExportRoomWatch::watchFrames(std::function<void(const QString& why)> noRoom)
{
    // Without a destination, a full temporary folder stops the export by its failed write.
    if (m_destination.isEmpty())
        return;
    // A job of its own, so that the end of the application's work waits for it; the disks are asked
    // on threads that may wait for them, so that a disk that never answers keeps one of those, not
    // the job, once the watch is stopped.
    platform::dispatch::jobAsync([state = m_state, folder = m_folder, destination = m_destination, noRoom = std::move(noRoom)] {
        const auto ended = [&state] { return platform::dispatch::stopRequested() || state->isStopped(); };
        const QString temporary = QFileInfo(folder).absolutePath();
        while (state->nextProgress() && !platform::dispatch::stopRequested()) {
            const std::optional<Sample> sample = platform::dispatch::resultUnlessCancelled<Sample>(
                [folder, destination] {
                    Sample look;
                    look.written = ExportRoom::takenBy(folder).contentBytes;
                    look.temporary = ExportRoom::diskOf(folder);
                    look.destination = ExportRoom::diskOf(destination);
                    return look;
                },
                ended);
            if (!sample)
                return;
            if (const auto why = shortageShownByWhatIsWritten(*sample, temporary, destination)) {
                noRoom(*why);
                return;
            }
            std::this_thread::sleep_for(kLookEvery);
        }
    });
}

void ExportRoomWatch::noteProgress(double fraction)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->fraction = fraction;
        m_state->progressed = true;
    }
    m_state->changed.notify_one();
}

bool ExportRoomWatch::stopped() const
{
    return m_state->isStopped();
}

void ExportRoomWatch::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
    }
    m_state->changed.notify_one();
}

std::optional<QString> ExportRoomWatch::shortageForResult(const QString& result, const std::function<bool()>& cancelled) const
{
    if (m_destination.isEmpty())
        return std::nullopt;
    const QString destination = m_destination;
    const auto answer = platform::dispatch::resultUnlessCancelled<std::optional<QString>>(
        [result, destination]() -> std::optional<QString> {
            const qint64 bytes = ExportRoom::takenBy(result).bytes;
            const ExportRoom::Disk disk = ExportRoom::diskOf(destination);
            if (!disk.freeBytes || bytes <= *disk.freeBytes)
                return std::nullopt;
            return ExportRoom::noRoomText(WorkingCopyRoom::needText(bytes, folderShown(destination), *disk.freeBytes));
        },
        cancelled);
    return answer ? *answer : std::nullopt;
}

std::optional<QString> ExportRoomWatch::shortageBehindFailure(const QString& failure, const std::function<bool()>& cancelled) const
{
    // The folder that lacked room, as the failed write told it: the temporary folder's disk (named
    // by the folder the request's own folder lies in) or the destination.
    QString folder;
    if (platform::toldLackOfRoomWithin(failure, m_folder))
        folder = QFileInfo(m_folder).absolutePath();
    else if (platform::toldLackOfRoomWithin(failure, m_destination))
        folder = m_destination;
    else
        return std::nullopt;
    const auto left = platform::dispatch::resultUnlessCancelled<std::optional<qint64>>(
        [folder]() -> std::optional<qint64> { return ExportRoom::diskOf(folder).freeBytes; }, cancelled);
    if (!left)
        return std::nullopt; // cancelled
    const QString why = QStringLiteral("%1 ran out of room as it was written there").arg(folderShown(folder));
    if (!*left)
        return ExportRoom::noRoomText(why);
    return ExportRoom::noRoomText(QStringLiteral("%1 (room for %2 is left)").arg(why, WorkingCopyRoom::sizeText(**left)));
}

std::optional<QString> ExportRoomWatch::shortageShownByWhatIsWritten(const Sample& sample, const QString& temporaryFolder,
                                                                    const QString& destination)
{
    if (!sample.destination || !sample.destination->freeBytes || sample.written <= *sample.destination->freeBytes)
        return std::nullopt;
    const QString written = WorkingCopyRoom::sizeText(sample.written);
    const QString chosen = folderShown(destination);
    const QString room = WorkingCopyRoom::sizeText(*sample.destination->freeBytes);
    const bool oneDisk = sample.destination->device && sample.temporary.device == sample.destination->device;
    if (oneDisk)
        return ExportRoom::noRoomText(QStringLiteral("it needs at least %1 in %2, as much as it has written in %3 on the same disk so "
                                                     "far, and that disk has room for %4")
                                          .arg(written, chosen, folderShown(temporaryFolder), room));
    return ExportRoom::noRoomText(
        QStringLiteral("it needs at least %1 in %2, as much as it has written so far, which has room for %3").arg(written, chosen, room));
}
