// The element commands of a document window on a document of its own: adding, pasting,
// duplicating, the setup-mode switch and its alert, destructive questions, image name clashes
// and the menu validation table.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLDCommandRouter.h"
#include "app/ui/support/ZLElementPasteboard.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Uuid.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using namespace shelltest;
using ElementPtr = std::shared_ptr<ZLElement>;

namespace {

// Drives a window's commands from outside and checks what they leave in the model. Each test
// builds a small tree under the canvas, sets the selection, calls a command on wc, then reads back
// the canvas, the selection, the undo stack or the alerts. The order of setup matters: elements
// get their project before they are inserted, and answers to alerts are scripted before the
// command that raises them. Copy and paste meet through the drag pasteboard, which is shared by
// the documents of a test rather than owned by one. Where undo steps are checked, pending events
// are processed first, so that the steps of building the tree do not merge with those of the
// command.
class WindowCommands : public ::testing::Test, public DocumentFixture {
protected:
    std::shared_ptr<ZLProject> project() const { return document->project(); }
    std::shared_ptr<ZLCanvasElement> canvas() const { return project()->canvas(); }
    std::shared_ptr<ZLElementSelectionManager> selection() const { return document->selectionManager(); }

    // Appends at the end of the parent's children, which is the front of the stack, so successive
    // calls build a tree from back to front. Without a parent the text goes straight onto the
    // canvas.
    std::shared_ptr<ZLTextElement> addChild(const QString& name, const ElementPtr& parent = nullptr)
    {
        auto text = ZLTextElement::create();
        text->setProject(project());
        text->setName(name);
        const ElementPtr target = parent ? parent : ElementPtr(canvas());
        target->insertSubelement(text, target->subelements().size());
        return text;
    }

    // Lists direct children only, from back to front; what lies inside a group takes a second call
    // with that group as the parent.
    QStringList childNames(const ElementPtr& parent) const
    {
        QStringList names;
        for (const auto& child : parent->subelements())
            names.append(child->name());
        return names;
    }

    // Selecting an animation is what takes the project out of setup mode, and selecting a null one
    // brings setup mode back. The new animation holds no keyframes yet.
    std::shared_ptr<ZLAnimation> enterAnimateMode()
    {
        auto animation = project()->animationsManager()->addNewEmptyAnimation();
        project()->animationsManager()->setSelectedAnimation(animation);
        return animation;
    }

    // The animation passed in is not read: the key is set through the element's own timelines, at
    // 100 ms. The caller selects the animation with enterAnimateMode beforehand.
    void keyInAnimation(const std::shared_ptr<ZLAnimation>&, const ElementPtr& element)
    {
        element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(5.0f, 100);
    }
};

} // namespace

TEST_F(WindowCommands, AddTextIsCentredFrontMostAtOneThirdScaleInEitherMode)
{
    // With a child already on the canvas, finding the new text at the back of the list shows that
    // it was put in front, not merely that it is the only child.
    addChild(QStringLiteral("Back"));
    canvas()->setSize(QSizeF(400, 300));
    enterAnimateMode();
    wc->addTextElement();
    // Adding text leaves the selected animation alone, unlike pasting, copying or grouping, which
    // switch to setup mode.
    EXPECT_FALSE(project()->isSetupMode());
    const auto text = std::dynamic_pointer_cast<ZLTextElement>(canvas()->subelements().back());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->name(), QStringLiteral("Text Element"));
    EXPECT_EQ(text->string(), QStringLiteral("Add New Text"));
    // The scale is the literal 0.333, not a third: the comparison of QPointF forgives rounding
    // noise only, so 1.0 / 3 would fail here.
    EXPECT_EQ(text->scale(), QPointF(0.333, 0.333));
    // Half of the 400 by 300 canvas size set above.
    EXPECT_EQ(text->position(), QPointF(200, 150));
}

TEST_F(WindowCommands, SelectAllKeepsWhatWasSelectedAndListsEveryElementOnce)
{
    const auto a = addChild(QStringLiteral("A"));
    const auto b = addChild(QStringLiteral("B"));
    const auto c = addChild(QStringLiteral("C"));
    b->setPosition(QPointF(10, 10));
    // Selecting the middle child first makes the expected order differ from the stacking order: b
    // keeps its place at the head of the list, and a and c follow it from back to front.
    selection()->selectElement(b);
    wc->selectAll();
    EXPECT_EQ(selection()->selectedElements(), (std::vector<ElementPtr>{b, a, c}));
    // Moving the selection moves each element once.
    ZLPositionCalculator::updateElementsWithDelta(selection()->selectedElements(), QPointF(5, 0), true, 0, false);
    // One move of 5 from x = 10 gives 15; had b been listed twice, the delta would have been
    // applied twice and x would be 20.
    EXPECT_EQ(b->position(), QPointF(15, 10));
}

TEST_F(WindowCommands, PasteInsertsInFrontOfTheAnchorWithFreshIdentifiersAndUniqueNamesUnselected)
{
    const auto first = addChild(QStringLiteral("A"));
    const auto second = addChild(QStringLiteral("B"));
    addChild(QStringLiteral("C"));
    selection()->selectElement(first);
    selection()->selectElement(second);
    wc->copy();
    selection()->deselectAllElements();
    // The anchor is chosen after the copy and differs from the copied pair, so the result shows
    // that the place comes from the selection at the time of the paste.
    selection()->selectElement(first);

    wc->paste();

    // The copies land together directly in front of A and keep their own order. A and B are taken,
    // so the copies become "A 2" and "B 2"; the existing elements keep their names.
    EXPECT_EQ(childNames(canvas()), (QStringList {QStringLiteral("A"), QStringLiteral("A 2"), QStringLiteral("B 2"),
                                                  QStringLiteral("B"), QStringLiteral("C")}));
    // Index 1 is "A 2", the copy of the anchor itself.
    const auto pasted = canvas()->subelements()[1];
    EXPECT_NE(pasted->identifier(), first->identifier());
    EXPECT_TRUE(platform::isCanonicalUuidString(pasted->identifier()));
    // The project's lookup must know the new identifier too; an element inserted without being
    // registered would show in the tree but not be found here.
    EXPECT_EQ(project()->elementForIdentifier(pasted->identifier()), pasted);
    EXPECT_EQ(selection()->selectedElementsCount(), 0u);
}

