#pragma once
// Keeps a recovery copy (ZLDRecoveryCopies) of each edited document current in the background,
// so that an end nothing can handle (the watchdog, a third signal, a kill) loses no more than
// the last few seconds of edits. Every second it looks at the open documents: a document with
// changes its copy does not hold yet gets a snapshot (ZLDRecoverySnapshot) taken on the main
// thread a part at a time, one part per event loop turn, which shows the document at one moment;
// a thread of its own then makes the copy's package from it and writes it, replacing the one
// before at once. While changes keep coming (a drag) the copy is taken once they rest, or after a
// few looks at the most, and then in one turn when reading the document whole takes little (its
// parts would only be started again by the changes). Files the document holds are linked into the copy where the disk allows,
// so unchanged images are not written again each time. A document with no unsaved change, or
// closed, has its copy removed. A termination signal makes every edited document's copy current
// at once and leaves the copies for the next launch to offer.
// A part that still holds the main thread longer than a stall the user would feel (one top-level
// group of many thousands of elements is read in one part) makes its document copied only once
// its changes rest, and not again before a pause that grows with that cost. What a part costs is
// the main thread's processor time, so that a busy machine or a slow disk paces copies no
// differently. Before work that holds the main thread long (opening a project, importing), the
// edited documents are copied at once (copyEditedDocumentsNow).
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDRecoverySnapshot.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZLDocument;
namespace platform::dispatch {
class SerialQueue;
}

class ZLDRecoveryKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultInterval {1000};
    // Changes that keep coming are copied all the same at the look after this many: every third
    // second, so that a forced end loses less than 5 s of them also while a copy is slow to be
    // written. A copy costs the main thread little (the elements' stored values are read, their
    // text is made on the copy's own thread, only for the elements changed since the copy before).
    static constexpr int kLooksWhileChanging = 2;
    // The longest main-thread part of a snapshot that is taken whenever a copy is due.
    static constexpr std::chrono::milliseconds kDefaultSnapshotBudget {100};
    // After a snapshot with a longer part the next waits this long at least, or 100 times its cost.
    static constexpr std::chrono::milliseconds kPauseAfterCostlySnapshot {30000};

    explicit ZLDRecoveryKeeper(QObject* parent = nullptr);
    // Waits for the copy being written; the copies go unless they were kept for the next launch.
    ~ZLDRecoveryKeeper() override;

    // What copies are paced by: the processor time of the calling (main) thread and a steady clock.
    struct Clocks {
        std::function<std::chrono::nanoseconds()> mainThreadProcessorTime;
        std::function<std::chrono::nanoseconds()> now;
    };
    static Clocks systemClocks();
    void setClocks(Clocks clocks) { m_clocks = std::move(clocks); }
    // Told what the keeper does and why, a line each (a look's decision, a snapshot begun, given
    // up on or complete, a write begun and ended), for following a run that lost edits. Called on
    // the main thread and on the writing thread; set it before the keeper starts.
    using Trace = std::function<void(const QString& line)>;
    void setTrace(Trace trace) { m_trace = std::move(trace); }

    void start(std::chrono::milliseconds interval = kDefaultInterval);
    void stop();
    void setSnapshotBudget(std::chrono::milliseconds budget) { m_snapshotBudget = budget; }
    // About how many elements (or animated elements) one part of a snapshot reads.
    void setElementsPerPart(int64_t elements) { m_elementsPerPart = elements; }
    // One look at the open documents (what the timer does); a snapshot due begins at once.
    void lookAtDocuments();
    // The next part of a snapshot being taken (what the event loop does a turn later).
    void takeNextPart();
    // Whether a document's snapshot is being taken.
    bool isTakingSnapshot() const;
    // Waits until no copy is being written, and takes what the writes ended with.
    void waitForWrites();
    // Waits until no copy is being written; what they ended with is taken in a later turn of the
    // main thread's event loop.
    void waitUntilWritesEnded();

    // Any thread, while the main thread may be stuck: waits until the copies queued to be written
    // (from the last snapshots taken) are written, at most `limit`; answers whether they are.
    bool waitForQueuedWritesOffMainThread(std::chrono::milliseconds limit);

    // For a termination signal, on the main thread: the document's copy holds what it holds now
    // (the copy kept is written again when it is behind, or a new one is written). Tells on the
    // console where it is; false when no copy could be written.
    bool writeFinalCopy(const std::shared_ptr<ZLDocument>& document);
    // Main thread, before work that holds it long: each edited document whose copy is behind gets
    // a snapshot taken whole now, written in the background meanwhile.
    void copyEditedDocumentsNow();
    // The document has no unsaved change to keep: its copy goes.
    void discardCopyOf(const std::shared_ptr<ZLDocument>& document);
    // Main thread, before a save of the document (which nothing changes until it ends): what moves
    // its copy aside at once, on any thread, as soon as the saved package is in place, so that a
    // process ended before discardCopyOf leaves no copy to offer; none when it has no copy.
    std::function<void()> copyMoverFor(const std::shared_ptr<ZLDocument>& document);
    // Stops, and leaves every copy kept for the next launch to offer (held until the process ends).
    void keepCopiesForNextLaunch();
    // Stops, and removes every copy kept (a quit that asked about each document).
    void discardAllCopies();

    // The copy kept for the document, once its package is written.
    std::optional<ZLDRecoveryCopies::Copy> copyOf(const std::shared_ptr<ZLDocument>& document) const;

private:
    struct Entry;
    struct EndedWrite {
        const ZLDocument* document;
        std::uint64_t change;
        QString failure;
        QStringList leftOut;
    };

    Entry* entryOf(const ZLDocument* document);
    Entry& entryFor(const std::shared_ptr<ZLDocument>& document);
    void dropClosedDocuments();
    void noteChanges(Entry& entry, const ZLDocument& document);
    bool needsCopy(Entry& entry, const ZLDocument& document, QString* whyNot);
    void trace(const QString& line) const;
    void traceLook(const Entry& entry, const ZLDocument& document, const QString& decision) const;
    void startSnapshot(Entry& entry, const std::shared_ptr<ZLDocument>& document);
    void takePartOf(Entry& entry, const ZLDocument& document);
    void startWrite(Entry& entry);
    void takeEndedWrites();
    void tellLeftOutFiles(Entry& entry, const QStringList& leftOut);
    void discardEntryCopy(Entry& entry);

    QTimer m_timer;
    QTimer m_partTimer;
    std::vector<Entry> m_entries;
    std::unique_ptr<platform::dispatch::SerialQueue> m_writer;
    std::mutex m_endedMutex;
    std::vector<EndedWrite> m_ended;
    // Writes queued and not ended yet, for waits off the main thread.
    std::mutex m_queuedMutex;
    std::condition_variable m_queuedChanged;
    int m_queuedWrites = 0;
    bool m_keptForNextLaunch = false;
    std::chrono::milliseconds m_snapshotBudget = kDefaultSnapshotBudget;
    int64_t m_elementsPerPart = ZLDRecoverySnapshot::kDefaultElementsPerPart;
    Clocks m_clocks;
    Trace m_trace;
};
