#include "app/shell/ZLDRecoveryKeeper.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileWrapper.h"

#include <QPointer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <exception>
#include <limits>
#include <tuple>

namespace {

constexpr std::uint64_t kNoChange = std::numeric_limits<std::uint64_t>::max();

std::chrono::nanoseconds threadProcessorTime()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

QString milliseconds(std::chrono::nanoseconds duration) { return QString::number(double(duration.count()) / 1e6, 'f', 1); }

} // namespace

ZLDRecoveryKeeper::Clocks ZLDRecoveryKeeper::systemClocks() { return {threadProcessorTime, steadyNow}; }

struct ZLDRecoveryKeeper::Entry {
    const ZLDocument* identity = nullptr;
    std::weak_ptr<ZLDocument> document;
    std::optional<ZLDRecoveryCopies::Copy> copy;   // its folder, once made
    bool packageWritten = false;
    // The change count a copy holds the document at: ours, or the recovery copy it was opened from.
    std::uint64_t heldChange = kNoChange;
    std::uint64_t seenChange = kNoChange;   // at the last look
    int looksWhileChanging = 0;
    bool resting = false;   // no change since the look before the last
    // The snapshot being taken, a part at a time; its parts' cost in main-thread processor time.
    std::unique_ptr<ZLDRecoverySnapshot> taking;
    // The elements' and timelines' texts of the last copy written, for the next (used by the writes alone).
    std::shared_ptr<ZLDRecoverySnapshot::KeptTexts> keptTexts = std::make_shared<ZLDRecoverySnapshot::KeptTexts>();
    bool takingWhole = false;   // in one part, because changes kept coming between parts
    bool lastSnapshotWhole = false;
    std::chrono::nanoseconds longestPart {0};
    std::chrono::nanoseconds allParts {0};
    int parts = 0;
    // All the parts of the last snapshot taken, and of the one before it when both were taken
    // whole; whether the one after it was given up on because the document kept changing between
    // parts.
    std::optional<std::chrono::nanoseconds> lastSnapshotParts;
    std::optional<std::chrono::nanoseconds> wholeSnapshotBefore;
    // What the next whole snapshot is judged by: the cheaper of the last two whole ones. The same
    // reading takes many times as long now and then on a loaded machine; trusting one such reading
    // would take no whole snapshot again, and those in parts give up for as long as the changes go on.
    std::optional<std::chrono::nanoseconds> wholeSnapshotCost() const
    {
        if (lastSnapshotParts && wholeSnapshotBefore)
            return std::min(*lastSnapshotParts, *wholeSnapshotBefore);
        return lastSnapshotParts;
    }
    bool gaveUp = false;
    // The main-thread processor time of the longest part of the last snapshot, and when it ended.
    std::chrono::nanoseconds snapshotCost {0};
    std::optional<std::chrono::nanoseconds> snapshotEnded;
    int writes = 0;   // queued or being written
    std::uint64_t queuedChange = kNoChange;   // the change the last write queued holds
    bool writing() const { return writes > 0; }
    bool closed = false;
    QString lastFailure;
    QStringList toldLeftOut;   // the files its copy left out, as last told on the console
    // Set, on the saving thread, once a save moved the copy aside (copyMoverFor).
    std::shared_ptr<std::atomic<bool>> copyMovedAside;
    bool isCopyMovedAside() const { return copyMovedAside && copyMovedAside->load(); }
};

ZLDRecoveryKeeper::ZLDRecoveryKeeper(QObject* parent)
    : QObject(parent)
    , m_writer(std::make_unique<platform::dispatch::SerialQueue>(QStringLiteral("recovery copies")))
    , m_clocks(systemClocks())
{
    connect(&m_timer, &QTimer::timeout, this, &ZLDRecoveryKeeper::lookAtDocuments);
    // A part per turn: the events that came meanwhile are handled between parts.
    m_partTimer.setSingleShot(true);
    m_partTimer.setInterval(0);
    connect(&m_partTimer, &QTimer::timeout, this, &ZLDRecoveryKeeper::takeNextPart);
}

ZLDRecoveryKeeper::~ZLDRecoveryKeeper()
{
    m_timer.stop();
    m_partTimer.stop();
    m_writer.reset();   // waits for the write in progress
    if (!m_keptForNextLaunch) {
        takeEndedWrites();
        for (Entry& entry : m_entries)
            discardEntryCopy(entry);
    }
}

