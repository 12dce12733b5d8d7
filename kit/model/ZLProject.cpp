/*
 * Holds the canvas tree, a table of its elements by identifier and the package's file wrapper, and
 * tells listeners of every change posted to it. A post function first drops the package entries
 * that its change made stale, if there are any, and then hands a callback to one of three deliver
 * functions, which differ in thread and in whether a pause silences them. The project listens to
 * itself, and that is how the table follows the tree. Dropping the canvas entries of a document's
 * project also marks the document for saving and may start the wait after which previews are drawn
 * ahead.
 */
#include "kit/model/ZLProject.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ReleaseOnMain.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UndoManager.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <tuple>

namespace {

const QString kCanvasFileName = QStringLiteral("canvas.json");
const QString kQuickLookDirectoryName = QStringLiteral("QuickLook");
const QString kAnimationsDirectoryName = QStringLiteral("animations");
// How long the canvas must stay unchanged before its previews are made ahead of a save.
constexpr int kPreviewQuietMilliseconds = 1000;

QString animationFileName(const ZLAnimation& animation)
{
    return animation.identifier() + QStringLiteral(".json");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Making projects

ZLProject::ZLProject() = default;

ZLProject::~ZLProject()
{
    // Whichever thread lets go of a project last (a job's copy, a document closed while an export
    // read it), what the main thread made goes there: the preview timer, and the libraries a copy
    // shares with its document.
    if (m_previewTimer)
        platform::dispatch::releaseOnMain(std::move(m_previewTimer));
    if (m_detachedCopy)
        platform::dispatch::releaseOnMain(std::make_tuple(std::move(m_videoManager), std::move(m_preferences), std::move(m_imageSetManager)));
    m_changeListeners.clear();
    // Elements may outlive the project, and their mark is a plain pointer to it; left in place it
    // would dangle.
    for (const ElementPtr& element : std::as_const(m_elementsByIdentifier))
        unmarkListed(*element);
}

std::shared_ptr<ZLProject> ZLProject::create()
{
    std::shared_ptr<ZLProject> project(new ZLProject());
    // init() calls shared_from_this(), which works only once a shared_ptr owns the object, so this
    // cannot be done in the constructor.
    project->init();
    return project;
}

void ZLProject::init()
{
    m_elementsByIdentifier.clear();
    m_changeListeners.clear();
    m_undoManager = std::make_shared<platform::UndoManager>();
    m_videoManager = std::make_shared<AssetManager>();
    m_videoManager->setDelegate(shared_from_this());
    // Without this registration the insertions and removals posted below would never reach the
    // element table.
    addChangeListener(shared_from_this());
}

std::shared_ptr<ZLProject> ZLProject::newProjectForDocument(const std::shared_ptr<ZaltroDocument>& document)
{
    std::shared_ptr<ZLProject> project = create();
    project->setDocument(document);
    // Undo registration is off while the first canvas is put in place, so that setting up a new
    // project leaves nothing to undo. The two calls must stay paired.
    project->m_undoManager->disableUndoRegistration();
    project->m_preferences = std::make_shared<ZLProjectPreferences>();
    project->m_canvas = ZLCanvasElement::create();
    project->m_canvas->setProject(project);
    project->m_undoManager->enableUndoRegistration();
    project->m_fileWrapper = platform::FileWrapper::makeDirectory();
    project->m_animationsManager = ZLAnimationsManager::create(project);
    project->m_animationsManager->addChangeListener(project);
    project->m_imageSetManager = std::make_shared<ImageSetManager>();
    project->m_imageSetManager->setDelegate(project);
    // The canvas is the root and is not inserted under a parent, so no insertion message would
    // list it.
    project->tableInsert(project->m_canvas);
    return project;
}

// ---------------------------------------------------------------------------------------------
// Elements and modes

std::vector<ZLProject::ElementPtr> ZLProject::allElements() const
{
    // The order is that of the hash, which is unspecified and may change as elements come and go;
    // callers that need tree order must walk the canvas.
    std::vector<ElementPtr> elements;
    elements.reserve(std::size_t(m_elementsByIdentifier.size()));
    for (const ElementPtr& element : m_elementsByIdentifier)
        elements.push_back(element);
    return elements;
}

// Compares the element's own mark instead of searching the table, so it asks about this very
// object: an element whose entry was taken over by another one with the same identifier answers
// false.
bool ZLProject::tableHoldsElement(const ZLElement& element) const { return element.listingProject() == this; }

void ZLProject::setElementsByIdentifier(const QHash<QString, ElementPtr>& elements)
{
    // The old elements are unmarked before the new ones are marked. In the other order an element
    // present in both tables would end up listed but without its mark.
    for (const ElementPtr& element : std::as_const(m_elementsByIdentifier))
        unmarkListed(*element);
    m_elementsByIdentifier = elements;
    for (const ElementPtr& element : elements)
        markListed(*element);
}

void ZLProject::tableInsert(const ElementPtr& element)
{
    // For an unknown identifier operator[] makes a null entry, which is filled below. When another
    // element held the identifier, it loses its mark here, so that marks and table keep telling
    // the same story.
    ElementPtr& entry = m_elementsByIdentifier[element->identifier()];
    if (entry && entry != element)
        unmarkListed(*entry);
    entry = element;
    markListed(*element);
}

void ZLProject::tableRemove(const QString& identifier)
{
    // take() answers null for an unknown identifier. The local pointer keeps the element alive
    // until its mark is gone, even if the table held the last reference.
    if (const ElementPtr removed = m_elementsByIdentifier.take(identifier))
        unmarkListed(*removed);
}

void ZLProject::markListed(ZLElement& element)
{
    element.setListingProject(this);
    if (const std::shared_ptr<ZLLayer>& layer = element.viewLayer())
        layer->queueForSync();
}

void ZLProject::unmarkListed(ZLElement& element) const
{
    // Another project may have listed the element in the meantime; its mark is then left alone.
    if (element.listingProject() == this)
        element.setListingProject(nullptr);
}

bool ZLProject::isSetupMode() const
{
    // A project whose animations manager has not been made yet counts as being in setup mode too.
    return !m_animationsManager || !m_animationsManager->selectedAnimation();
}

void ZLProject::enterSetupMode()
{
    if (m_animationsManager)
        m_animationsManager->setSelectedAnimation(nullptr);
}

// Answers the project's lasting index when the canvas belongs to this project, and otherwise the
// caller's own index, filled for this one look-up. The result may thus refer to `unindexedTree`,
// which must live as long as the result is used. Without a canvas the caller's index comes back as
// it was passed in.
ZLElementNameIndex& ZLProject::nameIndexForLookups(ZLElementNameIndex& unindexedTree) const
{
    const std::shared_ptr<ZLElement> root = m_canvas;
    const bool indexed = root && root->project().get() == this;
    // An index that no longer hears of changes would go stale unnoticed, so it is thrown away and
    // rebuilt once the canvas belongs to the project again.
    if (!indexed)
        m_nameIndex.invalidate();
    else if (!m_nameIndex.isBuiltFor(root))
        m_nameIndex.rebuild(root);
    if (indexed) {
        // Names held for copies still to join are free to a look-up, as they were before the hold.
        m_nameIndex.releaseHoldsAwaitingBearers();
        return m_nameIndex;
    }
    if (root)
        unindexedTree.rebuild(root); // a canvas outside the project reports no changes: counted now
    return unindexedTree;
}

namespace {

QString numberedName(const ZLElementNameIndex& names, const QString& base, const ZLElement* ignoredElement)
{
    // With base "Box" and 3 as the first free number this gives "Box 3".
    return base + QStringLiteral(" ") + QString::number(names.firstFreeNumber(base, ignoredElement));
}

QString uniqueNameIn(const ZLElementNameIndex& names, const QString& base, const ZLElement* ignoredElement)
{
    const QString trimmedBase = platform::strings::trimmedWhitespaceAndNewlines(base);
    // `ignoredElement` does not count as a bearer, so an element being renamed can keep the name
    // it already has.
    if (!names.isTaken(trimmedBase, ignoredElement))
        return trimmedBase;
    return numberedName(names, base, ignoredElement);
}

} // namespace

QString ZLProject::uniqueElementNameWithBase(const QString& base, const ZLElement* ignoredElement) const
{
    ZLElementNameIndex unindexedTree;
    return uniqueNameIn(nameIndexForLookups(unindexedTree), base, ignoredElement);
}

std::vector<QString> ZLProject::uniqueElementNamesWithBases(const std::vector<QString>& bases) const
{
    ZLElementNameIndex unindexedTree;
    ZLElementNameIndex& names = nameIndexForLookups(unindexedTree);
    std::vector<QString> unique;
    unique.reserve(bases.size());
    for (std::size_t i = 0; i < bases.size(); ++i) {
        // The base named just before is taken now (by itself or its numbered name): a repeated base
        // is numbered without looking it up.
        const bool repeated = i > 0 && bases[i] == bases[i - 1];
        unique.push_back(repeated ? numberedName(names, bases[i], nullptr) : uniqueNameIn(names, bases[i], nullptr));
        // Holding each name makes it taken for the rest of the loop. For the bases "Box", "Star",
        // "Box" the last one is looked up afresh, finds the first "Box" held and gets a number,
        // although no element bears the name yet.
        names.holdNameForBearer(platform::strings::trimmedWhitespaceAndNewlines(unique.back()));
    }
    // The names stay held for the elements that will bear them: each, joining the tree, takes its
    // name's hold over instead of counting the name again.
    return unique;
}

void ZLProject::elementNameIndexElementLeftProject(const ZLElement& element)
{
    // The index is not corrected but dropped, and the next look-up rebuilds it from the canvas. An
    // element that was never counted leaves it as it is.
    if (m_canvas.get() == &element || m_nameIndex.counts(element))
        m_nameIndex.invalidate();
}

// ---------------------------------------------------------------------------------------------
// Stale package entries

void ZLProject::setCanvas(const std::shared_ptr<ZLCanvasElement>& canvas)
{
    // Setting the same canvas again keeps the previews already made; those of a different canvas
    // would show the wrong drawing.
    if (canvas != m_canvas)
        m_canvasPreview.discard();
    m_canvas = canvas;
}

void ZLProject::clearCanvasFileWrapper()
{
    dropCanvasEntries(true);
}

void ZLProject::clearCanvasFileKeepingPreviews()
{
    dropCanvasEntries(false);
}

void ZLProject::dropCanvasEntries(bool previewsToo)
{
    // The stamp rises before any early return, so an edit is noted even without a file wrapper or
    // in a detached copy.
    m_editStamp.fetch_add(1, std::memory_order_relaxed);
    if (m_fileWrapper) {
        qf_removeSubfileWrapperIfNeeded(*m_fileWrapper, kCanvasFileName);
        if (previewsToo)
            qf_removeSubfileWrapperIfNeeded(*m_fileWrapper, kQuickLookDirectoryName);
    }
    // What was drawn ahead shows the state before the change, so it must go before a new rendering
    // is scheduled.
    if (previewsToo)
        m_canvasPreview.discard();
    // A detached copy stops here: its edits neither schedule previews nor mark a document as
    // changed.
    if (m_detachedCopy)
        return;
    if (previewsToo)
        schedulePreviewRendering();
    if (const std::shared_ptr<ZaltroDocument> document = m_document.lock())
        document->markProjectAsNeedsSave();
}

void ZLProject::prepareCanvasPreview() { schedulePreviewRendering(); }

void ZLProject::schedulePreviewRendering()
{
    // Only a document's project on the main thread of a running application draws ahead.
    if (!m_document.lock() || !QCoreApplication::instance() || !platform::dispatch::isMainThread())
        return;
    // A change of thousands of elements comes here once per element: each notes the time of the
    // last change, and the timer, started once, waits on until the project has been quiet long
    // enough (restarting it for every element would register a timer anew each time).
    m_lastChangeForPreview.start();
    if (!m_previewTimer) {
        m_previewTimer = std::make_unique<QTimer>();
        m_previewTimer->setSingleShot(true);
        // The timer holds the project only weakly. A strong pointer in the closure would form a
        // cycle, as the project owns the timer, and neither would ever be released.
        std::weak_ptr<ZLProject> weakSelf = weak_from_this();
        QObject::connect(m_previewTimer.get(), &QTimer::timeout, [weakSelf] {
            if (const std::shared_ptr<ZLProject> self = weakSelf.lock())
                self->previewQuietTimeout();
        });
    }
    // A running timer is left to run out; previewQuietTimeout() works out from the time of the
    // last change how much longer to wait.
    if (!m_previewTimer->isActive())
        m_previewTimer->start(kPreviewQuietMilliseconds);
}

void ZLProject::previewQuietTimeout()
{
    // With changes at 0 ms and 400 ms the timer fires at 1000 ms, finds 600 ms of quiet and starts
    // again for the missing 400 ms. It fires next at 1400 ms, a full second after the last change.
    const qint64 quietFor = m_lastChangeForPreview.elapsed();
    if (quietFor < kPreviewQuietMilliseconds) {
        m_previewTimer->start(int(kPreviewQuietMilliseconds - quietFor));
        return;
    }
    startPreviewRenderingIfMissing();
}

void ZLProject::startPreviewRenderingIfMissing()
{
    // Rendering already begun is not begun twice. The stored previews tested for below can still
    // be there after prepareCanvasPreview(), whereas a change to the drawing removes them in
    // dropCanvasEntries().
    if (!m_canvas || m_canvasPreview.hasStarted())
        return;
    // In steps: the first copy of a large canvas makes every layer, too long a wait in one turn.
    if (m_fileWrapper && m_fileWrapper->child(kQuickLookDirectoryName))
        m_canvasPreview.copyAheadInSteps(*m_canvas); // for the first change: the images are saved
    else
        m_canvasPreview.startInSteps(*m_canvas);
}

void ZLProject::clearFileWrapperFor(const AnimationPtr& animation)
{
    removeAnimationFile(animation, false);
}

void ZLProject::removeAnimationFile(const AnimationPtr& animation, bool ensureDirectory)
{
    // Counted even when there is no animation or no file to remove, as the stamp follows edits and
    // not files.
    m_editStamp.fetch_add(1, std::memory_order_relaxed);
    if (!animation || !m_fileWrapper)
        return;
    // Only the deletion and renaming of an animation ask for the directory to be made. A keyframe
    // edit looks for an existing one and has nothing to remove when child() finds none.
    const std::shared_ptr<platform::FileWrapper> directory = ensureDirectory
        ? qf_ensureSubDirectoryExists(*m_fileWrapper, kAnimationsDirectoryName)
        : m_fileWrapper->child(kAnimationsDirectoryName);
    if (directory)
        qf_removeSubfileWrapperIfNeeded(*directory, animationFileName(*animation));
}

void ZLProject::clearAnimationFileWrapperOfTimeline(const TimelinePtr& timeline)
{
    // A null timeline is passed over here, and a timeline without an animation in
    // removeAnimationFile().
    if (timeline)
        clearFileWrapperFor(timeline->zlanimation());
}

// ---------------------------------------------------------------------------------------------
// Children z positions

QStringList ZLProject::sortedSubelementIdentifiers(const ElementPtr& element) const
{
    QStringList identifiers;
    if (!element)
        return identifiers;
    identifiers.reserve(qsizetype(element->subelementCount()));
    // The identifiers come in child order, so a position in this list is the child's index in the
    // tree.
    for (std::size_t i = 0; i < element->subelementCount(); ++i)
        identifiers.append(element->subelementAt(i)->identifier());
    return identifiers;
}

void ZLProject::updateZIndexAnimation()
{
    if (!m_canvas)
        return;
    // The list starts from the canvas itself, whose direct children can have a stored order as
    // well.
    for (const ElementPtr& element : m_canvas->elementAndAllDescendants())
        updateChildrenZPositionsForElement(element);
}

void ZLProject::updateChildrenZPositionsForElement(const ElementPtr& element)
{
    const std::shared_ptr<ZLElementTimelines> timelines = element ? element->timelines() : nullptr;
    const std::shared_ptr<ZLKeyedPropertyTimeline> timeline = timelines ? timelines->childrenZPositions() : nullptr;
    // Without keyframes there is no stored order to bring up to date.
    if (!timeline || timeline->isEmpty())
        return;
    const QStringList children = sortedSubelementIdentifiers(element);
    // Sets beside the lists, so that a parent of many children is not searched once per child.
    const QSet<QString> isChild(children.cbegin(), children.cend());
    // Each stored order is mended, not replaced: missing children go in, vanished ones come out,
    // and the rest keep their order. With children A B C and the stored order C A X, B goes in at
    // its tree index 1, giving C B A X, and X is then removed, leaving C B A.
    for (const std::shared_ptr<ZLPropertyKeyframe>& keyframe : timeline->keyframesSortedByTime()) {
        QStringList order = keyframe->arrayPropertyValue();
        QSet<QString> isOrdered(order.cbegin(), order.cend());
        for (qsizetype i = 0; i < children.size(); ++i) {
            if (!isOrdered.contains(children[i])) {
                // The tree index may lie past the end of a shorter stored order; min() then
                // appends the child.
                order.insert(std::min(i, order.size()), children[i]);
                isOrdered.insert(children[i]);
            }
        }
        order.removeIf([&isChild](const QString& identifier) { return !isChild.contains(identifier); });
        timeline->setArrayPropertyValueAtTimeInMS(order, keyframe->timeInMS());
    }
}

// ---------------------------------------------------------------------------------------------
// Change broadcast

void ZLProject::pauseNotifications()
{
    // Pauses are counted, so nested ones are possible and listeners hear again only after the last
    // resume. Changes posted meanwhile are not queued: their messages are lost to the listeners,
    // though package entries are still dropped and the stamp still rises.
    ++m_notificationPauseCount;
}

void ZLProject::resumeNotifications()
{
    // A resume without a pause is ignored, as a negative count would swallow a later pause.
    if (m_notificationPauseCount > 0)
        --m_notificationPauseCount;
}

void ZLProject::deliverOnMain(const Callback& callback)
{
    m_editStamp.fetch_add(1, std::memory_order_relaxed);
    if (notificationsArePaused())
        return;
    // On the main thread (nearly always) the listeners are called in place: a change of thousands
    // of elements must not wrap every call for every listener in a closure. A detached copy's
    // listeners are its own and live on the thread that uses it.
    const bool inPlace = m_detachedCopy || platform::dispatch::isMainThread();
    m_changeListeners.forEachLive([&](const std::shared_ptr<ZLChangeListener>& listener) {
        if (inPlace)
            callback(*listener);
        else
            platform::dispatch::performOnMain([listener, callback] { callback(*listener); }, true);
    });
}

// Calls the listeners on whichever thread posted the change, without the hop to the main thread
// that deliverOnMain() makes. Pauses silence it as well.
void ZLProject::deliverDirect(const Callback& callback)
{
    m_editStamp.fetch_add(1, std::memory_order_relaxed);
    if (notificationsArePaused())
        return;
    m_changeListeners.forEachLive([&](const std::shared_ptr<ZLChangeListener>& listener) { callback(*listener); });
}

// Pauses are ignored on purpose of consistency: the project's own listener methods keep the
// element table, which would lose step with the tree if an insertion or removal went untold.
void ZLProject::deliverTree(const Callback& callback)
{
    m_editStamp.fetch_add(1, std::memory_order_relaxed);
    m_changeListeners.forEachLive([&](const std::shared_ptr<ZLChangeListener>& listener) { callback(*listener); });
}

void ZLProject::postElementClassTypeChanged(const ElementPtr& element)
{
    // The stale entries go before the listeners are called, here and in the functions below, so a
    // listener that reads the package does not meet the old canvas file.
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementClassTypeChanged(element); });
}

