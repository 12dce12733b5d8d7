/*
 * Checks, after the application has been launched again, that the launch dealt properly with what
 * the process before it left: saved packages, recovery copies and temporary files. The launch's
 * alerts and its question are noted first, because run() judges the offer and the leftovers by
 * them. run() then reads the packages back, compares the recovered documents with the moments
 * recorded by the process before, and looks through the folders for files of ended processes.
 * Contents are compared as model text, byte for byte, and each mismatch goes to
 * SessionPlayer::fail.
 */
#include "fuzz/session/RelaunchCheck.h"

#include "fuzz/session/SessionPlayer.h"
#include "fuzz/session/SessionRecords.h"

#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ExportLeftovers.h"
#include "platform/foundation/PackageSiblings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace sessionfuzz {
namespace {

using Entry = SessionRecords::Entry;
using Kind = SessionRecords::Kind;

// A process of an earlier launch that has ended.
bool isEndedProcess(qint64 pid)
{
    // A name whose number does not convert yields 0, which the first test turns away. This
    // process's own files are in use, so they never count as left behind.
    return pid > 0 && pid != qint64(::getpid()) && platform::packagesiblings::processIsGone(pid_t(pid));
}

// The entries of `folder` (hidden ones too) whose name `pattern` matches with the writer's
// process id as its first capture, written by processes that have ended.
QStringList entriesOfEndedProcesses(const QString& folder, const QRegularExpression& pattern)
{
    // The pattern must capture the process id first, because only captured(1) is read.
    // QDir::System also brings in links whose target is gone. Full paths are returned, so that
    // failures can print them as they are.
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const auto match = pattern.match(name);
        if (match.hasMatch() && isEndedProcess(match.captured(1).toLongLong()))
            found << QDir(folder).filePath(name);
    }
    return found;
}

// A recovered document as the checks need it. The title stays empty when the document has no
// window, which then fails the title check in checkOffer().
struct Recovered {
    QString name;
    QString title;
    QByteArray model;
};

std::vector<Recovered> recoveredDocuments()
{
    std::vector<Recovered> recovered;
    ZLDocumentController& documents = ZLDocumentController::shared();
    for (const std::shared_ptr<ZLDocument>& document : documents.documents()) {
        if (!documents.isRecoveredDocument(document))
            continue;
        ZLDWindowController* wc = documents.windowControllerOf(document);
        recovered.push_back({document->projectName(), wc ? wc->displayName() : QString(), SessionPlayer::modelText(*document)});
    }
    return recovered;
}

// The name of the copy an alert says could not be opened (it is kept, and offered again as it was).
QString unopenedCopyName(const QString& message)
{
    static const QRegularExpression unopened(QStringLiteral("^The recovered copy of “(.*)” could not be opened\\.$"));
    // Without a match captured(1) is empty, and callers take empty to mean "some other alert". The
    // greedy group runs to the last closing quote that fits, so a name with quotes of its own
    // comes out whole.
    return unopened.match(message).captured(1);
}

QStringList unopenedCopies(const std::vector<Entry>& entries)
{
    QStringList names;
    // These are alerts the process before recorded itself: a copy it could not open was still
    // there for this launch to offer.
    for (const Entry& entry : entries)
        if (entry.kind == Kind::Alert && !unopenedCopyName(entry.name).isEmpty())
            names << unopenedCopyName(entry.name);
    return names;
}