void ZLDRecoveryKeeper::start(std::chrono::milliseconds interval)
{
    m_keptForNextLaunch = false;
    m_timer.start(interval);
}

void ZLDRecoveryKeeper::stop()
{
    m_timer.stop();
    m_partTimer.stop();
}

ZLDRecoveryKeeper::Entry* ZLDRecoveryKeeper::entryOf(const ZLDocument* document)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [document](const Entry& entry) {
        return entry.identity == document && !entry.closed;
    });
    return found == m_entries.end() ? nullptr : &*found;
}

ZLDRecoveryKeeper::Entry& ZLDRecoveryKeeper::entryFor(const std::shared_ptr<ZLDocument>& document)
{
    if (Entry* entry = entryOf(document.get()))
        return *entry;
    Entry entry;
    entry.identity = document.get();
    entry.document = document;
    // A document opened from a recovery copy is held by that copy until it changes: as it was
    // opened, not as it is at this first look (an edit made meanwhile is in no copy yet).
    if (const auto held = ZLDocumentController::shared().changeHeldByRecoveryCopy(document))
        entry.heldChange = *held;
    m_entries.push_back(std::move(entry));
    return m_entries.back();
}

void ZLDRecoveryKeeper::lookAtDocuments()
{
    // A save is writing a document's tree: nothing else reads it meanwhile.
    if (platform::dispatch::MainQueueHold::isHolding()) {
        trace(QStringLiteral("look skipped: a save holds the main thread"));
        return;
    }
    takeEndedWrites();
    dropClosedDocuments();
    for (const std::shared_ptr<ZLDocument>& document : ZLDocumentController::shared().documents()) {
        Entry& entry = entryFor(document);
        // A save moved its copy aside and then failed: a new copy is made in a folder of its own.
        if (entry.isCopyMovedAside() && !entry.writing())
            discardEntryCopy(entry);
        if (!document->isDocumentEdited()) {
            // Saved, or undone back to what its package holds: nothing to keep.
            entry.taking.reset();
            if (!entry.writing())
                discardEntryCopy(entry);
            entry.seenChange = document->changeCount();
            continue;
        }
        // The looks while a copy is taken or written count too: changes that keep coming are
        // copied again a few looks after the last copy's moment, not a few looks after its write.
        noteChanges(entry, *document);
        QString whyNot = entry.writing() ? QStringLiteral("a copy is being written")
            : entry.taking               ? QStringLiteral("a snapshot is being taken")
                                         : QString();
        const bool due = whyNot.isEmpty() && needsCopy(entry, *document, &whyNot);
        traceLook(entry, *document, due ? QStringLiteral("copy due") : whyNot);
        if (due)
            startSnapshot(entry, document);
    }
    if (isTakingSnapshot())
        m_partTimer.start();
}

bool ZLDRecoveryKeeper::isTakingSnapshot() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.taking != nullptr; });
}

void ZLDRecoveryKeeper::dropClosedDocuments()
{
    const auto& open = ZLDocumentController::shared().documents();
    for (Entry& entry : m_entries) {
        const std::shared_ptr<ZLDocument> document = entry.document.lock();
        if (!document || std::find(open.begin(), open.end(), document) == open.end()) {
            entry.closed = true;
            entry.taking.reset();
        }
    }
    // A copy being written goes once its write has ended.
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->closed && !entry->writing()) {
            discardEntryCopy(*entry);
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
}

void ZLDRecoveryKeeper::noteChanges(Entry& entry, const ZLDocument& document)
{
    const std::uint64_t now = document.changeCount();
    entry.resting = now == entry.seenChange;
    entry.seenChange = now;
    if (!entry.resting && now != entry.heldChange)
        ++entry.looksWhileChanging;
}

// Whether a copy is due: the document changed since a copy held it, and its changes rest since
// the last look (or kept coming for a few looks). A document whose snapshot had a costly part
// waits for its changes to rest, and for the pause after its last snapshot.
bool ZLDRecoveryKeeper::needsCopy(Entry& entry, const ZLDocument& document, QString* whyNot)
{
    if (document.changeCount() == entry.heldChange) {
        *whyNot = QStringLiteral("the copy holds it");
        return false;
    }
    const bool costly = entry.snapshotCost > m_snapshotBudget;
    // One given up on because the changes kept coming between its parts is taken again (whole) at
    // once: waiting for more looks would not make them stop.
    if (!entry.resting && (costly || (!entry.gaveUp && entry.looksWhileChanging <= kLooksWhileChanging))) {
        *whyNot = costly ? QStringLiteral("costly (a part of %1 ms): waits for the changes to rest").arg(milliseconds(entry.snapshotCost))
                         : QStringLiteral("the changes go on");
        return false;
    }
    if (costly && entry.snapshotEnded
        && m_clocks.now() - *entry.snapshotEnded < std::max<std::chrono::nanoseconds>(kPauseAfterCostlySnapshot, 100 * entry.snapshotCost)) {
        *whyNot = QStringLiteral("costly (a part of %1 ms): the pause after it goes on").arg(milliseconds(entry.snapshotCost));
        return false;
    }
    entry.looksWhileChanging = 0;
    return true;
}

