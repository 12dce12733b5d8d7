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
    // The thread holds what it uses itself: a disk that never answers keeps it, not the watch.
    std::thread([state = m_state, folder = m_folder, destination = m_destination, noRoom = std::move(noRoom)] {
        const QString temporary = QFileInfo(folder).absolutePath();
        std::optional<std::pair<double, qint64>> first;
        for (;;) {
            double fraction = 0.0;
            {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&state] { return state->stopped || state->progressed; });
                if (state->stopped)
                    return;
                state->progressed = false;
                fraction = state->fraction;
            }
            if (fraction >= kFirstLook && !first) {
                first.emplace(fraction, ExportRoom::takenBy(folder).contentBytes);
            } else if (first && fraction >= first->first + kLeastShareJudged) {
                Sample sample;
                sample.fraction = fraction;
                sample.written = ExportRoom::takenBy(folder).contentBytes;
                sample.firstFraction = first->first;
                sample.firstWritten = first->second;
                sample.temporary = ExportRoom::diskOf(folder);
                if (!destination.isEmpty())
                    sample.destination = ExportRoom::diskOf(destination);
                if (const auto why = projectedShortage(sample, temporary, destination)) {
                    noRoom(*why);
                    return;
                }
            }
            std::this_thread::sleep_for(kLookEvery);
        }
    }).detach();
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
    std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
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