TEST_F(WindowCommands, PasteQueuesTheLayersOfWhatItInsertedOnlyForTheNextSync)
{
    const auto a = addChild(QStringLiteral("A"));
    const auto group = ZLGroupElement::create();
    group->setProject(project());
    group->setName(QStringLiteral("G"));
    canvas()->insertSubelement(group, canvas()->subelements().size());
    // The child inside the group makes sure that the layers of nested copies are queued, not only
    // those of the elements placed directly on the canvas.
    const auto inner = addChild(QStringLiteral("Inner"), group);
    selection()->selectElement(a);
    selection()->selectElement(group);
    wc->copy();
    selection()->deselectAllElements();
    const auto controller = document->layerController();
    ASSERT_TRUE(controller);
    // This has to run after the tree is built and before the paste. Otherwise the layers queued by
    // the building would still be waiting, and the originals would be found in the queue below.
    controller->displayLinkCall(); // every layer in step with the model, none queued

    wc->paste();

    std::set<const ZLElement*> queued;
    // Taking the dirty layers gives weak references, so a layer may be gone, or may have no
    // element; both are passed over. Raw pointers are enough for the set, as it serves only for
    // comparison.
    for (const auto& weak : project()->takeDirtyLayers()) {
        if (const auto layer = weak.lock())
            if (const auto element = layer->element())
                queued.insert(element.get());
    }
    for (const ElementPtr& unchanged : {ElementPtr(a), ElementPtr(group), ElementPtr(inner)})
        EXPECT_FALSE(queued.count(unchanged.get())) << unchanged->name().toStdString() << " was synced again";
    std::size_t pasted = 0;
    for (const ElementPtr& element : canvas()->elementAndAllDescendants()) {
        // The walk begins with the canvas itself, which is neither an original nor a copy, so it
        // is left out along with the three originals.
        if (element == a || element == group || element == inner || element->isCanvas())
            continue;
        ++pasted;
        EXPECT_TRUE(queued.count(element.get())) << element->name().toStdString() << " not shown";
    }
    // Copies of A, G and Inner. The count keeps the loop above from passing when nothing was
    // pasted at all.
    EXPECT_EQ(pasted, 3u);
}

TEST_F(WindowCommands, PasteWithoutSelectionGoesBehindEverythingAndMasksGetFreshIdentifiers)
{
    const auto group = ZLGroupElement::create();
    group->setProject(project());
    group->setName(QStringLiteral("G"));
    // The picture to be copied sits inside this group, yet its copy is expected on the canvas,
    // because with nothing selected the canvas is where a paste goes.
    canvas()->insertSubelement(group, 0);
    auto image = ZLImageElement::create();
    image->setProject(project());
    image->setName(QStringLiteral("Pic"));
    group->insertSubelement(image, 0);
    auto mask = ZLImageElement::create();
    image->setMask(mask);
    // Kept as a string before the copy, to be compared with the identifier of the pasted mask.
    const QString maskIdentifier = mask->identifier();
    addChild(QStringLiteral("Front"));

    wc->copyElements({mask}); // a mask copies its owner
    wc->paste();

    // The group, "Front" and the pasted image; the original image is inside the group and does not
    // count here.
    ASSERT_EQ(canvas()->subelements().size(), 3u);
    const auto pasted = std::dynamic_pointer_cast<ZLImageElement>(canvas()->subelements().front());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->name(), QStringLiteral("Pic 2"));
    ASSERT_TRUE(pasted->mask());
    EXPECT_NE(pasted->mask()->identifier(), maskIdentifier);
    // The mask's name follows the new name of its owner: the image became "Pic 2", so its mask is
    // "Pic 2_mask".
    EXPECT_EQ(pasted->mask()->name(), QStringLiteral("Pic 2_mask"));
}