void ZLDRecoveryKeeper::trace(const QString& line) const
{
    if (m_trace)
        m_trace(line);
}

void ZLDRecoveryKeeper::traceLook(const Entry& entry, const ZLDocument& document, const QString& decision) const
{
    if (!m_trace)
        return;
    const auto change = [](std::uint64_t count) { return count == kNoChange ? QStringLiteral("none") : QString::number(count); };
    trace(QStringLiteral("look: change %1, the copy holds %2, %3 (%4 looks), %5")
              .arg(change(document.changeCount()), change(entry.heldChange), entry.resting ? QStringLiteral("resting") : QStringLiteral("changing"))
              .arg(entry.looksWhileChanging)
              .arg(decision));
}

void ZLDRecoveryKeeper::startSnapshot(Entry& entry, const std::shared_ptr<ZLDocument>& document)
{
    if (!entry.copy) {
        entry.copy = ZLDRecoveryCopies::makeFolderFor(document);
        if (!entry.copy) {
            trace(QStringLiteral("no folder for a copy could be made"));
            return;
        }
        trace(QStringLiteral("copy folder made: %1").arg(entry.copy->folder));
    }
    // Changes that keep coming (a drag, a copy due while they have not rested) would start a
    // snapshot in parts again and again until it gives up, seconds later: a snapshot whose parts
    // all took less than a stall the user would feel is then taken in one go, and so is one never
    // completed yet (its cost, once known, paces the copies after it). Only changes that rest let
    // the parts complete. A document whose whole snapshot costs about the budget stays taken whole
    // up to twice it, judged by the cheaper of its last two whole readings: how long the same
    // reading takes varies with the machine's load, and a snapshot never taken again would let the
    // changes go uncopied for as long as they keep coming.
    const std::chrono::nanoseconds wholeBudget = entry.lastSnapshotWhole ? 2 * m_snapshotBudget : m_snapshotBudget;
    const std::optional<std::chrono::nanoseconds> wholeCost = entry.wholeSnapshotCost();
    const bool whole = (entry.gaveUp || !entry.resting) && (!wholeCost || *wholeCost <= wholeBudget);
    entry.taking = std::make_unique<ZLDRecoverySnapshot>(document, whole ? std::numeric_limits<int64_t>::max() : m_elementsPerPart, entry.keptTexts);
    entry.takingWhole = whole;
    entry.longestPart = std::chrono::nanoseconds(0);
    entry.allParts = std::chrono::nanoseconds(0);
    entry.parts = 0;
    trace(QStringLiteral("snapshot of change %1 begun %2 (the last given up on: %3, the changes go on: %4, a whole one costs %5 ms)")
              .arg(document->changeCount())
              .arg(whole ? QStringLiteral("whole") : QStringLiteral("in parts"))
              .arg(entry.gaveUp)
              .arg(!entry.resting)
              .arg(wholeCost ? milliseconds(*wholeCost) : QStringLiteral("unknown")));
    takePartOf(entry, *document);
}

void ZLDRecoveryKeeper::takeNextPart()
{
    // A save is writing a document's tree: the parts go on after it.
    if (platform::dispatch::MainQueueHold::isHolding())
        return;
    // One part of one document per turn, each document's snapshot to its end in turn.
    const auto taking = std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.taking != nullptr; });
    if (taking == m_entries.end())
        return;
    if (const std::shared_ptr<ZLDocument> document = taking->document.lock(); document && !taking->closed)
        takePartOf(*taking, *document);
    else
        taking->taking.reset();
    if (isTakingSnapshot())
        m_partTimer.start();
}

