#pragma once
// Watches the room of one export as it writes, and weighs its output once it is whole, off the
// main thread: a disk may take long to answer, or never answer (a hung network mount), and the
// window must not wait for it.
//
// While a frame export writes (a movie, PNG frames), a job of the watch's own looks at the bytes
// its frames took so far each time the export tells how far it is. The whole output holds at least
// those bytes, so as soon as the folder chosen for it has less room than that (beside what is
// still to be written, when both lie on one disk), the copy cannot fit: it says why, naming the
// folder, so that the export stops there. Nothing is stopped on a guess of what the rest will take:
// frames differ (a heavy opening, a still picture, grain), and an export that fits must never be
// refused. A temporary folder that fills up stops the export by the failed write itself.
//
// Once the output is whole, its exact size is weighed against the chosen folder's room before it
// is handed on; and a write that failed for want of room in the request's folder or in the chosen
// folder is told as lack of room, naming the folder.
#include "kit/export/ExportRoom.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ExportRoomWatch {
public:
    // `folder` is the request's own temporary folder, `destination` the folder its output will be
    // copied into (empty: none).
    ExportRoomWatch(QString folder, QString destination);
    ~ExportRoomWatch();
    ExportRoomWatch(const ExportRoomWatch&) = delete;
    ExportRoomWatch& operator=(const ExportRoomWatch&) = delete;

    // Starts watching the frames: `noRoom` is called once, on the watch's job, with why the
    // rest cannot fit. The export's progress (the share of its frames written) comes through
    // noteProgress.
    void watchFrames(std::function<void(const QString& why)> noRoom);
    // From any thread; cheap.
    void noteProgress(double fraction);
    // Ends the watching; a disk being asked meanwhile keeps only the thread asking it. A `noRoom`
    // that was on its way is to be dropped once stopped() answers true (the export ended first).
    void stop();
    bool stopped() const;

    // On a thread that may wait (never the main thread). Each answers none when the output fits
    // (or a disk does not tell its room), and none when `cancelled` answers true first.
    // Why the whole output `result` cannot be copied into the destination.
    std::optional<QString> shortageForResult(const QString& result, const std::function<bool()>& cancelled) const;
    // Why a failed export failed, when its `failure` tells that a write found no room in the
    // temporary folder or in the destination.
    std::optional<QString> shortageBehindFailure(const QString& failure, const std::function<bool()>& cancelled) const;

    // What the watch judges from: the bytes the output holds so far, and the disks of the temporary
    // folder and the destination (none: no destination).
    struct Sample {
        qint64 written = 0;
        ExportRoom::Disk temporary;
        std::optional<ExportRoom::Disk> destination;
    };
    // Why the whole output cannot be copied into `destination`, as what is written so far already
    // shows (none while it may still fit). `temporaryFolder` and `destination` are the folders named.
    static std::optional<QString> shortageShownByWhatIsWritten(const Sample& sample, const QString& temporaryFolder,
                                                               const QString& destination);

private:
    struct State;
    QString m_folder;
    QString m_destination;
    std::shared_ptr<State> m_state;
};