// The recorded moment nearest to a copy that matches none, with every line that differs: where
// the copy's contents came from shows in them.
QString closestMoment(const std::vector<Entry>& entries, const std::optional<SessionRecords::End>& end, const QByteArray& model)
{
    const Entry* closest = nullptr;
    qsizetype fewest = 0;
    for (const Entry& entry : entries) {
        if (entry.kind != Kind::State)
            continue;
        const qsizetype count = SessionPlayer::differingLineCount(entry.model, model);
        // On a tie the later moment wins: with 5, 3 and 3 differing lines the third entry is
        // reported.
        if (!closest || count <= fewest) {
            closest = &entry;
            fewest = count;
        }
    }
    if (!closest)
        return {};
    return QStringLiteral("\n  nearest moment: document %1 \"%2\" (%3), %4 ms before the end, %5 lines apart:")
               .arg(closest->document)
               .arg(closest->name, closest->edited ? QStringLiteral("edited") : QStringLiteral("saved"))
               .arg(end ? QString::number(end->time - closest->time) : QStringLiteral("?"))
               .arg(fewest)
        + SessionPlayer::differences(closest->model, model, 20);
}

} // namespace

RelaunchCheck::RelaunchCheck(SessionRecords& records, QString work)
    : m_records(records)
    , m_work(std::move(work))
{
}

void RelaunchCheck::noteLaunchAlert(const QString& message)
{
    // Collected over the whole launch; checkOffer() and checkLeftovers() both allow for copies
    // named here.
    if (!unopenedCopyName(message).isEmpty())
        m_unopened << unopenedCopyName(message);
}

void RelaunchCheck::noteLaunchQuestion(const QString& informativeText, const QString& answer)
{
    // A second question replaces the text and the answer of the first.
    m_asked = true;
    m_question = informativeText;
    m_answer = answer;
}

void RelaunchCheck::run()
{
    // The leftovers come last because that check may wait with the event loop running, while
    // checkOffer() should see the recovered documents as the launch left them.
    checkSavedPackages();
    checkOffer();
    checkLeftovers();
}

