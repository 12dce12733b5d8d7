/*
 * Drives two panes of one class, one choosing an element's image and one its mask, and checks what
 * a choice does to the model, the image library, the popover and the undo history. Both panes
 * share one window controller, so a test sets one selection and then acts on either pane. A choice
 * arrives through a click on a chooser tile or by calling the pane's chooser callbacks directly,
 * with or without a chooser. With an animation selected, a choice for an image becomes a keyframe
 * and the setup image stays. Pending events run before an undo, so that the step being recorded is
 * closed first.
 */
#include "app/inspector/ImagePropertyPane.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "app/inspector/ZLImageChooserViewController.h"
#include "app/inspector/ZLImagePickerCellView.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/ui/support/ZLDImage.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLElementKeyframes.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Kept apart from the gtest fixture so that a plain TEST can build a fresh one for each of its
// cases. The panes are members of the derived struct, so they are destroyed before the window
// controller that the base holds and they point to.
struct ImagePanes : panetest::PaneDocument {
    ImagePropertyPane imagePane;
    ImagePropertyPane maskPane;
    ImagePanes()
    {
        imagePane.setWc(wc.get());
        maskPane.setWc(wc.get());
        maskPane.setMaskMode(true);
    }
    // Puts a new set straight into the project's library without touching any element. The default
    // 64 x 32 has another aspect ratio than the 40 x 30 of addImage, so a test can tell whether a
    // choice resized the element.
    std::shared_ptr<ImageSet> addSet(const QString& fileName, const QSize& size = QSize(64, 32),
                                     const ImageSet::ImageType& type = ImageSet::ImageType::regular())
    {
        QImage picture(size, QImage::Format_ARGB32);
        // A QImage made from a size holds uninitialised pixels, so it is filled before use.
        picture.fill(Qt::blue);
        auto set = std::make_shared<ImageSet>(type, picture, fileName);
        project()->imageSetManager()->add(set, false);
        return set;
    }
    std::shared_ptr<ZLImageElement> addShownImage(const QString& name)
    {
        // The cast is not checked at run time; it holds only while addImage makes image elements.
        return std::static_pointer_cast<ZLImageElement>(addImage(name));
    }
};

struct ImagePaneTest : ImagePanes, ::testing::Test {};

TEST_F(ImagePaneTest, SetupChoiceSetsTheImageAndClosesThePopover)
{
    auto element = addShownImage(QStringLiteral("A"));
    const auto before = element->imageSet();
    auto other = addSet(QStringLiteral("other.png"));
    select({element});
    EXPECT_EQ(imagePane.shownImage(), before->cgImage());
    EXPECT_EQ(imagePane.labelTextField()->text(), QStringLiteral("Image Source"));
    // Without a selected animation there is no keyframe to create, so the keyframe button is
    // disabled; the animate test below expects the opposite.
    EXPECT_FALSE(imagePane.iconButton()->isEnabled());

    imagePane.show();
    QTest::mouseClick(imagePane.changeImageButton(), Qt::LeftButton);
    ASSERT_TRUE(imagePane.changeImageVC());
    EXPECT_TRUE(imagePane.chooserPopoverShown());
    EXPECT_EQ(imagePane.changeImageVC()->mode(), uint64_t(ZLImageChooserModeImages));
    EXPECT_EQ(imagePane.changeImageVC()->selectedImageSet(), before);
    settle();

    // Calls what the chooser would call on a pick, so the test does not depend on the layout of
    // the tiles.
    imagePane.changeImageViewControllerDidSelectProjectImage(imagePane.changeImageVC(), other);
    EXPECT_EQ(element->imageIdentifier(), other->identifier());
    // The choice also resizes the element, from 40 x 30 to the size of the new set.
    EXPECT_EQ(element->size(), other->sizeInPoints());
    EXPECT_FALSE(imagePane.chooserPopoverShown());
    EXPECT_EQ(imagePane.shownImage(), other->cgImage());
    undoOnce();
    EXPECT_EQ(element->imageSet(), before);
}

