// The sweep of what saves killed on the way left beside a package: which copy is the newest, and
// which copies are of one line of saves, is read from the records the saves wrote. A missing
// package is put back from the newest copy; a package at its place is replaced only by a newer
// save of its own line. Copies that may be the last or the newest but cannot be placed are kept
// under names of their own; only copies the package at its place superseded, and unfinished
// writes beside a package, are removed. What saves of earlier versions left (no records) is never
// removed: put back when the package is missing, else kept.
#include "platform/foundation/PackageWriter.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/PackageSiblings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace platform {

namespace {

using packagesiblings::Role;
using packagesiblings::SaveRecord;
using packagesiblings::SiblingName;

// A sibling that a save of a process that is gone left beside a package.
struct Leftover {
    QString path;
    SiblingName name;
    std::optional<SaveRecord> record;
    qint64 changedNs = 0;   // siblings of earlier versions only: when it got its name
    bool dealtWith = false;

    // The whole new package its save wrote.
    bool isNewPackage() const
    {
        if (name.earlierForm())
            return name.role == Role::Saved;
        return record && record->saveId == name.saveId && name.role != Role::Replaced;
    }
    // The package its save found at the place and moved aside (or exchanged out of it).
    bool isOldPackage() const
    {
        if (name.earlierForm())
            return name.role == Role::Replaced;
        return name.role == Role::Replaced || (name.role == Role::Saved && !isNewPackage());
    }
    bool isUnfinished() const { return !isNewPackage() && !isOldPackage(); }
    qint64 generation() const { return record ? record->generation : 0; }
    // Newer ranks higher: what saves recorded first; siblings of earlier versions, which
    // recorded nothing, below them, a finished save above the old package it replaced.
    auto rank() const
    {
        return std::make_tuple(!name.earlierForm(), generation(), isNewPackage(), name.earlierForm() ? changedNs : 0);
    }
};

qint64 leftoverChangeTimeNs(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

QStringList siblingEntriesOf(const QDir& folder)
{
    return folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

// The leftovers of `packageName` in `folder`; of every process when `ofAnyProcess`, else only of
// processes that are gone.
std::vector<Leftover> leftoversOf(const QDir& folder, const QString& packageName, bool ofAnyProcess = false)
{
    std::vector<Leftover> found;
    for (const QString& entry : siblingEntriesOf(folder)) {
        const std::optional<SiblingName> name = packagesiblings::parseSiblingName(entry);
        if (!name || !name->belongsTo(packageName))
            continue;
        if (!ofAnyProcess && (name->pid == ::getpid() || !packagesiblings::processIsGone(name->pid)))
            continue;
        Leftover leftover;
        leftover.path = folder.filePath(entry);
        leftover.name = *name;
        if (!name->earlierForm())
            leftover.record = packagesiblings::readRecord(leftover.path);
        else
            leftover.changedNs = leftoverChangeTimeNs(leftover.path);
        found.push_back(std::move(leftover));
    }
    return found;
}

class LeftoverLock {
public:
    explicit LeftoverLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LeftoverLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LeftoverLock(const LeftoverLock&) = delete;
    LeftoverLock& operator=(const LeftoverLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// An old package moved aside by a save that then put its new package in place: the package at
// the place (or wherever the user took it since) is newer.
bool supersededOldPackage(const Leftover& leftover, const std::vector<Leftover>& all)
{
    if (!leftover.isOldPackage() || leftover.name.earlierForm())
        return false;
    if (leftover.name.role == Role::Saved)
        return true;   // exchanged: the new package went in as this one came out
    return std::none_of(all.begin(), all.end(), [&](const Leftover& other) {
        return &other != &leftover && other.name.saveId == leftover.name.saveId;
    });
}

QString whatItHolds(const Leftover& leftover)
{
    if (leftover.name.earlierForm() && leftover.name.role == Role::Saved)
        return QStringLiteral("a package that save, of an earlier version, had finished, or the package it was replacing");
    if (leftover.isNewPackage())
        return QStringLiteral("the new package that save had finished");
    if (leftover.isOldPackage())
        return QStringLiteral("the package as it was before that save");
    return QStringLiteral("what that save had written before it was interrupted; files may be missing from it");
}

// A free visible name beside `packagePath` for a copy kept: "<name> (<label>)<extension>".
QString keptCopyPath(const QString& packagePath, const QString& label)
{
    const QFileInfo package(packagePath);
    const QString name = package.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // Within the file system's 255 bytes for a name, the label and a number included.
    QString base = dot > 0 ? name.left(dot) : name;
    while (!base.isEmpty() && QFile::encodeName(base).size() + QFile::encodeName(extension).size() + label.size() + 12 > 255)
        base.chop(1);
    for (int number = 1; number < 1000; ++number) {
        const QString suffix = number == 1 ? QString() : QStringLiteral(" %1").arg(number);
        const QString candidate = package.dir().filePath(QStringLiteral("%1 (%2%3)%4").arg(base, label, suffix, extension));
        if (!packagesiblings::pathExists(candidate))
            return candidate;
    }
    return {};
}

// Moves the leftover out of the hidden name under which every sweep would meet it again.
void keepBeside(const QString& packagePath, Leftover& leftover, PackageWriter::SweepReport& report)
{
    const QString label = leftover.isNewPackage() ? QStringLiteral("saved copy")
        : leftover.isOldPackage()                 ? QStringLiteral("older copy")
                                                  : QStringLiteral("unfinished save");
    const QString kept = keptCopyPath(packagePath, label);
    const QString where = !kept.isEmpty() && packagesiblings::renameUnlessTaken(leftover.path, kept) ? kept : leftover.path;
    leftover.dealtWith = true;
    console::print(QStringLiteral("Kept %1 left by an interrupted save of \"%2\" at %3: %4")
                       .arg(leftover.path, packagePath, where, whatItHolds(leftover)));
    report.kept.push_back({packagePath, where, whatItHolds(leftover)});
}

bool exchangePaths(const QString& one, const QString& other)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(one).constData(), AT_FDCWD, QFile::encodeName(other).constData(), RENAME_EXCHANGE) == 0;
}

// The package at the place, as the sweep sees it.
struct AtPlace {
    bool there = false;
    std::optional<SaveRecord> record;
};

AtPlace packageAt(const QString& packagePath)
{
    AtPlace place;
    place.there = packagesiblings::pathExists(packagePath);
    if (place.there)
        place.record = packagesiblings::readRecord(packagePath);
    return place;
}

// Whether the package at the place came after the leftover in one line of saves: written by the
// save that left it (the old package it moved aside), or by a save that replaced the leftover's
// own package. Without records nothing is related.
bool supersededByPackageAtPlace(const Leftover& leftover, const AtPlace& place)
{
    if (!place.record || place.record->saveId.isEmpty() || leftover.name.earlierForm())
        return false;
    if (place.record->saveId == leftover.name.saveId)
        return true;
    return leftover.record && !leftover.record->saveId.isEmpty() && place.record->replacesSave == leftover.record->saveId;
}

// A finished save killed before its package went in, whose record says it replaces the very
// package at the place (its save and generation), and is newer.
bool replacesPackageAtPlace(const Leftover& leftover, const AtPlace& place)
{
    if (leftover.name.earlierForm() || !leftover.isNewPackage() || !leftover.record || !place.record)
        return false;
    const SaveRecord& record = *leftover.record;
    return !record.replacesSave.isEmpty() && record.replacesSave == place.record->saveId && record.replaces == place.record->generation
        && record.generation > place.record->generation;
}

// Of several whole copies of earlier versions, which is the newest is not recorded anywhere.
bool newestOfEarlierCopiesUnknown(const Leftover& placed, const std::vector<Leftover>& all)
{
    return placed.name.earlierForm() && std::any_of(all.begin(), all.end(), [&](const Leftover& other) {
               return &other != &placed && other.name.earlierForm() && !other.isUnfinished();
           });
}

// Puts the newest copy at `packagePath` when nothing is there.
void restoreMissing(const QString& packagePath, std::vector<Leftover>& leftovers, PackageWriter::SweepReport& report)
{
    Leftover* newest = nullptr;
    for (Leftover& leftover : leftovers) {
        const bool candidate = leftover.isNewPackage() || (leftover.isOldPackage() && !supersededOldPackage(leftover, leftovers));
        if (candidate && (!newest || leftover.rank() > newest->rank()))
            newest = &leftover;
    }
    if (!newest || !packagesiblings::renameUnlessTaken(newest->path, packagePath))
        return;
    newest->dealtWith = true;
    console::print(QStringLiteral("Put back \"%1\", which was missing, from %2 left by an interrupted save: %3")
                       .arg(packagePath, newest->path, whatItHolds(*newest)));
    PackageWriter::SweepReport::Restored restored{packagePath, newest->path, newest->isNewPackage(), true};
    restored.newestUnknown = newestOfEarlierCopiesUnknown(*newest, leftovers);
    report.restored.push_back(restored);
}

// Puts in place of the package there the newest finished save that replaces it.
void replaceByNewerSave(const QString& packagePath, const AtPlace& place, std::vector<Leftover>& leftovers,
                        PackageWriter::SweepReport& report)
{
    Leftover* newest = nullptr;
    for (Leftover& leftover : leftovers) {
        if (replacesPackageAtPlace(leftover, place) && (!newest || leftover.rank() > newest->rank()))
            newest = &leftover;
    }
    if (!newest || !exchangePaths(newest->path, packagePath))
        return;
    console::print(QStringLiteral("Put \"%1\" in place of the older package there, from %2 left by an interrupted save: %3")
                       .arg(packagePath, newest->path, whatItHolds(*newest)));
    report.restored.push_back({packagePath, newest->path, true, false});
    // The old package is now under the leftover's name, as an old package moved aside by that
    // save: the package now at the place supersedes it.
    newest->record = packagesiblings::readRecord(newest->path);
    newest->name.role = Role::Replaced;
}

// Puts the newest copy at the place when nothing is there, or a newer save of the package's own
// line in place of the package there. Answers the package at the place afterwards.
AtPlace placeNewest(const QString& packagePath, std::vector<Leftover>& leftovers, PackageWriter::SweepReport& report)
{
    const AtPlace before = packageAt(packagePath);
    if (!before.there)
        restoreMissing(packagePath, leftovers, report);
    else
        replaceByNewerSave(packagePath, before, leftovers, report);
    return packageAt(packagePath);
}

// What becomes of a leftover once the newest copy is placed: removed when the package at the
// place supersedes it, or when it is an unfinished write (its files are in the package it was
// saved from); else kept. What saves of earlier versions left, and what a save of a package that
// existed nowhere else was writing, is never removed.
bool isRemovable(const Leftover& leftover, const AtPlace& place)
{
    if (leftover.name.earlierForm() || leftover.name.role == Role::Rescuing)
        return false;
    if (leftover.isUnfinished())
        return true;
    return place.there && supersededByPackageAtPlace(leftover, place);
}

} // namespace

void PackageWriter::setJournalFolder(const QString& folder)
{
    packagesiblings::setJournalFolder(folder);
}

qint64 PackageWriter::newestGenerationBeside(const QString& packagePath)
{
    const QFileInfo package(packagePath);
    qint64 newest = 0;
    for (const Leftover& leftover : leftoversOf(package.dir(), package.fileName(), true))
        newest = std::max(newest, leftover.generation());
    return newest;
}

void PackageWriter::SweepReport::add(const SweepReport& other)
{
    restored.insert(restored.end(), other.restored.begin(), other.restored.end());
    kept.insert(kept.end(), other.kept.begin(), other.kept.end());
    removed += other.removed;
}

QString PackageWriter::SweepReport::restoredText() const
{
    QStringList lines;
    for (const Restored& one : restored) {
        const QString name = QFileInfo(one.package).fileName();
        if (one.newestUnknown)
            lines.append(QStringLiteral("“%1” was missing after a save of it by an earlier version of Zaltro was interrupted. One of "
                                        "the copies that save left is back in place at %2, and the others are kept beside it: which "
                                        "of them holds the latest changes is not known, so look at each.")
                             .arg(name, one.package));
        else if (!one.wasMissing)
            lines.append(QStringLiteral("A save of “%1” was interrupted after it had finished writing the project, before the new "
                                        "copy was put in place. That newer copy is now in place at %2.")
                             .arg(name, one.package));
        else
            lines.append(one.finishedSave
                             ? QStringLiteral("“%1” was missing after a save of it was interrupted. That save had finished writing the "
                                              "project, and this new copy is back in place at %2.")
                                   .arg(name, one.package)
                             : QStringLiteral("“%1” was missing after a save of it was interrupted before it had finished. The "
                                              "project as it was before that save is back in place at %2; the changes of that save "
                                              "are not in it.")
                                   .arg(name, one.package));
    }
    for (const Kept& one : kept)
        lines.append(QStringLiteral("An interrupted save of “%1” left a copy that was not put in its place (%2). It is kept at %3.")
                         .arg(QFileInfo(one.package).fileName(), one.what, one.path));
    return lines.join(QStringLiteral("\n\n"));
}

PackageWriter::SweepReport PackageWriter::sweepLeftovers(const QString& packagePath, Sweep what)
{
    SweepReport report;
    const QFileInfo package(QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath()));
    const QString name = package.fileName();
    if (name.isEmpty())
        return report;
    std::vector<Leftover> leftovers = leftoversOf(package.dir(), name);
    if (leftovers.empty())
        return report;
    // Nothing is moved or removed while any leftover is locked: its save may still be going on
    // elsewhere (a process of another machine on a shared folder may have the same number).
    std::vector<std::unique_ptr<LeftoverLock>> locks;
    for (const Leftover& leftover : leftovers) {
        locks.push_back(std::make_unique<LeftoverLock>(leftover.path));
        if (!locks.back()->held())
            return report;
    }
    const QString place = package.absoluteFilePath();
    const AtPlace atPlace = placeNewest(place, leftovers, report);
    for (Leftover& leftover : leftovers) {
        if (leftover.dealtWith)
            continue;
        if (!isRemovable(leftover, atPlace))
            keepBeside(place, leftover, report);
        else if (what == Sweep::RestoreAndRemove && packagesiblings::removeTree(leftover.path))
            ++report.removed;
    }
    return report;
}

QStringList PackageWriter::packagesWithLeftoversIn(const QString& folder)
{
    const QDir directory(folder);
    QStringList packages;
    for (const QString& entry : siblingEntriesOf(directory)) {
        const std::optional<SiblingName> name = packagesiblings::parseSiblingName(entry);
        if (!name || name->pid == ::getpid() || !packagesiblings::processIsGone(name->pid))
            continue;
        // The package's whole name: the readable part when it is all of it, else what the save
        // recorded. A name that neither tells is left to the journal.
        QString packageName = name->readable;
        if (!name->belongsTo(packageName)) {
            const std::optional<SaveRecord> record = packagesiblings::readRecord(directory.filePath(entry));
            packageName = record && name->belongsTo(record->packageName) ? record->packageName : QString();
        }
        if (packageName.isEmpty())
            continue;
        const QString package = directory.filePath(packageName);
        if (!packages.contains(package))
            packages.append(package);
    }
    return packages;
}

QStringList PackageWriter::packagesOfInterruptedSaves()
{
    QStringList packages;
    for (const packagesiblings::JournalEntry& entry : packagesiblings::journalOfGoneProcesses())
        if (!packages.contains(entry.packagePath))
            packages.append(entry.packagePath);
    return packages;
}

void PackageWriter::forgetInterruptedSavesOf(const QStringList& packagePaths)
{
    for (const packagesiblings::JournalEntry& entry : packagesiblings::journalOfGoneProcesses())
        if (packagePaths.contains(entry.packagePath))
            QFile::remove(entry.path);
}

void PackageWriter::forgetSweptSaves()
{
    for (const packagesiblings::JournalEntry& entry : packagesiblings::journalOfGoneProcesses()) {
        const QFileInfo package(entry.packagePath);
        if (!package.dir().exists())
            continue;   // a disk not mounted now: its leftovers are looked for next time
        const QStringList entries = siblingEntriesOf(package.dir());
        const bool leftBehind = std::any_of(entries.begin(), entries.end(), [&](const QString& sibling) {
            const std::optional<SiblingName> name = packagesiblings::parseSiblingName(sibling);
            return name && name->pid == entry.pid && name->saveId == entry.saveId;
        });
        if (!leftBehind)
            QFile::remove(entry.path);
    }
}

} // namespace platform
