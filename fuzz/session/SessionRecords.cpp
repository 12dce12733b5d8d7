/*
 * Keeps a journal on disk of what the open documents go through, for the next process that runs in
 * the same work folder. Each event is a numbered file under records/process/, which beginProcess
 * moves to records/previous/, where previousEntries and previousEnd read it. Package records are
 * kept apart, one file per path, and carry over from process to process. Document states are
 * compared with the last one noted, so noteDocuments can be called often and writes only on a
 * change. beginProcess has to come before the first write, as it makes the folders the others
 * write into.
 */
#include "fuzz/session/SessionRecords.h"

#include "fuzz/session/SessionPlayer.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Dispatch.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace sessionfuzz {
namespace {

// Writes the file whole under a name of its own, then puts it in place.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    // The suffix comes last, so a half-written file matches neither "*.entry" nor "*.package" and
    // the readers pass over it.
    const QString partial = path + QStringLiteral(".partial-record");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    // QFile::rename does not replace an existing file, so a path written a second time, as "end"
    // and the package records can be, needs the old file removed first.
    return QFile::rename(partial, path) || (QFile::remove(path) && QFile::rename(partial, path));
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A line in the log for each state noted, with the change count the recovery keeper's lines name
// (a copy "holds change N") and what a copy that differs mostly differs in: the canvas's size and video.
void sayState(int number, const ZLDocument& document)
{
    const auto project = document.project();
    const auto canvas = project ? project->canvas() : nullptr;
    std::printf("fuzz state: document %d \"%s\" change %llu (%s), edit %llu, canvas %s, video %s\n", number,
                document.projectName().toUtf8().constData(), static_cast<unsigned long long>(document.changeCount()),
                document.isDocumentEdited() ? "edited" : "saved", project ? static_cast<unsigned long long>(project->editStamp()) : 0ULL,
                canvas ? qPrintable(QStringLiteral("%1 x %2").arg(canvas->size().width()).arg(canvas->size().height())) : "none",
                canvas && canvas->videoIdentifier() ? qPrintable(*canvas->videoIdentifier()) : "none");
    // The process may be killed at any moment, and a line still in the stdout buffer would be lost
    // with it.
    std::fflush(stdout);
}

} // namespace

SessionRecords::SessionRecords(const QString& work)
    : m_folder(work + QStringLiteral("/records/"))
    , m_current(m_folder + QStringLiteral("process/"))
{
}

qint64 SessionRecords::now() { return QDateTime::currentMSecsSinceEpoch(); }

void SessionRecords::beginProcess()
{
    // The old folder must go first, because a directory cannot be renamed onto one that still has
    // files in it. "packages" is left out of the exchange, so what is known of a package outlives
    // the process that saved it.
    QDir(m_folder + QStringLiteral("previous")).removeRecursively();
    QDir().rename(m_current, m_folder + QStringLiteral("previous"));
    QDir().mkpath(m_current);
    QDir().mkpath(m_folder + QStringLiteral("packages"));
}

// Gives -1 for a document that noteDocuments has not met yet.
int SessionRecords::numberOf(const std::shared_ptr<ZLDocument>& document)
{
    for (const Seen& seen : m_seen)
        if (seen.document.lock() == document)
            return seen.number;
    return -1;
}

void SessionRecords::noteDocuments()
{
    // Nothing is lost by leaving here: the comparison is with the last state noted, so a later
    // call still finds the change.
    if (platform::dispatch::MainQueueHold::isHolding())
        return;
    const auto& open = ZLDocumentController::shared().documents();
    // A document counts as closed once it is destroyed or merely gone from the controller's list.
    // Its number is not given out again, so one reopened later gets a new number.
    for (auto seen = m_seen.begin(); seen != m_seen.end();) {
        const std::shared_ptr<ZLDocument> document = seen->document.lock();
        if (document && std::find(open.begin(), open.end(), document) != open.end()) {
            ++seen;
            continue;
        }
        write({Kind::Closed, now(), seen->number, seen->name, false, 0, {}});
        seen = m_seen.erase(seen);
    }
    for (const std::shared_ptr<ZLDocument>& document : open) {
        const auto project = document->project();
        if (!project)
            continue;
        auto seen = std::find_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) { return s.document.lock() == document; });
        if (seen == m_seen.end()) {
            // The null project and the all-ones change count match no real state, so the
            // comparison below fails and a first State entry is written.
            m_seen.push_back({document, m_nextNumber++, nullptr, ~std::uint64_t(0), 0, false, {}});
            seen = m_seen.end() - 1;
        }
        const bool edited = document->isDocumentEdited();
        const QString name = document->projectName();
        // The edited flag and the name are compared too, so a document that only turns from edited
        // to saved gets a new entry even if its change count stands still.
        if (seen->project == project.get() && seen->change == document->changeCount() && seen->stamp == project->editStamp()
            && seen->edited == edited && seen->name == name)
            continue;
        // Kept only to compare addresses; it does not keep the project alive.
        seen->project = project.get();
        seen->change = document->changeCount();
        seen->stamp = project->editStamp();
        seen->edited = edited;
        seen->name = name;
        const qint64 elements = project->canvas() ? qint64(project->canvas()->elementAndAllDescendants().size()) : 0;
        sayState(seen->number, *document);
        write({Kind::State, now(), seen->number, name, edited, elements, SessionPlayer::modelText(*document)});
    }
}

void SessionRecords::noteAlert(const QString& message) { write({Kind::Alert, now(), -1, message, false, 0, {}}); }

