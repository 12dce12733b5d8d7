#include "kit/export/ExportRoomWatch.h"

#include "kit/assets/WorkingCopyRoom.h"
#include "platform/foundation/Dispatch.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The share of the frames written when the watch first looks, and the share written after that
// before it judges the pace.
constexpr double kFirstLook = 0.1;
constexpr double kLeastShareJudged = 0.1;
// Frames differ in size, so a projection from their pace can run high: an export is stopped on a
// projection only when it asks half as much again as the disk has. Short of that, a write that
// finds no room or the check of the whole output tells it, naming the folder all the same.
constexpr double kProjectionMargin = 1.5;
// The watch looks at the folder at most this often.
constexpr auto kLookEvery = std::chrono::milliseconds(100);
// A write that failed with less than this left on its disk (or less than the largest file
// written) failed for want of room.
constexpr qint64 kNearlyFull = 4 << 20;

QString folderShown(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString aboutText(qint64 bytes)
{
    return QStringLiteral("about ") + WorkingCopyRoom::sizeText(bytes);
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
    // A job of its own, so that the end of the application's work waits for it; the disks are asked
    // on threads that may wait for them, so that a disk that never answers keeps one of those, not
    // the job, once the watch is stopped.
    platform::dispatch::jobAsync([state = m_state, folder = m_folder, destination = m_destination, noRoom = std::move(noRoom)] {
        const auto ended = [&state] { return platform::dispatch::stopRequested() || state->isStopped(); };
        const auto asked = [&ended](std::function<Sample()> look) { return platform::dispatch::resultUnlessCancelled(std::move(look), ended); };
        const QString temporary = QFileInfo(folder).absolutePath();
        std::optional<std::pair<double, qint64>> first;
        for (;;) {
            const std::optional<double> fraction = state->nextProgress();
            if (!fraction || platform::dispatch::stopRequested())
                return;
            if (*fraction >= kFirstLook && !first) {
                const auto look = asked([folder] {
                    Sample sample;
                    sample.written = ExportRoom::takenBy(folder).contentBytes;
                    return sample;
                });
                if (!look)
                    return;
                first.emplace(*fraction, look->written);
            } else if (first && *fraction >= first->first + kLeastShareJudged) {
                auto sample = asked([folder, destination] {
                    Sample look;
                    look.written = ExportRoom::takenBy(folder).contentBytes;
                    look.temporary = ExportRoom::diskOf(folder);
                    if (!destination.isEmpty())
                        look.destination = ExportRoom::diskOf(destination);
                    return look;
                });
                if (!sample)
                    return;
                sample->fraction = *fraction;
                sample->firstFraction = first->first;
                sample->firstWritten = first->second;
                if (const auto why = projectedShortage(*sample, temporary, destination)) {
                    noRoom(*why);
                    return;
                }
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

std::optional<QString> ExportRoomWatch::shortageBehindFailure(const std::function<bool()>& cancelled) const
{
    const QString folder = m_folder;
    const auto answer = platform::dispatch::resultUnlessCancelled<std::optional<QString>>(
        [folder]() -> std::optional<QString> {
            const ExportRoom::Taken taken = ExportRoom::takenBy(folder);
            const ExportRoom::Disk disk = ExportRoom::diskOf(folder);
            if (!disk.freeBytes || *disk.freeBytes >= std::max(kNearlyFull, taken.largestFile))
                return std::nullopt;
            return ExportRoom::noRoomText(QStringLiteral("%1 ran out of room as it was written there (room for %2 is left)")
                                              .arg(folderShown(QFileInfo(folder).absolutePath()), WorkingCopyRoom::sizeText(*disk.freeBytes)));
        },
        cancelled);
    return answer ? *answer : std::nullopt;
}

std::optional<QString> ExportRoomWatch::projectedShortage(const Sample& sample, const QString& temporaryFolder,
                                                          const QString& destination)
{
    const double share = sample.fraction - sample.firstFraction;
    if (sample.firstFraction < kFirstLook || share < kLeastShareJudged || sample.fraction >= 1.0 || sample.written <= sample.firstWritten)
        return std::nullopt;
    const qint64 rest = qint64(double(sample.written - sample.firstWritten) / share * (1.0 - sample.fraction));
    const qint64 whole = sample.written + rest;
    const QString temporary = folderShown(temporaryFolder);
    const QString chosen = destination.isEmpty() ? QString() : folderShown(destination);
    const bool oneDisk = sample.destination && sample.destination->device && sample.temporary.device == sample.destination->device;
    if (oneDisk) {
        const std::optional<qint64> free = sample.temporary.freeBytes;
        if (!free || double(rest + whole) <= kProjectionMargin * double(*free))
            return std::nullopt;
        return ExportRoom::noRoomText(
            QStringLiteral("it needs %1 more in %2 and %3 in %4, %5 on their disk, which has room for %6")
                .arg(aboutText(rest), temporary, aboutText(whole), chosen, aboutText(rest + whole), WorkingCopyRoom::sizeText(*free)));
    }
    if (sample.temporary.freeBytes && double(rest) > kProjectionMargin * double(*sample.temporary.freeBytes))
        return ExportRoom::noRoomText(QStringLiteral("it needs %1 more in %2, which has room for %3")
                                          .arg(aboutText(rest), temporary, WorkingCopyRoom::sizeText(*sample.temporary.freeBytes)));
    if (sample.destination && sample.destination->freeBytes
        && double(whole) > kProjectionMargin * double(*sample.destination->freeBytes))
        return ExportRoom::noRoomText(QStringLiteral("it needs %1 in %2, which has room for %3")
                                          .arg(aboutText(whole), chosen, WorkingCopyRoom::sizeText(*sample.destination->freeBytes)));
    return std::nullopt;
}
