// A recovery copy's snapshot taken in parts: each part reads a bounded share of the element tree,
// an edit between parts starts it again so the copy shows the document at one moment, and the
// package made from it holds the same entries, byte for byte, as a save at that moment writes.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLDRecoverySnapshot.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/assets/ImageSet.h"
#include "kit/codegen/ZLCanvasTextCache.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace shelltest;

namespace {

// Together with kElementsPerPart this makes a full read of the tree take at least 40 / 4 = 10
// parts, so there is room for edits between parts.
constexpr int kElements = 40;
constexpr int64_t kElementsPerPart = 4;

// A document of kElements image elements flat on the canvas, each animated in one animation,
// the first few showing images added since (never saved).
struct LargeDocument {
    LargeDocument()
    {
        // Held until the constructor returns, so console lines from building the document stay out
        // of the test's own output.
        const platform::console::Capture quiet;
        document = ZLDocument::createWithType(ZLDocumentController::documentTypeName());
        const std::shared_ptr<ZLProject> project = document->project();
        const std::shared_ptr<ZLAnimation> animation = project->animationsManager()->addNewEmptyAnimation();
        project->animationsManager()->setSelectedAnimation(animation);
        for (int i = 0; i < kElements; ++i) {
            auto element = ZLImageElement::create();
            element->setName(QStringLiteral("Element %1").arg(i));
            // Inserting at the current count appends, so element(i) is the one named "Element i"
            // until a test adds, removes or groups elements.
            project->canvas()->insertSubelement(element, project->canvas()->subelementCount());
            element->setPosition(QPointF(i, 2 * i));
            // Three keyframes, at 0, 100 and 200 ms. Element 5, for example, gets the x values 5,
            // 15 and 25, so no two elements share the same timeline.
            for (int k = 0; k < 3; ++k)
                element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(i + k * 10, k * 100);
        }
        // The pictures differ in width (8, 9 and 10 pixels) and in red (0, 30 and 60), and the
        // formats run png, jpeg, png, so both encodings have to match byte for byte.
        for (int i = 0; i < kImages; ++i) {
            QImage picture(8 + i, 8, QImage::Format_ARGB32);
            picture.fill(QColor(30 * i, 90, 200));
            const auto imageSet = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, i % 2 ? ImageSet::Format::jpeg : ImageSet::Format::png);
            project->imageSetManager()->addImageSet(imageSet);
            std::dynamic_pointer_cast<ZLImageElement>(element(i))->setImageIdentifier(imageSet->identifier());
        }
    }
    // Must not exceed kElements, since picture i is shown by the element at index i.
    static constexpr int kImages = 3;
    // Also runs after the test that closes the document itself, so close() has to bear a second
    // call.
    ~LargeDocument() { document->close(); }
    // Looks the element up afresh among the canvas's direct subelements. After an insertion,
    // removal or grouping the same index can name another element.
    std::shared_ptr<ZLElement> element(int index) const { return project()->canvas()->subelementAt(std::size_t(index)); }
    std::shared_ptr<ZLProject> project() const { return document->project(); }

    std::shared_ptr<ZLDocument> document;
};

// The entries a copy must hold as a save holds them: the element tree, every animation, the
// image library and the user's settings (the format record names the moment it was written).
QStringList comparedEntries(const QString& package)
{
    // These three are listed whether or not they exist, while the folders below are read from
    // disk. QDir sorts entryList by name by default, so the lists of two packages can be compared
    // in order.
    QStringList entries {QStringLiteral("canvas.json"), QStringLiteral("images.json"), QStringLiteral("user.json")};
    for (const QString& folder : {QStringLiteral("animations"), QStringLiteral("images")}) {
        for (const QString& name : QDir(package + u'/' + folder).entryList(QDir::Files))
            entries.append(folder + u'/' + name);
    }
    return entries;
}