// Each package a save finished holds that save or one begun after it; from now on it is taken as
// finished with what it holds.
void RelaunchCheck::checkSavedPackages()
{
    // Each package is taken by value, changed here and handed back through storePackage() at the
    // end of the round.
    for (SessionRecords::Package package : m_records.packages()) {
        // A package that no save has finished may be missing: its first save was cut short before
        // the package was in place.
        if (!QFileInfo(package.path).isDir()) {
            if (package.finished)
                SessionPlayer::fail(QStringLiteral("a saved package is gone after the relaunch"), package.path);
            continue;
        }
        const auto stored = ZLDocument::create();
        try {
            stored->readFromURL(package.path, ZLDocumentController::documentTypeName());
        } catch (const std::exception& failure) {
            SessionPlayer::fail(QStringLiteral("a saved package cannot be read after the relaunch"),
                                package.path + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
        }
        const QByteArray held = SessionPlayer::modelText(*stored);
        stored->close();
        // With A finished and B and C begun, holding A, B or C is right and D is a failure.
        // Without a finished save the first comparison is always unequal, so only the begun ones
        // count.
        if (held != package.finished && !package.begun.contains(held))
            SessionPlayer::fail(QStringLiteral("a saved package holds none of its saves after the relaunch"),
                                package.path
                                    + SessionPlayer::differences(package.finished.value_or(package.begun.value(package.begun.size() - 1)), held));
        package.finished = held;
        package.begun.clear();
        // Only what was found on disk counts from here on: had B replaced A, finding A at a later
        // relaunch would be a failure.
        m_records.storePackage(package);
    }
}

void RelaunchCheck::checkOffer()
{
    const std::vector<Entry> entries = m_records.previousEntries();
    const std::optional<SessionRecords::End> end = m_records.previousEnd();
    const QStringList unopened = unopenedCopies(entries) + m_unopened;
    if (end && end->how == u"quit") {
        // After a quit there should be nothing to offer, except a copy that could not be opened
        // earlier and was therefore kept.
        if (m_asked && unopened.isEmpty())
            SessionPlayer::fail(QStringLiteral("the launch offered kept changes after the application had quit"), m_question);
        return;
    }
    const std::vector<Recovered> recovered = recoveredDocuments();
    std::printf("fuzz relaunch: the process before ended by %s; the launch %s\n", end ? qPrintable(end->how) : "itself",
                m_asked ? qPrintable(QStringLiteral("offered kept changes: ") + m_answer) : "offered nothing");
    std::fflush(stdout);
    // Each recovered document holds an edited moment of documents of the process before.
    std::vector<QSet<int>> holders;
    for (const Recovered& copy : recovered) {
        // Ids of the documents that had exactly this content while edited. There can be several:
        // if documents 3 and 5 held the same text, the copy is put down to both.
        QSet<int> documents;
        bool named = false;
        const Entry* latestOfName = nullptr;
        bool savedState = false;
        const Entry* lastMoment = nullptr;
        for (const Entry& entry : entries) {
            if (entry.kind != Kind::State)
                continue;
            // Serves the failure message only: the last state under the copy's name is what its
            // contents are compared with there.
            if (entry.name == copy.name)
                latestOfName = &entry;
            if (entry.model != copy.model)
                continue;
            // A saved moment does not justify a copy, since its edits are in the package already.
            // It only changes the wording of the failure below.
            if (!entry.edited) {
                savedState = true;
                continue;
            }
            documents.insert(entry.document);
            lastMoment = &entry;
            named = named || entry.name == copy.name;
        }
        holders.push_back(documents);
        std::printf("fuzz relaunch: recovered \"%s\" holds a moment of %lld document(s) of the process before (%s ms before its end)\n",
                    copy.name.toUtf8().constData(), static_cast<long long>(documents.size()),
                    end && lastMoment ? qPrintable(QString::number(end->time - lastMoment->time)) : "?");
        // Such a copy may be older than the process before, so that process's entries need not
        // hold its contents or its name.
        if (unopened.contains(copy.name))
            continue;
        if (documents.isEmpty())
            SessionPlayer::fail(savedState ? QStringLiteral("a recovered document holds edits that were all saved")
                                           : QStringLiteral("a recovered document holds no moment of the edits before the end"),
                                QStringLiteral("\"%1\"").arg(copy.name)
                                    + (latestOfName ? SessionPlayer::differences(latestOfName->model, copy.model) : QStringLiteral(": no document had that name"))
                                    + closestMoment(entries, end, copy.model));
        if (!named)
            SessionPlayer::fail(QStringLiteral("a recovered document lost its name"),
                                QStringLiteral("\"%1\" holds a moment of a document of another name").arg(copy.name));
        if (copy.title != copy.name + QStringLiteral(" (Recovered)"))
            SessionPlayer::fail(QStringLiteral("a recovered window lost its document's name"),
                                QStringLiteral("\"%1\" titled \"%2\"").arg(copy.name, copy.title));
    }
    // No document of the process before is offered twice.
    QHash<int, int> offers;
    // Only copies that point to a single document are counted, as the others could belong to
    // either. Holders {3}, {3, 5} and {3} fail at the last one, the second certain offer of
    // document 3.
    for (const QSet<int>& documents : holders)
        if (documents.size() == 1 && ++offers[*documents.begin()] > 1)
            SessionPlayer::fail(QStringLiteral("a document's edits were offered twice"),
                                QStringLiteral("document %1 of the process before").arg(*documents.begin()));
    if (!end || (end->how != u"signal" && end->how != u"kill"))
        return;
    // Says how far back a copy may lie. If the end were at 20000 and the bound 5000, a kill would
    // be judged from 15000 on and a signal from 20000.
    const bool killed = end->how == u"kill";
    // A signal keeps each edited document as it was; background copies lag behind by their pacing.
    const qint64 from = killed ? end->time - kKillCopyBoundMs : end->time;
    bool asked = false;
    QMap<int, std::vector<const Entry*>> byDocument;
    for (const Entry& entry : entries) {
        // Entries with a negative document belong to none and are left out of the histories, but
        // their alerts still count below. The pointers lead into `entries`, which must stay
        // unchanged while they are used.
        if (entry.document >= 0)
            byDocument[entry.document].push_back(&entry);
        asked = asked || (entry.kind == Kind::Alert && entry.time > from);
    }
    for (auto it = byDocument.cbegin(); it != byDocument.cend(); ++it) {
        const std::vector<const Entry*>& history = it.value();
        // The state the document was in at `from`: the last one recorded up to then. A document
        // without one appeared later, and nothing is asked of it.
        const Entry* atStart = nullptr;
        for (const Entry* entry : history)
            if (entry->kind == Kind::State && entry->time <= from)
                atStart = entry;
        if (!atStart)
            continue;
        bool editedThroughout = true;
        bool savedThroughout = true;
        bool small = true;
        bool decided = false;   // saved, being saved or closed since
        // Goes from that state to the end of the history, the state itself included. Edited and
        // then saved clears both flags, so such a document is not judged either way.
        for (auto entry = std::find(history.begin(), history.end(), atStart); entry != history.end(); ++entry) {
            if ((*entry)->kind == Kind::State) {
                editedThroughout = editedThroughout && (*entry)->edited;
                savedThroughout = savedThroughout && !(*entry)->edited;
                small = small && (*entry)->elements <= kCopyPacedElements;
            } else {
                decided = true;
            }
        }
        if (savedThroughout && !decided) {
            // Its edits were all in its package: nothing of it is offered.
            for (const QSet<int>& documents : holders)
                if (documents == QSet<int> {it.key()})
                    SessionPlayer::fail(QStringLiteral("a document whose edits were all saved was offered"), atStart->name);
            continue;
        }
        // After a kill, one alert since `from`, for whichever document, or a state above the paced
        // size lifts the demand for a recent copy. After a signal neither matters.
        if (!editedThroughout || decided || (killed && (asked || !small)))
            continue;
        const QString name = atStart->name;
        // If the answer was Open, the recovered documents themselves are examined below; otherwise
        // the question's text has to name the document in curly quotes.
        if (!m_asked || (m_answer != u"Open" && !m_question.contains(QStringLiteral("“%1”").arg(name))))
            SessionPlayer::fail(QStringLiteral("the launch did not offer the kept changes of a document"),
                                QStringLiteral("\"%1\", edited since %2 ms before the %3").arg(name).arg(end->time - atStart->time).arg(end->how));
        if (m_answer != u"Open")
            continue;
        // Any state from `atStart` on will do, whatever the copy is called. With `from` at 15000
        // and states at 9000, 12000 and 18000, a copy of either of the last two passes and one of
        // the first fails.
        bool kept = false;
        for (const Recovered& copy : recovered)
            for (auto entry = std::find(history.begin(), history.end(), atStart); entry != history.end() && !kept; ++entry)
                kept = (*entry)->kind == Kind::State && (*entry)->model == copy.model;
        const auto sameName = std::find_if(recovered.begin(), recovered.end(), [&](const Recovered& copy) { return copy.name == name; });
        if (!kept)
            SessionPlayer::fail(killed ? QStringLiteral("a recovered document is older than the copies' pacing allows")
                                       : QStringLiteral("a recovered document lacks the edits made before the signal"),
                                QStringLiteral("\"%1\" (document %2, unsaved since %3 ms before the end)").arg(name).arg(it.key()).arg(end->time - atStart->time)
                                    + SessionPlayer::differences(history.back()->kind == Kind::State ? history.back()->model : atStart->model,
                                                                                            sameName == recovered.end() ? QByteArray() : sameName->model));
    }
}

QStringList RelaunchCheck::leftovers() const
{
    // Reads the folders afresh on each call, so that checkLeftovers() can poll it until nothing is
    // found.
    QStringList found;
    // Hidden siblings of saves (their new packages, whole or not, and the packages moved aside).
    for (const QString& folder : {m_work + QStringLiteral("/projects"), m_work + QStringLiteral("/saves")}) {
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const auto sibling = platform::packagesiblings::parseSiblingName(name);
            if (sibling && isEndedProcess(sibling->pid))
                found << QDir(folder).filePath(name);
        }
    }
    // Recovery copies moved aside or left half written, and locks of copies gone.
    static const QRegularExpression removedCopy(QStringLiteral("^\\.removing-\\d{8}-\\d{6}-(\\d+)-\\d+$"));
    // The process id is the third group of digits: 00000000-000000-4711-2 gives 4711.
    static const QRegularExpression copyFolder(QStringLiteral("^\\d{8}-\\d{6}-(\\d+)-\\d+$"));
    for (const QString& place : ZLDRecoveryCopies::folders()) {
        found << entriesOfEndedProcesses(place, removedCopy);
        // Dropping the five characters of ".lock" gives the name of the copy the lock belongs to.
        // The lock is a leftover once that copy is gone, whichever process made it.
        for (const QString& name : QDir(place).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden))
            if (!QFileInfo::exists(QDir(place).filePath(name.chopped(5))))
                found << QDir(place).filePath(name);
        // A copy folder without a package inside was never completed. One that has a package is a
        // real copy, which checkLeftovers() weighs against the opened documents.
        for (const QString& copy : entriesOfEndedProcesses(place, copyFolder))
            if (QDir(copy).entryList({QStringLiteral("*.zaltro")}, QDir::Dirs).isEmpty())
                found << copy;
    }
    // What exports write outside their results.
    static const QRegularExpression exportFolder(QStringLiteral("^\\.?zaltro-export-(\\d+)-"));
    // The id stands just before the hexadecimal part: .clip.mov.4711.ab12-3f.partial gives 4711.
    static const QRegularExpression partialMovie(QStringLiteral("^\\..*\\.(\\d+)\\.[0-9a-fA-F-]+\\.partial$"));
    static const QRegularExpression delivery(QStringLiteral("^(\\d+)-"));
    // Other processes write to the temporary folder too; the test for an ended process keeps
    // running exports out of the result.
    for (const QString& folder : {QDir::tempPath(), m_work + QStringLiteral("/exports-a"), m_work + QStringLiteral("/exports-b")}) {
        found << entriesOfEndedProcesses(folder, exportFolder);
        found << entriesOfEndedProcesses(folder, partialMovie);
    }
    // Digits and a dash at the start would fit many names, recovery copies among them, so this
    // pattern is used in the records folder alone.
    found << entriesOfEndedProcesses(ExportLeftovers::recordsFolder(), delivery);
    return found;
}