void SessionRecords::noteSaveBegun(const std::shared_ptr<ZLDocument>& document, const QString& path)
{
    // Gives the document its number and puts its present state ahead of the SaveBegun entry.
    noteDocuments();
    write({Kind::SaveBegun, now(), numberOf(document), document->projectName(), true, 0, {}});
    std::vector<Package> known = packages();
    const auto found = std::find_if(known.begin(), known.end(), [&](const Package& p) { return p.path == path; });
    // The last finished model stays beside the begun ones, since until noteSaved the package may
    // hold either. With A finished and saves begun with B and then C, the record is finished A,
    // begun B and C; noteSaved then leaves one finished model and an empty list.
    Package package = found == known.end() ? Package {path, std::nullopt, {}} : *found;
    package.begun.append(SessionPlayer::modelText(*document));
    storePackage(package);
}

void SessionRecords::notePackagesIn(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.zaltro")}, QDir::Dirs)) {
        const QString path = QDir(folder).filePath(name);
        const auto stored = ZLDocument::create();
        try {
            stored->readFromURL(path, ZLDocumentController::documentTypeName());
        } catch (const std::exception&) {
            // A package that cannot be read keeps whatever record it had.
            continue;
        }
        storePackage({path, SessionPlayer::modelText(*stored), {}});
        stored->close();
    }
}

void SessionRecords::noteSaved(const std::shared_ptr<ZLDocument>& document)
{
    const auto path = document->fileURL();
    if (!path)
        return;
    // Replaces the whole record, which drops the models of the saves begun before.
    storePackage({*path, SessionPlayer::modelText(*document), {}});
    write({Kind::Saved, now(), numberOf(document), document->projectName(), document->isDocumentEdited(), 0, {}});
    noteDocuments();
}

void SessionRecords::noteEnd(const QString& how)
{
    // Held through the write as well, so that two threads ending the process cannot interleave on
    // the file.
    const std::lock_guard lock(m_endMutex);
    // A quit after a signal is that signal's; a kill before the quit is the end.
    if (m_endFinal || (how == u"signal" && !m_end.isEmpty()))
        return;
    // Set before the quit test, so "signal" then "quit" leaves the file with the signal and its
    // time, yet closes the matter for later calls. "signal" then a kill rewrites the file with the
    // kill.
    m_endFinal = how != u"signal";
    if (how == u"quit" && m_end == u"signal")
        return;
    m_end = how;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << how << now();
    writeWhole(m_current + QStringLiteral("end"), bytes);
}

void SessionRecords::write(const Entry& entry)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // previousEntries reads these fields back in this same order and with these types; change both
    // together.
    out << int(entry.kind) << entry.time << entry.document << entry.name << entry.edited << entry.elements << qCompress(entry.model);
    // Zero-padded to eight digits, number 12 becomes "00000012.entry", so sorting by name gives
    // the order of writing.
    writeWhole(m_current + QStringLiteral("%1.entry").arg(m_nextEntry++, 8, 10, QLatin1Char('0')), bytes);
}

std::vector<SessionRecords::Entry> SessionRecords::previousEntries() const
{
    std::vector<Entry> entries;
    const QDir previous(m_folder + QStringLiteral("previous"));
    for (const QString& name : previous.entryList({QStringLiteral("*.entry")}, QDir::Files, QDir::Name)) {
        QDataStream in(readWhole(previous.filePath(name)));
        Entry entry;
        int kind = 0;
        QByteArray model;
        in >> kind >> entry.time >> entry.document >> entry.name >> entry.edited >> entry.elements >> model;
        entry.kind = Kind(kind);
        entry.model = model.isEmpty() ? QByteArray() : qUncompress(model);
        // A file that is missing or cut short sets the stream's status, and its entry is dropped
        // instead of being returned half filled.
        if (in.status() == QDataStream::Ok)
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Gives nothing when the previous process left no end record, or one that does not read whole.
std::optional<SessionRecords::End> SessionRecords::previousEnd() const
{
    const QByteArray bytes = readWhole(m_folder + QStringLiteral("previous/end"));
    if (bytes.isEmpty())
        return std::nullopt;
    QDataStream in(bytes);
    End end;
    in >> end.how >> end.time;
    return in.status() == QDataStream::Ok ? std::optional<End>(end) : std::nullopt;
}

QString SessionRecords::packageFile(const QString& path) const
{
    // A path has slashes and cannot be a file name itself; its hash can, and the same path finds
    // the same file again. The text is hashed as given, so two spellings of one path make two
    // records.
    return m_folder + QStringLiteral("packages/") + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::vector<SessionRecords::Package> SessionRecords::packages() const
{
    std::vector<Package> packages;
    const QDir folder(m_folder + QStringLiteral("packages"));
    for (const QString& name : folder.entryList({QStringLiteral("*.package")}, QDir::Files, QDir::Name)) {
        QDataStream in(readWhole(folder.filePath(name)));
        Package package;
        // Tells a package with no finished save from one whose finished model is empty, which the
        // bytes alone could not.
        bool finished = false;
        QByteArray finishedModel;
        in >> package.path >> finished >> finishedModel >> package.begun;
        if (finished)
            package.finished = finishedModel;
        if (in.status() == QDataStream::Ok)
            packages.push_back(std::move(package));
    }
    return packages;
}

void SessionRecords::storePackage(const Package& package) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // packages() reads in this order. The model's bytes are written even without a finished save,
    // so that the list after them stays in its place.
    out << package.path << package.finished.has_value() << package.finished.value_or(QByteArray()) << package.begun;
    writeWhole(packageFile(package.path) + QStringLiteral(".package"), bytes);
}

} // namespace sessionfuzz