void ZLProject::postElementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index)
{
    clearCanvasFileWrapper();
    // Capturing by reference is enough here, as deliverTree() calls the listeners in place and is
    // done with the callback when it returns.
    deliverTree([&](ZLChangeListener& l) { l.elementRemovedSubelementFromIndex(parent, child, index); });
}

void ZLProject::postElementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index)
{
    clearCanvasFileWrapper();
    deliverTree([&](ZLChangeListener& l) { l.elementInsertedSubelementAtIndex(parent, child, index); });
}

void ZLProject::postElementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    clearCanvasFileWrapper();
    // One message carries all the children, so the canvas entries are dropped once and not once
    // per child.
    deliverTree([&](ZLChangeListener& l) { l.elementRemovedSubelements(parent, children); });
}

void ZLProject::postElementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    clearCanvasFileWrapper();
    deliverTree([&](ZLChangeListener& l) { l.elementInsertedSubelements(parent, children); });
}

void ZLProject::postElementNameChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementNameChanged(element); });
}

void ZLProject::postElementLockStatusChanged(const ElementPtr& element)
{
    clearCanvasFileKeepingPreviews(); // a lock changes nothing drawn
    deliverOnMain([element](ZLChangeListener& l) { l.elementLockStatusChanged(element); });
}

