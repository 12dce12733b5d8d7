/*
 * Lets the user choose or remove the canvas video. A chosen path goes from the open panel to
 * addVideoFile, which has the project's video manager make an asset of it and shows a progress
 * message meanwhile. The answer ends in videoCopyFinished on the GUI thread, which gives the asset
 * to the canvas or tells the user why not. The steps between hold only weak references, because
 * the pane, window, document or canvas may go away before the answer comes.
 */
#include "app/inspector/CanvasVideoPropertyPane.h"

#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPaneRow.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/AssetManagerError.h"
#include "kit/assets/WorkingCopyRoom.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "platform/av/MovieFileTypes.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tells that the chosen file `fileName` opens but holds no picture (sound alone).
platform::Alert noPictureAlert(const QString& fileName)
{
    platform::Alert alert;
    alert.messageText = QStringLiteral("“%1” has no picture.").arg(fileName);
    alert.informativeText = QStringLiteral("Only a movie with a picture can be the canvas video. Nothing was changed.");
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}

// Tells that the chosen file `fileName` cannot be copied for lack of room, and where.
platform::Alert noRoomAlert(const QString& fileName, const AssetManagerError& error)
{
    platform::Alert alert;
    alert.messageText = QStringLiteral("There is no room for a copy of “%1”.").arg(fileName);
    alert.informativeText = QStringLiteral("Zaltro works on a copy of the video, and %1. Make room there (or start Zaltro with TMPDIR "
                                           "naming a folder that has room) and choose the video again. Nothing was changed.")
                                .arg(WorkingCopyRoom::needText(error.bytesNeeded(), error.folder(), error.bytesFree()));
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}

} // namespace

CanvasVideoPropertyPane::CanvasVideoPropertyPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CanvasVideoPropertyPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    QHBoxLayout* row = ZLPaneRow::makeHeaderRow(this, QStringLiteral("Video"), m_iconButton);
    layout->addLayout(row);
    m_chooseButton = new QPushButton(QStringLiteral("Choose Video…"), this);
    row->addWidget(m_chooseButton);
    m_trashButton = ZLPaneRow::makeTrashButton(this, QStringLiteral("Remove Video"));
    row->addWidget(m_trashButton);
    connect(m_chooseButton, &QPushButton::clicked, this, &CanvasVideoPropertyPane::actionChooseVideo);
    connect(m_trashButton, &QToolButton::clicked, this, &CanvasVideoPropertyPane::actionRemoveVideo);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    updateInterfaceWithTheme();
}

void CanvasVideoPropertyPane::setDocument(const std::shared_ptr<ZLDocument>& document)
{
    m_document = document;
    // No model observer is attached: the controls show no model value, and
    // shouldDisplayPropertyPane reads the model each time it is asked.
    updateInterfaceWithTheme();
}

bool CanvasVideoPropertyPane::shouldDisplayPropertyPane() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->selectionManager())
        return false;
    // Whether the canvas already has a video does not matter here, so the pane stays available to
    // replace or remove it.
    return doc->project()->isSetupMode() && doc->selectionManager()->selectedElements().empty();
}

void CanvasVideoPropertyPane::actionChooseVideo()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->project()->canvas())
        return;
    ZLDOpenPanel::Options options;
    options.allowedFileTypes = platform::movieFileExtensions();
    options.fileTypesName = QStringLiteral("Movies");
    // Files outside the listed extensions can be picked as well, so the extension proves nothing;
    // videoCopyFinished judges the asset by its media.
    options.offersAllFiles = true;
    // The pane may be destroyed while the panel is open; the callback then does nothing.
    QPointer<CanvasVideoPropertyPane> self(this);
    ZLDOpenPanel::begin(window(), options, [self](const QStringList& paths) {
        // Only the first path counts, as the canvas takes one video.
        if (self && !paths.isEmpty())
            self->addVideoFile(paths.front());
    });
}