TEST_F(ImagePaneTest, AnimateChoiceWritesAContentsKeyframeAtThePlayhead)
{
    auto element = addShownImage(QStringLiteral("A"));
    const QString setup = element->imageIdentifier();
    auto other = addSet(QStringLiteral("other.png"));
    selectAnimation();
    // A time other than 0 shows that the keyframe goes to the playhead and not to the start of the
    // animation.
    document->timeManager()->setPlayheadPositionInMS(500);
    select({element});
    EXPECT_TRUE(imagePane.iconButton()->isEnabled());
    EXPECT_EQ(imagePane.iconButton()->toolTip(), QStringLiteral("Create Keyframe"));
    // No chooser was opened here, so null is passed; the pane must take the choice from the set
    // alone.
    imagePane.changeImageViewControllerDidSelectProjectImage(nullptr, other);
    EXPECT_EQ(element->imageIdentifier(), setup) << "the setup image stays";
    EXPECT_EQ(ZLElementKeyframes::imageContentsAtTimeInMS(*element, 500), other->identifier());
    EXPECT_EQ(imagePane.shownImage(), other->cgImage());
}

TEST_F(ImagePaneTest, WhichPaneShowsForWhichSelection)
{
    auto text = addText(QStringLiteral("T"));
    auto image = addShownImage(QStringLiteral("I"));
    struct Case {
        std::vector<std::shared_ptr<ZLElement>> selection;
        bool animate;
        bool image;
        bool mask;
    };
    // In setup mode the mask pane shows for any selection that is not empty, while the image pane
    // needs images alone: image plus text gives false, true. In animate mode an image shows the
    // image pane, and an element that is neither a mask nor masked does not show the mask pane.
    const Case cases[] = {
        {{}, false, false, false},      {{text}, false, false, true}, {{image}, false, true, true},
        {{image, text}, false, false, true}, {{image}, true, true, false}, {{text}, true, false, false},
    };
    for (const Case& c : cases) {
        // The rows share one document, so an animation selected by an earlier row has to be
        // deselected before the next one.
        project()->animationsManager()->setSelectedAnimation(nullptr);
        if (c.animate)
            selectAnimation();
        select(c.selection);
        EXPECT_EQ(imagePane.shouldDisplayPropertyPane(), c.image) << c.selection.size() << c.animate;
        EXPECT_EQ(maskPane.shouldDisplayPropertyPane(), c.mask) << c.selection.size() << c.animate;
    }
}

TEST_F(ImagePaneTest, AMaskChoiceMasksTheElementAndSelectsTheMaskAndRemoveMaskTakesItAway)
{
    auto text = addText(QStringLiteral("T"));
    auto mask = addSet(QStringLiteral("blob.png"), QSize(20, 20), ImageSet::ImageType::mask());
    select({text});
    EXPECT_EQ(maskPane.labelTextField()->text(), QStringLiteral("Mask"));
    maskPane.changeImageViewControllerDidSelectProjectImage(nullptr, mask);
    ASSERT_TRUE(text->mask());
    EXPECT_EQ(text->mask()->imageIdentifier(), mask->identifier());
    // Stops the test on a wrong count, because front() on an empty vector is undefined.
    ASSERT_EQ(selection()->selectedElements().size(), 1u);
    EXPECT_EQ(selection()->selectedElements().front(), text->mask());

    // A selected mask keeps the mask pane visible in animate mode, unlike the unmasked image and
    // text in the table above.
    selectAnimation();
    select({text->mask()});
    EXPECT_TRUE(maskPane.shouldDisplayPropertyPane()) << "a mask is selected";
    project()->animationsManager()->setSelectedAnimation(nullptr);
    select({text->mask()});
    // The selected element is the mask itself, so removing it must also empty the selection;
    // otherwise the selection would hold an element that has left its owner.
    maskPane.removeImageFromElement();
    EXPECT_FALSE(text->mask());
    EXPECT_TRUE(selection()->selectedElements().empty());
    // Nothing is selected any more, so this call has nothing to remove and must simply return.
    imagePane.removeImageFromElement();
}

TEST_F(ImagePaneTest, SeveralElementsShowThePlaceholderAndAllTakeTheChoice)
{
    auto a = addShownImage(QStringLiteral("A"));
    auto b = addShownImage(QStringLiteral("B"));
    auto other = addSet(QStringLiteral("other.png"));
    select({a, b});
    // Checked first, since two null images would make the comparison with the placeholder pass.
    EXPECT_FALSE(imagePane.shownImage().isNull());
    EXPECT_EQ(imagePane.shownImage(), ZLDImage::imageNamed(QStringLiteral("mask_button_off")));
    for (const char* resource : {"checkerboard", "1x", "2x", "3x"}) {
        EXPECT_FALSE(ZLDImage::imageNamed(QString::fromLatin1(resource)).isNull()) << resource;
    }
    imagePane.changeImageViewControllerDidSelectProjectImage(nullptr, other);
    EXPECT_EQ(a->imageIdentifier(), other->identifier());
    EXPECT_EQ(b->imageIdentifier(), other->identifier());
}