void ZLProject::postElementHiddenStatusChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementHiddenStatusChanged(element); });
}

void ZLProject::postElementsLockStatusChanged(const std::vector<ElementPtr>& elements)
{
    clearCanvasFileKeepingPreviews(); // a lock changes nothing drawn
    // The list is captured by reference and not copied; it must stay alive until every listener
    // has been called.
    deliverOnMain([&elements](ZLChangeListener& l) { l.elementsLockStatusChanged(elements); });
}

void ZLProject::postElementsHiddenStatusChanged(const std::vector<ElementPtr>& elements)
{
    clearCanvasFileWrapper();
    deliverOnMain([&elements](ZLChangeListener& l) { l.elementsHiddenStatusChanged(elements); });
}

void ZLProject::postElementExpansionStatusChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementExpansionStatusChanged(element); });
}

void ZLProject::postElementPositionChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementPositionChanged(element); });
}

void ZLProject::postElementsPositionChanged(const std::vector<ElementPtr>& elements)
{
    clearCanvasFileWrapper();
    deliverOnMain([&elements](ZLChangeListener& l) { l.elementsPositionChanged(elements); });
}

void ZLProject::postElementsScaleChanged(const std::vector<ElementPtr>& elements)
{
    clearCanvasFileWrapper();
    deliverOnMain([&elements](ZLChangeListener& l) { l.elementsScaleChanged(elements); });
}

