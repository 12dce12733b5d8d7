#pragma once
// The root of one document's model: the package wrapper between saves, the canvas element and
// through it the element tree, the video assets, the project preferences, the image library,
// the animations, the undo manager and a table of every element and mask by identifier. It is
// also the model's change broadcaster, and listens to its own broadcasts and to the animations
// manager.
#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLCanvasPreviewRenderer.h"
#include "kit/document/ZLElementRecord.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLChangeBroadcaster.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElementEditBatch.h"
#include "kit/model/ZLElementNameIndex.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/timelines/ZLAnimationRecord.h"
#include "platform/foundation/WeakSet.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;
class ZaltroDocument;
class ZLAnimation;
class ZLCanvasElement;
class ZLElement;
class ZLLayer;
class ZLProjectPreferences;

namespace platform {
class FileWrapper;
class UndoManager;
} // namespace platform

class ZLProject : public std::enable_shared_from_this<ZLProject>,
                  public ZLChangeListener,
                  public ZLChangeBroadcaster,
                  public ZLAnimationsManagerChangeListener,
                  public AssetManagerDelegate,
                  public ImageManagerDelegate {
public:
    using ElementPtr = ZLChangeListener::ElementPtr;
    using TimelinePtr = ZLChangeListener::TimelinePtr;
    using KeyframePtr = ZLChangeListener::KeyframePtr;
    using AnimationPtr = std::shared_ptr<ZLAnimation>;

    // init: an empty identifier table, a new undo manager and asset manager (with the project as
    // its delegate); the project listens to itself. No canvas, preferences, image library or
    // animations manager yet.
    static std::shared_ptr<ZLProject> create();
    // An empty project for a new document: default preferences, a new canvas element, an empty
    // package directory, an animations manager and an image library; nothing registered for undo.
    static std::shared_ptr<ZLProject> newProjectForDocument(const std::shared_ptr<ZaltroDocument>& document);
    ~ZLProject() override;
    ZLProject(const ZLProject&) = delete;
    ZLProject& operator=(const ZLProject&) = delete;

    // --- fields
    std::shared_ptr<platform::FileWrapper> fileWrapper() const { return m_fileWrapper; }
    void setFileWrapper(const std::shared_ptr<platform::FileWrapper>& wrapper) { m_fileWrapper = wrapper; }
    std::shared_ptr<ZLCanvasElement> canvas() const { return m_canvas; }
    void setCanvas(const std::shared_ptr<ZLCanvasElement>& canvas);
    std::shared_ptr<AssetManager> videoManager() const { return m_videoManager; }
    void setVideoManager(const std::shared_ptr<AssetManager>& manager) { m_videoManager = manager; }
    std::shared_ptr<ZLProjectPreferences> preferences() const { return m_preferences; }
    void setPreferences(const std::shared_ptr<ZLProjectPreferences>& preferences) { m_preferences = preferences; }
    std::shared_ptr<ImageSetManager> imageSetManager() const { return m_imageSetManager; }
    void setImageSetManager(const std::shared_ptr<ImageSetManager>& manager) { m_imageSetManager = manager; }
    std::shared_ptr<ZLAnimationsManager> animationsManager() const { return m_animationsManager; }
    void setAnimationsManager(const std::shared_ptr<ZLAnimationsManager>& manager) { m_animationsManager = manager; }
    std::shared_ptr<platform::UndoManager> undoManager() const { return m_undoManager; }
    void setUndoManager(const std::shared_ptr<platform::UndoManager>& manager) { m_undoManager = manager; }
    std::shared_ptr<ZaltroDocument> document() const { return m_document.lock(); }
    void setDocument(const std::shared_ptr<ZaltroDocument>& document) { m_document = document; }
    const QHash<QString, ElementPtr>& elementsByIdentifier() const { return m_elementsByIdentifier; }
    // Replaces the table; the dirty live layers of its elements wait for the next tick.
    void setElementsByIdentifier(const QHash<QString, ElementPtr>& elements);

    // --- elements and modes
    ElementPtr elementForIdentifier(const QString& identifier) const { return m_elementsByIdentifier.value(identifier); }
    // Every element and mask of the identifier table, in no particular order.
    std::vector<ElementPtr> allElements() const;
    // True when the identifier table holds this very element (a mark on the element, kept with
    // the table).
    bool tableHoldsElement(const ZLElement& element) const;

    // --- live layers waiting for the layer controller's next tick. A live layer of an element of
    // this project queues itself when it becomes dirty (ZLLayer::setDirty), and again when its
    // element enters the identifier table while dirty; the tick takes the queue and syncs the
    // layers of elements in the table, so that it never walks the elements that did not change.
    void queueDirtyLayer(const std::shared_ptr<ZLLayer>& layer) { m_dirtyLayers.push_back(layer); }
    // The queued layers, oldest first; the queue is empty afterwards.
    std::vector<std::weak_ptr<ZLLayer>> takeDirtyLayers() { return std::exchange(m_dirtyLayers, {}); }
    // The rectangle holding the canvas and the four corners of every element on the canvas, in
    // the current mode (setup values, or the values at the document's visual time).
    // Defined with the geometry functions.
    QRectF canvasBoundingRectIncludingElements() const;
    bool isSetupMode() const;
    void enterSetupMode();
    bool professionalMode() const { return true; }
    void setProfessionalMode(bool professionalMode) { m_professionalMode = professionalMode; }

    // A name no other element of the tree bears (names compared trimmed of white space and line
    // ends; masks and `ignoredElement` left out): the trimmed base when free, else the base
    // followed by " 2", " 3" and so on.
    QString uniqueElementNameWithBase(const QString& base, const ZLElement* ignoredElement) const;
    // The names uniqueElementNameWithBase gives the bases one after the other (no element
    // ignored) when each name is taken before the next is looked for, as if each element joined
    // the tree named so before the next is named. Each name stays held for the element that will
    // bear it until that element joins the tree or the next look-up of a name, whichever is first.
    std::vector<QString> uniqueElementNamesWithBases(const std::vector<QString>& bases) const;

    // --- the index of the names in the canvas's tree, kept by the elements as they change: called
    // directly (never paused), before any broadcast of the change.
    void elementNameIndexSubtreeInserted(const ZLElement& parent, const ZLElement& child) { m_nameIndex.subtreeInserted(parent, child); }
    void elementNameIndexSubtreeRemoved(const ZLElement& child) { m_nameIndex.subtreeRemoved(child); }
    void elementNameIndexElementRenamed(const ZLElement& element) { m_nameIndex.elementRenamed(element); }
    // The index as it stands (not rebuilt): its count of lookups shows the work of naming.
    const ZLElementNameIndex& elementNameIndex() const { return m_nameIndex; }
    // The index of the names of the canvas's tree, built first where it is not; null while the
    // canvas is outside the project (ZLProjectElementMoves.cpp).
    const ZLElementNameIndex* nameIndexOfTree() const;
    // An element of the tree leaving the project takes its subtree out of view of these calls:
    // the index is rebuilt when next used.
    void elementNameIndexElementLeftProject(const ZLElement& element);

    // --- tree edits (ZLProjectTreeEdits.cpp); each edit is one undo step
    // Moves the items into `parent` (null: the canvas) at `index` (negative or past the end: in
    // front of all children); they keep their place, rotation and size on the canvas. Refused,
    // changing nothing and answering false, when the target takes no children (Button, mask)
    // or is one of the items or inside one, or when an item is null, a mask or the canvas.
    bool moveItems(const std::vector<ElementPtr>& items, const ElementPtr& parent, int32_t index);
    // The new elements (in no particular order), each in front of its source.
    std::vector<ElementPtr> duplicateItems(const std::vector<ElementPtr>& items, float offset);
    // Removes the elements from their parents (a mask from its owner), the children of each
    // parent in one pass, then every group left empty by it; one undo step.
    void removeElements(const std::vector<ElementPtr>& elements);
    void moveElementsToBack(const std::vector<ElementPtr>& elements);
    void moveElementsToFront(const std::vector<ElementPtr>& elements);
    void moveElementsForward(const std::vector<ElementPtr>& elements);
    void moveElementsBackward(const std::vector<ElementPtr>& elements);
    void groupElements(const std::vector<ElementPtr>& elements);
    void ungroupElements(const std::vector<ElementPtr>& groups);
    bool elementsAreAllGroups(const std::vector<ElementPtr>& elements) const;
    // The outline's rows below `root`: children front-most first, each followed by its own rows
    // when expanded.
    std::vector<ElementPtr> visibleHeirarchyWithRoot(const ElementPtr& root) const;
    // Removes the groups below `element` that are left without children.
    void recursivelyRemoveGroup(const ElementPtr& element);
    // moveElementsForward/Backward's steps made at once where each is a swap of children of the
    // canvas (`sorted` in the order the steps take, the groups of `closed` counted as closed
    // rows); false, changing nothing, elsewhere.
    bool stepOnCanvasInOnePass(const std::vector<ElementPtr>& sorted, bool forward, const QSet<const ZLElement*>& closed);

    // --- current animation time as setup (ZLProjectCurrentTimeAsSetup.cpp)
    // Makes every element's values at the playhead in the selected animation its setup values
    // and rewrites the stored keyframes of every animation so each keeps showing what it
    // showed; one undo step. Does nothing without a selected animation.
    void applyCurrentAnimationTimeAsSetup();

    // --- stale package entries
    // Removes "canvas.json" and "QuickLook", then marks the document edited. The previews of the
    // changed canvas are started once it has not changed for a moment, so that a save finds them
    // made.
    void clearCanvasFileWrapper();
    // Removes "canvas.json" alone and marks the document edited: for a change the canvas's
    // previews do not show (a lock), which keeps them, made or being made.
    void clearCanvasFileKeepingPreviews();
    // A document just opened: once the project has been quiet for a moment, the copy of the
    // canvas's tree its previews take is made ahead, in steps, for the first change to find.
    void prepareCanvasPreview();
    // Whether the canvas's previews are being drawn in the background now.
    bool isDrawingCanvasPreview() const { return m_canvasPreview.isDrawing(); }
    // Removes the animation's file from the package's "animations" directory.
    void clearFileWrapperFor(const AnimationPtr& animation);
    // Grows with every change of the project (each change notification, and each change a save
    // must write), so that work reading the project in parts can tell that it changed meanwhile.
    uint64_t editStamp() const { return m_editStamp.load(std::memory_order_relaxed); }
    // A project that is nobody's document (an export's copy, used on one thread at a time): its
    // change notifications reach its listeners on the thread that makes the change, never through
    // the main thread, and its changes never mark the document it shares as edited.
    void makeDetachedCopy() { m_detachedCopy = true; }
    bool isDetachedCopy() const { return m_detachedCopy; }

    // --- package reading and writing (ZLProjectPackageReader.cpp, ZLProjectPackageWriter.cpp)
    // Builds the project of an opened package. Throws ZaltroDocumentError when the package
    // cannot be opened (newer or older format, unreadable canvas); the wrapper is then unchanged.
    static std::shared_ptr<ZLProject> projectWithFileWrapper(const std::shared_ptr<platform::FileWrapper>& wrapper,
                                                             const std::shared_ptr<ZaltroDocument>& document);
    // What the package held and the project left out when it was opened (an animation, image,
    // keyframe or the canvas video that cannot be read), counted by reason, the first of each
    // named in a sentence with its reason; the window tells the user.
    const ZLLeftOutParts& leftOutAtOpen() const { return m_leftOutAtOpen; }
    // Adds every missing package entry from the model and replaces "user.json", "meta.json" and
    // "version". Throws ZLProjectPackageWriteError; an entry that cannot be written is left as it was.
    // For a copy kept in the background (PackagePurpose::Copy) it says nothing on the console and
    // leaves out previews that are missing: drawing them would hold the caller. For a save whose
    // package is written on another thread (SaveWithPreviewsApart), missing previews are started,
    // and a missing "canvas.json" and missing animation files are noted: takeSaveApart takes
    // them, and addSaveApart adds them on that thread, so the caller neither waits for the
    // previews nor writes out the element tree or the animations.
    // CopyWithTreeApart is a Copy whose element tree and animations are read apart, a part at a
    // time (ZLProjectSnapshot), and whose new images and image list are made apart
    // (imageSetsNotInPackage, ZLProjectPackageImages::records): a missing "canvas.json",
    // animation file, image file or "images.json" is left missing.
    enum class PackagePurpose { Save, SaveWithPreviewsApart, Copy, CopyWithTreeApart };
    void updateDocFileWrapper(PackagePurpose purpose = PackagePurpose::Save);
    // Drops the entries written from the model ("canvas.json", "images.json", the animations'
    // files, the previews) whose contents the package wrapper cannot be sure to read: gone with
    // the package already, or read through it (neither held open nor kept in memory, as at the
    // limit of open files), so that the package going would take them while a copy is written.
    // The others but the previews are read into memory (one that cannot be read is dropped), so
    // that no read of them can fail during the copy or save that follows.
    // The next copy or save writes them from the model (a copy leaves the previews to the save).
    // The document's edited state stays; the edit stamp grows when one is dropped. Answers
    // whether any was.
    bool dropModelEntriesThePackageMayLose();
    // After another program changed the package: drops the package wrapper's files of the
    // library's images that may no longer hold what the library read from them (rewritten in
    // place while held open, or read by their path), so that the next save writes those from the
    // bitmaps the window shows. A file held as it was read, also one removed from the package
    // since (a network disk may keep it under a hidden name), is kept: the save writes it byte
    // for byte. A file the library could not read is kept as it is.
    void dropImageFilesChangedSinceRead();
    // Whether the package wrapper holds "canvas.json" and every animation's file as the project
    // is now: a copy need not serialise the element tree or any animation.
    bool packageHoldsTree() const;
    // The image sets whose files the package wrapper lacks (added since it was read or saved).
    // Throws ZLProjectPackageWriteError for a set whose identifier cannot name a file.
    std::vector<std::shared_ptr<ImageSet>> imageSetsNotInPackage() const;
    // Takes the file of an image set encoded apart into the package wrapper, unless the wrapper
    // has it already or the set is gone.
    void keepEncodedImage(const QString& fileName, const QByteArray& contents);
    // What a SaveWithPreviewsApart update left to the thread that writes the package, taken on
    // the main thread with the project as it is then: the stored values of the element tree and
    // of each animation whose file is missing (plain values, read in one pass; their text is
    // made on the writing thread), and the previews started. Nothing else is read for it later,
    // so the project may change while the package is written.
    struct SaveApart {
        std::optional<ZLElementRecord> canvas;
        std::vector<ZLAnimationRecord> animations;
        std::shared_future<std::optional<ZLCanvasPreviewFiles>> previews;
    };
    // Takes what the last update left to the writing thread; the project awaits it no more.
    SaveApart takeSaveApart();
    // Adds what takeSaveApart took to `package` (a save's own tree), on any thread: "canvas.json"
    // and the animation files written out (throws ZLProjectPackageWriteError when one cannot be,
    // leaving its entry missing) and the previews, waiting for them (none when they cannot be
    // made: the next save tries).
    static void addSaveApart(platform::FileWrapper& package, SaveApart apart);
    // Adds what the last update left apart to the package wrapper at once (main thread).
    void addStartedPreviews();
    // Takes the tree a save wrote (now reading its files from the new package) as the package
    // wrapper. When the project changed after the save took its tree, the entries the wrapper
    // dropped meanwhile (written from the model now changed) are dropped from it too, and so
    // are those the save added from the model as it was: the next save writes them anew.
    void adoptSavedPackage(const std::shared_ptr<platform::FileWrapper>& written, bool changedSince);
    // updateDocFileWrapper() answering false (and the message in `error`, when given) on failure.
    bool updateDocFileWrapperAndReturnError(QString* error);
    void didAddWithImage(const std::shared_ptr<ImageSet>& image, ImageSetManager& manager) override;
    void didRemoveWithImage(const std::shared_ptr<ImageSet>& image, ImageSetManager& manager) override;
    void didAddWithAssetIdentifier(const QString& identifier, AssetManager& manager) override;
    void didRemoveWithAssetIdentifier(const QString& identifier, AssetManager& manager) override;

    // --- children z positions of the selected animation
    void updateZIndexAnimation();
    void updateChildrenZPositionsForElement(const ElementPtr& element);
    QStringList sortedSubelementIdentifiers(const ElementPtr& element) const;

    // --- ZLChangeBroadcaster
    void pauseNotifications() override;
    void resumeNotifications() override;
    bool notificationsArePaused() const override { return m_notificationPauseCount > 0; }
    void addChangeListener(const std::shared_ptr<ZLChangeListener>& listener) override { m_changeListeners.add(listener); }
    void removeChangeListener(const ZLChangeListener* listener) override { m_changeListeners.remove(listener); }

    void postElementClassTypeChanged(const ElementPtr& element) override;
    void postElementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void postElementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void postElementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void postElementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override;
    void postElementsMoved(const ZLElementMoves& moves) override;
    void postElementNameChanged(const ElementPtr& element) override;
    void postElementLockStatusChanged(const ElementPtr& element) override;
    void postElementHiddenStatusChanged(const ElementPtr& element) override;
    void postElementsLockStatusChanged(const std::vector<ElementPtr>& elements) override;
    void postElementsHiddenStatusChanged(const std::vector<ElementPtr>& elements) override;
    void postElementExpansionStatusChanged(const ElementPtr& element) override;
    void postElementPositionChanged(const ElementPtr& element) override;
    void postElementBackgroundColorChanged(const ElementPtr& element) override;
    void postElementAnchorPointChanged(const ElementPtr& element) override;
    void postElementScaleChanged(const ElementPtr& element) override;
    void postElementRotationChanged(const ElementPtr& element) override;
    void postElementsPositionChanged(const std::vector<ElementPtr>& elements) override;
    void postElementsScaleChanged(const std::vector<ElementPtr>& elements) override;
    void postElementsRotationChanged(const std::vector<ElementPtr>& elements) override;

    // --- element edit batches (ZLElementEditBatch.h; open one through ZLElementEditBatchScope)
    void beginElementEditBatch() { ++m_editBatchDepth; }
    // The outermost end registers the batch's undo record and tells the listeners.
    void endElementEditBatch();
    // The open batch, or null.
    ZLElementEditBatch* openElementEditBatch() { return m_editBatchDepth > 0 ? &m_editBatch : nullptr; }
    void postElementOpacityChanged(const ElementPtr& element) override;
    void postElementContentsChanged(const ElementPtr& element) override;
    void postElementChildrenZPositionChanged(const ElementPtr& element) override;
    void postElementHasMaskChanged(const ElementPtr& element) override;
    void postElementImageNameChanged(const ElementPtr& element) override;
    void postElementSizeChanged(const ElementPtr& element) override;
    void postTimelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void postTimelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void postTimelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void postTimelineChangedRepeatBehavior(const TimelinePtr& timeline) override;
    void postTextElementStringChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void postTextElementFontChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void postTextElementFontSizeChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void postTextElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void postTextElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>& element) override;
    void postCanvasVideoChanged(const std::shared_ptr<ZLCanvasElement>& canvas) override;
    void postCanvasVideoVolumeChanged(const std::shared_ptr<ZLCanvasElement>& canvas) override;

    // --- the project as its own listener: keeps the identifier table
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override;
    void elementsMoved(const ZLElementMoves& moves) override;
    void elementHasMaskChanged(const ElementPtr& element) override;

    // --- the project as listener of its animations manager
    void animationManagerDidSelectAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    void animationManagerDidDeleteAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;
    void animationManagerDidRenameAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation) override;