namespace {

// Makes an 8 by 6 pixel image of a single colour and adds it to the library. The colour lets a
// later check tell by one pixel which image an element shows. The set returned is the one handed
// to the library, so its identifier can be used for elements at once.
std::shared_ptr<ImageSet> addFilledImage(ImageSetManager& library, const QString& name, QColor colour, ImageSet::Format format)
{
    QImage bitmap(8, 6, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(colour);
    auto set = std::make_shared<ImageSet>(bitmap, ImageSet::Scale::scale2X, format);
    set->setName(name);
    library.add(set);
    return set;
}

} // namespace

// Elements copied in one project and pasted into another bring the images they and their masks
// show (under their own identifiers, named apart from the images already there), and the pasted
// project keeps them through a save and an open once the first project is gone.
TEST_F(WindowCommands, PasteIntoAnotherProjectBringsTheImagesShownAndASaveKeepsThem)
{
    // Held by pointer so that the whole source document can be destroyed halfway through the test,
    // before the paste.
    auto source = std::make_unique<DocumentFixture>();
    const auto sourceProject = source->document->project();
    const auto photo = addFilledImage(*sourceProject->imageSetManager(), QStringLiteral("Photo"), Qt::red, ImageSet::Format::jpeg);
    const auto shape = addFilledImage(*sourceProject->imageSetManager(), QStringLiteral("Shape"), Qt::blue, ImageSet::Format::png);
    // No element shows this one; it is there to prove that a copy takes along the images in use
    // and not the whole library.
    const auto unused = addFilledImage(*sourceProject->imageSetManager(), QStringLiteral("Unused"), Qt::green, ImageSet::Format::png);
    auto image = ZLImageElement::create();
    image->setProject(sourceProject);
    image->setName(QStringLiteral("Pic"));
    image->setImageIdentifier(photo->identifier());
    sourceProject->canvas()->insertSubelement(image, 0);
    auto mask = ZLImageElement::create();
    mask->setImageIdentifier(shape->identifier());
    image->setMask(mask);
    source->wc->copyElements({image});
    // From here on the paste can rely only on what the copy kept, since the project and its window
    // are gone. The image sets held by this test stay alive, but only for comparing identifiers.
    source.reset(); // the first window closed unsaved

    // Same name as the incoming photo, but another identifier and another colour, so the paste has
    // to keep both images apart.
    const auto ownPhoto = addFilledImage(*project()->imageSetManager(), QStringLiteral("Photo"), Qt::yellow, ImageSet::Format::png);
    wc->paste();

    const auto library = project()->imageSetManager();
    EXPECT_FALSE(library->imageSetExistsWithIdentifier(unused->identifier())) << "only the images the elements show come along";
    EXPECT_EQ(library->imageSetByIdentifier(ownPhoto->identifier())->name(), QStringLiteral("Photo"));
    const auto pasted = std::dynamic_pointer_cast<ZLImageElement>(canvas()->subelements().front());
    ASSERT_TRUE(pasted && pasted->mask());
    ASSERT_TRUE(pasted->imageSet());
    ASSERT_TRUE(pasted->mask()->imageSet());
    // The incoming set keeps the identifier it had in its first project, which is what the pasted
    // element refers to. Only its name gives way: "Photo" is taken here, so it becomes "Photo_1".
    EXPECT_EQ(pasted->imageSet()->identifier(), photo->identifier());
    EXPECT_EQ(pasted->imageSet()->name(), QStringLiteral("Photo_1"));
    EXPECT_EQ(pasted->imageSet()->format(), ImageSet::Format::jpeg);
    EXPECT_EQ(pasted->imageSet()->scale(), ImageSet::Scale::scale2X);
    // Red is the photo from the source; yellow would mean that the element had been tied to this
    // project's own image of the same name.
    EXPECT_EQ(pasted->imageSet()->cgImage().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(pasted->mask()->imageSet()->cgImage().pixelColor(3, 3), QColor(Qt::blue));

    QTemporaryDir folder;
    const QString package = QDir(folder.path()).filePath(QStringLiteral("Pasted.zaltro"));
    document->saveToURL(package, QStringLiteral("package"));
    // A second document reads the package, so the images checked below come from the saved data
    // and not from the library still in memory.
    const auto reopened = ZLDocument::create();
    reopened->readFromURL(package, QStringLiteral("package"));
    const auto read = std::dynamic_pointer_cast<ZLImageElement>(reopened->project()->canvas()->subelements().front());
    ASSERT_TRUE(read && read->imageSet() && read->mask() && read->mask()->imageSet());
    EXPECT_EQ(read->imageSet()->sizeInPixels(), QSizeF(8, 6));
    EXPECT_EQ(read->mask()->imageSet()->cgImage().pixelColor(3, 3), QColor(Qt::blue));
    reopened->close();
}

// A paste into the project copied from decodes nothing: every image it shows is there already.
TEST_F(WindowCommands, PasteIntoTheSameProjectAddsNoImage)
{
    const auto photo = addFilledImage(*project()->imageSetManager(), QStringLiteral("Photo"), Qt::red, ImageSet::Format::png);
    auto image = ZLImageElement::create();
    image->setProject(project());
    image->setImageIdentifier(photo->identifier());
    canvas()->insertSubelement(image, 0);
    wc->copyElements({image});
    wc->paste();
    // The original and its copy. Both show the one set in the library, which stays the very same
    // object rather than being replaced by an equal one.
    EXPECT_EQ(canvas()->subelements().size(), 2u);
    EXPECT_EQ(project()->imageSetManager()->allNonMasks().size(), 1u);
    EXPECT_EQ(project()->imageSetManager()->imageSetByIdentifier(photo->identifier()), photo);
}

TEST_F(WindowCommands, PasteOfNothingReadableInsertsNothingButStillSwitchesAndClears)
{
    const auto element = addChild(QStringLiteral("A"));
    platform::Pasteboard::drag().clearContents();
    // The item carries the type a paste looks for, but its content describes no element. This
    // tests data that is present and unusable, not an empty pasteboard.
    platform::Pasteboard::drag().writeItems({{{ZLElementPasteboard::elementType(), QByteArray("{}")}}});
    ScriptedAlerts alerts;
    enterAnimateMode();
    selection()->selectElement(element);
    wc->paste();
    EXPECT_EQ(canvas()->subelements().size(), 1u);
    // The mode switch and the clearing of the selection do not depend on elements having been
    // read: both happen although the canvas still has its single child.
    EXPECT_TRUE(project()->isSetupMode());
    EXPECT_EQ(selection()->selectedElementsCount(), 0u);
}

namespace {

// A small project: "A"; "G" holding "g1", an image showing "Photo" with a mask showing "Shape";
// "H" holding "h1" and "I", which holds "i1"; "A 2".
void buildPasteTree(const std::shared_ptr<ZLProject>& project)
{
    const auto photo = addFilledImage(*project->imageSetManager(), QStringLiteral("Photo"), Qt::red, ImageSet::Format::png);
    const auto shape = addFilledImage(*project->imageSetManager(), QStringLiteral("Shape"), Qt::blue, ImageSet::Format::png);
    // Finishes an element and puts it in front of its siblings, returning it so that a group can
    // serve as the parent of the next call. The position is worked out before the insertion: the
    // first child gets x = 0, the second 10, the third 20, so siblings can be told apart in the
    // description of the tree.
    const auto add = [&](ElementPtr element, const QString& name, const ElementPtr& parent) {
        element->setProject(project);
        element->setName(name);
        element->setPosition(QPointF(parent->subelementCount() * 10.0, 5));
        parent->insertSubelement(element, parent->subelementCount());
        return element;
    };
    const ElementPtr canvas = project->canvas();
    add(ZLTextElement::create(), QStringLiteral("A"), canvas);
    const auto g = add(ZLGroupElement::create(), QStringLiteral("G"), canvas);
    auto image = ZLImageElement::create();
    image->setImageIdentifier(photo->identifier());
    add(image, QStringLiteral("g1"), g);
    // A mask is not a child of its image, so it is attached with setMask instead of going through
    // the helper above. It is named by hand because the cases pick what to copy by name.
    auto mask = ZLImageElement::create();
    mask->setImageIdentifier(shape->identifier());
    mask->setName(QStringLiteral("g1_mask"));
    image->setMask(mask);
    const auto h = add(ZLGroupElement::create(), QStringLiteral("H"), canvas);
    add(ZLTextElement::create(), QStringLiteral("h1"), h);
    const auto i = add(ZLGroupElement::create(), QStringLiteral("I"), h);
    add(ZLTextElement::create(), QStringLiteral("i1"), i);
    add(ZLTextElement::create(), QStringLiteral("A 2"), canvas);
}

// Finds the first element with the name anywhere in the tree, masks included, which is how
// "g1_mask" can be selected. Gives null when there is none.
ElementPtr elementNamed(const ZLProject& project, const QString& name)
{
    for (const ElementPtr& element : project.canvas()->elementAndAllDescendantsIncludingMasks()) {
        if (element->name() == name)
            return element;
    }
    return nullptr;
}

// The project's tree as text, its element identifiers numbered in the order they first appear;
// the identifiers must all differ and each find its element (masks are not looked up by it).
QString describedTree(const ZLProject& project)
{
    // The set serves twice: an insertion that fails reveals a repeated identifier, and afterwards
    // it holds the ones to be replaced in the text.
    std::set<QString> identifiers;
    for (const ElementPtr& element : project.canvas()->elementAndAllDescendantsIncludingMasks())
        EXPECT_TRUE(identifiers.insert(element->identifier()).second) << "an identifier twice: " << element->name().toStdString();
    for (const ElementPtr& element : project.canvas()->elementAndAllDescendants())
        EXPECT_EQ(project.elementForIdentifier(element->identifier()), element) << element->name().toStdString();
    QString text = QString::fromUtf8(ZLCanvasSerializer::jsonDataFor(*project.canvas()));
    QStringList seen;
    for (const QString& identifier : identifiers) {
        // An identifier that is not written out has no position in the text, so it could not be
        // ordered or replaced.
        if (!text.contains(identifier))
            continue;
        seen.append(identifier);
    }
    // The set is ordered by the identifiers themselves, which change with each paste. Ordering by
    // first appearance gives the same element the same number in two descriptions. It has to be
    // done before the replacing starts, because it searches for the identifiers as they were.
    std::sort(seen.begin(), seen.end(), [&](const QString& a, const QString& b) { return text.indexOf(a) < text.indexOf(b); });
    // Every occurrence is replaced, so a reference to an element elsewhere in the text gets the
    // same number as the element itself. Image identifiers are left as they are, so two trees that
    // show different images still differ.
    for (qsizetype k = 0; k < seen.size(); ++k)
        text.replace(seen[k], QStringLiteral("element-%1").arg(k));
    return text;
}

// The images of the project's library (which an undo of a paste leaves there), by name and identifier.
QStringList imagesOf(const ZLProject& project)
{
    QStringList images;
    for (const auto& set : project.imageSetManager()->allNonMasks())
        images.append(set->name() + QLatin1Char('=') + set->identifier());
    // Sorted so that two lists compare equal whatever order the library gives its sets in.
    images.sort();
    return images;
}

} // namespace

// A paste of what this window just copied makes its elements from the values kept at the copy;
// it gives exactly what a paste of the same copy read from its text gives (the copy written to
// the pasteboard again), and both undo and redo as one step.
TEST_F(WindowCommands, APasteOfOurOwnCopyGivesWhatAPasteOfItsTextGives)
{
    struct Case {
        const char* name;
        // Names of the elements to select before the copy, in the order they are selected.
        QStringList copied;
        QString anchor; // none: pasted behind everything on the canvas
        bool intoAnotherProject = false;
    };
    // The cases vary what is copied and where it lands. One selects a group together with its own
    // descendants, so the same element is reached twice; one selects only a mask; and one takes
    // both documents, so images have to travel along.
    const Case cases[] = {
        {"nested groups and a masked image, into a group", {"G", "H"}, "h1"},
        {"onto the canvas, nothing selected", {"A", "I"}, ""},
        {"names taken, next to the one copied", {"A", "A 2", "g1"}, "A"},
        {"a group and its children, as rows are selected", {"H", "h1", "I", "i1"}, "g1"},
        {"a mask, for the element it masks", {"g1_mask"}, "i1"},
        {"into another project, with the images shown", {"G", "A"}, "h1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh documents for each case, so that names, images and undo steps of one case cannot
        // affect the next.
        auto target = std::make_unique<DocumentFixture>();
        auto other = std::make_unique<DocumentFixture>();
        // In all but the last case the copy and the paste happen in the same document, and this is
        // simply another name for the target.
        DocumentFixture& source = c.intoAnotherProject ? *other : *target;
        const auto project = target->document->project();
        buildPasteTree(project);
        if (c.intoAnotherProject)
            buildPasteTree(source.document->project()); // its images have identifiers of their own
        const auto selection = target->document->selectionManager();
        const auto sourceSelection = source.document->selectionManager();
        sourceSelection->deselectAllElements();
        for (const QString& name : c.copied)
            sourceSelection->selectElement(elementNamed(*source.document->project(), name));
        source.wc->copy();
        QCoreApplication::processEvents();
        const auto undo = project->undoManager();
        // With grouping by event off, a paste that registered several steps would show as several,
        // instead of being gathered into one by the event loop. The stack is then emptied, so that
        // it holds only what the pastes add.
        undo->setGroupsByEvent(false);
        undo->removeAllActions();
        const QString before = describedTree(*project);
        // Runs the same paste for both sources. The selection is set anew each time, because a
        // paste leaves nothing selected, and the result combines the tree with the library, so a
        // difference in either shows up.
        const auto paste = [&] {
            selection->deselectAllElements();
            if (!c.anchor.isEmpty())
                selection->selectElement(elementNamed(*project, c.anchor));
            // Taken right before the paste, so the check for one more step holds whatever earlier
            // pastes and undos have left.
            const std::size_t steps = undo->undoStackSummary().size();
            target->wc->paste();
            EXPECT_EQ(undo->undoStackSummary().size(), steps + 1);
            EXPECT_EQ(selection->selectedElementsCount(), 0u);
            return describedTree(*project) + imagesOf(*project).join(u'\n');
        };

        // Makes sure that the first paste really uses the values kept at the copy. If it did not,
        // both pastes would read the text and the comparison would prove nothing.
        ASSERT_TRUE(ZLElementPasteboard::holdsOwnCopy(platform::Pasteboard::drag()));
        const QString fromOwnCopy = paste();
        EXPECT_NE(fromOwnCopy, before);
        // Each tree brings its own Photo and Shape. Within one project they are already there and
        // the count stays at 2; from another project they are added to the two of the target,
        // which makes 4.
        EXPECT_EQ(imagesOf(*project).size(), c.intoAnotherProject ? 4 : 2);
        undo->undo();
        // Only the tree is compared, because images brought in by the paste stay in the library
        // after the undo.
        EXPECT_EQ(describedTree(*project), before);
        undo->redo();
        EXPECT_EQ(describedTree(*project) + imagesOf(*project).join(u'\n'), fromOwnCopy);
        undo->undo();

        // The items are fetched before the clearing, which would discard them. Writing the same
        // data back leaves the content as it was but ends its status as this window's own copy, so
        // the next paste has to read it.
        const std::vector<platform::Pasteboard::Item> items = platform::Pasteboard::drag().items();
        platform::Pasteboard::drag().clearContents();
        platform::Pasteboard::drag().writeItems(items);
        ASSERT_FALSE(ZLElementPasteboard::holdsOwnCopy(platform::Pasteboard::drag()));
        // When the images came from another project, the first paste has left them in the library.
        // The second must find and use them: adding them again would change the list of images and
        // the result with it.
        EXPECT_EQ(paste(), fromOwnCopy);
        undo->undo();
        EXPECT_EQ(describedTree(*project), before);
        platform::Pasteboard::drag().clearContents();
    }
}

TEST_F(WindowCommands, DuplicateSelectsExactlyTheCopiesOffsetBy50)
{
    const auto element = addChild(QStringLiteral("A"));
    element->setPosition(QPointF(10, 20));
    selection()->selectElement(element);
    wc->duplicateElements();
    ASSERT_EQ(selection()->selectedElementsCount(), 1u);
    const auto copy = selection()->selectedElements().front();
    EXPECT_NE(copy, element);
    // Moved by 50 on both axes: from (10, 20) to (60, 70).
    EXPECT_EQ(copy->position(), QPointF(60, 70));

    // The first duplication left its copy selected, so the selection is set back to the original
    // before the second command.
    selection()->deselectAllElements();
    selection()->selectElement(element);
    wc->duplicateElementsInPlace();
    EXPECT_EQ(selection()->selectedElements().front()->position(), QPointF(10, 20));
}

// Delete removes every selected element whatever the order of the selection, a group left
// empty goes with its last child, and one undo puts every element back where it was.
TEST_F(WindowCommands, DeleteRemovesTheSelectionInAnyOrderAndUndoRestoresTheTree)
{
    struct Case {
        const char* title;
        // The order is part of the case: a group and its members may be chosen in either order, so
        // an element may already have left the tree with its parent when its own turn comes.
        QStringList selected; // in selection order
        QStringList left;     // the canvas's children after the delete
    };
    const std::vector<Case> cases{
        {"back to front", {"A", "B", "C"}, {"G"}},
        {"front to back", {"C", "B", "A"}, {"G"}},
        {"mixed", {"B", "C", "A"}, {"G"}},
        {"every member of the group", {"g1", "g2"}, {"A", "B", "C"}},
        {"the group and a member", {"g2", "G"}, {"A", "B", "C"}},
        {"a member and a sibling of the group", {"g1", "C"}, {"A", "B", "G"}},
        {"everything", {"A", "g1", "G", "C", "B", "g2"}, {}},
    };
    // Searches all levels, so it finds g1 and g2 inside the group as well as the canvas's own
    // children. Null when the name is not in the tree.
    const auto canvasChild = [this](const QString& name) {
        for (const auto& element : canvas()->elementAndAllDescendants()) {
            if (element->name() == name)
                return ElementPtr(element);
        }
        return ElementPtr();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        for (const auto& child : canvas()->subelements())
            child->removeFromParentElement();
        addChild(QStringLiteral("A"));
        addChild(QStringLiteral("B"));
        const auto group = ZLGroupElement::create();
        group->setProject(project());
        group->setName(QStringLiteral("G"));
        canvas()->insertSubelement(group, canvas()->subelements().size());
        addChild(QStringLiteral("g1"), group);
        addChild(QStringLiteral("g2"), group);
        addChild(QStringLiteral("C"));
        // Drops the steps that built the tree. That is what lets the check after the undo, that
        // nothing more can be undone, prove that the delete was a single step.
        project()->undoManager()->removeAllActions();

        // The elements are looked up before the selection changes, and the pointers keep them
        // alive while they are deleted.
        std::vector<ElementPtr> chosen;
        for (const QString& name : c.selected)
            chosen.push_back(canvasChild(name));
        selection()->deselectAllElements();
        for (const ElementPtr& element : chosen)
            selection()->selectElement(element);
        wc->deleteSelection();
        // Lets the event loop close the undo group of the delete, so that the undo below takes
        // back the whole of it.
        QCoreApplication::processEvents();
        EXPECT_EQ(childNames(canvas()), c.left);
        EXPECT_EQ(selection()->selectedElementsCount(), 0u);

        project()->undoManager()->undo();
        // The group has to return between B and C, not just somewhere on the canvas, and with both
        // members in their order, even in the cases where only its members were selected.
        EXPECT_EQ(childNames(canvas()), (QStringList{"A", "B", "G", "C"}));
        EXPECT_EQ(childNames(canvasChild(QStringLiteral("G"))), (QStringList{"g1", "g2"}));
        EXPECT_FALSE(project()->undoManager()->canUndo());
        project()->undoManager()->redo();
        EXPECT_EQ(childNames(canvas()), c.left);
    }
}

TEST_F(WindowCommands, SwitchToSetupAsksOnceUntilTheCheckBoxIsTicked)
{
    ScriptedAlerts alerts;
    const auto element = addChild(QStringLiteral("A"));
    enterAnimateMode();
    selection()->selectElement(element);
    // Scripted before the command because the alert comes up while the command runs. 0 is the
    // index of the only button, and the flag stands for the ticked check box.
    alerts.answer(0, /*suppressed=*/true);
    wc->groupElements();
    EXPECT_TRUE(project()->isSetupMode());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Switched to Setup Mode"));
    EXPECT_EQ(alerts.shown[0].informativeText,
              QStringLiteral("You need to define this element's initial setup values before using it in an animation."));
    EXPECT_EQ(alerts.shown[0].buttons, QStringList {QStringLiteral("Ok")});
    EXPECT_TRUE(alerts.shown[0].showsSuppressionButton);
    EXPECT_FALSE(ZLAppPreferences::showsSetupFirstAlert());

    // Back in animate mode, a different command has to switch as well. It does so without a second
    // alert, so the ticked box silences the question for the commands in general and not only for
    // grouping.
    enterAnimateMode();
    wc->copy();
    EXPECT_TRUE(project()->isSetupMode());
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(WindowCommands, DestructiveOperationsAskInAnimateModeOnlyAndNoLeavesTheDocumentAlone)
{
    ScriptedAlerts alerts;
    const auto keyed = addChild(QStringLiteral("Keyed"));
    const auto plain = addChild(QStringLiteral("Plain"));
    const auto animation = enterAnimateMode();
    keyInAnimation(animation, keyed);
    // The keyframe stays in the animation, but with none selected the project is in setup mode for
    // the first delete.
    project()->animationsManager()->setSelectedAnimation(nullptr);

    selection()->selectElement(plain);
    wc->deleteSelection();
    EXPECT_TRUE(alerts.shown.empty()) << "setup mode never asks";
    EXPECT_EQ(childNames(canvas()), QStringList {QStringLiteral("Keyed")});

    project()->animationsManager()->setSelectedAnimation(animation);
    selection()->selectElement(keyed);
    // Answers count from 0 in the order of the buttons, so 1 is "No". Afterwards the element is
    // still there, and the project is still in animate mode.
    alerts.answer(1); // "No"
    wc->deleteSelection();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("About to Perform Destructive Operation"));
    EXPECT_EQ(alerts.shown[0].informativeText,
              QStringLiteral("Other animations in your project have keyed values for this element which will be lost, do you still wish to delete?"));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList {QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(childNames(canvas()), QStringList {QStringLiteral("Keyed")});
    EXPECT_FALSE(project()->isSetupMode());

    // The element is still selected after the refusal, so the same command can be repeated, this
    // time answered with "Yes".
    alerts.answer(0);
    wc->deleteSelection();
    EXPECT_TRUE(canvas()->subelements().empty());
}

TEST_F(WindowCommands, MenuValidationFollowsSelectionModeAndMasks)
{
    const auto group = ZLGroupElement::create();
    group->setProject(project());
    canvas()->insertSubelement(group, 0);
    addChild(QStringLiteral("In"), group);
    const auto image = ZLImageElement::create();
    image->setProject(project());
    canvas()->insertSubelement(image, 1);
    auto mask = ZLImageElement::create();
    image->setMask(mask);

    // Looks the command up by its selector and asks the window to validate it. An unknown selector
    // fails the test and counts as disabled, so the lookup never leads to a null action being
    // validated.
    auto enabled = [this](const char* selector) {
        QAction* action = wc->commands()->action(QString::fromLatin1(selector));
        EXPECT_TRUE(action) << selector;
        return action && wc->validateMenuItem(action);
    };
    // Reads the menu text as it stands. Each use here follows a call of enabled() for the same
    // selector, which also confirms that the action exists.
    auto title = [this](const char* selector) { return wc->commands()->action(QString::fromLatin1(selector))->text(); };

    for (const char* selector : {"groupElements:", "ungroupElements:", "duplicateElements:", "duplicateElementsInPlace:",
                                 "delete:", "renameElement:", "deleteMask:", "toggleMaskVisibility:", "moveElementsForward:"})
        EXPECT_FALSE(enabled(selector)) << selector << " with nothing selected";
    EXPECT_EQ(title("toggleMaskVisibility:"), QStringLiteral("Hide Mask"));
    EXPECT_TRUE(enabled("selectAll:"));

    selection()->selectElement(group);
    EXPECT_TRUE(enabled("ungroupElements:"));
    EXPECT_TRUE(enabled("renameElement:"));
    EXPECT_FALSE(enabled("deleteMask:"));
    // This adds to the selection rather than replacing it: the group is still selected. With a
    // group and an image together, ungrouping and renaming are off while restacking stays
    // available.
    selection()->selectElement(image);
    EXPECT_FALSE(enabled("ungroupElements:"));
    EXPECT_FALSE(enabled("renameElement:"));
    EXPECT_TRUE(enabled("moveElementsToBack:"));

    selection()->deselectAllElements();
    // The image alone now, and it has a mask, which is what turns the two mask commands on.
    selection()->selectElement(image);
    EXPECT_TRUE(enabled("deleteMask:"));
    EXPECT_TRUE(enabled("toggleMaskVisibility:"));
    EXPECT_EQ(title("toggleMaskVisibility:"), QStringLiteral("Hide Mask"));
    wc->toggleMaskVisibility();
    // The flag belongs to the mask and not to the image, and the title of the command follows it:
    // a hidden mask is offered to be shown.
    EXPECT_TRUE(mask->hidden());
    EXPECT_TRUE(enabled("toggleMaskVisibility:"));
    EXPECT_EQ(title("toggleMaskVisibility:"), QStringLiteral("Show Mask"));

    // Animate mode turns off removing the mask and restacking, though the same image is selected.
    // Deleting stays available there, as it asks before values are lost.
    enterAnimateMode();
    selection()->selectElement(image);
    EXPECT_FALSE(enabled("deleteMask:"));
    EXPECT_FALSE(enabled("moveElementsToFront:"));
    EXPECT_TRUE(enabled("delete:"));
}

// Counts how the selection's listeners hear of elements selected: one call per element, or
// changes delivered together.
class SelectionCallCounter : public ZLElementSelectionManagerListener {
public:
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const std::shared_ptr<ZLElement>&) override
    {
        ++oneByOne;
    }
    // Counted together with single selections, so deselecting an element and selecting it again
    // shows as 2 and cannot cancel out.
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const std::shared_ptr<ZLElement>&) override
    {
        ++oneByOne;
    }
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override
    {
        // Counts the calls and not the changes in them, so a selection emptied in one go adds 1
        // however many elements it held.
        ++together;
    }
    int oneByOne = 0;
    int together = 0;
};

// The elements moved by the front and back commands stay selected: in one change of the tree
// they never leave it, so the selection is neither emptied nor filled again.
TEST_F(WindowCommands, FrontAndBackKeepTheMovedElementsSelected)
{
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (int i = 0; i < 6; ++i) {
        auto element = ZLElement::create();
        element->setProject(project());
        canvas()->insertSubelement(element, canvas()->subelementCount());
        elements.push_back(element);
    }
    const std::pair<const char*, void (ZLDWindowController::*)()> commands[] = {
        {"to front", &ZLDWindowController::moveElementsToFront}, {"forward", &ZLDWindowController::moveElementsForward},
        {"backward", &ZLDWindowController::moveElementsBackward}, {"to back", &ZLDWindowController::moveElementsToBack}};
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        selection()->deselectAllElements();
        // Elements 1, 3 and 4 give a selection with a gap in it and two neighbours, with
        // unselected elements on both sides of it.
        selection()->selectElements({elements[1], elements[3], elements[4]});
        const std::vector<std::shared_ptr<ZLElement>> selected = selection()->selectedElements();
        // A new counter for each command, added after the selection is made, so that only what the
        // command itself causes is counted.
        const auto counter = std::make_shared<SelectionCallCounter>();
        selection()->addSelectionListener(counter);
        (wc.get()->*command)();
        selection()->removeSelectionListener(counter.get());
        // The order is compared as well as the content: putting the elements back in another order
        // would fail.
        EXPECT_EQ(selection()->selectedElements(), selected);
        EXPECT_EQ(counter->oneByOne, 0);
        EXPECT_EQ(counter->together, 0);
    }
}

// A group selected with its only child: a command that moves the child out leaves the group
// empty, and the empty group leaves the tree. What stays selected is in the tree, and the
// child the command moved stays selected.
TEST_F(WindowCommands, AGroupEmptiedByAStackingCommandIsNotSelectedAgain)
{
    const std::pair<const char*, void (ZLDWindowController::*)()> commands[] = {
        {"to front", &ZLDWindowController::moveElementsToFront}, {"forward", &ZLDWindowController::moveElementsForward},
        {"backward", &ZLDWindowController::moveElementsBackward}, {"to back", &ZLDWindowController::moveElementsToBack}};
    // Whether a command takes the child out of its group may depend on where the group lies, so
    // each command is tried with the group behind Other and in front of it.
    for (const bool groupInFront : {false, true}) {
        for (const auto& [name, command] : commands) {
            SCOPED_TRACE(std::string(name) + (groupInFront ? ", group in front" : ", group behind"));
            for (const ElementPtr& child : canvas()->subelements())
                child->removeFromParentElement();
            const auto group = ZLGroupElement::create();
            group->setProject(project());
            group->setName(QStringLiteral("Group"));
            if (!groupInFront)
                canvas()->insertSubelement(group, 0);
            const auto other = addChild(QStringLiteral("Other"));
            if (groupInFront)
                canvas()->insertSubelement(group, canvas()->subelementCount());
            const auto child = addChild(QStringLiteral("Child"), group);
            selection()->deselectAllElements();
            selection()->selectElements({group, child});

            (wc.get()->*command)();

            // Read after the command, so a group that has left the tree is missing from it; a
            // selection that still holds the group fails the loop below.
            const auto inTree = canvas()->elementAndAllDescendantsIncludingMasks();
            for (const ElementPtr& selected : selection()->selectedElements())
                EXPECT_NE(std::find(inTree.begin(), inTree.end(), selected), inTree.end()) << selected->name().toStdString();
            // Not every combination has to move the child out. Where it stays in its group, only
            // the check against the tree applies.
            if (child->parentElement() != group) {
                EXPECT_TRUE(selection()->elementIsSelected(child));
            }
        }
    }
}

// A stacking command that empties a selected group keeps the rest of the selection as it was:
// only the group leaves it, the listeners hear of that once, and nothing else is deselected and
// selected again.
TEST_F(WindowCommands, AGroupEmptiedByAStackingCommandAloneLeavesTheSelection)
{
    const std::pair<const char*, void (ZLDWindowController::*)()> commands[] = {
        {"to front", &ZLDWindowController::moveElementsToFront}, {"forward", &ZLDWindowController::moveElementsForward},
        {"to back", &ZLDWindowController::moveElementsToBack}};
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        for (const ElementPtr& child : canvas()->subelements())
            child->removeFromParentElement();
        const auto other = addChild(QStringLiteral("Other"));
        const auto group = ZLGroupElement::create();
        group->setProject(project());
        group->setName(QStringLiteral("Group"));
        // Inserted at 0, the group lies behind Other, so the stack is Group, Other, with the child
        // alone inside the group.
        canvas()->insertSubelement(group, 0);
        const auto child = addChild(QStringLiteral("Child"), group);
        selection()->deselectAllElements();
        // Other comes first and takes the place of the rest of the selection, whose order must
        // survive when the group is dropped from the middle of the list.
        selection()->selectElements({other, group, child});
        const auto counter = std::make_shared<SelectionCallCounter>();
        selection()->addSelectionListener(counter);

        (wc.get()->*command)();

        selection()->removeSelectionListener(counter.get());
        // The checks that follow make sense only once the group has been emptied and removed, so
        // the test stops here if it is still in the tree.
        ASSERT_EQ(group->parentElement(), nullptr);
        EXPECT_EQ(selection()->selectedElements(), (std::vector<ElementPtr>{other, child}));
        EXPECT_EQ(counter->oneByOne, 0);
        // One call for the group leaving, with no further one for the elements that stay.
        EXPECT_EQ(counter->together, 1);
        // The layer keeps a selected mark of its own, which has to agree with the manager after
        // the change.
        EXPECT_TRUE(other->viewLayer()->selected());
    }
}