void ZLProject::postElementsRotationChanged(const std::vector<ElementPtr>& elements)
{
    clearCanvasFileWrapper();
    deliverOnMain([&elements](ZLChangeListener& l) { l.elementsRotationChanged(elements); });
}

void ZLProject::endElementEditBatch()
{
    // Only the end of the outermost batch finishes it: a depth of 2 goes to 1 and nothing happens,
    // then to 0 and the batch is finished. At depth 0 the test stops before the decrement, so a
    // surplus end does nothing.
    if (m_editBatchDepth > 0 && --m_editBatchDepth == 0)
        m_editBatch.finish(*this);
}

void ZLProject::postElementBackgroundColorChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementBackgroundColorChanged(element); });
}

void ZLProject::postElementAnchorPointChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementAnchorPointChanged(element); });
}

void ZLProject::postElementScaleChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementScaleChanged(element); });
}

void ZLProject::postElementRotationChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementRotationChanged(element); });
}

void ZLProject::postElementOpacityChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementOpacityChanged(element); });
}

void ZLProject::postElementContentsChanged(const ElementPtr& element)
{
    // No package entry is dropped and the document is not marked for saving; only the edit stamp
    // rises and the listeners are told. The same goes for the children's z positions below.
    deliverOnMain([element](ZLChangeListener& l) { l.elementContentsChanged(element); });
}