void ZLDRecoveryKeeper::takePartOf(Entry& entry, const ZLDocument& document)
{
    ZLDRecoverySnapshot::Progress progress = ZLDRecoverySnapshot::Progress::GaveUp;
    // Processor time, not wall time: a busy machine or a slow disk that makes the part wait
    // makes it no more of a burden on the main thread.
    const std::chrono::nanoseconds started = m_clocks.mainThreadProcessorTime();
    try {
        progress = entry.taking->takeNextPart();
    } catch (const std::exception& failure) {
        entry.taking.reset();
        const QString reason = QString::fromUtf8(failure.what());
        trace(QStringLiteral("snapshot failed: %1").arg(reason));
        if (reason != entry.lastFailure)
            platform::console::print(QStringLiteral("ERROR: The recovery copy of %1 could not be taken: %2").arg(document.projectName(), reason));
        entry.lastFailure = reason;
        return;
    }
    const std::chrono::nanoseconds cost = m_clocks.mainThreadProcessorTime() - started;
    entry.longestPart = std::max(entry.longestPart, cost);
    entry.allParts += cost;
    ++entry.parts;
    switch (progress) {
    case ZLDRecoverySnapshot::Progress::Taking:
        m_partTimer.start();
        return;
    case ZLDRecoverySnapshot::Progress::GaveUp:
        // It kept changing: a later look takes it again.
        trace(QStringLiteral("snapshot given up on after %1 parts, %2 restarts, %3 ms (longest part %4 ms)")
                  .arg(entry.parts)
                  .arg(entry.taking->restarts())
                  .arg(milliseconds(entry.allParts), milliseconds(entry.longestPart)));
        entry.taking.reset();
        entry.gaveUp = true;
        return;
    case ZLDRecoverySnapshot::Progress::Complete:
        // A snapshot taken whole because the changes kept coming is one part by choice: what it
        // cost altogether decides whether the next is taken whole too (lastSnapshotParts), while
        // the longest part of one read in parts still says whether the document is costly.
        // Counting it as a part would stop copies until the changes rest, however long they go on.
        if (!entry.takingWhole)
            entry.snapshotCost = entry.longestPart;
        entry.wholeSnapshotBefore = entry.takingWhole && entry.lastSnapshotWhole ? entry.lastSnapshotParts : std::nullopt;
        entry.lastSnapshotParts = entry.allParts;
        entry.lastSnapshotWhole = entry.takingWhole;
        entry.gaveUp = false;
        entry.snapshotEnded = m_clocks.now();
        trace(QStringLiteral("snapshot of change %1 complete after %2 parts, %3 restarts, %4 ms (longest part %5 ms)%6")
                  .arg(entry.taking->change())
                  .arg(entry.parts)
                  .arg(entry.taking->restarts())
                  .arg(milliseconds(entry.allParts), milliseconds(entry.longestPart))
                  .arg(entry.takingWhole ? QStringLiteral(", whole") : QString()));
        startWrite(entry);
        return;
    }
}

void ZLDRecoveryKeeper::startWrite(Entry& entry)
{
    ++entry.writes;
    const ZLDRecoveryCopies::Copy copy = *entry.copy;
    const ZLDocument* identity = entry.identity;
    const std::uint64_t change = entry.taking->change();
    entry.queuedChange = change;
    std::shared_ptr<ZLDRecoverySnapshot> snapshot(std::move(entry.taking));
    // A recovered document's copy it was opened from is withdrawn as soon as the newer copy is in
    // place, on the writer's thread: a kill before the main thread hears of the write would
    // otherwise find both on offer.
    const std::shared_ptr<ZLDocument> document = entry.document.lock();
    const QString supersededCopy = document ? ZLDocumentController::shared().recoveryCopyFolderOf(document) : QString();
    QPointer<ZLDRecoveryKeeper> self(this);
    {
        const std::lock_guard lock(m_queuedMutex);
        ++m_queuedWrites;
    }
    m_writer->async([this, self, copy, snapshot = std::move(snapshot), identity, change, supersededCopy, trace = m_trace]() mutable {
        EndedWrite ended {identity, change, {}, {}};
        const auto begun = std::chrono::steady_clock::now();
        const std::chrono::nanoseconds processorAtBegin = threadProcessorTime();
        std::chrono::nanoseconds encoding {0};
        if (trace)
            trace(QStringLiteral("write of change %1 begun").arg(change));
        try {
            const std::shared_ptr<platform::FileWrapper> package = snapshot->package();
            encoding = std::chrono::steady_clock::now() - begun;
            ended.leftOut = ZLDRecoveryCopies::writePackage(copy, *package, snapshot->leftOut());
            if (!supersededCopy.isEmpty())
                ZLDRecoveryCopies::withdraw(supersededCopy);
        } catch (const std::exception& failure) {
            ended.failure = QString::fromUtf8(failure.what());
        }
        if (trace)
            trace(QStringLiteral("write of change %1 ended after %2 ms (%3 ms making the package, %4 ms of its thread's processor time)%5")
                      .arg(change)
                      .arg(milliseconds(std::chrono::steady_clock::now() - begun), milliseconds(encoding),
                           milliseconds(threadProcessorTime() - processorAtBegin))
                      .arg(ended.failure.isEmpty() ? QString() : QStringLiteral(", failed: ") + ended.failure));
        // Its files and stored forms are let go here, off the main thread.
        snapshot.reset();
        {
            const std::lock_guard lock(m_endedMutex);
            m_ended.push_back(std::move(ended));
        }
        {
            const std::lock_guard lock(m_queuedMutex);
            --m_queuedWrites;
        }
        m_queuedChanged.notify_all();
        platform::dispatch::mainAsync([self] {
            if (self)
                self->takeEndedWrites();
        });
    });
}

