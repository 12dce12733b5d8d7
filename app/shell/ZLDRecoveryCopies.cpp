#include "app/shell/ZLDRecoveryCopies.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "platform/foundation/Console.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <exception>

namespace {

const QString kRecoveryOriginalPathKey = QStringLiteral("originalPath");

// A project name usable as a file name.
QString recoveryPackageName(const QString& projectName)
{
    QString name = projectName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("Untitled");
    return name + QStringLiteral(".zaltro");
}

bool writeRecoveryOrigin(const QString& copyFolder, const std::optional<QString>& originalPath)
{
    QJsonObject origin;
    if (originalPath)
        origin.insert(kRecoveryOriginalPathKey, *originalPath);
    QFile file(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(origin).toJson()) > 0 && file.flush();
}

std::optional<QString> readRecoveryOrigin(const QString& copyFolder)
{
    QFile file(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonValue path = QJsonDocument::fromJson(file.read(64 * 1024)).object().value(kRecoveryOriginalPathKey);
    return path.isString() ? std::optional<QString>(path.toString()) : std::nullopt;
}

} // namespace

const QString& ZLDRecoveryCopies::originFileName()
{
    static const QString name = QStringLiteral("origin.json");
    return name;
}

QString ZLDRecoveryCopies::Copy::name() const { return QFileInfo(package).completeBaseName(); }

QString ZLDRecoveryCopies::folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Recovery"));
}

std::optional<ZLDRecoveryCopies::Copy> ZLDRecoveryCopies::writeCopy(const std::shared_ptr<ZLDocument>& document)
{
    static int written = 0;
    Copy copy;
    copy.folder = QDir(folder()).filePath(QStringLiteral("%1-%2-%3")
                                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                              .arg(QCoreApplication::applicationPid())
                                              .arg(++written));
    copy.package = QDir(copy.folder).filePath(recoveryPackageName(document->projectName()));
    copy.originalPath = document->fileURL();
    try {
        if (!document->project())
            throw std::runtime_error("The document has no project.");
        if (!QDir().mkpath(copy.folder))
            throw std::runtime_error("The recovery folder cannot be made.");
        if (!writeRecoveryOrigin(copy.folder, copy.originalPath))
            throw std::runtime_error("The recovery record cannot be written.");
        document->writeCopyToURL(copy.package, ZLDocumentController::documentTypeName());
    } catch (const std::exception& failure) {
        platform::console::print(QStringLiteral("ERROR: No recovery copy of %1 could be written to %2: %3")
                                     .arg(document->projectName(), copy.folder, QString::fromUtf8(failure.what())));
        discardFolder(copy.folder);
        return std::nullopt;
    }
    platform::console::print(QStringLiteral("Kept the unsaved changes of %1 in %2").arg(document->projectName(), copy.package));
    return copy;
}

std::vector<ZLDRecoveryCopies::Copy> ZLDRecoveryCopies::pendingCopies()
{
    std::vector<Copy> copies;
    const QFileInfoList folders = QDir(folder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& copyFolder : folders) {
        const QFileInfoList packages = QDir(copyFolder.filePath())
                                           .entryInfoList({QStringLiteral("*.zaltro")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        if (packages.isEmpty())
            continue;
        copies.push_back({copyFolder.filePath(), packages.front().filePath(), readRecoveryOrigin(copyFolder.filePath())});
    }
    return copies;
}

void ZLDRecoveryCopies::discard(const Copy& copy) { discardFolder(copy.folder); }

void ZLDRecoveryCopies::discardFolder(const QString& copyFolder)
{
    // Only folders inside the recovery folder are ever removed.
    const QString parent = QFileInfo(copyFolder).absolutePath();
    if (QDir(parent).canonicalPath() != QDir(folder()).canonicalPath() || QFileInfo(copyFolder).isSymLink())
        return;
    QDir(copyFolder).removeRecursively();
}