void ZLProject::postElementChildrenZPositionChanged(const ElementPtr& element)
{
    deliverOnMain([element](ZLChangeListener& l) { l.elementChildrenZPositionChanged(element); });
}

void ZLProject::postElementHasMaskChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementHasMaskChanged(element); });
}

void ZLProject::postElementImageNameChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementImageNameChanged(element); });
}

void ZLProject::postElementSizeChanged(const ElementPtr& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.elementSizeChanged(element); });
}

void ZLProject::postTimelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe)
{
    // A keyframe edit makes only the file of the timeline's own animation stale. The canvas file
    // and the previews stay, unlike after a change to an element.
    clearAnimationFileWrapperOfTimeline(timeline);
    deliverDirect([&](ZLChangeListener& l) { l.timelineAddedKeyframe(timeline, keyframe); });
}

void ZLProject::postTimelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe)
{
    clearAnimationFileWrapperOfTimeline(timeline);
    deliverDirect([&](ZLChangeListener& l) { l.timelineChangedKeyframe(timeline, keyframe); });
}

void ZLProject::postTimelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe)
{
    clearAnimationFileWrapperOfTimeline(timeline);
    deliverDirect([&](ZLChangeListener& l) { l.timelineDeletedKeyframe(timeline, keyframe); });
}

