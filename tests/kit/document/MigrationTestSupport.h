/*
 * Supplies package trees from two sources, a fixture on disk or a map of paths, and reads them
 * back by slash-separated path. bytesAt and jsonAt build on entryAt and turn an absent entry into
 * an empty result, so a test that must tell absent from empty has to ask entryAt. The backup
 * folder is shared state set through a static call: a BackupsSandbox has to exist before an update
 * runs, and two must not overlap, since the end of either clears the setting.
 */
#pragma once
// Helpers of the package update tests: legacy fixtures, small in-memory packages, a private
// Documents folder for backups, and reading entries back.
#include "kit/document/ZLProjectModelUpdate.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonReader.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace migrationtest {

// The canvas video of the legacy fixtures.
const QString kVideo = QStringLiteral("B0000000-0000-4000-8000-000000000001.mov");

inline QString fixturePath(const QString& name)
{
    return testsupport::sourcePath(QStringLiteral("tests/fixtures/legacy/") + name);
}

inline QByteArray fixtureBytes(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline std::shared_ptr<platform::FileWrapper> fixturePackage(const QString& name)
{
    return platform::FileWrapper::readFromPath(fixturePath(name));
}

// A package directory holding regular files by path ("images/a/b.png"); a null QByteArray
// makes an empty directory.
inline std::shared_ptr<platform::FileWrapper> packageWith(const std::map<QString, QByteArray>& entries,
                                                          const QString& name = QStringLiteral("Test.zaltro"))
{
    auto package = platform::FileWrapper::makeDirectory();
    package->setPreferredFilename(name);
    // The map is sorted, so a directory listed by itself comes before the paths inside it, and
    // those then find it and add to it.
    for (const auto& [path, contents] : entries) {
        const QStringList parts = path.split(QLatin1Char('/'));
        std::shared_ptr<platform::FileWrapper> directory = package;
        // Walks all parts but the last: "images/a/b.png" finds or makes "images" and "a", leaving
        // "b.png" for the entry itself.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            std::shared_ptr<platform::FileWrapper> next = directory->child(parts[i]);
            if (!next) {
                next = platform::FileWrapper::makeDirectory();
                next->setPreferredFilename(parts[i]);
                directory->addFileWrapper(next);
            }
            directory = next;
        }
        // Null and empty differ here: QByteArray() makes a directory, while QByteArray("") makes a
        // file of zero bytes.
        if (contents.isNull()) {
            auto empty = platform::FileWrapper::makeDirectory();
            empty->setPreferredFilename(parts.last());
            directory->addFileWrapper(empty);
        } else {
            directory->addRegularFile(contents, parts.last());
        }
    }
    return package;
}

// The wrapper at a path below `root`, null when absent.
inline std::shared_ptr<platform::FileWrapper> entryAt(const std::shared_ptr<platform::FileWrapper>& root, const QString& path)
{
    std::shared_ptr<platform::FileWrapper> wrapper = root;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        // Stops a path that tries to go on below a file or an absent entry. An empty path still
        // splits into one empty part, so it looks up a child without a name and does not return
        // the root.
        if (!wrapper || !wrapper->isDirectory())
            return nullptr;
        wrapper = wrapper->child(part);
    }
    return wrapper;
}

inline QByteArray bytesAt(const std::shared_ptr<platform::FileWrapper>& root, const QString& path)
{
    const std::shared_ptr<platform::FileWrapper> entry = entryAt(root, path);
    return entry && entry->isRegularFile() ? entry->regularFileContents() : QByteArray();
}

inline platform::JsonObject jsonAt(const std::shared_ptr<platform::FileWrapper>& root, const QString& path)
{
    const platform::JsonValue value = platform::JsonReader::parse(bytesAt(root, path));
    // Returned by value because the parsed document is local. A top level that is no object, such
    // as an array, gives an empty object.
    return value.object() ? *value.object() : platform::JsonObject();
}

// Sorted "path" (file) and "path/" (directory) entries below `wrapper`, with file sizes.
inline QStringList listing(const platform::FileWrapper& wrapper, const QString& prefix = {})
{
    QStringList lines;
    for (const auto& [name, child] : wrapper.fileWrappers()) {
        if (child->isDirectory()) {
            lines << prefix + name + QLatin1Char('/');
            lines += listing(*child, prefix + name + QLatin1Char('/'));
        } else {
            lines << prefix + name + QStringLiteral(" %1").arg(child->regularFileContents().size());
        }
    }
    // Sorting makes the list independent of the order of the wrappers. A 3-byte "a.png" in
    // "images" gives "images/" and "images/a.png 3".
    lines.sort();
    return lines;
}

// Backups go into a temporary Documents folder while this lives.
struct BackupsSandbox {
    QTemporaryDir documents;
    BackupsSandbox() { ZLProjectModelUpdate::setDocumentsDirectoryForTesting(documents.path()); }
    // The body runs before the member is destroyed, so the setting is cleared while the temporary
    // folder still exists.
    ~BackupsSandbox() { ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString()); }
    QString backups() const { return documents.filePath(QStringLiteral("Backups")); }
    QStringList backupNames() const
    {
        // A folder that was never created also gives an empty list. Hidden entries are included,
        // so they count in the comparison too.
        return QDir(backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

} // namespace migrationtest