// Saves the live document as it is now, so the copy must already be written and no edit may come
// between the two. The save also changes the document's state: its package holds the current tree
// afterwards.
void expectSameEntriesAsASave(const LargeDocument& large, const QString& copy, const QString& folder)
{
    const QString saved = QDir(folder).filePath(QStringLiteral("Saved.zaltro"));
    {
        const platform::console::Capture quiet;
        large.document->saveToURL(saved, ZLDocumentController::documentTypeName());
    }
    // Comparing the lists first catches an entry that only the copy has; the loop below walks the
    // saved package's entries alone.
    EXPECT_EQ(comparedEntries(copy), comparedEntries(saved));
    for (const QString& entry : comparedEntries(saved)) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_EQ(readFile(copy + u'/' + entry).toStdString(), readFile(saved + u'/' + entry).toStdString());
    }
}

// Dereferences the package, so call it only once the snapshot is complete. Each call in one folder
// writes to the same path, so a later copy takes the place of the earlier one.
QString writeCopy(ZLDRecoverySnapshot& snapshot, const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Copy.zaltro"));
    platform::Document::writeSnapshot(*snapshot.package(), path);
    return path;
}

} // namespace

TEST(ZLDRecoverySnapshot, ACopyTakenInPartsHoldsTheDocumentOfOneMomentAsASaveWritesIt)
{
    struct Case {
        const char* name;
        std::function<void(LargeDocument&)> editBetweenParts;   // none: no edit
    };
    const std::vector<Case> cases {
        {"no edit", nullptr},
        {"an element read already moves", [](LargeDocument& large) { large.element(0)->setPosition(QPointF(777, 888)); }},
        {"an element not read yet moves", [](LargeDocument& large) { large.element(kElements - 1)->setPosition(QPointF(777, 888)); }},
        {"a keyframe is added", [](LargeDocument& large) {
             large.element(1)->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(555, 2000);
         }},
        {"the first element is removed", [](LargeDocument& large) { large.project()->canvas()->removeSubelementAtIndex(0); }},
        {"the canvas is resized", [](LargeDocument& large) { large.project()->canvas()->setSize(QSizeF(1234, 567)); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Declared before the document, so it is destroyed after it: the document is closed before
        // its folder is deleted.
        const QTemporaryDir folder;
        LargeDocument large;
        ZLDRecoverySnapshot snapshot(large.document, kElementsPerPart);
        // Two parts of 4 elements cover at most 8 of the 40, so the edit below lands while most of
        // the tree is still unread.
        ASSERT_EQ(snapshot.takeNextPart(), ZLDRecoverySnapshot::Progress::Taking);
        ASSERT_EQ(snapshot.takeNextPart(), ZLDRecoverySnapshot::Progress::Taking);
        if (test.editBetweenParts)
            test.editBetweenParts(large);
        // The limit of 400 parts is far above the ten or so that one pass over the tree needs,
        // even with a restart, so reaching it means the snapshot makes no progress.
        int parts = 0;
        while (snapshot.takeNextPart() == ZLDRecoverySnapshot::Progress::Taking)
            ASSERT_LT(++parts, 10 * kElements) << "the snapshot never ends";
        ASSERT_TRUE(snapshot.isComplete());
        // One edit costs exactly one restart, whether it touched an element already read, one not
        // read yet, or the canvas itself.
        EXPECT_EQ(snapshot.restarts(), test.editBetweenParts ? 1 : 0);
        EXPECT_EQ(snapshot.change(), large.document->changeCount());
        const QString copy = writeCopy(snapshot, folder.path());
        // The images encoded for the copy are the document's from now on: not encoded again.
        QCoreApplication::processEvents();
        // Checked before the comparison below, because the save made there could empty this list
        // by itself and hide a copy that left the images unrecorded.
        EXPECT_TRUE(large.project()->imageSetsNotInPackage().empty());
        expectSameEntriesAsASave(large, copy, folder.path());
    }
}

// Counted in parts, not time: no turn reads more than a part of the tree.
TEST(ZLDRecoverySnapshot, APartReadsABoundedShareOfTheTreeAndAnUnchangedTreeIsTakenAtOnce)
{
    const QTemporaryDir folder;
    LargeDocument large;
    ZLDRecoverySnapshot inParts(large.document, kElementsPerPart);
    // Starts at 1 because the loop counts only the calls that return Taking; the last call, which
    // completes the snapshot, is the extra one.
    int parts = 1;
    {
        const platform::console::Capture console;
        while (inParts.takeNextPart() == ZLDRecoverySnapshot::Progress::Taking)
            ++parts;
        EXPECT_EQ(console.lines().join(u'\n').toStdString(), "") << "a copy in the background tells the console of a save";
    }
    EXPECT_GE(parts, kElements / kElementsPerPart) << "a part read more than its share of the elements";

    // Saved: its package holds the tree; a change of the user's settings alone needs none of it read.
    {
        const platform::console::Capture quiet;
        large.document->saveToURL(QDir(folder.path()).filePath(QStringLiteral("Saved.zaltro")), ZLDocumentController::documentTypeName());
    }
    // Raises the change count without touching any element, so the document counts as changed
    // while its tree still matches the saved package.
    large.document->updateChangeCount(platform::Document::ChangeType::Done);
    ZLDRecoverySnapshot unchangedTree(large.document, kElementsPerPart);
    // Complete on the first call, where the same tree needed at least ten parts before the save.
    EXPECT_EQ(unchangedTree.takeNextPart(), ZLDRecoverySnapshot::Progress::Complete);
    expectSameEntriesAsASave(large, writeCopy(unchangedTree, folder.path()), folder.path());
}

TEST(ZLDRecoverySnapshot, ADocumentThatKeepsChangingBetweenPartsIsGivenUpOnAndAClosedOneAtOnce)
{
    LargeDocument large;
    ZLDRecoverySnapshot snapshot(large.document, kElementsPerPart);
    // Taken before any edit, so each edit in the loop falls between two parts and forces a
    // restart.
    ZLDRecoverySnapshot::Progress progress = snapshot.takeNextPart();
    // The counter also picks the element to move, so every pass changes a different one. This
    // needs kMaximumRestarts to stay below kElements.
    for (int edit = 0; progress == ZLDRecoverySnapshot::Progress::Taking; ++edit) {
        ASSERT_LE(edit, ZLDRecoverySnapshot::kMaximumRestarts);
        // The constructor leaves x between 0 and 39, so x = 900 is a real change for each element.
        large.element(edit)->setPosition(QPointF(900, edit));
        progress = snapshot.takeNextPart();
    }
    EXPECT_EQ(progress, ZLDRecoverySnapshot::Progress::GaveUp);
    EXPECT_FALSE(snapshot.isComplete());

    ZLDRecoverySnapshot ofClosed(large.document, kElementsPerPart);
    // Makes sure that reading is under way when the document closes, so the next call meets a
    // closed document halfway through.
    ASSERT_EQ(ofClosed.takeNextPart(), ZLDRecoverySnapshot::Progress::Taking);
    large.document->close();
    EXPECT_EQ(ofClosed.takeNextPart(), ZLDRecoverySnapshot::Progress::GaveUp);
}

// Copies one after another keep the elements' texts: each copy encodes only the elements changed
// since the one before, and holds the same bytes as a save of the whole document, whatever the
// edit between them (none stale, none at a depth it left).
TEST(ZLDRecoverySnapshot, CopiesThatKeepTheElementsTextsHoldWhatASaveWritesAfterEveryEdit)
{
    // The group on the canvas.
    const auto group = [](LargeDocument& large) {
        // The constructor's elements have no subelements, so the first one that has some is the
        // group. If there is none, the failure is recorded and element 0 stands in, so that the
        // end iterator is never dereferenced.
        const std::vector<std::shared_ptr<ZLElement>> elements = large.project()->canvas()->subelements();
        const auto found = std::find_if(elements.begin(), elements.end(), [](const auto& element) { return element->subelementCount() > 0; });
        EXPECT_NE(found, elements.end());
        return found == elements.end() ? large.element(0) : *found;
    };
    struct Step {
        const char* name;
        std::function<void(LargeDocument&)> edit;
    };
    // The steps run in order on one document, so moving or dropping one shifts the indices of
    // those after it. The element added at index 2 pushes "Element 6" to index 7, which is the one
    // the next step deletes.
    const std::vector<Step> steps {
        {"an element moves", [](LargeDocument& large) { large.element(3)->setPosition(QPointF(-5, 0.25)); }},
        {"an element is renamed", [](LargeDocument& large) { large.element(5)->setName(QStringLiteral("Renamed \"five\"")); }},
        {"an element is added", [](LargeDocument& large) {
             auto added = ZLImageElement::create();
             added->setName(QStringLiteral("Added"));
             large.project()->canvas()->insertSubelement(added, 2);
         }},
        {"an element is deleted", [](LargeDocument& large) { large.project()->canvas()->removeSubelementAtIndex(7); }},
        {"an element is brought forward", [](LargeDocument& large) { large.project()->moveElementsForward({large.element(1)}); }},
        {"elements are grouped", [](LargeDocument& large) { large.project()->groupElements({large.element(0), large.element(4)}); }},
        {"an element in the group moves", [&group](LargeDocument& large) { group(large)->subelementAt(1)->setPosition(QPointF(3, 4)); }},
        {"the group is renamed", [&group](LargeDocument& large) { group(large)->setName(QStringLiteral("Group")); }},
        {"a keyframe is added", [](LargeDocument& large) {
             large.element(6)->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(321, 2000);
         }},
        {"an element fades after the keyframe", [](LargeDocument& large) { large.element(8)->setOpacity(0.5); }},
        {"the group is ungrouped", [&group](LargeDocument& large) { large.project()->ungroupElements({group(large)}); }},
        {"the ungrouping is undone", [](LargeDocument& large) { large.project()->undoManager()->undo(); }},
        {"the rename of the group is undone", [](LargeDocument& large) { large.project()->undoManager()->undo(); }},
        {"it is redone", [](LargeDocument& large) { large.project()->undoManager()->redo(); }},
        {"the canvas is resized", [](LargeDocument& large) { large.project()->canvas()->setSize(QSizeF(1234, 567)); }},
    };
    const QTemporaryDir folder;
    LargeDocument large;
    // Lives outside the copy lambda because each snapshot is destroyed when its copy is done;
    // passing the same object to the next snapshot is what carries the texts over.
    const auto keptTexts = std::make_shared<ZLDRecoverySnapshot::KeptTexts>();
    const ZLCanvasTextCache* canvasText = &keptTexts->canvas;
    const auto copy = [&] {
        ZLDRecoverySnapshot snapshot(large.document, kElementsPerPart, keptTexts);
        int parts = 0;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda returns
        // the path.
        while (snapshot.takeNextPart() == ZLDRecoverySnapshot::Progress::Taking)
            EXPECT_LT(++parts, 10 * kElements) << "the snapshot never ends";
        EXPECT_TRUE(snapshot.isComplete());
        const QString written = writeCopy(snapshot, folder.path());
        testsupport::pumpEvents();
        return written;
    };
    copy();
    // The cache starts empty, so nothing can be reused: 40 elements and the canvas make 41.
    EXPECT_EQ(canvasText->encodedCount(), kElements + 1) << "the first copy encodes every element and the canvas";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit(large);
        // The edit is an undo step of its own.
        testsupport::pumpEvents();
        // The copy is an argument, so it is taken and written before the function saves the
        // document; the snapshot therefore never starts from a tree that this step's save has just
        // stored.
        expectSameEntriesAsASave(large, copy(), folder.path());
    }
    // A move encodes the element moved alone.
    large.element(10)->setPosition(QPointF(10, 10));
    copy();
    // The counts cover the latest copy alone: the first copy gave 41, and this one gives 1 after
    // all the copies between.
    EXPECT_EQ(canvasText->encodedCount(), 1);
    // The total includes the canvas itself, so everything but the moved element is reused, the
    // canvas's own text among it.
    EXPECT_EQ(canvasText->reusedCount(), int(large.project()->canvas()->elementAndAllDescendants().size()) - 1);
}