// The launch removes some leftovers on a job thread: they are looked for once it has had its time.
void RelaunchCheck::checkLeftovers()
{
    QStringList left = leftovers();
    // The wait ends as soon as a look finds nothing, or after 60 seconds. Each look overwrites
    // `left`, so the failure lists what remained at the last one.
    if (!left.isEmpty() && !QTest::qWaitFor([&] { return (left = leftovers()).isEmpty(); }, 60000))
        SessionPlayer::fail(QStringLiteral("the relaunch left what the ended process left"), left.join(u' '));
    // Copies of the ended process that are still there were opened (or could not be).
    static const QRegularExpression copyFolder(QStringLiteral("^\\d{8}-\\d{6}-(\\d+)-\\d+$"));
    QStringList kept;
    for (const QString& place : ZLDRecoveryCopies::folders())
        kept << entriesOfEndedProcesses(place, copyFolder);
    const qsizetype opened = qsizetype(recoveredDocuments().size());
    // Compares numbers, not names: three copies kept with two documents opened is a failure. A
    // single unopened copy noted in this launch lifts the check, since that copy rightly stays.
    if (kept.size() > opened && m_unopened.isEmpty())
        SessionPlayer::fail(QStringLiteral("the relaunch kept copies it neither opened nor discarded"),
                            QStringLiteral("%1 opened; ").arg(opened) + kept.join(u' '));
}

} // namespace sessionfuzz