// Lock and Unlock with everything selected reach every element below too, each in one undo
// step; hiding selected elements takes them out of the selection in one change.
TEST_F(WindowCommands, LockOfEverythingIsOneStepAndHidingDeselectsInOneChange)
{
    const ElementPtr group = ZLGroupElement::create();
    group->setProject(project());
    canvas()->insertSubelement(group, 0);
    for (int i = 0; i < 20; ++i) {
        addChild(QStringLiteral("T%1").arg(i));
        addChild(QStringLiteral("C%1").arg(i), group);
    }
    // Taken once, so the same elements are counted throughout, whatever the commands do to the
    // selection.
    const auto tree = canvas()->elementAndAllDescendants();
    const auto count = [&](bool (ZLElement::*flag)() const) {
        // Skips the first entry, the canvas itself. What remains is the group, its 20 children and
        // 20 texts beside it: 41 elements.
        return std::count_if(tree.begin() + 1, tree.end(), [&](const ElementPtr& e) { return ((*e).*flag)(); });
    };
    const auto undo = project()->undoManager();
    QCoreApplication::processEvents(); // closes the group the building of the tree opened
    undo->setGroupsByEvent(false);      // every registration a step of its own: a step per element shows
    wc->selectAll();
    const std::size_t steps = undo->undoStackSummary().size();

    wc->lockElements();
    EXPECT_EQ(count(&ZLElement::locked), 41);
    // One step for all 41 elements; a step for each would have added 41.
    EXPECT_EQ(undo->undoStackSummary().size(), steps + 1);
    undo->undo();
    EXPECT_EQ(count(&ZLElement::locked), 0);
    undo->redo();
    EXPECT_EQ(count(&ZLElement::locked), 41);
    wc->unlockElements();
    EXPECT_EQ(count(&ZLElement::locked), 0);
    // The lock, put back by the redo, and the unlock: two steps more than at the start.
    EXPECT_EQ(undo->undoStackSummary().size(), steps + 2);

    wc->selectAll(); // (locked elements left the selection)
    const auto counter = std::make_shared<SelectionCallCounter>();
    selection()->addSelectionListener(counter);
    ZLElement::setHiddenOfElements(selection()->selectedElements(), true);
    selection()->removeSelectionListener(counter.get());
    // The children of the group are hidden with the rest, and the selection ends up empty through
    // the single call counted below.
    EXPECT_EQ(count(&ZLElement::hidden), 41);
    EXPECT_EQ(selection()->selectedElementsCount(), 0u);
    EXPECT_EQ(counter->oneByOne, 0) << "the hidden elements leave the selection in one change, not one by one";
    EXPECT_EQ(counter->together, 1);
}

