/*
 * Supplies the welcome window with callbacks that forward to the shared document controller and
 * the desktop opener. The controller is looked up when a callback runs, not when the set is made.
 */
#include "app/shell/ZLDWelcomeDocumentActions.h"

#include "app/shell/ZLDDesktopOpener.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/assets/ZaltroBundle.h"

#include <QFileInfo>

bool ZLDWelcomeDocumentActions::isInsideFolder(const QString& path, const QString& folder)
{
    // The canonical path is empty for something that does not exist, so a missing file or folder
    // counts as not inside. The slash added below keeps sibling names apart: with the folder
    // /a/res, /a/res/x matches but /a/resources/x does not, nor does /a/res itself.
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    const QString resolvedPath = QFileInfo(path).canonicalFilePath();
    return !resolvedFolder.isEmpty() && !resolvedPath.isEmpty()
        && resolvedPath.startsWith(resolvedFolder + QLatin1Char('/'));
}

OnboardDocumentActions ZLDWelcomeDocumentActions::make()
{
    OnboardDocumentActions actions;
    actions.recentDocumentURLs = [] { return ZLDocumentController::shared().recentDocumentURLs(); };
    actions.openDocument = [](const QString& path) -> std::optional<QString> {
        // The document controller tells the user itself when the document cannot be opened, so
        // the welcome window is given no error to tell again.
        if (isInsideFolder(path, ZaltroBundle::mainBundle().resourceDirectory()))
            ZLDocumentController::shared().openSampleAsUntitled(path);
        else
            ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true);
        return std::nullopt;
    };
    actions.newDocument = [] { ZLDocumentController::shared().newDocument(); };
    actions.openURL = [](const QUrl& url, std::function<void()> failed) { ZLDDesktopOpener::open(url, std::move(failed)); };
    return actions;
}