TEST_F(ImagePaneTest, ImportedFilesApplyOnlyWhenTheyGiveAnImage)
{
    auto element = addShownImage(QStringLiteral("A"));
    const QString before = element->imageIdentifier();
    select({element});
    imagePane.show();
    imagePane.changeImage();
    QTemporaryDir folder;
    const QString bad = folder.filePath(QStringLiteral("broken.png"));
    // Leaves an empty file behind: it exists under an image name but holds nothing that can be
    // decoded. The temporary QFile closes it at the end of the statement.
    QFile(bad).open(QIODevice::WriteOnly);
    imagePane.changeImageViewControllerDidSelectNewImageAtURL(nullptr, bad);
    EXPECT_EQ(element->imageIdentifier(), before);
    EXPECT_TRUE(imagePane.chooserPopoverShown()) << "nothing imported: the popover stays";

    const QString good = folder.filePath(QStringLiteral("fresh.png"));
    QImage picture(10, 12, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(good));
    imagePane.changeImageViewControllerDidSelectNewImageAtURL(nullptr, good);
    ASSERT_TRUE(element->imageSet());
    // The set takes its name from the file name without the extension: fresh.png gives "fresh".
    EXPECT_EQ(element->imageSet()->name(), QStringLiteral("fresh"));
    EXPECT_FALSE(imagePane.chooserPopoverShown());
}

TEST_F(ImagePaneTest, TheChoosersOpenPanelSitsOnThePanesWindow)
{
    select({addShownImage(QStringLiteral("A"))});
    imagePane.show();
    imagePane.changeImage();
    ASSERT_TRUE(imagePane.changeImageVC());
    // The call must return while the panel is still open, or the search below would never find it.
    imagePane.changeImageVC()->browseForNewImage();
    QFileDialog* panel = nullptr;
    // A dialog with a parent is still a window of its own, so it is found among the top-level
    // widgets.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
            panel = dialog;
    }
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), imagePane.window());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    // Closes the panel while the pane that is its parent still exists, then lets the events of
    // closing run.
    panel->reject();
    settle();
}

TEST_F(ImagePaneTest, ImportedFileNamesOfAnyShapeGiveUsableImageNames)
{
    auto element = addShownImage(QStringLiteral("A"));
    select({element});
    QTemporaryDir folder;
    const QStringList names = {QStringLiteral("quote\"d.png"), QStringLiteral("line\nbreak.png"), QStringLiteral("..png"),
                               QStringLiteral("back\\slash.png"), QStringLiteral("  spaced  .png"), QStringLiteral("ünï cödé.png"),
                               QStringLiteral("class.png")};
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::magenta);
        // The format is passed explicitly, so that writing the picture does not depend on how the
        // odd file name is parsed.
        ASSERT_TRUE(picture.save(path, "PNG")) << name.toStdString();
        imagePane.changeImageViewControllerDidSelectNewImageAtURL(nullptr, path);
        const std::shared_ptr<ImageSet> set = element->imageSet();
        ASSERT_TRUE(set) << name.toStdString();
        // A name that validName returns unchanged already follows its rules, so the test need not
        // repeat them for quotes, line breaks, backslashes, spaces or keywords.
        EXPECT_EQ(set->name(), ImageSet::validName(set->name())) << name.toStdString();
        EXPECT_FALSE(set->name().isEmpty()) << name.toStdString();
    }
}

