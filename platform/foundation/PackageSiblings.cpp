/*
 * Names, records and journals package saves, so that what a save left behind can be matched to its
 * package after its process has ended. A save draws an id, journals itself, writes under a sibling
 * name, and stores its record inside the new package. From the other end, the journal of gone
 * processes tells which packages to look beside, and parsing a hidden entry's name tells whose it
 * is. Writers and patterns here must agree on the format, so change them together. Shared state is
 * the journal folder and this process's run, each behind a mutex, and a per-thread callback
 * pointer for tree removal.
 */
#include "platform/foundation/PackageSiblings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <utility>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform::packagesiblings {

namespace {

// As much of the package's name as a sibling's name shows; the hash names it whole.
constexpr qsizetype readableLength = 60;
// How much of the name siblings of earlier versions kept.
constexpr qsizetype earlierFormLength = 100;
// Bounds what is read into memory, for a package's record and for a journal entry alike; a file of
// exactly 65536 bytes is still read.
constexpr qint64 largestRecord = 64 * 1024;

// A whole JSON number from `lowest` up to what a qint64 holds; anything else (a fraction, a
// string, 1e300) is no number of the record, never cast.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 lowest)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double beyondQint64 = 9223372036854775808.0; // 2^63
    // The comparison is negated so that NaN fails it too. The upper bound is strict because 2^63
    // itself would overflow the cast; 1.5 is refused since it truncates to 1.
    if (!(number >= double(lowest) && number < beyondQint64) || number != std::trunc(number))
        return std::nullopt;
    return qint64(number);
}

QMutex journalMutex;
QString journalFolderPath;

// The start of the package's name a sibling's name shows, never cut inside a character (a lone
// half of a surrogate pair would not come back from the file system as it went in).
QString readablePart(const QString& packageName)
{
    qsizetype length = std::min(readableLength, packageName.size());
    // A cut can only split a pair when the name is longer than the limit: if the 60th unit is a
    // high surrogate, 59 units are kept.
    if (length > 0 && length < packageName.size() && packageName.at(length - 1).isHighSurrogate())
        --length;
    return packageName.left(length);
}

// Goes through roleName, so each spelling is written once here. A new role must also be added to
// this list, to roleName's switch and to the pattern in parseSiblingName.
std::optional<Role> roleNamed(const QString& name)
{
    for (const Role role : {Role::Saving, Role::Rescuing, Role::Saved, Role::Replaced})
        if (roleName(role) == name)
            return role;
    return std::nullopt;
}

} // namespace

QString roleName(Role role)
{
    switch (role) {
    case Role::Saving:
        return QStringLiteral("saving");
    case Role::Rescuing:
        return QStringLiteral("rescuing");
    case Role::Saved:
        return QStringLiteral("saved");
    case Role::Replaced:
        return QStringLiteral("replaced");
    }
    return {};
}

