#pragma once
// Watches the room of one export as it writes, and weighs its output once it is whole, off the
// main thread: a disk may take long to answer, or never answer (a hung network mount), and the
// window must not wait for it.
//
// While a frame export writes (a movie, PNG frames), a job of the watch's own looks at what the
// frames written so far hold each time the export tells how far it is, and projects the rest of
// the output from it. As soon as the rest cannot fit in the temporary folder, or the whole output
// cannot be copied into the folder chosen for it (beside the rest, when both lie on one disk), it
// says why, naming the folder, so that the export stops there. The rest is projected from the
// frames written after the first tenth, at the pace they were written: what comes first and once
// (a movie's header and first key frame) does not count for every frame, so it does not stop an
// export that fits. Nothing is refused before an export writes: what it will take depends on what
// its frames show.
//
// Once the output is whole, its exact size is weighed against the chosen folder's room before it
// is handed on; and a write that failed on a disk left without room is told as lack of room,
// naming the folder.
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
    // Why a failed export failed, when the temporary folder's disk was left without room.
    std::optional<QString> shortageBehindFailure(const std::function<bool()>& cancelled) const;

    // What the watch judges from: the bytes the output holds so far at the share of it written, the
    // same when the watch first looked (after a tenth), and the disks of the temporary folder and the
    // destination (none: no destination).
    struct Sample {
        qint64 written = 0;
        double fraction = 0.0;
        qint64 firstWritten = 0;
        double firstFraction = 0.0;
        ExportRoom::Disk temporary;
        std::optional<ExportRoom::Disk> destination;
    };
    // Why the rest of an output cannot fit, judged from `sample` (none while too little of it is
    // written since the first look to tell). `temporaryFolder` and `destination` are the folders
    // named.
    static std::optional<QString> projectedShortage(const Sample& sample, const QString& temporaryFolder,
                                                    const QString& destination);

private:
    struct State;
    QString m_folder;
    QString m_destination;
    std::shared_ptr<State> m_state;
};