void CanvasVideoPropertyPane::addVideoFile(const QString& path)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->project()->videoManager())
        return;
    // Shown after the checks above, so that an early return leaves no message behind;
    // videoCopyFinished hides it.
    if (m_wc)
        m_wc->showMessageTitle(QStringLiteral("Processing Video"), false);
    // The callback captures these instead of the pane, so it can run after the pane is gone, and a
    // copy in progress does not keep the document or canvas alive.
    ZLDWeakDelegate<ZLInspectorWindow> wc = m_wc;
    QPointer<QWidget> ownWindow = window();
    std::weak_ptr<ZLDocument> weakDocument = doc;
    std::weak_ptr<ZLCanvasElement> weakCanvas = doc->project()->canvas();
    doc->project()->videoManager()->addAsset(path, [wc, ownWindow, weakDocument, weakCanvas, path](const AddAssetResult& result) {
        // Widgets and the model are touched on the GUI thread only, whichever thread answers.
        if (platform::dispatch::isMainThread())
            videoCopyFinished(wc, ownWindow, weakDocument, weakCanvas, path, result);
        else
            platform::dispatch::mainAsync([wc, ownWindow, weakDocument, weakCanvas, path, result] {
                videoCopyFinished(wc, ownWindow, weakDocument, weakCanvas, path, result);
            });
    });
}

// Sorts the answer into four outcomes, tested in order: an asset with a picture goes to the
// canvas; one with sound alone is removed and an alert shown; lack of room brings its own alert;
// anything else is a message in the inspector window. The canvas is changed in the first case
// only.
void CanvasVideoPropertyPane::videoCopyFinished(ZLDWeakDelegate<ZLInspectorWindow> wc, QPointer<QWidget> window, std::weak_ptr<ZLDocument> document,
                                               std::weak_ptr<ZLCanvasElement> canvas, const QString& chosenPath, const AddAssetResult& result)
{
    // Comes before the checks below, so that the progress message goes even when the document has
    // closed meanwhile.
    if (wc)
        wc->hideMessage();
    const std::shared_ptr<ZLDocument> doc = document.lock();
    const std::shared_ptr<ZLCanvasElement> target = canvas.lock();
    // The canvas must still be the one the video was chosen for; a project that has since got
    // another canvas is left alone.
    if (!doc || !doc->project() || !target || doc->project()->canvas() != target)
        return;
    const std::shared_ptr<Asset> asset = result.asset();
    if (result.isSuccess() && asset && asset->avAsset() && asset->avAsset()->hasVideo()) {
        target->chooseVideo(asset->identifier());
        return;
    }
    // Reached only by media without a picture. A success with no playable media fails this test
    // too and goes on to the end.
    if (result.isSuccess() && asset && asset->avAsset()) {
        // Sound alone would draw nothing and export no movie: the copy goes before the user is told.
        if (doc->project()->videoManager())
            doc->project()->videoManager()->remove(asset);
        const QString fileName = QFileInfo(chosenPath).fileName();
        platform::console::print(QStringLiteral("error: “%1” has no picture").arg(fileName));
        platform::Alert alert = noPictureAlert(fileName);
        // Null if the window was destroyed during the copy.
        alert.window = window.data();
        platform::alerts::runModal(alert);
        return;
    }
    QString description;
    // Handled apart from other errors because the user can act on it: the alert names the folder
    // and the room needed.
    if (const AssetManagerError* error = result.error(); error && error->errorCase() == AssetManagerError::Case::noRoomForWorkingCopy) {
        platform::console::print(QStringLiteral("error: ") + error->description());
        platform::Alert alert = noRoomAlert(QFileInfo(chosenPath).fileName(), *error);
        alert.window = window.data();
        platform::alerts::runModal(alert);
        return;
    }
    if (const AssetManagerError* error = result.error()) {
        description = error->description();
    } else {
        // Copied, but the file holds no media we can play: the copy is not kept.
        description = AssetManagerError::cannotCreateAssetFromURL(asset ? asset->managedPath() : QString()).description();
        // The asset is null when the answer carries neither an asset nor an error; the description
        // then has an empty path and there is nothing to remove.
        if (asset && doc->project()->videoManager())
            doc->project()->videoManager()->remove(asset);
    }
    platform::console::print(QStringLiteral("error: ") + description);
    // The window's text is the same for every error that gets here; the particular description
    // goes to the console.
    if (wc)
        wc->showMessageTitle(videoFailureMessage(), true);
}

void CanvasVideoPropertyPane::actionRemoveVideo()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->project()->canvas())
        return;
    // An empty identifier leaves the canvas without a video; the pane itself does not ask the
    // video manager to remove the asset.
    doc->project()->canvas()->setVideoIdentifier(std::nullopt);
}

void CanvasVideoPropertyPane::updateInterfaceWithTheme()
{
    ZLPaneRow::showTrashImage(m_trashButton);
    // Without a current theme only the trash image is refreshed.
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        ZLPaneRow::applyTheme(m_iconButton, theme->propCanvasVideoIMG());
}