void ZLDRecoveryKeeper::takeEndedWrites()
{
    std::vector<EndedWrite> ended;
    {
        const std::lock_guard lock(m_endedMutex);
        ended.swap(m_ended);
    }
    for (const EndedWrite& write : ended) {
        const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&write](const Entry& e) {
            return e.identity == write.document && e.writing();
        });
        if (entry == m_entries.end())
            continue;
        --entry->writes;
        if (write.failure.isEmpty()) {
            trace(QStringLiteral("the copy holds change %1").arg(write.change));
            entry->packageWritten = true;
            entry->heldChange = write.change;
            // A recovered document's newer copy is the one to offer: the copy it was opened from
            // would offer its edits twice.
            if (const std::shared_ptr<ZLDocument> document = entry->document.lock())
                ZLDocumentController::shared().withdrawRecoveryCopyOf(document);
            entry->lastFailure.clear();
            tellLeftOutFiles(*entry, write.leftOut);
        } else if (write.failure != entry->lastFailure && !entry->isCopyMovedAside()) {
            const std::shared_ptr<ZLDocument> document = entry->document.lock();
            platform::console::print(QStringLiteral("ERROR: The recovery copy of %1 could not be written: %2")
                                         .arg(document ? document->projectName() : entry->copy->name(), write.failure));
            entry->lastFailure = write.failure;
        }
    }
}

// Told once for each change of what the copy leaves out, not at every copy.
void ZLDRecoveryKeeper::tellLeftOutFiles(Entry& entry, const QStringList& leftOut)
{
    if (leftOut == entry.toldLeftOut)
        return;
    entry.toldLeftOut = leftOut;
    const std::shared_ptr<ZLDocument> document = entry.document.lock();
    ZLDRecoveryCopies::reportLeftOutFiles(document ? document->projectName() : entry.copy->name(), leftOut);
}

void ZLDRecoveryKeeper::waitForWrites()
{
    waitUntilWritesEnded();
    takeEndedWrites();
}

void ZLDRecoveryKeeper::waitUntilWritesEnded() { m_writer->sync([] {}); }

bool ZLDRecoveryKeeper::waitForQueuedWritesOffMainThread(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_queuedMutex);
    return m_queuedChanged.wait_for(lock, limit, [this] { return m_queuedWrites == 0; });
}

void ZLDRecoveryKeeper::discardEntryCopy(Entry& entry)
{
    entry.taking.reset();
    entry.copyMovedAside.reset();
    if (entry.copy) {
        trace(QStringLiteral("copy removed: %1").arg(entry.copy->folder));
        ZLDRecoveryCopies::discard(*entry.copy);
    }
    entry.copy.reset();
    entry.packageWritten = false;
    if (!entry.closed) {
        if (const std::shared_ptr<ZLDocument> document = entry.document.lock(); document && !document->isDocumentEdited())
            entry.heldChange = document->changeCount();
    }
}