private:
    ZLProject();
    void init();

    // --- tree edits (ZLProjectTreeEdits.cpp)
    // Which empty groups a move removes: any in the canvas's tree, or only the parents its items
    // left (enough where the tree held none before the move).
    enum class EmptyGroups { anywhere, leftByTheMove };
    bool moveItemsRemovingEmptyGroups(const std::vector<ElementPtr>& items, const ElementPtr& parent, int32_t index, EmptyGroups emptyGroups);
    void removeEmptyGroups(EmptyGroups emptyGroups, const std::vector<ElementPtr>& leftParents);
    // moveElementsForward/Backward's steps of the sorted elements, rehearsed and made as one
    // change of the tree (one by one where that change would rename an element), the groups of
    // `closed` counted as closed rows.
    void stepElements(const std::vector<ElementPtr>& sorted, bool forward, const QSet<const ZLElement*>& closed);
    // ungroupElements as one change of the tree (every group's children out at once, the groups
    // removed parent by parent) where that gives what ungrouping each in turn gives; false,
    // changing nothing, elsewhere.
    bool ungroupInOnePass(const std::vector<ElementPtr>& groups);
    // ungroupElements group by group.
    void ungroupOneByOne(const std::vector<ElementPtr>& groups);

    // Delivery kinds of the change broadcast.
    using Callback = std::function<void(ZLChangeListener&)>;
    void deliverOnMain(const Callback& callback);   // paused: dropped; else on the main thread, waiting (a detached copy: in place)
    void deliverDirect(const Callback& callback);   // paused: dropped; else on the calling thread
    void deliverTree(const Callback& callback);     // never paused; on the calling thread
    void clearAnimationFileWrapperOfTimeline(const TimelinePtr& timeline);
    void removeAnimationFile(const AnimationPtr& animation, bool ensureDirectory);
    // Adds "canvas.json" of the element tree as it is to `package`; throws ZLProjectPackageWriteError.
    void addCanvasFile(platform::FileWrapper& package) const;
    void schedulePreviewRendering();
    // clearCanvasFileWrapper and clearCanvasFileKeepingPreviews: "canvas.json" dropped, and with
    // `previewsToo` the previews as well.
    void dropCanvasEntries(bool previewsToo);
    // The only changes of the identifier table: they keep the elements' marks of being listed,
    // and an element entering the table has its live layer queued when dirty.
    void tableInsert(const ElementPtr& element);
    void tableRemove(const QString& identifier);
    void markListed(ZLElement& element);
    void unmarkListed(ZLElement& element) const;
    void startPreviewRenderingIfMissing();
    // The preview timer ran out: the preview starts if the project stayed quiet since, else the
    // timer waits on for the rest of the quiet time.
    void previewQuietTimeout();

    int32_t m_notificationPauseCount = 0;
    int32_t m_editBatchDepth = 0;
    ZLElementEditBatch m_editBatch;
    std::atomic<uint64_t> m_editStamp{0};
    bool m_detachedCopy = false;
    bool m_professionalMode = false;
    std::shared_ptr<platform::FileWrapper> m_fileWrapper;
    ZLLeftOutParts m_leftOutAtOpen;
    std::shared_ptr<ZLCanvasElement> m_canvas;
    std::shared_ptr<AssetManager> m_videoManager;
    std::shared_ptr<ZLProjectPreferences> m_preferences;
    std::shared_ptr<ImageSetManager> m_imageSetManager;
    std::shared_ptr<ZLAnimationsManager> m_animationsManager;
    std::shared_ptr<platform::UndoManager> m_undoManager;
    std::weak_ptr<ZaltroDocument> m_document;
    platform::WeakSet<ZLChangeListener> m_changeListeners;
    QHash<QString, ElementPtr> m_elementsByIdentifier;
    std::vector<std::weak_ptr<ZLLayer>> m_dirtyLayers;
    // Built on first use for the current canvas, then kept current.
    mutable ZLElementNameIndex m_nameIndex;
    // The project's name index, brought up to date; for a canvas outside the project (which
    // reports no changes), `unindexedTree` counted afresh.
    ZLElementNameIndex& nameIndexForLookups(ZLElementNameIndex& unindexedTree) const;
    // The "QuickLook" images of the canvas as it is, made ahead of the save.
    ZLCanvasPreviewRenderer m_canvasPreview;
    bool m_previewsAwaitSave = false;
    bool m_canvasFileAwaitsSave = false;
    std::vector<std::shared_ptr<ZLAnimation>> m_animationFilesAwaitingSave;
    std::unique_ptr<QTimer> m_previewTimer;
    QElapsedTimer m_lastChangeForPreview; // restarted by every change that schedules the preview
};