QString nameHash(const QString& packageName)
{
    // Keeps 16 hex digits, the first 8 bytes of the digest; parseSiblingName accepts exactly that
    // many.
    return QString::fromLatin1(QCryptographicHash::hash(packageName.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString newSaveId()
{
    // From the system's source, never from a generator's state, which a forked process shares
    // with its parent: copies are related by these ids, so two saves must never draw the same.
    return QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

QString thisProcessRun()
{
    static QMutex mutex;
    static pid_t drawnFor = 0;
    static QString run;
    const QMutexLocker lock(&mutex);
    // After a fork the child inherits the parent's run but has another pid, so the mismatch makes
    // it draw afresh. Otherwise the drawn value is returned unchanged.
    if (drawnFor != ::getpid()) {
        drawnFor = ::getpid();
        run = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'))
            + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    }
    return run;
}

QString siblingName(const QString& packageName, Role role, pid_t pid, const QString& saveId)
{
    // The single arg call with all five values replaces the markers in one pass, so a package name
    // that itself contains "%2" is left as it is. Chained calls would substitute into it.
    return QStringLiteral(".%1.%2-%3-%4-%5").arg(readablePart(packageName), roleName(role), QString::number(pid), saveId,
                                                 nameHash(packageName));
}

std::optional<SiblingName> parseSiblingName(const QString& entry)
{
    // The greedy first group makes the last role in the entry count, so a package name with dots
    // survives: ".My.doc.saving-12-0000beef-" followed by 16 hex digits gives "My.doc" as the
    // readable part.
    static const QRegularExpression current(
        QStringLiteral("^\\.(.*)\\.(saving|rescuing|saved|replaced)-([0-9]+)-([0-9a-f]{8})-([0-9a-f]{16})$"));
    static const QRegularExpression earlier(QStringLiteral("^\\.(.+)\\.(saving|saved|replaced)-([0-9]+)-[0-9a-f]+$"));
    SiblingName name;
    QRegularExpressionMatch match = current.match(entry);
    if (match.hasMatch()) {
        name.saveId = match.captured(4);
        name.nameHash = match.captured(5);
    } else {
        match = earlier.match(entry);
        if (!match.hasMatch())
            return std::nullopt;
    }
    // Groups 1 to 3 mean the same in both patterns, so the rest serves both forms. The conversion
    // can still fail on digits too many for a qlonglong.
    bool isNumber = false;
    const qlonglong pid = match.captured(3).toLongLong(&isNumber);
    const std::optional<Role> role = roleNamed(match.captured(2));
    if (!isNumber || pid <= 0 || !role)
        return std::nullopt;
    name.role = *role;
    name.pid = pid_t(pid);
    name.readable = match.captured(1);
    return name;
}

bool SiblingName::belongsTo(const QString& packageName) const
{
    // An earlier name of 100 characters may be the start of a longer one, so only shorter names
    // are sure to be whole: 99 can match, 100 cannot.
    if (earlierForm())
        return packageName.size() < earlierFormLength && readable == packageName;
    // The start of the name alone is shared by long names that differ later; the hash tells them
    // apart. The function is qualified because the member of the same name hides it.
    return readable == readablePart(packageName) && nameHash == packagesiblings::nameHash(packageName);
}

QString recordFileName()
{
    return QStringLiteral(".package-save.json");
}

QByteArray encodeRecord(const SaveRecord& record)
{
    QJsonObject object;
    object.insert(QStringLiteral("package"), record.packageName);
    object.insert(QStringLiteral("save"), record.saveId);
    object.insert(QStringLiteral("generation"), record.generation);
    object.insert(QStringLiteral("replaces"), record.replaces);
    if (!record.replacesSave.isEmpty())
        object.insert(QStringLiteral("replacesSave"), record.replacesSave);
    if (!record.writerRun.isEmpty())
        object.insert(QStringLiteral("writerRun"), record.writerRun);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SaveRecord> readRecord(const QString& packagePath)
{
    const QByteArray path = QFile::encodeName(packagePath + QLatin1Char('/') + recordFileName());
    // O_NOFOLLOW refuses a symbolic link in the record's place, and O_NONBLOCK keeps the open from
    // waiting for a writer if a FIFO is there; fstat then rejects whatever is not a regular file.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= largestRecord) {
        contents.resize(qsizetype(info.st_size));
        // A short read counts as a failure. Emptied contents parse to an empty object, which has
        // no generation, so the function ends by answering nothing.
        if (::read(fd, contents.data(), size_t(contents.size())) != ssize_t(contents.size()))
            contents.clear();
    }
    ::close(fd);
    const QJsonObject object = QJsonDocument::fromJson(contents).object();
    const std::optional<qint64> generation = wholeNumber(object.value(QStringLiteral("generation")), 0);
    const QJsonValue replacesValue = object.value(QStringLiteral("replaces"));
    // A missing "replaces" reads as -1, nothing replaced, but one that is present and malformed
    // voids the whole record.
    const std::optional<qint64> replaces = replacesValue.isUndefined() ? -1 : wholeNumber(replacesValue, -1);
    if (!generation || !replaces)
        return std::nullopt;
    SaveRecord record;
    record.packageName = object.value(QStringLiteral("package")).toString();
    record.saveId = object.value(QStringLiteral("save")).toString();
    record.generation = *generation;
    record.replaces = *replaces;
    record.replacesSave = object.value(QStringLiteral("replacesSave")).toString();
    record.writerRun = object.value(QStringLiteral("writerRun")).toString();
    return record;
}

qint64 generationOf(const QString& packagePath)
{
    const std::optional<SaveRecord> record = readRecord(packagePath);
    // With 0 for a package without a record, a save that replaces it writes at least generation 1.
    return record ? record->generation : 0;
}

void setJournalFolder(const QString& folder)
{
    const QMutexLocker lock(&journalMutex);
    journalFolderPath = folder;
}

QString journalFolder()
{
    const QMutexLocker lock(&journalMutex);
    return journalFolderPath;
}

QString journalSave(const QString& packagePath, const QString& saveId)
{
    const QString folder = journalFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    // The name, such as "4711-0000beef.json", must keep the form that journalOfGoneProcesses
    // matches, which takes the pid and the save id from it.
    const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.json").arg(QString::number(::getpid()), saveId));
    QSaveFile file(path);
    QJsonObject object;
    object.insert(QStringLiteral("package"), packagePath);
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never meets a
    // half-written entry under this name.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        return {};
    return path;
}

std::vector<JournalEntry> journalOfGoneProcesses()
{
    static const QRegularExpression entryName(QStringLiteral("^([0-9]+)-([0-9a-f]{8})\\.json$"));
    std::vector<JournalEntry> entries;
    const QString folder = journalFolder();
    if (folder.isEmpty())
        return entries;
    const QDir directory(folder);
    for (const QString& name : directory.entryList(QDir::Files | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = entryName.match(name);
        if (!match.hasMatch())
            continue;
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        // The sign is checked before the signal test, since kill takes 0 and negative values for
        // process groups. An entry whose pid now belongs to another running process is passed over
        // until that process ends.
        if (pid <= 0 || pid == ::getpid() || !processIsGone(pid))
            continue;
        QFile file(directory.filePath(name));
        if (file.size() > largestRecord || !file.open(QIODevice::ReadOnly))
            continue;
        const QString package = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("package")).toString();
        // A relative path would depend on the working directory of whichever process reads it, so
        // only absolute ones are kept.
        if (package.isEmpty() || !QDir::isAbsolutePath(package))
            continue;
        entries.push_back({file.fileName(), QDir::cleanPath(package), pid, match.captured(2)});
    }
    return entries;
}

bool processIsGone(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the target. Failure with EPERM means the process
    // exists but belongs to someone else, so only ESRCH counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool pathExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

namespace {
// What nftw's callback, which takes no context, tells after each entry on this thread.
thread_local const std::function<void()>* afterEachRemovedEntry = nullptr;
} // namespace

bool removeTree(const QString& path, const std::function<void()>& afterEachEntry)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Something already absent counts as removed; other lstat errors do not.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(native.constData()) == 0;
    const auto removeEntry = [](const char* entry, const struct stat*, int type, struct FTW*) -> int {
        // FTW_DP marks a directory whose contents have been visited, so rmdir finds it empty. A
        // directory that cannot be read arrives with another type, unlink fails on it, and the
        // nonzero result stops the walk with the rest still there.
        const int result = type == FTW_DP ? ::rmdir(entry) : ::unlink(entry);
        if (result == 0 && afterEachRemovedEntry && *afterEachRemovedEntry)
            (*afterEachRemovedEntry)();
        return result;
    };
    // The previous pointer is kept and put back, so that a callback which itself calls removeTree
    // does not lose the outer call's callback.
    const std::function<void()>* outer = std::exchange(afterEachRemovedEntry, &afterEachEntry);
    // FTW_DEPTH visits contents before their directory, and FTW_PHYS removes symbolic links
    // themselves instead of walking into their targets. The 16 limits the descriptors nftw holds
    // open, not the depth it can reach.
    const bool removed = ::nftw(native.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
    afterEachRemovedEntry = outer;
    return removed;
}

bool renameUnlessTaken(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors lead to the fallback; others, such as EEXIST for a taken target, go
    // back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the plain rename, after a look.
    if (pathExists(to)) {
        // The successful look leaves no error of its own, so errno is set to what renameat2 would
        // have reported; callers build their message from it.
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

} // namespace platform::packagesiblings
