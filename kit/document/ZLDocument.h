#pragma once
// The document of one project package: it decides whether a stored package can be read (asking
// before an older one is updated, refusing a newer one), makes the project new or from the
// package, owns the per-document objects through which panes, layers and exporters reach the
// model, hands the package back for saving and releases everything on close.
#include "kit/document/ZLProjectPackageImages.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Document.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GhostLayerManager;
class ImageSet;
class ZaltroLayerController;
class ZLCompositionManager;
class ZLElementSelectionManager;
class ZLKeyframeManager;
class ZLLiveRecorder;
class ZLProject;
class ZLProjectTimeManager;

// A modal question the document asks while reading: message, informative text and buttons in
// order. The answer is the index of the button chosen.
struct ZLDocumentAlert {
    QString messageText;
    QString informativeText;
    QStringList buttons;
};

class ZLDocument : public platform::Document, public ZaltroDocument, public std::enable_shared_from_this<ZLDocument> {
    struct Token {};

public:
    using WindowControllerFactory = std::function<std::shared_ptr<platform::WindowController>()>;
    using AlertPresenter = std::function<int(const ZLDocumentAlert&)>;

    // A document with nothing set up; reading a package supplies the project.
    static std::shared_ptr<ZLDocument> create();
    // A new untitled document of `typeName` with a new project, set up.
    static std::shared_ptr<ZLDocument> createWithType(const QString& typeName);
    explicit ZLDocument(Token) {}
    ~ZLDocument() override;

    // Installed once by the application before the first document opens. Until then the
    // factory prints "ORIGINAL IS NOT SET" and answers a plain window controller.
    static void setCreateNewWindowControllerBlock(WindowControllerFactory factory);
    // How alerts are shown; the application installs one. Without one the first button is taken.
    static void setAlertPresenter(AlertPresenter presenter);

    // ZaltroDocument
    std::shared_ptr<ZLProject> project() const override { return m_project; }
    // The package's name without its extension; for a document without a file, the name set for
    // it (a sample's, a recovered project's), else "Untitled".
    QString projectName() const override;
    // The name an untitled document goes by until it is saved under a name of its own.
    void setUntitledName(const QString& name) { m_untitledName = name; }
    std::shared_ptr<ZLElementSelectionManager> selectionManager() const override { return m_selectionManager; }
    std::shared_ptr<ZLKeyframeManager> keyframeManager() const override { return m_keyframeManager; }
    std::shared_ptr<ZLProjectTimeManager> timeManager() const override { return m_timeManager; }
    std::shared_ptr<ZLCompositionManager> compositionManager() const override { return m_compositionManager; }
    std::shared_ptr<ZLLiveRecorder> liveRecorder() const override { return m_liveRecorder; }
    std::shared_ptr<GhostLayerManager> ghostManager() const override { return m_ghostManager; }
    std::shared_ptr<ZaltroLayerController> layerController() const override { return m_layerController; }
    std::optional<QString> documentURL() const override { return fileURL(); }
    void markProjectAsNeedsSave() override;
    void markProjectAsNeedsSaveOutsideUndo() override;

    // Setting the project re-creates every per-document object.
    void setProject(const std::shared_ptr<ZLProject>& project);

    void makeWindowControllers() override;
    void revertToContentsOfURL(const QString& path, const QString& typeName) override;
    void close() override;
    // Both display links invalidated: the layer controller's, then the time manager's. Also
    // called when the application quits with the document still open, so that no link thread
    // keeps posting ticks to an application being torn down.
    void prepareToClose();
    // What snapshotForCopyWithTreeApart leaves to be made apart, off the main thread.
    struct CopyApart {
        // Images added since the last save, whose files are to be encoded.
        std::vector<std::shared_ptr<ImageSet>> unencodedImages;
        // The records of "images.json", when it is to be written anew.
        std::optional<ZLProjectPackageImages::Records> imageRecords;
    };
    // The snapshot of snapshotForCopy without what it lacks of the element tree and animations
    // ("canvas.json" and the files of changed animations), which are read apart, in parts
    // (ZLProjectSnapshot), and without what `apart` names. The caller drops the model's entries
    // the package may no longer give (ZLProject::dropModelEntriesThePackageMayLose) before it
    // reads the parts. Main thread; throws with the reason.
    std::shared_ptr<platform::FileWrapper> snapshotForCopyWithTreeApart(QStringList* leftOut, CopyApart& apart);

protected:
    void readFromFileWrapper(const std::shared_ptr<platform::FileWrapper>& wrapper, const QString& typeName) override;
    // The model's entries the package may no longer give are written from the model
    // (ZLProject::dropModelEntriesThePackageMayLose), as for a copy.
    std::shared_ptr<platform::FileWrapper> fileWrapperOfType(const QString& typeName) override;
    // The previews it started are waited for, and "canvas.json" is written out from the element
    // tree fileWrapperOfType took, on the save's writing thread.
    void completeFileWrapperForSave(platform::FileWrapper& wrapper) override;
    // The new package must hold the element tree and the format record, or it is not saved.
    void checkWrittenPackage(const QString& newPackage) const override;
    void adoptSavedTree(const std::shared_ptr<platform::FileWrapper>& written, bool changedSince) override;
    // Without the previews, unless they are made already, and without console lines. The model's
    // entries the package may no longer give are written from the model
    // (ZLProject::dropModelEntriesThePackageMayLose).
    std::shared_ptr<platform::FileWrapper> fileWrapperForCopy(const QString& typeName) override;

private:
    void setupDocumentObjects();
    void handleClose();

    std::shared_ptr<ZLProject> m_project;
    // What the save under way took from the project for its writing thread, and when.
    struct SaveTaken {
        std::weak_ptr<ZLProject> project;
        uint64_t editStamp = 0;
        ZLProject::SaveApart apart;
    };
    SaveTaken m_saveTaken;
    QString m_untitledName;
    std::shared_ptr<ZLElementSelectionManager> m_selectionManager;
    std::shared_ptr<ZLKeyframeManager> m_keyframeManager;
    std::shared_ptr<ZLProjectTimeManager> m_timeManager;
    std::shared_ptr<ZLCompositionManager> m_compositionManager;
    std::shared_ptr<ZLLiveRecorder> m_liveRecorder;
    std::shared_ptr<ZaltroLayerController> m_layerController;
    std::shared_ptr<GhostLayerManager> m_ghostManager;
};