bool ZLDRecoveryKeeper::writeFinalCopy(const std::shared_ptr<ZLDocument>& document)
{
    waitForWrites();
    Entry& entry = entryFor(document);
    // Taken whole now, whatever it costs: the process is ending.
    entry.taking.reset();
    if (entry.copy && entry.packageWritten) {
        if (entry.heldChange != document->changeCount()) {
            try {
                QStringList leftOut;
                const std::shared_ptr<platform::FileWrapper> snapshot = ZLDRecoveryCopies::snapshotOf(document, &leftOut);
                tellLeftOutFiles(entry, ZLDRecoveryCopies::writePackage(*entry.copy, *snapshot, leftOut));
                entry.heldChange = document->changeCount();
            } catch (const std::exception& failure) {
                // The copy kept stays (it holds the changes up to a moment ago) unless a whole new
                // one can be written.
                platform::console::print(QStringLiteral("ERROR: The recovery copy of %1 could not be made current: %2")
                                             .arg(document->projectName(), QString::fromUtf8(failure.what())));
                if (!ZLDRecoveryCopies::writeCopy(document))
                    return true;
                discardEntryCopy(entry);
                return true;
            }
        }
        platform::console::print(QStringLiteral("Kept the unsaved changes of %1 in %2").arg(document->projectName(), entry.copy->package));
        return true;
    }
    // No copy of ours yet: a whole new one, in the first place that takes it.
    discardEntryCopy(entry);
    return ZLDRecoveryCopies::writeCopy(document).has_value();
}

void ZLDRecoveryKeeper::copyEditedDocumentsNow()
{
    // Not while stopped (quitting), nor while a save is writing a document's tree: nothing else
    // reads it meanwhile.
    if (!m_timer.isActive() || platform::dispatch::MainQueueHold::isHolding())
        return;
    takeEndedWrites();
    dropClosedDocuments();
    for (const std::shared_ptr<ZLDocument>& document : ZLDocumentController::shared().documents()) {
        if (!document->isDocumentEdited())
            continue;
        Entry& entry = entryFor(document);
        if (entry.heldChange == document->changeCount() || (entry.writing() && entry.queuedChange == document->changeCount()))
            continue;
        if (!entry.copy && !(entry.copy = ZLDRecoveryCopies::makeFolderFor(document)))
            continue;
        // Taken whole, in this turn: the work that follows holds the main thread for long. What
        // that costs once does not pace the copies that follow.
        trace(QStringLiteral("change %1 taken whole at once: long work follows").arg(document->changeCount()));
        const auto cost = std::make_tuple(entry.snapshotCost, entry.snapshotEnded, entry.lastSnapshotParts, entry.wholeSnapshotBefore);
        entry.taking = std::make_unique<ZLDRecoverySnapshot>(document, std::numeric_limits<int64_t>::max(), entry.keptTexts);
        entry.takingWhole = entry.lastSnapshotWhole;
        entry.longestPart = std::chrono::nanoseconds(0);
        entry.allParts = std::chrono::nanoseconds(0);
        entry.parts = 0;
        takePartOf(entry, *document);
        std::tie(entry.snapshotCost, entry.snapshotEnded, entry.lastSnapshotParts, entry.wholeSnapshotBefore) = cost;
    }
}

void ZLDRecoveryKeeper::discardCopyOf(const std::shared_ptr<ZLDocument>& document)
{
    waitForWrites();
    if (Entry* entry = entryOf(document.get()))
        discardEntryCopy(*entry);
}

std::function<void()> ZLDRecoveryKeeper::copyMoverFor(const std::shared_ptr<ZLDocument>& document)
{
    Entry* entry = entryOf(document.get());
    if (!entry || !entry->copy)
        return {};
    entry->copyMovedAside = std::make_shared<std::atomic<bool>>(false);
    return [folder = entry->copy->folder, moved = entry->copyMovedAside] {
        ZLDRecoveryCopies::moveAside(folder);
        moved->store(true);
    };
}

void ZLDRecoveryKeeper::keepCopiesForNextLaunch()
{
    stop();
    waitForWrites();
    m_keptForNextLaunch = true;
    m_entries.clear();
}

void ZLDRecoveryKeeper::discardAllCopies()
{
    stop();
    waitForWrites();
    for (Entry& entry : m_entries)
        discardEntryCopy(entry);
    m_entries.clear();
}

std::optional<ZLDRecoveryCopies::Copy> ZLDRecoveryKeeper::copyOf(const std::shared_ptr<ZLDocument>& document) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&document](const Entry& entry) {
        return entry.identity == document.get() && !entry.closed;
    });
    if (found == m_entries.end() || !found->packageWritten)
        return std::nullopt;
    return found->copy;
}