void ZLProject::postTimelineChangedRepeatBehavior(const TimelinePtr& timeline)
{
    // The repeat behavior is treated like a keyframe edit, so it too costs the animation its
    // stored file.
    clearAnimationFileWrapperOfTimeline(timeline);
    deliverDirect([&](ZLChangeListener& l) { l.timelineChangedRepeatBehavior(timeline); });
}

void ZLProject::postTextElementStringChanged(const std::shared_ptr<ZLTextElement>& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.textElementStringChanged(element); });
}

void ZLProject::postTextElementFontChanged(const std::shared_ptr<ZLTextElement>& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.textElementFontChanged(element); });
}

void ZLProject::postTextElementFontSizeChanged(const std::shared_ptr<ZLTextElement>& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.textElementFontSizeChanged(element); });
}

void ZLProject::postTextElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.textElementForegroundColorChanged(element); });
}

void ZLProject::postTextElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>& element)
{
    clearCanvasFileWrapper();
    deliverOnMain([element](ZLChangeListener& l) { l.textElementAlignmentModeChanged(element); });
}

void ZLProject::postCanvasVideoChanged(const std::shared_ptr<ZLCanvasElement>& canvas)
{
    clearCanvasFileWrapper();
    // Listeners hear of a new video on the posting thread, while a change of its volume, below,
    // goes through deliverOnMain().
    deliverDirect([&](ZLChangeListener& l) { l.canvasVideoChanged(canvas); });
}

