#include "platform/foundation/FileWrapper.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Deeper trees than this are not packages we write; refusing them bounds the recursion.
constexpr int maximumReadDepth = 64;

QString childPath(const QString& directory, const QString& name) { return directory + u'/' + name; }

// The source file of a wrapper read from disk, opened for reading. Opened without following a
// link and without waiting: the entry may have been replaced by a link or a pipe since it was
// listed, and anything but a regular file is refused. The file closes with the QFile.
void openSourceFile(const QString& path, QFile& file)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw FileWrapperError(QStringLiteral("The file \"%1\" no longer exists").arg(path));
        throw FileWrapperError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        throw FileWrapperError(QStringLiteral("The file \"%1\" is no longer a regular file").arg(path));
    }
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw FileWrapperError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    }
}

} // namespace

FileWrapperError::FileWrapperError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

FileWrapper::FileWrapper(Kind kind, Token)
    : m_kind(kind)
{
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
    return readFromPath(path, 0, {});
}

// `ancestors` holds the canonical paths of the directories being read, so that a symbolic
// link back into one of them is reported instead of followed forever.
std::shared_ptr<FileWrapper> FileWrapper::readFromPath(const QString& path, int depth, const QStringList& ancestors)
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
        auto child = readFromPath(entry.filePath(), depth + 1, innerAncestors);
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
    if (!m_sourcePath)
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
    if (!m_sourcePath)
        return 0;
    const QFileInfo source(*m_sourcePath);
    return source.exists() ? source.size() : -1;
}

QByteArrayView FileWrapper::regularFileContents(QByteArray& buffer) const
{
    if (!isRegularFile())
        throw FileWrapperError(QStringLiteral("\"%1\" is a directory, not a regular file").arg(m_preferredFilename));
    std::lock_guard lock(m_contentsMutex);
    if (m_contents)
        buffer = *m_contents;
    else if (m_sourcePath)
        readSourceInto(buffer);
    else
        buffer.clear();
    return buffer;
}

// Reads the source file whole into `buffer`, reusing its memory where it is large enough.
void FileWrapper::readSourceInto(QByteArray& buffer) const
{
    const QString& path = *m_sourcePath;
    QFile file;
    openSourceFile(path, file);
    // The size is where reading starts; a file that grows meanwhile is read to its end.
    qsizetype length = 0;
    buffer.resize(qsizetype(file.size()) + 1);
    for (;;) {
        if (length == buffer.size())
            buffer.resize(buffer.size() + 64 * 1024);
        const qint64 count = file.read(buffer.data() + length, buffer.size() - length);
        if (count == 0)
            break;
        if (count < 0) {
            buffer.clear();
            throw FileWrapperError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
        }
        length += qsizetype(count);
    }
    buffer.resize(length);
}

void FileWrapper::releaseLoadedContents()
{
    if (isDirectory()) {
        for (const auto& [name, child] : m_children)
            child->releaseLoadedContents();
        return;
    }
    std::lock_guard lock(m_contentsMutex);
    if (m_sourcePath)
        m_contents.reset();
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
    {
        std::lock_guard lock(m_contentsMutex);
        loaded = m_contents;
    }
    if (!loaded && m_sourcePath) {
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

// Copies the source file, in chunks and never through a link, to `path`, which must not exist.
void FileWrapper::copySourceFileTo(const QString& path) const
{
    QFile source;
    openSourceFile(*m_sourcePath, source);
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw FileWrapperError(QStringLiteral("Cannot create the file \"%1\": %2").arg(path, target.errorString()));
    constexpr qint64 chunkSize = qint64(1) << 20;
    for (;;) {
        const QByteArray chunk = source.read(chunkSize);
        if (chunk.isEmpty())
            break;
        errno = 0;
        if (target.write(chunk) != chunk.size())
            throw FileWrapperError(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, fileFailureReason(target, errno)));
    }
    if (source.error() != QFileDevice::NoError)
        throw FileWrapperError(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(*m_sourcePath, path, source.errorString()));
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