// A provided template picked in the mask popover: where it masks something (a group or an
// element in setup mode, an element with a mask in animate mode) it joins the library together
// with the mask as one undo step that marks the document edited; where it masks nothing, the
// project, the undo history and the edited state stay as they were.
TEST(ImagePropertyPane, APickedTemplateIsOneChangeWithItsMaskOrNone)
{
    enum class Selected { Group, MaskedInAnimate, UnmaskedGroupInAnimate, Nothing };
    struct Case {
        const char* what;
        Selected selected;
        bool applies;
    };
    const Case cases[] = {
        {"a group in setup mode", Selected::Group, true},
        {"an element with a mask, in animate mode", Selected::MaskedInAnimate, true},
        {"a group without a mask, in animate mode", Selected::UnmaskedGroupInAnimate, false},
        {"nothing selected", Selected::Nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each case, so that library entries, undo steps and the edited state
        // of one case cannot reach the next.
        ImagePanes f;
        const auto group = f.addElement(QStringLiteral("G"), QPointF(200, 200), QSizeF(100, 80), nullptr, true);
        f.addElement(QStringLiteral("child"), QPointF(20, 20), QSizeF(30, 30), group);
        if (c.selected == Selected::MaskedInAnimate) {
            // The mask that the case starts from is made without an undo step, so the undo after
            // the pick cannot touch it.
            f.undo()->disableUndoRegistration();
            group->setMaskImage(f.addSet(QStringLiteral("blob.png"), QSize(20, 20), ImageSet::ImageType::mask()));
            f.undo()->enableUndoRegistration();
        }
        if (c.selected != Selected::Group && c.selected != Selected::Nothing)
            f.selectAnimation();
        f.select(c.selected == Selected::Nothing ? std::vector<std::shared_ptr<ZLElement>>{} : std::vector<std::shared_ptr<ZLElement>>{group});
        f.settle();
        // Making the elements may have marked the document edited. Clearing the state after the
        // events have run means that an edited document further down can only come from the pick.
        f.document->updateChangeCount(platform::Document::ChangeType::Cleared);
        const size_t libraryBefore = f.project()->imageSetManager()->allImageSets().size();
        const size_t stepsBefore = f.undoSteps();

        f.maskPane.show();
        f.maskPane.changeImage();
        ZLImageChooserViewController* chooser = f.maskPane.changeImageVC();
        ASSERT_TRUE(chooser);
        ASSERT_FALSE(chooser->bottomImageSets().empty());
        // Held by the test, so the identifier stays readable when the library never takes the set
        // or drops it on undo.
        const std::shared_ptr<ImageSet> picked = chooser->bottomImageSets().front();
        // Row 0, column 0 of the bottom table has to be the tile of the first bottom set, since
        // the checks below compare with that set.
        ZLImagePickerCellView* tile = chooser->tile(chooser->bottomTableView(), 0, 0);
        ASSERT_TRUE(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        f.settle();
        f.settle();

        const auto library = f.project()->imageSetManager();
        EXPECT_FALSE(f.maskPane.chooserPopoverShown());
        if (!c.applies) {
            EXPECT_EQ(library->allImageSets().size(), libraryBefore);
            EXPECT_FALSE(library->imageSetByIdentifier(picked->identifier()));
            EXPECT_EQ(f.undoSteps(), stepsBefore);
            EXPECT_FALSE(f.document->isDocumentEdited());
            continue;
        }
        ASSERT_TRUE(group->mask());
        // In setup mode the pick is the mask's own image. In animate mode it is the mask's
        // contents keyframe, read at 0 because this test never moves the playhead.
        const std::optional<QString> shown = c.selected == Selected::Group
            ? std::optional<QString>(group->mask()->imageIdentifier())
            : ZLElementKeyframes::imageContentsAtTimeInMS(*group->mask(), 0);
        EXPECT_EQ(shown, picked->identifier());
        EXPECT_EQ(library->imageSetByIdentifier(picked->identifier()), picked);
        // Adding to the library and setting the mask are two changes, yet the count may rise by
        // one only; two steps would let an undo leave the set in the library without its mask.
        EXPECT_EQ(f.undoSteps(), stepsBefore + 1);
        EXPECT_TRUE(f.document->isDocumentEdited());
        f.undoOnce();
        EXPECT_FALSE(library->imageSetByIdentifier(picked->identifier())) << "undone with its mask";
        EXPECT_EQ(library->allImageSets().size(), libraryBefore);
        // The change count went up by one with the pick and back with the undo, so the document
        // counts as unedited again.
        EXPECT_FALSE(f.document->isDocumentEdited());
        f.undo()->redo();
        f.settle();
        EXPECT_EQ(library->imageSetByIdentifier(picked->identifier()), picked) << "redone with its mask";
        EXPECT_TRUE(f.document->isDocumentEdited());
    }
}

TEST_F(ImagePaneTest, TheBadgeFollowsTheDefaultEasing)
{
    // No keyframe and no selection exist here, so the answer can only come from the project's
    // default easing, and it must follow a change of that preference at once.
    EXPECT_FALSE(imagePane.propertyIconButtonIsInstantKeyframe(imagePane.iconButton()));
    project()->preferences()->setDefaultEasingMode(ZLPropertyKeyframeEasingMode::Instant);
    EXPECT_TRUE(imagePane.propertyIconButtonIsInstantKeyframe(imagePane.iconButton()));
}

} // namespace
