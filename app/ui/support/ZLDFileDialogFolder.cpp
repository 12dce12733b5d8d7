/*
 * Picks the folder a dialog starts in and remembers the one chosen last under one user-defaults
 * key. The window's document path is tried first, then the remembered folder, then Documents, then
 * the home folder. The first three must exist as directories, so a deleted folder falls through to
 * the next candidate.
 */
#include "app/ui/support/ZLDFileDialogFolder.h"

#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

namespace {

bool isInsideApplicationDataFolder(const QString& path)
{
    const QString data = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).absoluteFilePath();
    // The slash keeps out siblings that share a prefix: with data in /a/App, the path /a/Apple/x
    // is not inside.
    return !data.isEmpty() && QFileInfo(path).absoluteFilePath().startsWith(data + QLatin1Char('/'));
}

QString existingDialogFolder(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? QFileInfo(folder).absoluteFilePath() : QString();
}

} // namespace

const QString& ZLDFileDialogFolder::lastFolderKey()
{
    static const QString key = QStringLiteral("ZLDLastFileDialogFolder");
    return key;
}

QString ZLDFileDialogFolder::startFolderForDocument(const QString& documentPath)
{
    if (!documentPath.isEmpty() && !isInsideApplicationDataFolder(documentPath)) {
        const QString folder = existingDialogFolder(QFileInfo(documentPath).absolutePath());
        if (!folder.isEmpty())
            return folder;
    }
    const QString last = existingDialogFolder(platform::UserDefaults::standard().objectForKey(lastFolderKey()).toString());
    // The slash is added so that the data folder itself, not just what lies below it, counts as
    // inside.
    if (!last.isEmpty() && !isInsideApplicationDataFolder(last + QLatin1Char('/')))
        return last;
    const QString documents = existingDialogFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString ZLDFileDialogFolder::startFolder(const QWidget* window)
{
    // A sheet is a window of its own inside the document window: look up through the parents.
    for (const QWidget* widget = window; widget; widget = widget->parentWidget()) {
        // The nearest path decides, even if its folder turns out unusable; windows further up are
        // then not asked.
        if (!widget->windowFilePath().isEmpty())
            return startFolderForDocument(widget->windowFilePath());
    }
    return startFolderForDocument(QString());
}

void ZLDFileDialogFolder::noteChosenPath(const QString& path)
{
    if (path.isEmpty())
        return;
    // A project package is a folder on disk but a file to the user: its parent is the folder.
    const QFileInfo chosen(path);
    // Choosing /p/Song.zaltro stores /p, while choosing the plain folder /p/Takes stores /p/Takes.
    const bool isFolder = chosen.isDir() && chosen.suffix() != QLatin1String("zaltro");
    const QString folder = isFolder ? chosen.absoluteFilePath() : chosen.absolutePath();
    platform::UserDefaults::standard().setObjectForKey(folder, lastFolderKey());
}