// Every file of an import or a drop that is not taken is named with its reason in one alert,
// shown after the files taken are on the canvas; the good files among them are imported.
TEST_F(WindowCommands, FilesNotImportedAreNamedWithTheirReasonsInOneAlertAfterTheOthers)
{
    QTemporaryDir folder;
    const auto file = [&](const QString& name) { return folder.filePath(name); };
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file("picture.png")));
    QByteArray truncated = readFile(file("picture.png"));
    // Cutting the last 20 bytes leaves a file that still begins as a PNG but cannot be read to its
    // end, so it is reported as unreadable and not as a wrong type.
    truncated.chop(20);
    writeFile(file("damaged.png"), truncated);
    // The size is only declared: 20000 x 20000 is 400 million pixels, eight times the limit named
    // in the message.
    writeFile(file("huge.png"), testsupport::pngDeclaring(20000, 20000));
    // A few bytes are enough for these three. They are reported for their type and not as
    // unreadable, so their type is settled without a full image.
    writeFile(file("anim.gif"), "GIF89a");
    writeFile(file("photo.webp"), "RIFF");
    writeFile(file("scan.tiff"), "II*");

    const QString tooLarge = QStringLiteral("“huge.png”: The image is too large (20000 x 20000 pixels, at most 50000000 allowed).");
    const struct {
        const char* name;
        QStringList files;
        int imported;
        QStringList summaries; // the informative text's lines after its first
        // Each entry is the start of a detail line, in the order of the files given. For the
        // damaged file only the name is fixed, and the wording of the reason is left open.
        QStringList lines;
    } cases[] = {
        {"too large among good files", {"good.png", "huge.png", "fine.jpg"}, 2, {"• 1 image could not be read."}, {tooLarge}},
        {"damaged", {"damaged.png"}, 0, {"• 1 image could not be read."}, {"“damaged.png”: "}},
        {"types that are not PNG or JPEG",
         {"anim.gif", "photo.webp", "good.png", "scan.tiff"},
         1,
         {"• 3 files are not PNG or JPEG images."},
         {"“anim.gif” is not a PNG or JPEG file.", "“photo.webp” is not a PNG or JPEG file.", "“scan.tiff” is not a PNG or JPEG file."}},
        {"every reason",
         {"scan.tiff", "huge.png", "good.png", "damaged.png"},
         1,
         {"• 1 file is not a PNG or JPEG image.", "• 2 images could not be read."},
         {"“scan.tiff” is not a PNG or JPEG file.", tooLarge, "“damaged.png”: "}},
        {"good files only", {"good.png", "fine.jpg"}, 2, {}, {}},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAlerts alerts;
        std::vector<std::size_t> childrenWhenTold;
        // Notes how many children the canvas has at the moment an alert is up, which cannot be
        // seen once the command has finished.
        alerts.whileShown = [&](const platform::Alert&) { childrenWhenTold.push_back(canvas()->subelements().size()); };
        // The canvas is not cleared between cases, so the number imported is found as a
        // difference.
        const std::size_t before = canvas()->subelements().size();
        // The good files of each case under names of their own: no name is taken in the library.
        ++run;
        QStringList paths;
        for (const QString& name : c.files) {
            const bool good = name == u"good.png" || name == u"fine.jpg";
            // The run number goes in front, so the first case uses "1good.png" and the second
            // "2good.png". A repeated name would raise the question about a taken image name,
            // which is not what is tested here.
            paths << (good ? file(QString::number(run) + name) : file(name));
            if (good) {
                ASSERT_TRUE(picture.save(paths.last()));
            }
        }
        wc->receivedDroppedImageURLsAtPosition(paths, QPointF(10, 10), nullptr, 0);
        EXPECT_TRUE(alerts.shown.empty()) << "told once the drop is over";
        // The alert waits for the event loop. That is why nothing has been shown right after the
        // drop, and the check above has to come before this call.
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas()->subelements().size() - before, std::size_t(c.imported));
        if (c.lines.isEmpty()) {
            EXPECT_TRUE(alerts.shown.empty());
            continue;
        }
        ASSERT_EQ(alerts.shown.size(), 1u);
        const platform::Alert& alert = alerts.shown.front();
        EXPECT_EQ(alert.messageText, QStringLiteral("Some files could not be imported."));
        // Skips the first two lines of the text and compares the rest, which hold one summary for
        // each kind of reason.
        EXPECT_EQ(alert.informativeText.split(QLatin1Char('\n')).mid(2), c.summaries);
        // Stops the test on a difference in length, so that the loop below cannot read past the
        // end of the shorter list.
        ASSERT_EQ(alert.detailLines.size(), c.lines.size());
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(alert.detailLines[i].startsWith(c.lines[i])) << alert.detailLines[i].toStdString();
        // Exactly one entry means a single alert, and its value means that the good files were in
        // place by then: in the first case two more than before.
        EXPECT_EQ(childrenWhenTold, std::vector<std::size_t>{before + std::size_t(c.imported)});
    }

    // A mask chosen from a file is told the same way.
    ScriptedAlerts alerts;
    EXPECT_TRUE(wc->addImagesAsMask({file("huge.png")}, /*asMask=*/true).empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().detailLines, QStringList{tooLarge});
}