void ZLProject::postCanvasVideoVolumeChanged(const std::shared_ptr<ZLCanvasElement>& canvas)
{
    clearCanvasFileWrapper();
    deliverOnMain([canvas](ZLChangeListener& l) { l.canvasVideoVolumeChanged(canvas); });
}

// ---------------------------------------------------------------------------------------------
// The project as its own listener

void ZLProject::elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index)
{
    if (!child)
        return;
    if (child->subelementCount() == 0) { // most often: no list of one to make
        tableInsert(child);
        return;
    }
    // The message names only the top of the inserted subtree, so everything below it has to be
    // listed here; the list includes the child itself.
    for (const ElementPtr& element : child->elementAndAllDescendants())
        tableInsert(element);
}

void ZLProject::elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index)
{
    if (!child)
        return;
    if (child->subelementCount() == 0) { // most often: no list of one to make
        tableRemove(child->identifier());
        return;
    }
    // As on insertion, the whole subtree is covered by one message. Left in the table, the
    // descendants would still be found by identifier and be kept alive by it.
    for (const ElementPtr& element : child->elementAndAllDescendants())
        tableRemove(element->identifier());
}

void ZLProject::elementHasMaskChanged(const ElementPtr& element)
{
    // A null mask lists nothing, and a mask that is listed already keeps its entry.
    if (element && element->mask())
        tableInsert(element->mask());
}

// ---------------------------------------------------------------------------------------------
// The project as listener of its animations manager

void ZLProject::animationManagerDidSelectAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation)
{
    const std::shared_ptr<ZaltroDocument> document = m_document.lock();
    // The document is held weakly and may be gone, and it may have no keyframe manager; the steps
    // after this one run regardless.
    if (const std::shared_ptr<ZLKeyframeManager> keyframes = document ? document->keyframeManager() : nullptr) {
        keyframes->deselectAllKeyframes();
        keyframes->deselectAllTweens();
    }
    // Children may have come or gone since the z orders were stored, so they are brought in line
    // with the tree at each change of selection.
    updateZIndexAnimation();
    // A null animation, as passed on entering setup mode, clears the remembered identifier.
    if (m_preferences)
        m_preferences->setSelectedAnimationIdentifier(animation ? std::optional<QString>(animation->identifier()) : std::nullopt);
}

void ZLProject::animationManagerDidDeleteAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation)
{
    // A null animation is tolerated: removeAnimationFile() then only raises the edit stamp.
    removeAnimationFile(animation, true);
}

void ZLProject::animationManagerDidRenameAnimation(ZLAnimationsManager& manager, const AnimationPtr& animation)
{
    // The file written under the old state is dropped, so that a rename does not leave it standing
    // in the package.
    removeAnimationFile(animation, true);
}
