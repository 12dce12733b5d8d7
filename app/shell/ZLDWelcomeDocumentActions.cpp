#include "app/shell/ZLDWelcomeDocumentActions.h"

#include "app/shell/ZLDDesktopOpener.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/assets/ZaltroBundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Copies regular files and folders only; links are not followed, so a copy never reaches
// outside the package.
bool copyFolderContents(const QString& source, const QString& destination, QString* error)
{
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir sourceDir(source);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = QDir(destination).filePath(sourceDir.relativeFilePath(entry.filePath()));
        if (entry.isSymLink())
            continue;
        const bool ok = entry.isDir() ? QDir().mkpath(target)
                                      : QDir().mkpath(QFileInfo(target).path()) && QFile::copy(entry.filePath(), target);
        if (!ok) {
            if (error)
                *error = QStringLiteral("Could not copy %1").arg(entry.fileName());
            return false;
        }
    }
    return true;
}

std::optional<QString> openSampleCopy(const QString& package, const QString& copiesFolder)
{
    QString error;
    const std::optional<QString> copy = ZLDWelcomeDocumentActions::copyPackage(package, copiesFolder, &error);
    if (!copy)
        return error;
    // A failed open is told to the user by the document controller itself. A fresh copy is not
    // one of the user's projects: it joins the recent projects and the session once it is saved.
    ZLDocumentController::shared().openUnsavedCopy(*copy);
    return std::nullopt;
}

} // namespace

QString ZLDWelcomeDocumentActions::standardSampleCopiesFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Samples"));
}

bool ZLDWelcomeDocumentActions::isInsideFolder(const QString& path, const QString& folder)
{
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    const QString resolvedPath = QFileInfo(path).canonicalFilePath();
    return !resolvedFolder.isEmpty() && !resolvedPath.isEmpty()
        && resolvedPath.startsWith(resolvedFolder + QLatin1Char('/'));
}

std::optional<QString> ZLDWelcomeDocumentActions::copyPackage(const QString& package, const QString& destinationRoot, QString* error)
{
    const QFileInfo source(package);
    if (!source.isDir()) {
        if (error)
            *error = QStringLiteral("%1 is not a project package").arg(source.fileName());
        return std::nullopt;
    }
    if (!QDir().mkpath(destinationRoot)) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1").arg(destinationRoot);
        return std::nullopt;
    }
    QTemporaryDir folder(QDir(destinationRoot).filePath(source.completeBaseName() + QStringLiteral("-XXXXXX")));
    if (!folder.isValid()) {
        if (error)
            *error = QStringLiteral("Could not create a folder in %1").arg(destinationRoot);
        return std::nullopt;
    }
    const QString copy = folder.filePath(source.fileName());
    if (!QDir().mkpath(copy) || !copyFolderContents(source.filePath(), copy, error))
        return std::nullopt; // the temporary folder removes what was copied
    folder.setAutoRemove(false);
    return copy;
}

OnboardDocumentActions ZLDWelcomeDocumentActions::make(const QString& sampleCopiesFolder)
{
    OnboardDocumentActions actions;
    actions.recentDocumentURLs = [] { return ZLDocumentController::shared().recentDocumentURLs(); };
    actions.openDocument = [sampleCopiesFolder](const QString& path) -> std::optional<QString> {
        if (isInsideFolder(path, ZaltroBundle::mainBundle().resourceDirectory()))
            return openSampleCopy(path, sampleCopiesFolder);
        // The document controller tells the user itself when the document cannot be opened, so
        // the welcome window is given no error to tell again.
        ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true);
        return std::nullopt;
    };
    actions.newDocument = [] { ZLDocumentController::shared().newDocument(); };
    actions.openURL = [](const QUrl& url, std::function<void()> failed) { ZLDDesktopOpener::open(url, std::move(failed)); };
    return actions;
}