TEST_F(WindowCommands, ImageNameClashReplaceRepointsImagesMasksAndKeyframes)
{
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("star.png"));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    const QString ignored = folder.filePath(QStringLiteral("notes.txt"));

    // Only the PNG comes back as an image set; the text file in the list yields nothing.
    const auto added = wc->addImagesAsMask({path, ignored}, false);
    ASSERT_EQ(added.size(), 1u);
    // Kept as a string, because the set with this identifier leaves the library when it is
    // replaced.
    const QString oldIdentifier = added[0]->identifier();
    EXPECT_TRUE(alerts.shown.empty());

    const auto image = ZLImageElement::create();
    image->setProject(project());
    image->setImageIdentifier(oldIdentifier);
    canvas()->insertSubelement(image, 0);
    const auto owner = ZLImageElement::create();
    owner->setProject(project());
    canvas()->insertSubelement(owner, 1);
    auto mask = ZLImageElement::create();
    owner->setMask(mask);
    mask->setImageIdentifier(oldIdentifier);
    const auto animation = enterAnimateMode();
    // The third place where an image is referred to, after the image itself and the mask: a
    // keyframe at 300 ms that holds the identifier as a string.
    image->timelines()->contents()->setStringPropertyValueAtTimeInMS(oldIdentifier, 300);

    alerts.answer(0); // Replace
    // The same path gives the same name, "star", which is now taken, so the question comes up.
    const auto replaced = wc->addImagesAsMask({path}, false);
    ASSERT_EQ(replaced.size(), 1u);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Image Name Taken"));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList {QStringLiteral("Replace"), QStringLiteral("Rename")}));
    EXPECT_EQ(alerts.shown[0].suppressionButtonTitle, QStringLiteral("Apply to all"));
    const QString newIdentifier = replaced[0]->identifier();
    EXPECT_EQ(image->imageIdentifier(), newIdentifier);
    EXPECT_EQ(mask->imageIdentifier(), newIdentifier);
    const auto keyframes = image->timelines()->contents()->keyframesSortedByTime();
    ASSERT_EQ(keyframes.size(), 1u);
    // The keyframe is rewritten where it is and not added to: there is still only one, and it
    // names the new set.
    EXPECT_EQ(keyframes[0]->stringPropertyValue(), newIdentifier);
    // The old set is removed only because nothing needs it any more; a reference left behind would
    // now point at no image.
    EXPECT_FALSE(project()->imageSetManager()->imageSetExistsWithIdentifier(oldIdentifier));

    alerts.answer(1, /*apply to all=*/true); // Rename
    const auto renamed = wc->addImagesAsMask({path, path}, false);
    ASSERT_EQ(renamed.size(), 2u);
    // The second alert in all: one for the replacement and one for the two renamed files together,
    // since the answer was applied to both.
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_NE(renamed[0]->name(), renamed[1]->name());
    // Renaming leaves the image already in the library alone, so what the elements show does not
    // change.
    EXPECT_TRUE(project()->imageSetManager()->imageSetExistsWithIdentifier(newIdentifier));
}

