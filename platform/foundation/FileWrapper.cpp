#include "platform/foundation/FileWrapper.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/FileCopying.h"
#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Deeper trees than this are not packages we write; refusing them bounds the recursion.
constexpr int maximumReadDepth = 64;

QString childPath(const QString& directory, const QString& name) { return directory + u'/' + name; }

// Refuses `descriptor`, just opened for `path`, unless it is a regular file: closes it and throws.
void requireRegularFile(int descriptor, const QString& path)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        throw FileWrapperError(QStringLiteral("The file \"%1\" is no longer a regular file").arg(path));
    }
}

// Takes the source just opened (as `descriptor`, errno telling why when it is -1): its
// descriptor, once it is known to be a regular file.
int adoptOpenedSource(int descriptor, const QString& path)
{
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw FileWrapperError(QStringLiteral("The file \"%1\" no longer exists").arg(path));
        throw FileWrapperError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    requireRegularFile(descriptor, path);
    return descriptor;
}

// The source file of a wrapper read from disk, opened for reading. Opened without following a
// link and without waiting: the entry may have been replaced by a link or a pipe since it was
// listed, and anything but a regular file is refused.
int openSourceFile(const QString& path)
{
    return adoptOpenedSource(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), path);
}

// A file that could not be held, opened through the held folder it is in (wherever the folder went
// on its disk); never through a link at the end of the path.
int openInHeldFolder(int folder, const QString& pathInFolder, const QString& path)
{
    return adoptOpenedSource(::openat(folder, QFile::encodeName(pathInFolder).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                             path);
}

// The size of the open file `descriptor`, or 0 when its disk does not tell it (a network or FUSE
// mount may answer fstat on a removed file no more, while it still reads through the descriptor).
qsizetype sizeOrNothing(int descriptor)
{
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 ? qsizetype(info.st_size) : 0;
}

// Reads an open file whole into `buffer`, reusing its memory where it is large enough, with
// positioned reads from its start (a held file's offset is shared by all its readers). Its size,
// where the disk tells it, is where reading starts; the file is read to its end whatever it is.
void readOpenFileInto(int descriptor, const QString& path, QByteArray& buffer)
{
    qsizetype length = 0;
    buffer.resize(sizeOrNothing(descriptor) + 1);
    for (;;) {
        if (length == buffer.size())
            buffer.resize(buffer.size() + 64 * 1024);
        const ssize_t count = ::pread(descriptor, buffer.data() + length, size_t(buffer.size() - length), off_t(length));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            buffer.clear();
            throw FileWrapperError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        length += qsizetype(count);
    }
    buffer.resize(length);
}

// Where a held file or folder is now; empty once it was deleted.
QString currentPathOfDescriptor(int descriptor)
{
    struct stat info {};
    // A removed file or folder has no links left.
    if (::fstat(descriptor, &info) != 0 || info.st_nlink == 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget();
}

// Raises this process's limit of open files to the most it may have, once: a held package needs
// a descriptor per file.
void raiseOpenFileLimit()
{
    static const bool raised = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
            return false;
        limit.rlim_cur = limit.rlim_max;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    (void)raised;
}

// Descriptors a process keeps free for everything else (sockets, movies, dialogs) while
// packages are held.
constexpr rlim_t descriptorsKeptFree = 512;

bool mayHoldAnotherFile(int descriptor)
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    return limit.rlim_cur == RLIM_INFINITY || rlim_t(descriptor) + descriptorsKeptFree < limit.rlim_cur;
}

// An attempt to hold a file: its descriptor and what it was when opened, or -1 and whether that
// was for want of descriptors.
struct Hold {
    int descriptor = -1;
    bool refused = false;
    struct stat opened {};
};

// Opens `path` to hold it: a regular file, or a folder when `folder`. A package's folder is held
// whenever a descriptor is left at all (it is one per package, and what follows a move); a file
// only while the descriptors kept free for everything else stay free.
Hold openToHold(const QString& path, bool folder)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (descriptor < 0)
        return {-1, errno == EMFILE || errno == ENFILE, {}};
    struct stat info {};
    const bool wanted = ::fstat(descriptor, &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
    if (!wanted || (!folder && !mayHoldAnotherFile(descriptor))) {
        ::close(descriptor);
        return {-1, wanted, {}};
    }
    return {descriptor, false, info};
}

// The bytes of files that could not be held that this process keeps in memory, and how many it
// may keep.
std::atomic<qint64>& keptBytesInProcess()
{
    static std::atomic<qint64> bytes {0};
    return bytes;
}

std::atomic<qint64>& memoryForUnheldFiles()
{
    static std::atomic<qint64> allowance {qint64(512) << 20};
    return allowance;
}

bool reserveKeptBytes(qint64 bytes)
{
    qint64 kept = keptBytesInProcess().load();
    do {
        if (kept + bytes > memoryForUnheldFiles().load())
            return false;
    } while (!keptBytesInProcess().compare_exchange_weak(kept, kept + bytes));
    return true;
}

FileWrapper::EntryStatus statusOf(int result, const struct stat& info)
{
    if (result != 0)
        return {};
    using Type = FileWrapper::EntryType;
    const mode_t mode = info.st_mode;
    if (S_ISREG(mode))
        return {Type::RegularFile, qint64(info.st_size)};
    const Type type = S_ISDIR(mode) ? Type::Directory
        : S_ISLNK(mode)             ? Type::SymbolicLink
        : S_ISFIFO(mode)            ? Type::NamedPipe
        : S_ISSOCK(mode)            ? Type::Socket
        : S_ISCHR(mode)             ? Type::CharacterDevice
        : S_ISBLK(mode)             ? Type::BlockDevice
                                    : Type::Other;
    return {type, -1};
}

FileWrapper::EntryStatus statusAtPath(const QString& path)
{
    struct stat info {};
    const int result = ::lstat(QFile::encodeName(path).constData(), &info);
    return statusOf(result, info);
}

// Opens the regular file `names` lead to below the open folder `folder`, following no link on
// the way (a link found there is refused like any entry that is no folder or no regular file):
// its descriptor, or -1. `folder` stays open.
int openRegularFileBelow(int folder, const QStringList& names)
{
    int directory = folder;
    const auto leave = [&](int inner) {
        if (directory != folder)
            ::close(directory);
        directory = inner;
    };
    for (qsizetype i = 0; i + 1 < names.size() && directory >= 0; ++i)
        leave(::openat(directory, QFile::encodeName(names[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (directory < 0)
        return -1;
    const int file = ::openat(directory, QFile::encodeName(names.back()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    leave(-1);
    struct stat info {};
    if (file >= 0 && (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(file);
        return -1;
    }
    return file;
}

} // namespace

// An open file or folder of a held tree, closed when the last wrapper (or reader) lets it go.
struct FileWrapper::HeldFile {
    // The size and modification time of a file: a write in place changes them, a rename or a
    // removal does not.
    struct Stamp {
        explicit Stamp(const struct stat& info)
            : size(info.st_size)
            , seconds(info.st_mtim.tv_sec)
            , nanoseconds(info.st_mtim.tv_nsec)
        {
        }
        bool operator==(const Stamp&) const = default;
        qint64 size;
        qint64 seconds;
        qint64 nanoseconds;
    };
    // A folder, or a file whose state when it was opened is not known.
    explicit HeldFile(int descriptor)
        : descriptor(descriptor)
    {
    }
    // A file, with what it was when it was opened.
    HeldFile(int descriptor, const struct stat& opened)
        : descriptor(descriptor)
        , opened(Stamp(opened))
    {
    }
    // Its size or modification time is not what it was when it was opened, or not known.
    bool changedSinceOpened() const
    {
        struct stat now {};
        return !opened || ::fstat(descriptor, &now) != 0 || !(Stamp(now) == *opened);
    }
    ~HeldFile() { ::close(descriptor); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    const int descriptor;
    const std::optional<Stamp> opened;
};

// A source file open for one read: a descriptor of its own, closed with it, or the held file's,
// kept open while it is read (a save may let the tree's files go meanwhile).
struct FileWrapper::OpenSource {
    explicit OpenSource(int own)
        : m_own(own)
    {
    }
    explicit OpenSource(std::shared_ptr<const HeldFile> held)
        : m_held(std::move(held))
    {
    }
    ~OpenSource()
    {
        if (m_own >= 0)
            ::close(m_own);
    }
    OpenSource(const OpenSource&) = delete;
    OpenSource& operator=(const OpenSource&) = delete;
    OpenSource(OpenSource&& other) noexcept
        : m_own(std::exchange(other.m_own, -1))
        , m_held(std::move(other.m_held))
    {
    }
    OpenSource& operator=(OpenSource&&) = delete;
    int descriptor() const { return m_held ? m_held->descriptor : m_own; }

private:
    int m_own = -1;
    std::shared_ptr<const HeldFile> m_held;
};

FileWrapperError::FileWrapperError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// A held tree while it is read or rebound: its root folder (none when it could not be held).
struct FileWrapper::HeldTree {
    std::shared_ptr<const HeldFile> folder;
};

FileWrapper::FileWrapper(Kind kind, Token)
    : m_kind(kind)
{
}

FileWrapper::~FileWrapper()
{
    keptBytesInProcess() -= m_keptBytes;
}

qint64 FileWrapper::setMemoryForUnheldFiles(qint64 bytes)
{
    return memoryForUnheldFiles().exchange(bytes);
}

std::shared_ptr<FileWrapper> FileWrapper::makeDirectory()
{
    return std::make_shared<FileWrapper>(Kind::Directory, Token{});
}

std::shared_ptr<FileWrapper> FileWrapper::makeRegularFile(QByteArray contents, QString preferredFilename)
{
    auto wrapper = std::make_shared<FileWrapper>(Kind::RegularFile, Token{});
    wrapper->setPreferredFilename(preferredFilename);
    wrapper->m_contents = std::move(contents);
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::readFromPath(const QString& path)
{
    return readFromPath(path, 0, {}, nullptr, {});
}

std::shared_ptr<FileWrapper> FileWrapper::readHeldFromPath(const QString& path)
{
    raiseOpenFileLimit();
    // The folder first: it is what a move is followed by, and what files that cannot be held
    // are read through.
    HeldTree tree;
    if (QFileInfo(path).isDir()) {
        if (const Hold hold = openToHold(path, true); hold.descriptor >= 0)
            tree.folder = std::make_shared<const HeldFile>(hold.descriptor);
    }
    std::shared_ptr<FileWrapper> root = readFromPath(path, 0, {}, &tree, {});
    if (root->isDirectory())
        root->m_held = tree.folder;
    return root;
}

std::shared_ptr<FileWrapper> FileWrapper::readHeldFileWithin(const QString& folder, const QString& pathInFolder)
{
    const QStringList names = pathInFolder.split(u'/');
    if (!std::all_of(names.cbegin(), names.cend(), [](const QString& name) { return isValidFileNameComponent(name); }))
        return nullptr;
    raiseOpenFileLimit();
    const int root = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (root < 0)
        return nullptr;
    HeldTree tree;
    tree.folder = std::make_shared<const HeldFile>(root);
    const int file = openRegularFileBelow(root, names);
    if (file < 0)
        return nullptr;
    auto wrapper = std::make_shared<FileWrapper>(Kind::RegularFile, Token{});
    wrapper->m_preferredFilename = names.back();
    wrapper->m_sourcePath = childPath(QFileInfo(folder).absoluteFilePath(), pathInFolder);
    struct stat opened {};
    if (mayHoldAnotherFile(file) && ::fstat(file, &opened) == 0) {
        wrapper->m_held = std::make_shared<const HeldFile>(file, opened);
    } else {
        ::close(file);
        wrapper->keepUnheld(tree, pathInFolder);
    }
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::unreadCopyOf(const FileWrapper& file)
{
    if (!file.isRegularFile())
        throw FileWrapperError(QStringLiteral("\"%1\" is a directory, not a regular file").arg(file.m_preferredFilename));
    auto copy = std::make_shared<FileWrapper>(Kind::RegularFile, Token{});
    copy->m_preferredFilename = file.m_preferredFilename;
    std::lock_guard lock(file.m_contentsMutex);
    copy->m_sourcePath = file.m_sourcePath;
    copy->m_held = file.m_held;
    copy->m_heldFolder = file.m_heldFolder;
    copy->m_pathInFolder = file.m_pathInFolder;
    copy->m_contents = file.m_contents;
    // Shares the kept bytes, which stay counted for `file` alone.
    copy->m_kept = file.m_kept;
    return copy;
}

std::shared_ptr<FileWrapper> FileWrapper::unreadCopyOfTree(const FileWrapper& tree, const QStringList& leftOut)
{
    return unreadCopyOfTreeAt(tree, QSet<QString>(leftOut.begin(), leftOut.end()), {});
}

// Each copied entry goes in under its name at once: adding entries one by one would compare
// each with all those added before it.
std::shared_ptr<FileWrapper> FileWrapper::unreadCopyOfTreeAt(const FileWrapper& tree, const QSet<QString>& leftOut, const QString& prefix)
{
    if (tree.isRegularFile())
        return unreadCopyOf(tree);
    std::shared_ptr<FileWrapper> copy = makeDirectory();
    for (const auto& [name, child] : tree.m_children) {
        const QString path = prefix.isEmpty() ? name : childPath(prefix, name);
        if (leftOut.contains(path))
            continue;
        std::shared_ptr<FileWrapper> childCopy = unreadCopyOfTreeAt(*child, leftOut, path);
        childCopy->m_preferredFilename = name;
        childCopy->m_filename = name;
        copy->m_children.emplace_hint(copy->m_children.end(), name, std::move(childCopy));
    }
    return copy;
}

std::shared_ptr<FileWrapper> FileWrapper::foldersCopyOfTree(const FileWrapper& tree)
{
    tree.requireDirectory("foldersCopyOfTree");
    std::shared_ptr<FileWrapper> copy = makeDirectory();
    copy->m_preferredFilename = tree.m_preferredFilename;
    copy->m_filename = tree.m_filename;
    {
        std::lock_guard lock(tree.m_contentsMutex);
        copy->m_sourcePath = tree.m_sourcePath;
        copy->m_held = tree.m_held;
    }
    for (const auto& [name, child] : tree.m_children)
        copy->m_children.emplace_hint(copy->m_children.end(), name, child->isDirectory() ? foldersCopyOfTree(*child) : child);
    return copy;
}

void FileWrapper::removeEntriesMissingFrom(const FileWrapper& kept)
{
    requireDirectory("removeEntriesMissingFrom");
    for (auto entry = m_children.begin(); entry != m_children.end();) {
        const std::shared_ptr<FileWrapper> counterpart = kept.isDirectory() ? kept.child(entry->first) : nullptr;
        if (!counterpart || counterpart->isDirectory() != entry->second->isDirectory()) {
            entry = m_children.erase(entry);
            continue;
        }
        if (entry->second->isDirectory())
            entry->second->removeEntriesMissingFrom(*counterpart);
        ++entry;
    }
}

// `ancestors` holds the canonical paths of the directories being read, so that a symbolic
// link back into one of them is reported instead of followed forever. `pathInFolder` is the
// path relative to the root of a held tree.
std::shared_ptr<FileWrapper> FileWrapper::readFromPath(const QString& path, int depth, const QStringList& ancestors,
                                                       const HeldTree* hold, const QString& pathInFolder)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FileWrapperError(QStringLiteral("The file \"%1\" does not exist").arg(path));

    if (info.isFile()) {
        if (!info.isReadable())
            throw FileWrapperError(QStringLiteral("The file \"%1\" cannot be read").arg(path));
        auto wrapper = std::make_shared<FileWrapper>(Kind::RegularFile, Token{});
        wrapper->m_preferredFilename = info.fileName();
        wrapper->m_sourcePath = info.absoluteFilePath();
        if (hold) {
            const Hold held = openToHold(path, false);
            if (held.descriptor >= 0)
                wrapper->m_held = std::make_shared<const HeldFile>(held.descriptor, held.opened);
            else if (held.refused)
                wrapper->keepUnheld(*hold, pathInFolder);
        }
        return wrapper;
    }
    if (!info.isDir())
        throw FileWrapperError(QStringLiteral("\"%1\" is neither a directory nor a regular file").arg(path));
    if (!info.isReadable() || !info.isExecutable())
        throw FileWrapperError(QStringLiteral("The directory \"%1\" cannot be read").arg(path));
    if (depth >= maximumReadDepth)
        throw FileWrapperError(QStringLiteral("The directory \"%1\" is nested too deeply").arg(path));
    const QString canonical = info.canonicalFilePath();
    if (ancestors.contains(canonical))
        throw FileWrapperError(QStringLiteral("The directory \"%1\" contains itself").arg(path));

    auto directory = makeDirectory();
    directory->m_preferredFilename = info.fileName();
    directory->m_sourcePath = info.absoluteFilePath();
    const QStringList innerAncestors = ancestors + QStringList{canonical};
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!isValidFileNameComponent(name))
            throw FileWrapperError(QStringLiteral("The directory \"%1\" holds an invalid name \"%2\"").arg(path, name));
        // A link inside the package could bring a file from anywhere into the document and its
        // saves: it is never followed. Only the package itself may be reached through a link.
        if (entry.isSymLink()) {
            console::print(QStringLiteral("WARNING: skipping the symbolic link \"%1\" in \"%2\"").arg(name, path));
            continue;
        }
        // Sockets, pipes and devices hold no document data.
        if (!entry.isDir() && !entry.isFile())
            continue;
        const QString childInFolder = pathInFolder.isEmpty() ? name : childPath(pathInFolder, name);
        auto child = readFromPath(entry.filePath(), depth + 1, innerAncestors, hold, childInFolder);
        child->m_filename = name;
        directory->m_children.emplace(name, std::move(child));
    }
    return directory;
}

void FileWrapper::setPreferredFilename(const QString& name)
{
    if (!name.isEmpty())
        requireValidFileNameComponent(name);
    m_preferredFilename = name;
}

const std::map<QString, std::shared_ptr<FileWrapper>>& FileWrapper::fileWrappers() const
{
    static const std::map<QString, std::shared_ptr<FileWrapper>> none;
    return isDirectory() ? m_children : none;
}

std::shared_ptr<FileWrapper> FileWrapper::child(const QString& name) const
{
    const auto found = m_children.find(name);
    return found == m_children.end() ? nullptr : found->second;
}

QString FileWrapper::addFileWrapper(const std::shared_ptr<FileWrapper>& child)
{
    requireDirectory("addFileWrapper");
    if (!child)
        throw FileWrapperError(QStringLiteral("Cannot add a null file wrapper"));
    requireValidFileNameComponent(child->preferredFilename());
    if (child->containsInTree(this))
        throw FileWrapperError(QStringLiteral("Cannot add \"%1\": it contains the directory it is added to")
                                   .arg(child->preferredFilename()));
    for (const auto& [key, existing] : m_children) {
        if (existing == child)
            return key;
    }
    const QString preferred = child->preferredFilename();
    const QString key = m_children.count(preferred) ? uniqueKeyFor(preferred) : preferred;
    m_children.emplace(key, child);
    child->m_filename = key;
    return key;
}

QString FileWrapper::addRegularFile(const QByteArray& contents, const QString& preferredFilename)
{
    requireValidFileNameComponent(preferredFilename);
    return addFileWrapper(makeRegularFile(contents, preferredFilename));
}

void FileWrapper::removeFileWrapper(const std::shared_ptr<FileWrapper>& child)
{
    for (auto entry = m_children.begin(); entry != m_children.end(); ++entry) {
        if (entry->second == child) {
            child->m_filename.clear();
            m_children.erase(entry);
            return;
        }
    }
}

QByteArray FileWrapper::regularFileContents() const
{
    if (!isRegularFile())
        throw FileWrapperError(QStringLiteral("\"%1\" is a directory, not a regular file").arg(m_preferredFilename));
    std::lock_guard lock(m_contentsMutex);
    if (m_contents)
        return *m_contents;
    if (!hasSource())
        return {};
    QByteArray contents;
    readSourceInto(contents);
    m_contents = contents;
    return contents;
}

qint64 FileWrapper::regularFileSize() const
{
    if (!isRegularFile())
        return -1;
    std::lock_guard lock(m_contentsMutex);
    if (m_contents)
        return m_contents->size();
    // Never by path while the file is held: the path may name another file meanwhile, or none.
    struct stat info {};
    if (m_held)
        return ::fstat(m_held->descriptor, &info) == 0 ? qint64(info.st_size) : -1;
    if (m_heldFolder) {
        const bool found = ::fstatat(m_heldFolder->descriptor, QFile::encodeName(m_pathInFolder).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        return found && S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
    }
    if (!m_sourcePath)
        return 0;
    const QFileInfo source(*m_sourcePath);
    return source.exists() ? source.size() : -1;
}

QString FileWrapper::describeEntryType(EntryType type)
{
    switch (type) {
    case EntryType::Missing:
        return QStringLiteral("missing");
    case EntryType::RegularFile:
        return QStringLiteral("a regular file");
    case EntryType::Directory:
        return QStringLiteral("a folder");
    case EntryType::SymbolicLink:
        return QStringLiteral("a symbolic link");
    case EntryType::NamedPipe:
        return QStringLiteral("a named pipe (FIFO)");
    case EntryType::Socket:
        return QStringLiteral("a socket");
    case EntryType::CharacterDevice:
        return QStringLiteral("a character device");
    case EntryType::BlockDevice:
        return QStringLiteral("a block device");
    case EntryType::Other:
        break;
    }
    return QStringLiteral("a special file");
}

FileWrapper::EntryStatus FileWrapper::statusAt(const QString& path) { return statusAtPath(path); }

FileWrapper::EntryStatus FileWrapper::status() const
{
    if (isDirectory())
        return {EntryType::Directory, -1};
    std::lock_guard lock(m_contentsMutex);
    if (m_contents)
        return {EntryType::RegularFile, qint64(m_contents->size())};
    if (m_held) {
        struct stat info {};
        const int result = ::fstat(m_held->descriptor, &info);
        return statusOf(result, info);
    }
    if (m_heldFolder) {
        struct stat info {};
        const int result = ::fstatat(m_heldFolder->descriptor, QFile::encodeName(m_pathInFolder).constData(), &info, AT_SYMLINK_NOFOLLOW);
        return statusOf(result, info);
    }
    if (m_sourcePath)
        return statusAtPath(*m_sourcePath);
    return {EntryType::RegularFile, 0};
}

FileWrapper::EntryStatus FileWrapper::entryStatus(const QString& name) const
{
    if (const std::shared_ptr<FileWrapper> found = child(name))
        return found->status();
    if (!isDirectory() || !isValidFileNameComponent(name))
        return {};
    std::lock_guard lock(m_contentsMutex);
    if (m_held) {
        struct stat info {};
        const int result = ::fstatat(m_held->descriptor, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW);
        return statusOf(result, info);
    }
    return m_sourcePath ? statusAtPath(childPath(*m_sourcePath, name)) : EntryStatus{};
}

QByteArrayView FileWrapper::regularFileContents(QByteArray& buffer) const
{
    if (!isRegularFile())
        throw FileWrapperError(QStringLiteral("\"%1\" is a directory, not a regular file").arg(m_preferredFilename));
    std::lock_guard lock(m_contentsMutex);
    if (m_contents)
        buffer = *m_contents;
    else if (hasSource())
        readSourceInto(buffer);
    else
        buffer.clear();
    return buffer;
}

// Reads the source file whole into `buffer`, reusing its memory where it is large enough.
void FileWrapper::readSourceInto(QByteArray& buffer) const
{
    const OpenSource source = openSource();
    readOpenFileInto(source.descriptor(), m_sourcePath.value_or(m_preferredFilename), buffer);
}

// Opens the source: the held file (its own descriptor, never a path opened again: a network disk
// lets a removed file be read through the descriptors open on it, not opened anew), else the file
// in the held folder, else the path. The caller holds the contents lock.
FileWrapper::OpenSource FileWrapper::openSource() const
{
    const QString path = m_sourcePath.value_or(m_preferredFilename);
    if (m_held)
        return OpenSource(m_held);
    if (m_heldFolder)
        return OpenSource(openInHeldFolder(m_heldFolder->descriptor, m_pathInFolder, path));
    return OpenSource(openSourceFile(path));
}

// A file of a held tree that could not be held: read through the tree's folder, and kept in
// memory while the process's allowance lasts. The caller holds no lock.
void FileWrapper::keepUnheld(const HeldTree& tree, const QString& pathInFolder)
{
    std::lock_guard lock(m_contentsMutex);
    m_heldFolder = tree.folder;
    m_pathInFolder = pathInFolder;
    if (m_kept)
        return;
    try {
        const OpenSource source = openSource();
        const qint64 size = sizeOrNothing(source.descriptor());
        if (!reserveKeptBytes(size))
            return;
        QByteArray contents;
        try {
            readOpenFileInto(source.descriptor(), m_sourcePath.value_or(m_preferredFilename), contents);
        } catch (...) {
            keptBytesInProcess() -= size;
            throw;
        }
        // A file that grew meanwhile is counted as it was read.
        keptBytesInProcess() += contents.size() - size;
        m_keptBytes = contents.size();
        m_kept = true;
        m_contents = std::move(contents);
    } catch (const FileWrapperError&) {
        // Read when first used, as any file: the reader then reports what went wrong.
    }
}

// Lets go of contents kept because the file could not be held; the caller holds the lock.
void FileWrapper::releaseKeptContents()
{
    if (!m_kept)
        return;
    keptBytesInProcess() -= m_keptBytes;
    m_keptBytes = 0;
    m_kept = false;
    m_contents.reset();
}

std::optional<QString> FileWrapper::sourcePath() const
{
    std::lock_guard lock(m_contentsMutex);
    if (!m_held && m_heldFolder) {
        const QString folder = currentPathOfDescriptor(m_heldFolder->descriptor);
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(childPath(folder, m_pathInFolder));
    }
    return m_sourcePath;
}

std::shared_ptr<const FileWrapper::HeldFile> FileWrapper::heldFile() const
{
    std::lock_guard lock(m_contentsMutex);
    return m_held;
}

int FileWrapper::heldDescriptor(std::shared_ptr<const void>* keeper) const
{
    const std::shared_ptr<const HeldFile> held = heldFile();
    if (keeper)
        *keeper = held;
    return held ? held->descriptor : -1;
}

QString FileWrapper::currentPathOfHeldFolder() const
{
    const std::shared_ptr<const HeldFile> held = heldFile();
    if (!held || !isDirectory())
        return {};
    const QString path = currentPathOfDescriptor(held->descriptor);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

void FileWrapper::holdFilesAt(const QString& path)
{
    raiseOpenFileLimit();
    HeldTree tree;
    if (isDirectory()) {
        // The folder first, as when the tree was read.
        std::shared_ptr<const HeldFile> previous;
        {
            std::lock_guard lock(m_contentsMutex);
            previous = std::move(m_held);
        }
        previous.reset();
        if (const Hold hold = openToHold(path, true); hold.descriptor >= 0)
            tree.folder = std::make_shared<const HeldFile>(hold.descriptor);
        std::lock_guard lock(m_contentsMutex);
        m_held = tree.folder;
        m_sourcePath = QFileInfo(path).absoluteFilePath();
    }
    for (const auto& [name, child] : m_children)
        child->rebindTo(childPath(path, name), tree, name);
    if (isRegularFile())
        rebindTo(path, tree, {});
}

// Reads this entry (and what it holds) from `path` in the tree just written from now on: its old
// file is let go before the new one is opened, so that a tree held at the limit of open files
// holds as many files after a save as before.
void FileWrapper::rebindTo(const QString& path, const HeldTree& tree, const QString& pathInFolder)
{
    if (isDirectory()) {
        {
            std::lock_guard lock(m_contentsMutex);
            m_sourcePath = QFileInfo(path).absoluteFilePath();
        }
        for (const auto& [name, child] : m_children)
            child->rebindTo(childPath(path, name), tree, childPath(pathInFolder, name));
        return;
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;   // not written there: the old source stays
    std::shared_ptr<const HeldFile> previous;
    {
        std::lock_guard lock(m_contentsMutex);
        if (!hasSource())
            return;   // made in memory: its contents stay where they are
        previous = std::move(m_held);
        m_sourcePath = QFileInfo(path).absoluteFilePath();
        m_heldFolder = tree.folder;
        m_pathInFolder = pathInFolder;
    }
    previous.reset();
    const Hold hold = openToHold(path, false);
    if (hold.descriptor >= 0) {
        const auto held = std::make_shared<const HeldFile>(hold.descriptor, hold.opened);
        std::lock_guard lock(m_contentsMutex);
        m_held = held;
        m_heldFolder.reset();
        releaseKeptContents();
    } else if (hold.refused) {
        keepUnheld(tree, pathInFolder);
    }
}

void FileWrapper::releaseLoadedContents()
{
    if (isDirectory()) {
        for (const auto& [name, child] : m_children)
            child->releaseLoadedContents();
        return;
    }
    std::lock_guard lock(m_contentsMutex);
    // Contents kept because the file could not be held are its only safe copy.
    if (hasSource() && !m_kept)
        m_contents.reset();
}

FileWrapper::FilesAtRisk FileWrapper::filesAtRisk() const
{
    FilesAtRisk risk;
    risk.followMoves = !isDirectory() || heldFile() != nullptr;
    collectFilesAtRisk(risk);
    return risk;
}

void FileWrapper::collectFilesAtRisk(FilesAtRisk& risk) const
{
    for (const auto& [name, child] : m_children)
        child->collectFilesAtRisk(risk);
    if (!isRegularFile())
        return;
    {
        std::lock_guard lock(m_contentsMutex);
        if (!hasSource() || m_held || m_kept)
            return;
        risk.followMoves = risk.followMoves && m_heldFolder;
    }
    ++risk.count;
    risk.bytes += std::max<qint64>(regularFileSize(), 0);
}

QStringList FileWrapper::lostFiles() const
{
    QStringList lost;
    collectLostFiles({}, lost);
    return lost;
}

void FileWrapper::collectLostFiles(const QString& prefix, QStringList& lost) const
{
    for (const auto& [name, child] : m_children)
        child->collectLostFiles(prefix.isEmpty() ? name : childPath(prefix, name), lost);
    if (!isRegularFile())
        return;
    std::lock_guard lock(m_contentsMutex);
    if (m_contents || m_held || !hasSource())
        return;
    struct stat info {};
    const bool found = m_heldFolder
        ? ::fstatat(m_heldFolder->descriptor, QFile::encodeName(m_pathInFolder).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        : ::stat(QFile::encodeName(*m_sourcePath).constData(), &info) == 0;
    if (!found || !S_ISREG(info.st_mode))
        lost.append(prefix.isEmpty() ? m_preferredFilename : prefix);
}

bool FileWrapper::mayDifferFromWhatWasRead() const
{
    if (!isRegularFile())
        return false;
    std::lock_guard lock(m_contentsMutex);
    if (!hasSource())
        return false;   // made in memory
    if (m_held)
        return m_held->changedSinceOpened();
    // Read whole when the tree was read (it could not be held), else read by its path.
    return !m_kept;
}

void FileWrapper::writeToPath(const QString& path) const
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw FileWrapperError(QStringLiteral("Cannot write to \"%1\": it already exists").arg(path));
    if (!target.absoluteDir().exists())
        throw FileWrapperError(QStringLiteral("Cannot write to \"%1\": its folder does not exist").arg(path));
    if (isDirectory() && !QDir().mkdir(path))
        throw FileWrapperError(QStringLiteral("Cannot create the directory \"%1\"").arg(path));
    try {
        if (isDirectory()) {
            for (const auto& [name, child] : m_children)
                child->writeContentsToPath(childPath(path, name));
        } else {
            writeContentsToPath(path);
        }
    } catch (...) {
        // Only what this call created is removed: the path did not exist before.
        if (isDirectory())
            QDir(path).removeRecursively();
        else if (QFileInfo(path).isFile())
            QFile::remove(path);
        throw;
    }
}

// Writes this wrapper at `path`, which must not exist. Regular files that were read from
// disk and never loaded are copied from their source rather than read into memory.
void FileWrapper::writeContentsToPath(const QString& path) const
{
    if (isDirectory()) {
        if (!QDir().mkdir(path))
            throw FileWrapperError(QStringLiteral("Cannot create the directory \"%1\"").arg(path));
        for (const auto& [name, child] : m_children)
            child->writeContentsToPath(childPath(path, name));
        return;
    }

    std::optional<QByteArray> loaded;
    bool fromSource = false;
    {
        std::lock_guard lock(m_contentsMutex);
        loaded = m_contents;
        fromSource = hasSource();
    }
    if (!loaded && fromSource) {
        copySourceFileTo(path);
        return;
    }
    const QByteArray contents = loaded.value_or(QByteArray());
    QFile file(path);
    // Unbuffered: a write the system takes only in part (a full disk) fails here with its reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw FileWrapperError(QStringLiteral("Cannot create the file \"%1\": %2").arg(path, file.errorString()));
    errno = 0;
    if (file.write(contents) != contents.size())
        throw FileWrapperError(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, fileFailureReason(file, errno)));
    errno = 0;
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw FileWrapperError(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, fileFailureReason(file, errno)));
}

// Copies the source file, never through a link, to `path`, which must not exist: only its data,
// in the kernel where it can be (a sparse movie's holes are neither read nor written).
void FileWrapper::copySourceFileTo(const QString& path) const
{
    std::optional<OpenSource> source;
    {
        std::lock_guard lock(m_contentsMutex);
        source.emplace(openSource());
    }
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw FileWrapperError(QStringLiteral("Cannot create the file \"%1\": %2").arg(path, target.errorString()));
    if (const std::optional<FileCopyFailure> failure = copyFileData(source->descriptor(), target.handle())) {
        const QString reason = failure->reason();
        if (failure->reading)
            throw FileWrapperError(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(m_preferredFilename, path, reason));
        throw FileWrapperError(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, reason));
    }
    errno = 0;
    target.close();
    if (target.error() != QFileDevice::NoError)
        throw FileWrapperError(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, fileFailureReason(target, errno)));
}

bool FileWrapper::containsInTree(const FileWrapper* wrapper) const
{
    if (this == wrapper)
        return true;
    for (const auto& [name, child] : m_children) {
        if (child->containsInTree(wrapper))
            return true;
    }
    return false;
}

// "name 2.ext", "name 3.ext", ...: the first that no child uses yet.
QString FileWrapper::uniqueKeyFor(const QString& preferred) const
{
    const qsizetype dot = preferred.lastIndexOf(u'.');
    const QString base = dot > 0 ? preferred.left(dot) : preferred;
    const QString extension = dot > 0 ? preferred.mid(dot) : QString();
    for (int number = 2;; ++number) {
        const QString key = QStringLiteral("%1 %2%3").arg(base, QString::number(number), extension);
        if (!m_children.count(key))
            return key;
    }
}

void FileWrapper::requireDirectory(const char* operation) const
{
    if (!isDirectory())
        throw FileWrapperError(QStringLiteral("%1 needs a directory file wrapper").arg(QLatin1String(operation)));
}

} // namespace platform
