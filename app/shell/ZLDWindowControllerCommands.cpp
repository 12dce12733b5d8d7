/*
 * Carries out what the user does to elements in one document window (adding, importing, grouping,
 * copying, ordering, masking, zooming) and decides which menu items are enabled. Structural edits
 * mostly follow one path: take a copy of the selection, leave animate mode or ask about keyed
 * values, clear the selection, then hand the copy to the project. That order matters, because the
 * later steps may change the selection the command started from. Images go from the file panel or
 * a drop through the library import, and then one element is inserted per image set. The commands
 * share the document's selection manager, while those that act on the panes do nothing when the
 * panes have not been built.
 */
#include "app/shell/ZLDWindowController.h"

#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDLeftOutAlert.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "app/ui/support/ZLElementPasteboard.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementConvenience.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Uuid.h"

#include <QAction>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

// The element commands of the document window and the validation of its menu items.

using ElementPtr = std::shared_ptr<ZLElement>;
using ElementList = std::vector<ElementPtr>;

namespace {

// Why files of an import, a drop or a mask chosen are not taken.
const ZLLeftOutParts::Reason kNotPngOrJpeg{QStringLiteral("1 file is not a PNG or JPEG image"),
                                           QStringLiteral("%1 files are not PNG or JPEG images")};
const ZLLeftOutParts::Reason kUnreadableImage{QStringLiteral("1 image could not be read"),
                                              QStringLiteral("%1 images could not be read")};

// The shift handed to duplicateItems() by Duplicate; Duplicate in Place passes 0 instead.
constexpr float kDuplicateOffset = 50.0f;

// Null elements and elements without a view layer are skipped, so callers can pass a whole subtree
// without testing each element.
void markLayerDirty(const ElementPtr& element)
{
    if (element && element->viewLayer())
        element->viewLayer()->setDirty(true);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

bool ZLDWindowController::isSetupMode() const
{
    // No project counts as setup mode. Code that goes on after this answers false may therefore
    // use the project without testing it.
    const auto project = m_document->project();
    return !project || project->isSetupMode();
}

// Returns a copy, empty when there is no selection manager. Commands rely on the copy: they clear
// the live selection and still hold the elements to work on.
ElementList ZLDWindowController::selectedElements() const
{
    const auto selection = m_document->selectionManager();
    return selection ? selection->selectedElements() : ElementList();
}

void ZLDWindowController::switchToSetupIfNecessary()
{
    if (isSetupMode())
        return;
    // With no animation selected the window is in setup mode. This happens before the alert and
    // whatever the preference says, so the preference silences only the message, not the switch.
    m_document->project()->animationsManager()->setSelectedAnimation(nullptr);
    if (!ZLAppPreferences::showsSetupFirstAlert())
        return;
    platform::Alert alert;
    alert.messageText = QStringLiteral("Switched to Setup Mode");
    alert.informativeText = QStringLiteral("You need to define this element's initial setup values before using it in an animation.");
    alert.buttons = {QStringLiteral("Ok")};
    alert.showsSuppressionButton = true;
    const platform::AlertResponse response = platform::alerts::runModal(alert);
    // A ticked box stores false, and later switches then return at the preference test above
    // without a message.
    ZLAppPreferences::setShowsSetupFirstAlert(!response.suppressionButtonChecked);
}

// Answers whether a delete or ungroup may go on. In setup mode it does so without a question; in
// animate mode the user is asked only if a selected element has timelines in some animation. An
// empty selection finds none and passes.
bool ZLDWindowController::destructiveOperationAllowed(const QString& informativeText)
{
    if (isSetupMode())
        return true;
    const ElementList selected = selectedElements();
    bool keyed = false;
    // Looks through all animations of the project, not just the selected one, because the edit
    // takes the element away from every one of them.
    for (const auto& animation : m_document->project()->animationsManager()->allAnimations()) {
        const std::vector<QString> identifiers = animation->identifiersForElementsWithTimelines();
        for (const ElementPtr& element : selected) {
            if (std::find(identifiers.begin(), identifiers.end(), element->identifier()) != identifiers.end())
                keyed = true;
        }
    }
    if (!keyed)
        return true;
    platform::Alert alert;
    alert.messageText = QStringLiteral("About to Perform Destructive Operation");
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
    alert.cancelButton = 1;
    // Button 0 is Yes, so any other result refuses the operation and the callers return before
    // touching the selection.
    return platform::alerts::runModal(alert).button == 0;
}

// ---------------------------------------------------------------------------------------------
// Element commands

void ZLDWindowController::addTextElement()
{
    // Needs a project with a canvas. Unlike the image import, this does not leave animate mode
    // first.
    const auto project = m_document->project();
    const auto canvas = project->canvas();
    const auto text = ZLTextElement::create();
    text->setProject(project);
    text->setName(QStringLiteral("Text Element"));
    text->setString(QStringLiteral("Add New Text"));
    text->setScale(QPointF(0.333, 0.333));
    // Half the canvas size on each axis: a canvas of 320 by 480 gives (160, 240).
    text->setPosition(QPointF(canvas->size().width() * 0.5, canvas->size().height() * 0.5));
    // The current child count as index puts the text after all existing children of the canvas.
    canvas->insertSubelement(text, canvas->subelements().size());
}

void ZLDWindowController::importImages()
{
    switchToSetupIfNecessary();
    ZLDOpenPanel::Options options;
    options.message = QStringLiteral("Choose an image:");
    options.allowedFileTypes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    options.allowsMultipleSelection = false;
    options.canChooseDirectories = false;
    // The panel answers through a callback, by which time the controller may be gone. The guarded
    // pointer turns null then, where a captured `this` would dangle.
    QPointer<ZLDWindowController> self(this);
    ZLDOpenPanel::begin(m_window, options, [self](const QStringList& paths) {
        if (!self || paths.isEmpty())
            return;
        // Read when the panel answers rather than when it opens, so the centre and the last index
        // fit the canvas as it is by then.
        const auto canvas = self->m_document->project()->canvas();
        const QPointF centre(canvas->size().width() * 0.5, canvas->size().height() * 0.5);
        self->receivedDroppedImageURLsAtPosition(paths, centre, canvas, int64_t(canvas->subelements().size()));
    });
}

void ZLDWindowController::receivedDroppedImageURLsAtPosition(const QStringList& filePaths, QPointF position,
                                                             const std::shared_ptr<ZLElement>& parent, int64_t index)
{
    switchToSetupIfNecessary();
    const auto project = m_document->project();
    const ElementPtr target = parent ? parent : ElementPtr(project->canvas());
    // Brings the index into the range of existing places: with 4 children, -1 becomes 0 and 9
    // becomes 4. The signed type is needed for the lower bound, since an unsigned -1 would be
    // clamped to the end.
    const uint64_t at = uint64_t(std::clamp<int64_t>(index, 0, int64_t(target->subelements().size())));
    for (const std::shared_ptr<ImageSet>& imageSet : addImagesAsMask(filePaths, false)) {
        const auto image = ZLImageElement::create();
        image->setProject(project);
        image->setImageIdentifier(imageSet->identifier());
        image->setSize(imageSet->sizeInPoints());
        const QString name = imageSet->name();
        // Drops the extension for the element's name: "photo.png" gives "photo" and "a.b.png"
        // gives "a.b". A name whose only dot comes first, such as ".png", is kept whole rather
        // than becoming empty.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        image->setName(dot > 0 ? name.left(dot) : name);
        image->setPosition(position);
        // All images go in at the same index, so a later file lands before an earlier one: files a
        // and b dropped at 1 end with b at 1 and a at 2. The index is capped again because the
        // import in between can run alerts and the child count is read afresh.
        target->insertSubelement(image, std::min<uint64_t>(at, target->subelements().size()));
    }
}

// Checks each file in turn: its extension, whether it can be read, then whether its name is taken.
// Rejected files are collected with a reason and do not stop the rest. Without a project or image
// library the result is empty and nothing is reported.
std::vector<std::shared_ptr<ImageSet>> ZLDWindowController::addImagesAsMask(const QStringList& filePaths, bool asMask)
{
    std::vector<std::shared_ptr<ImageSet>> added;
    const auto project = m_document->project();
    const auto library = project ? project->imageSetManager() : nullptr;
    if (!library)
        return added;
    // Sent once, before the first file is read, and not at all for an empty list.
    if (!filePaths.isEmpty())
        emit ZLDocumentController::shared().longWorkWillStart();
    // Both answers outlive one file. Without "Apply to all" the next name clash asks again and
    // overwrites `replace`; with it the question is skipped and the last choice holds for the
    // remaining files.
    bool replace = false;
    bool applyToAll = false;
    ZLLeftOutParts notImported;
    const ImageSet::ImageType imageType = asMask ? ImageSet::ImageType::mask() : ImageSet::ImageType::regular();
    for (const QString& path : filePaths) {
        const QString fileName = QFileInfo(path).fileName();
        // The suffix is compared in lower case, so "PHOTO.JPG" passes. This looks at the name
        // only; a file with a fitting suffix and bad contents is caught by the read below.
        if (!ImageSet::supportedFileTypes().contains(QFileInfo(path).suffix().toLower())) {
            notImported.add(kNotPngOrJpeg, QStringLiteral("“%1” is not a PNG or JPEG file.").arg(fileName));
            continue;
        }
        const ImageSet::FileReading reading = ImageSet::readFile(imageType, path);
        const std::shared_ptr<ImageSet>& imageSet = reading.imageSet;
        if (!imageSet) {
            notImported.add(kUnreadableImage, QStringLiteral("“%1”: %2.").arg(fileName, reading.failure));
            continue;
        }
        // Image sets join the library inside this loop, so two files of the same name in one
        // import also clash with each other, not only with images already in the project.
        if (!applyToAll && library->imageSetExistsWithName(imageSet->name())) {
            platform::Alert alert;
            alert.messageText = QStringLiteral("Image Name Taken");
            alert.informativeText = QStringLiteral("There is already an image with that name in your project. Would you like to rename the new image or replace the old image?");
            alert.buttons = {QStringLiteral("Replace"), QStringLiteral("Rename")};
            alert.showsSuppressionButton = true;
            alert.suppressionButtonTitle = QStringLiteral("Apply to all");
            const platform::AlertResponse response = platform::alerts::runModal(alert);
            if (!response.answered())
                break; // no answer (the application is quitting): nothing more is added
            replace = response.button == 0;
            applyToAll = response.suppressionButtonChecked;
        }
        if (replace) {
            // The old set leaves before the new one is added, which lets the new one keep the
            // name. Elements and keyframes refer to a set by identifier, not by name, so both have
            // to be redirected below or they would still point at the deleted set.
            const std::shared_ptr<ImageSet> removed = library->deleteImageSet(imageSet->name());
            if (removed) {
                // Images and masks alike point at the new set.
                for (const ElementPtr& element : project->canvas()->elementAndAllDescendantsIncludingMasks()) {
                    const auto image = std::dynamic_pointer_cast<ZLImageElement>(element);
                    if (image && image->imageIdentifier() == removed->identifier()) {
                        image->setImageIdentifier(imageSet->identifier());
                        // The layer has to be drawn again, as the element now shows another image.
                        markLayerDirty(image);
                    }
                }
                // Image changes over time are stored as identifiers in the keyframes of the
                // contents timelines. All animations are searched, including those not selected,
                // and each match is rewritten at its own time.
                for (const auto& animation : project->animationsManager()->allAnimations()) {
                    for (const auto& bundle : animation->allElementTimelines()) {
                        const auto contents = bundle ? bundle->contents() : nullptr;
                        if (!contents)
                            continue;
                        for (const auto& keyframe : contents->keyframesSortedByTime()) {
                            if (keyframe->stringPropertyValue() == removed->identifier())
                                contents->setStringPropertyValueAtTimeInMS(imageSet->identifier(), keyframe->timeInMS());
                        }
                    }
                }
            }
        } else {
            // Keeps the existing image and gives the new one a name not yet used in the library.
            // It has to run before the set is added, or the set's own name would count as taken.
            imageSet->setName(library->uniqueImageSetName(imageSet->name()));
        }
        library->add(imageSet, false);
        added.push_back(imageSet);
    }
    // Also reached after an unanswered question, so files rejected up to that point are still
    // reported.
    if (!notImported.isEmpty())
        tellFilesNotImported(notImported);
    return added;
}

// The list is captured by value because the caller's copy is gone when the timer fires. Passing
// `this` as context drops the call if the controller is destroyed first.
void ZLDWindowController::tellFilesNotImported(const ZLLeftOutParts& notImported)
{
    // After the files taken are in place: a drop is over, and the caller has added its elements.
    QTimer::singleShot(0, this, [this, notImported] {
        platform::Alert alert = ZLDLeftOutAlert::importAlertFor(notImported);
        alert.window = m_window;
        platform::alerts::runModal(alert);
    });
}

// Takes the selection before the mode switch, so the elements grouped are those the user had
// selected, whatever the switch does to the selection.
void ZLDWindowController::groupElements()
{
    const ElementList selection = selectedElements();
    switchToSetupIfNecessary();
    m_document->selectionManager()->deselectAllElements();
    m_document->project()->groupElements(selection);
}

void ZLDWindowController::ungroupElements()
{
    if (!destructiveOperationAllowed(QStringLiteral("Other animations in your project have keyed values for this element which will be lost, do you still wish to ungroup?")))
        return;
    // Read only after the user has agreed, then cleared before the project changes the tree, so no
    // group about to be dissolved is still selected.
    const ElementList selection = selectedElements();
    m_document->selectionManager()->deselectAllElements();
    m_document->project()->ungroupElements(selection);
}

void ZLDWindowController::deleteSelection()
{
    if (!destructiveOperationAllowed(QStringLiteral("Other animations in your project have keyed values for this element which will be lost, do you still wish to delete?")))
        return;
    const ElementList selection = selectedElements();
    // Deselecting comes before the removal: listeners see the selection emptied while the elements
    // are still in the tree.
    m_document->selectionManager()->deselectAllElements();
    m_document->project()->removeElements(selection);
}

// The selection is copied before the switch to setup mode. copyElements() asks for the switch too,
// but by then it returns at once and shows no second alert.
void ZLDWindowController::copy()
{
    const ElementList selection = selectedElements();
    switchToSetupIfNecessary();
    copyElements(selection);
}

void ZLDWindowController::copyElements(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    ElementList toWrite;
    for (const ElementPtr& element : elements) {
        // A mask cannot be copied on its own: its owner is written in its place. Null entries and
        // masks without an owner are left out.
        const ElementPtr owner = element && element->isMask() ? element->parentElement() : element;
        if (owner)
            toWrite.push_back(owner);
    }
    switchToSetupIfNecessary();
    ZLElementPasteboard::writeElements(platform::Pasteboard::drag(), toWrite);
}

void ZLDWindowController::paste()
{
    switchToSetupIfNecessary();
    const auto project = m_document->project();
    const auto selection = m_document->selectionManager();
    // The first selected element decides where the paste goes. It is held by its own pointer, as
    // the selection is cleared on the next line.
    ElementPtr anchor = selection->selectedElements().empty() ? nullptr : selection->selectedElements().front();
    selection->deselectAllElements();
    // A mask is not an ordinary child, so its owner stands in as the anchor and the paste goes
    // beside the owner.
    if (anchor && anchor->isMask())
        anchor = anchor->parentElement();

    const ElementList pasted = ZLElementPasteboard::readElements(platform::Pasteboard::drag());
    // Elements copied from another project bring the images they show.
    if (const auto library = project->imageSetManager())
        ZLElementPasteboard::addImagesShownBy(pasted, platform::Pasteboard::drag(), *library);
    // Pasted elements become siblings right after the anchor: an anchor at index 2 gives index 3.
    // Without an anchor, or with one that has no parent, they go into the canvas at index 0.
    ElementPtr parent = anchor ? anchor->parentElement() : nullptr;
    uint64_t index = 0;
    if (parent)
        index = uint64_t(anchor->index() + 1);
    else
        parent = project->canvas();

    // Each element is named and inserted, last first at the same index, as if one at a time; the
    // names each insertion would give are given as the element joins the name index, and all go
    // into the tree in one pass, in the order they were written (each at the index plus its place).
    index = std::min<uint64_t>(index, parent->subelements().size());
    std::vector<std::pair<ElementPtr, uint64_t>> roots; // the elements still to insert, last first
    // The list was filled last first, so it is turned round and numbered upward: C, B, A at index
    // 2 become A at 2, B at 3 and C at 4. It is emptied afterwards because it can be called more
    // than once in a paste.
    const auto insertRoots = [&] {
        std::reverse(roots.begin(), roots.end());
        for (std::size_t k = 0; k < roots.size(); ++k)
            roots[k].second = index + k;
        parent->insertSubelements(roots);
        roots.clear();
    };
    for (std::size_t i = pasted.size(); i-- > 0;) {
        const ElementPtr& root = pasted[i];
        for (const ElementPtr& element : root->elementAndAllDescendants()) {
            element->setName(project->uniqueElementNameWithBase(element->name(), nullptr));
            // New identifiers for elements and masks keep a paste apart from its source and from
            // earlier pastes of the same data; animations find their elements by identifier.
            element->setIdentifier(platform::newUuidString());
            if (const auto mask = element->mask()) {
                mask->setIdentifier(platform::newUuidString());
                // Named after the element's new name, so it must follow the renaming above: an
                // element that became "Box 2" gets the mask "Box 2_mask".
                mask->setName(QStringLiteral("%1_mask").arg(element->name()));
            }
        }
        root->setProject(project);
        if (!parent->takesNewChildren() || !project->elementNameIndex().counts(*parent)) {
            insertRoots(); // (the index is kept while the tree is the project's: never in practice)
            parent->insertSubelement(root, index);
            continue;
        }
        // Enters the names now although the insertion waits, so the next root's unique names
        // already take this one into account.
        parent->nameAsIfInsertedBelow(*root);
        roots.emplace_back(root, index);
    }
    insertRoots();
    // Only what was pasted shows anew: the elements already there are as they were (their parent
    // is marked by the insertion).
    for (const ElementPtr& root : pasted) {
        for (const ElementPtr& element : root->elementAndAllDescendantsIncludingMasks())
            markLayerDirty(element);
    }
    // Pasted elements are not selected.
}

// Takes only the canvas's direct children; elements inside groups are not selected themselves.
void ZLDWindowController::selectAll()
{
    // What was selected stays selected, once: an element listed twice would be moved, scaled
    // or turned twice by every edit of the selection.
    m_document->selectionManager()->selectElementsNotSelected(m_document->project()->canvas()->subelements());
}

// The copies are made from the selection as it stands, before the mode switch, and selected last,
// so they are what remains selected afterwards.
void ZLDWindowController::duplicateElements()
{
    const auto copies = m_document->project()->duplicateItems(selectedElements(), kDuplicateOffset);
    switchToSetupIfNecessary();
    selectCopies(copies);
}

void ZLDWindowController::selectCopies(const std::vector<std::shared_ptr<ZLElement>>& copies)
{
    // The selection made exactly the copies, in their order: one change for the listeners.
    m_document->selectionManager()->selectElements(copies);
}

void ZLDWindowController::duplicateElementsInPlace()
{
    const auto copies = m_document->project()->duplicateItems(selectedElements(), 0.0f);
    switchToSetupIfNecessary();
    selectCopies(copies);
}

// Locking works in either mode: there is no switch to setup here, and the whole selection goes in
// one call.
void ZLDWindowController::lockElements()
{
    ZLElement::setLockedOfElements(selectedElements(), true);
}

void ZLDWindowController::unlockElements()
{
    ZLElement::setLockedOfElements(selectedElements(), false);
}

// Runs one of the four order commands on the selection and sees that the same elements are
// selected afterwards. `operation` is called once, before this returns, with a copy that stays
// intact while the tree changes.
void ZLDWindowController::orderSelection(const std::function<void(const ElementList&)>& operation)
{
    const std::shared_ptr<ZLElementSelectionManager> manager = m_document->selectionManager();
    const ElementList selection = selectedElements();
    {
        // Moves in one change keep every element in the tree: the selection stays as it is, but
        // for the groups the moves emptied, which leave the tree and the selection, told to the
        // listeners as one change.
        const ZLElementSelectionManager::Batch oneChange(*manager);
        const ZLElementSelectionManager::KeptThroughMoves kept(*manager);
        operation(selection);
    }
    const ElementList stillInTree = elementsStillInTree(selection);
    // Compares the elements and their order. If both guards above kept the selection as it was,
    // the listeners are spared a needless deselect and select.
    if (manager->selectedElements() == stillInTree)
        return;
    // Removed and inserted again, the elements lost their selection: selected again, in one
    // change for the listeners (told of each element in turn, the outline would select its
    // whole selection again each time, the square of the selection's size). A group the moves
    // emptied has left the tree and stays unselected.
    manager->deselectAllElements();
    const ZLElementSelectionManager::Batch oneChange(*manager);
    for (const ElementPtr& element : stillInTree)
        manager->selectElement(element);
}

// Keeps the given order and drops null entries. Without a canvas nothing can be reached, so the
// result is empty.
std::vector<std::shared_ptr<ZLElement>> ZLDWindowController::elementsStillInTree(const ElementList& elements) const
{
    ElementList result;
    const std::shared_ptr<ZLCanvasElement> canvas = m_document->project()->canvas();
    if (!canvas)
        return result;
    for (const ElementPtr& element : elements)
        if (element && ZLElementConvenience::liesWithin(*element, *canvas))
            result.push_back(element);
    return result;
}

// This and the three moves below differ only in the project call they pass; reading and keeping
// the selection is left to orderSelection().
void ZLDWindowController::moveElementsToFront()
{
    orderSelection([this](const ElementList& list) { m_document->project()->moveElementsToFront(list); });
}

void ZLDWindowController::moveElementsToBack()
{
    orderSelection([this](const ElementList& list) { m_document->project()->moveElementsToBack(list); });
}

void ZLDWindowController::moveElementsForward()
{
    orderSelection([this](const ElementList& list) { m_document->project()->moveElementsForward(list); });
}

void ZLDWindowController::moveElementsBackward()
{
    orderSelection([this](const ElementList& list) { m_document->project()->moveElementsBackward(list); });
}

// Accepts a mask or its owner. A selected mask is removed through its parent, since the owner
// holds it; otherwise the element drops its own mask. Looping over a copy allows each element to
// be deselected on the way.
void ZLDWindowController::deleteMask()
{
    const ElementList selection = selectedElements();
    switchToSetupIfNecessary();
    for (const ElementPtr& element : selection) {
        if (element->isMask()) {
            if (const ElementPtr owner = element->parentElement())
                owner->removeMask();
        } else {
            element->removeMask();
        }
        m_document->selectionManager()->deselectElement(element);
    }
}

void ZLDWindowController::toggleMaskVisibility()
{
    const ElementList selection = selectedElements();
    if (selection.size() != 1)
        return;
    // The selected mask itself, or the mask of the selected element. It is null for an element
    // without one, and then nothing changes.
    const ElementPtr target = selection.front()->isMask() ? selection.front() : ElementPtr(selection.front()->mask());
    if (target)
        target->setHidden(!target->hidden());
}

// The name is edited in the row of the elements pane, so without that pane the command does
// nothing.
void ZLDWindowController::renameElement()
{
    if (m_documentSplitView && m_documentSplitView->elementsVC())
        m_documentSplitView->elementsVC()->renameTopSelectedRow();
}

void ZLDWindowController::zoomIn()
{
    if (m_documentSplitView && m_documentSplitView->editorVC())
        m_documentSplitView->editorVC()->zoomIn();
    // Comes after the zoom so that the title reads the new factor.
    showMagnificationInTitle();
}

void ZLDWindowController::zoomOut()
{
    if (m_documentSplitView && m_documentSplitView->editorVC())
        m_documentSplitView->editorVC()->zoomOut();
    showMagnificationInTitle();
}

void ZLDWindowController::zoomCenter()
{
    if (m_documentSplitView && m_documentSplitView->editorVC())
        m_documentSplitView->editorVC()->zoomCanvasToFill();
    showMagnificationInTitle();
}

void ZLDWindowController::showMagnificationInTitle()
{
    if (!m_window || !m_documentSplitView || !m_documentSplitView->editorVC())
        return;
    // The conversion cuts off the fraction: a factor of 1.257 shows as "125%".
    const int percent = int(m_documentSplitView->editorVC()->magnificationFactor() * 100.0);
    m_window->setWindowTitle(titleWithEditedMark(QStringLiteral(" @ %1% view").arg(percent)));
}

void ZLDWindowController::setCurrentValuesAsSetup()
{
    platform::console::print(QStringLiteral("-[ZLDWindowController setCurrentValuesAsSetup]"));
    m_document->project()->applyCurrentAnimationTimeAsSetup();
}

// ---------------------------------------------------------------------------------------------
// Menu validation

bool ZLDWindowController::validateMenuItem(QAction* item)
{
    const QString action = item->objectName();
    // Read in place: every menu item is validated after each change, and a copy of a selection
    // of thousands for each of them added up.
    static const ElementList noSelection;
    const std::shared_ptr<ZLElementSelectionManager> manager = m_document->selectionManager();
    // Both sides of the conditional must be existing lists for this to bind without copying. A
    // temporary ElementList() in place of `noSelection` would make the result a copy of the
    // selection.
    const ElementList& selection = manager ? manager->selectedElements() : noSelection;
    const size_t count = selection.size();
    const bool setup = isSetupMode();
    ZLDDocumentContentViewController* split = m_documentSplitView;

    if (action == QLatin1StringView("toggleLeftPane:")) {
        // Without panes the test is false and the item reads "Hide Left Pane"; the other two panes
        // behave alike.
        item->setText(split && split->elementsCollapsed() ? QStringLiteral("Show Left Pane") : QStringLiteral("Hide Left Pane"));
        return true;
    }
    if (action == QLatin1StringView("toggleBottomPane:")) {
        // A timeline pane at its minimum height counts as hidden too, so the command then offers
        // to show it.
        const bool hidden = split && (split->timelineCollapsed() || split->timelineAtMin());
        item->setText(hidden ? QStringLiteral("Show Bottom Pane") : QStringLiteral("Hide Bottom Pane"));
        return true;
    }
    if (action == QLatin1StringView("toggleRightPane:")) {
        item->setText(split && split->propertiesCollapsed() ? QStringLiteral("Show Right Pane") : QStringLiteral("Hide Right Pane"));
        return true;
    }
    // Reordering needs setup mode. The commands in the next test stay enabled in animate mode
    // because they deal with it themselves, by switching to setup or by asking first.
    if (action == QLatin1StringView("moveElementsForward:") || action == QLatin1StringView("moveElementsToFront:") || action == QLatin1StringView("moveElementsBackward:")
        || action == QLatin1StringView("moveElementsToBack:"))
        return setup && count >= 1;
    if (action == QLatin1StringView("groupElements:") || action == QLatin1StringView("duplicateElements:") || action == QLatin1StringView("duplicateElementsInPlace:")
        || action == QLatin1StringView("delete:"))
        return count >= 1;
    if (action == QLatin1StringView("ungroupElements:"))
        return count >= 1 && m_document->project()->elementsAreAllGroups(selection);
    if (action == QLatin1StringView("renameElement:"))
        return count == 1;
    // The count is tested first, as front() must not be called on an empty selection.
    if (action == QLatin1StringView("deleteMask:"))
        return count == 1 && (selection.front()->mask() || selection.front()->isMask()) && setup;
    if (action == QLatin1StringView("toggleMaskVisibility:")) {
        // Picks the mask the same way as toggleMaskVisibility(), so the item is enabled just when
        // the command would find one. With no mask the text falls back to "Hide Mask".
        const ElementPtr target = count != 1 ? nullptr
            : selection.front()->isMask() ? selection.front() : ElementPtr(selection.front()->mask());
        item->setText(target && target->hidden() ? QStringLiteral("Show Mask") : QStringLiteral("Hide Mask"));
        return target != nullptr;
    }
    if (action == QLatin1StringView("undo:"))
        return m_document->undoManager() && m_document->undoManager()->canUndo();
    if (action == QLatin1StringView("redo:"))
        return m_document->undoManager() && m_document->undoManager()->canRedo();
    // Needs a maker for the sheet, a window to show it over and no sheet already up; the canvas
    // scaling command below has the same conditions with its own maker.
    if (action == QLatin1StringView("exportGeneratedCode:"))
        return hasSheetMaker(true) && m_window && !m_sheetUp;
    if (action == QLatin1StringView("presentScaleCanvasUI"))
        return hasSheetMaker(false) && m_window && !m_sheetUp;
    // Commands not named above are enabled, so a new one that depends on the selection or the mode
    // needs its own test here.
    return true;
}

void ZLDWindowController::validateCommands()
{
    // The command router must exist before the first call, as it is used here without a test.
    m_commands->validateAll();
}

