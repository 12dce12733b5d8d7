/*
 * Makes and checks folders that only the current user may enter, and removes trees entry by entry
 * through open descriptors. A folder is wanted under a fixed name first; when that one is unfit, a
 * fresh one with the process id in its name takes its place. The choice is remembered for the
 * process under one lock, and the fresh ones are removed by this process or, going by the id in
 * the name, by a later one.
 */
#include "platform/foundation/PrivateFolder.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Deeper folders are left in place: each level holds one descriptor while its entries go.
constexpr int kDeepestRemoval = 256;

// Empty means fit for use. The caller must pass what lstat filled in, since stat would describe a
// link's target and the first test could not match.
QString problemOf(const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to user %1").arg(info.st_uid);
    // Any bit for group or others counts: 0750 & 077 is 050, so it is refused and shown as "mode
    // 0750", while 0700 gives 0.
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("other users have access to it (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

// The names in the open folder `folder` but "." and ".."; the descriptor stays open.
std::vector<std::string> entryNames(int folder)
{
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so it gets a duplicate. The two share one read
    // position: a second listing of the same `folder` would start where this one ended.
    const int listed = ::dup(folder);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        // A folder that cannot be listed looks empty here. If it does hold entries, removing it
        // fails afterwards, so the failure still reaches the caller.
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

bool removeAt(int folder, const char* name, int depth);

// Empties the folder `name` of `folder`, entered without following a link, and removes it.
bool removeFolderAt(int folder, const char* name, int depth)
{
    // The starting entry has depth 0, so a folder at 256 is still entered and one at 257 is not.
    // The false answer keeps the folders above it in place as well.
    if (depth > kDeepestRemoval)
        return false;
    const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) {
        // Changed into a link or a file since it was looked at: removed as one.
        if (errno == ELOOP || errno == ENOTDIR)
            return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
        return errno == ENOENT;
    }
    bool emptied = true;
    // removeAt stands left of && so that the remaining entries are still tried after one has
    // failed.
    for (const std::string& entry : entryNames(inner))
        emptied = removeAt(inner, entry.c_str(), depth + 1) && emptied;
    ::close(inner);
    return emptied && (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool removeAt(int folder, const char* name, int depth)
{
    // Looks at the entry itself: a link to a folder is not S_ISDIR here and is unlinked, its
    // target untouched. An entry already gone counts as removed.
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode))
        return removeFolderAt(folder, name, depth);
    return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
}

// The folder at `path` opened for the *at calls; -1 (errno set) when it cannot be.
int openFolder(const QString& path)
{
    // Links in `path` itself are followed; it is the entries below the opened folder that are
    // handled without following.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

QString privateFolderProblem(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("it cannot be looked at: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return problemOf(info);
}

bool makePrivateFolder(const QString& path)
{
    // Makes one level only, so the parent must exist. A folder already there keeps its mode and is
    // judged by the check below.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return privateFolderProblem(path).isEmpty();
}

// Answers one of three pairs: the fixed path with no reason, a fresh path with the reason the
// fixed one was passed over, or no path with the reason nothing could be had.
PrivateFolder ownPrivateFolder(const QString& parent, const QString& name)
{
    const QString fixed = QDir(parent).filePath(name);
    if (::mkdir(QFile::encodeName(fixed).constData(), 0700) != 0 && errno != EEXIST)
        return {QString(), QStringLiteral("%1 cannot be made: %2").arg(fixed, QString::fromLocal8Bit(std::strerror(errno)))};
    const QString problem = privateFolderProblem(fixed);
    if (problem.isEmpty())
        return {fixed, QString()};
    const QString reason = QStringLiteral("%1 is not used: %2").arg(fixed, problem);
    QByteArray pattern = QFile::encodeName(
        QDir(parent).filePath(QStringLiteral("%1-%2-XXXXXX").arg(name).arg(QCoreApplication::applicationPid())));
    // mkdtemp writes over the six X in `pattern` and makes the folder with mode 0700: name "cache"
    // in process 4321 may give "cache-4321-aB3xYz". removeFreshFolders matches this form, so the
    // two must change together.
    if (!::mkdtemp(pattern.data()))
        return {QString(), reason};
    return {QFile::decodeName(pattern), reason};
}

namespace {

// The folders processPrivateFolder keeps for the process, by parent and name, and which of them
// are fresh ones made in place of a fixed one.
struct ProcessFolders {
    std::mutex mutex;
    std::map<std::pair<QString, QString>, QString> made;
    std::set<QString> fresh;
};

ProcessFolders& processFolders()
{
    static ProcessFolders folders;
    return folders;
}

} // namespace

QString processPrivateFolder(const QString& parent, const QString& name, const QString& what)
{
    ProcessFolders& folders = processFolders();
    auto& made = folders.made;
    std::lock_guard lock(folders.mutex);
    const auto known = made.find({parent, name});
    // A remembered folder is checked again on each call, as it may have been removed or opened to
    // others since; then a new choice is made. Failures are not remembered, so the next call tries
    // again.
    if (known != made.end() && privateFolderProblem(known->second).isEmpty())
        return known->second;
    const PrivateFolder folder = ownPrivateFolder(parent, name);
    if (folder.path.isEmpty()) {
        console::print(QStringLiteral("ERROR: no folder for %1: %2").arg(what, folder.reason));
        return QString();
    }
    if (!folder.reason.isEmpty()) {
        console::print(QStringLiteral("WARNING: keeping %1 in %2, because %3").arg(what, folder.path, folder.reason));
        folders.fresh.insert(folder.path);
    }
    // May replace an earlier path for the same key. If that one was fresh, it stays in `fresh` and
    // is still removed at the end.
    made[{parent, name}] = folder.path;
    return folder.path;
}

void removeFreshFoldersOfThisProcess()
{
    ProcessFolders& folders = processFolders();
    std::lock_guard lock(folders.mutex);
    // Forgets the fresh folders before deleting them, so a later request chooses anew. Fixed
    // folders stay, both in the map and on disk.
    for (auto kept = folders.made.begin(); kept != folders.made.end();) {
        if (folders.fresh.count(kept->second) != 0)
            kept = folders.made.erase(kept);
        else
            ++kept;
    }
    for (const QString& path : std::exchange(folders.fresh, {}))
        removeTreeWithoutFollowingLinks(path);
}

int removeFreshFolders(const QString& parent, const QString& name, const std::function<bool(qint64 processId)>& picks)
{
    // The name is escaped to match literally. "cache-4321-aB3xYz" yields 4321, while the fixed
    // folder "cache" has no id and does not match.
    const QRegularExpression freshName(QStringLiteral("^%1-(\\d+)-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
    return removeOwnEntries(parent, [&](const QString& entry) {
        const qint64 pid = writerProcessOf(freshName, entry);
        return pid > 0 && picks(pid);
    });
}

int removeFreshFoldersOfEndedProcesses(const QString& parent, const QString& name)
{
    return removeFreshFolders(parent, name, [](qint64 pid) { return pid != QCoreApplication::applicationPid() && !isProcessRunning(pid); });
}

QString userRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isAbsolute() || !privateFolderProblem(runtime).isEmpty())
        return QString();
    return QDir::cleanPath(runtime);
}

bool removeTreeWithoutFollowingLinks(const QString& path)
{
    // Cleaning drops a trailing slash, which would leave the file name empty: "/tmp/x/" becomes
    // parent "/tmp" and name "x".
    const QFileInfo item(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (item.fileName().isEmpty())
        return false;   // the root
    const FileDescriptor parent(openFolder(item.path()));
    if (parent.get() < 0)
        return errno == ENOENT;
    return removeAt(parent.get(), QFile::encodeName(item.fileName()).constData(), 0);
}

int removeOwnEntries(const QString& folder, const std::function<bool(const QString& name)>& picks)
{
    const FileDescriptor opened(openFolder(folder));
    if (opened.get() < 0)
        return 0;
    int removed = 0;
    for (const std::string& name : entryNames(opened.get())) {
        // `picks` sees the decoded name, but the calls below use the bytes as listed, so they
        // reach the right entry even if decoding loses something.
        if (!picks(QFile::decodeName(name.c_str())))
            continue;
        struct stat info {};
        if (::fstatat(opened.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid())
            continue;
        // Counts entries wholly removed; a folder emptied only in part adds nothing.
        removed += removeAt(opened.get(), name.c_str(), 0) ? 1 : 0;
    }
    return removed;
}

} // namespace platform