TEST_F(WindowCommands, ImageNameClashReplaceKeepsTheSizeThroughUndoAndRedo)
{
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("b.png"));
    // The pixels are never looked at here; only the dimensions matter.
    ASSERT_TRUE(QImage(64, 48, QImage::Format_ARGB32).save(path));
    wc->receivedDroppedImageURLsAtPosition({path}, QPointF(10, 10), nullptr, 0);
    const auto image = std::dynamic_pointer_cast<ZLImageElement>(canvas()->subelements().at(0));
    ASSERT_TRUE(image);
    // 64 x 0.333 = 21.312 and 48 x 0.333 = 15.984, so the element's size no longer equals the size
    // of its image.
    image->setSize(QSizeF(21.312, 15.984)); // as a Scale Canvas to 33.3% leaves it
    // Closes the undo group of the drop and the resizing. Without it the undo below could take
    // those back together with the replacement.
    QCoreApplication::processEvents();
    const QString before = image->imageIdentifier();

    alerts.answer(0); // Replace
    // Written over the same file, so the name clashes while the dimensions are 16 times as large
    // each way. An element that took its size from the new image would be easy to tell.
    ASSERT_TRUE(QImage(1024, 768, QImage::Format_ARGB32).save(path));
    ASSERT_EQ(wc->addImagesAsMask({path}, false).size(), 1u);
    QCoreApplication::processEvents();
    const QString after = image->imageIdentifier();
    EXPECT_NE(after, before);
    EXPECT_EQ(image->size(), QSizeF(21.312, 15.984));

    const auto undo = project()->undoManager();
    // A single undo brings the earlier identifier back. The size is checked again at each step,
    // because setting an image must not resize the element on the way back or forward either.
    undo->undo();
    EXPECT_EQ(image->imageIdentifier(), before);
    EXPECT_EQ(image->size(), QSizeF(21.312, 15.984));
    undo->redo();
    EXPECT_EQ(image->imageIdentifier(), after);
    EXPECT_EQ(image->size(), QSizeF(21.312, 15.984));
}
