/*
 * Exercises the image chooser, which sorts a project's image sets into a top and a bottom table
 * and passes the user's pick to a delegate. In images mode the tables hold used and unused sets,
 * and in masks mode custom masks and provided templates. The fixture fills the project, builds a
 * chooser on it and clicks its tiles, while a recording delegate and scripted alerts capture the
 * outcome. Sets must be in the project before the lists are loaded. The last tests check the
 * layout arithmetic alone.
 */
#include "app/inspector/ZLImageChooserViewController.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "app/inspector/ZLImagePickerCellView.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/model/ZLElementKeyframes.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using ImageType = ImageSet::ImageType;

// Keeps a separate record for each kind of pick, so a test can tell a project image from a
// template and also see that the other lists stayed empty.
struct RecordingDelegate : ZLChangeImageDelegate {
    std::vector<std::shared_ptr<ImageSet>> chosen;
    std::vector<std::shared_ptr<ImageSet>> templates;
    QStringList files;
    int removals = 0;
    void changeImageViewControllerDidSelectNewImageAtURL(ZLImageChooserViewController*, const QString& path) override { files << path; }
    void changeImageViewControllerDidSelectProjectImage(ZLImageChooserViewController*, const std::shared_ptr<ImageSet>& set) override
    {
        chosen.push_back(set);
    }
    void changeImageViewControllerDidSelectTemplate(ZLImageChooserViewController*, const std::shared_ptr<ImageSet>& set) override
    {
        templates.push_back(set);
    }
    void removeImageFromElement() override { ++removals; }
};

// The delegate is a member because the choosers built by the tests keep a pointer to it. As locals
// of the test body they are gone before the fixture is.
struct ImageChooserTest : panetest::PaneDocument, ::testing::Test {
    shelltest::ScriptedAlerts alerts;
    RecordingDelegate delegate;

    std::shared_ptr<ImageSet> addSet(const QString& fileName, const ImageType& type = ImageType::regular())
    {
        QImage picture(16, 8, QImage::Format_ARGB32);
        // A new QImage has uninitialized pixels, so it is filled to give every set a defined
        // picture.
        picture.fill(Qt::red);
        auto set = std::make_shared<ImageSet>(type, picture, fileName);
        project()->imageSetManager()->add(set, false);
        return set;
    }
    std::unique_ptr<ZLImageChooserViewController> chooser(uint64_t mode, const std::shared_ptr<ImageSet>& selected = nullptr)
    {
        auto made = std::make_unique<ZLImageChooserViewController>(wc.get(), mode, selected);
        made->setDelegate(&delegate);
        // Loads the lists from the project as it stands now. Sets added afterwards need another
        // reloadData() by the test.
        made->reloadData();
        return made;
    }
    // Turns a list into a set of pointers, so that tests compare which image sets are listed
    // without relying on their order.
    static std::set<ImageSet*> asSet(const ZLImageChooserViewController::ImageSets& sets)
    {
        std::set<ImageSet*> result;
        for (const auto& set : sets)
            result.insert(set.get());
        return result;
    }
    void click(ZLImageChooserViewController& c, QTableWidget* table, int row, int column)
    {
        ZLImagePickerCellView* tile = c.tile(table, row, column);
        // A fatal assertion in a helper ends only the helper, which is enough here to keep the
        // click from reaching a null tile.
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton);
        settle();
    }
};

TEST_F(ImageChooserTest, UsedSetsComeFromElementsAndKeyframes)
{
    auto shownA = addImage(QStringLiteral("A"));
    auto shownB = addImage(QStringLiteral("B"));
    auto keyed = addSet(QStringLiteral("keyed.png"));
    auto spare = addSet(QStringLiteral("spare.png"));
    selectAnimation();
    // The keyed set is used by nothing but this keyframe at 500 ms. The animation is deselected
    // afterwards, so the chooser has to find the set through the keyframes and not through what
    // the element shows.
    ZLElementKeyframes::setImageContentsAtTimeInMS(*shownA, keyed->identifier(), 500);
    project()->animationsManager()->setSelectedAnimation(nullptr);

    auto c = chooser(ZLImageChooserModeImages);
    EXPECT_EQ(c->topLabel()->text(), QStringLiteral("Used"));
    EXPECT_EQ(c->bottomLabel()->text(), QStringLiteral("Unused"));
    const auto library = project()->imageSetManager();
    EXPECT_EQ(asSet(c->topImageSets()),
              (std::set<ImageSet*> {library->imageSetByIdentifier(std::static_pointer_cast<ZLImageElement>(shownA)->imageIdentifier()).get(),
                                    library->imageSetByIdentifier(std::static_pointer_cast<ZLImageElement>(shownB)->imageIdentifier()).get(),
                                    keyed.get()}));
    EXPECT_EQ(asSet(c->bottomImageSets()), std::set<ImageSet*> {spare.get()});
    // Three used sets fill exactly one row of three and the one unused set needs a row too, so
    // both containers have the height of one row.
    EXPECT_EQ(c->topContainer()->height(), 100);
    EXPECT_EQ(c->bottomContainer()->height(), 100);
    EXPECT_EQ(c->contentView()->height(), 361);
    EXPECT_EQ(c->topTableView()->rowCount(), 1);
    EXPECT_EQ(c->tile(c->bottomTableView(), 0, 1), nullptr) << "cells past the list stay empty";
}

TEST_F(ImageChooserTest, DeletingUnusedSetsAsksAndUndoBringsThemBackBeforeTheirElements)
{
    auto element = std::static_pointer_cast<ZLImageElement>(addImage(QStringLiteral("A")));
    const QString first = element->imageIdentifier();
    auto other = addSet(QStringLiteral("other.png"));
    settle();
    // Moves the element to the other set, which leaves its first one unused. This change is also
    // the undo step that lies below the later deletion.
    element->setImageIdentifier(other->identifier());
    settle();

    auto c = chooser(ZLImageChooserModeImages);
    ASSERT_EQ(c->bottomImageSets().size(), 1u);
    // Answers are indexes into the alert's buttons, Delete and Cancel. So 1 cancels here and the
    // set stays, while the 0 queued further down deletes it.
    alerts.answer(1);
    QTest::mouseClick(c->bottomRemoveButton(), Qt::LeftButton);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().buttons, (QStringList {QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(project()->imageSetManager()->imageSetByIdentifier(first)) << "cancelled";

    alerts.answer(0);
    QTest::mouseClick(c->bottomRemoveButton(), Qt::LeftButton);
    EXPECT_FALSE(project()->imageSetManager()->imageSetByIdentifier(first));
    EXPECT_TRUE(c->bottomImageSets().empty());
    EXPECT_EQ(c->bottomContainer()->height(), 0);

    // The deletion is undone first, which brings the set back. Only then does the second undo
    // point the element at it again, so the identifier finds its image.
    undoOnce();
    EXPECT_TRUE(project()->imageSetManager()->imageSetByIdentifier(first));
    undoOnce();
    EXPECT_EQ(element->imageIdentifier(), first);
    EXPECT_TRUE(element->imageSet()) << "the element is never left without its image";
    settle();
    // The steps are redone in their first order: the element moves to the other set, then its
    // former set is deleted.
    undo()->redo();
    undo()->redo();
    EXPECT_FALSE(project()->imageSetManager()->imageSetByIdentifier(first)) << "redo deletes again";
}

TEST_F(ImageChooserTest, MasksModeOffersRemoveMaskAndHandsTemplatesOnUnderAFreeName)
{
    addSet(QStringLiteral("blob.png"), ImageType::mask());
    auto c = chooser(ZLImageChooserModeMasks);
    EXPECT_EQ(c->topLabel()->text(), QStringLiteral("Custom Masks"));
    EXPECT_TRUE(c->bottomRemoveButton()->isHidden());
    // The two entries are the Remove Mask tile, which comes first, and the one mask added above.
    ASSERT_EQ(c->topImageSets().size(), 2u);
    EXPECT_EQ(c->topImageSets().front(), ZLImagePickerCellView::removeMaskImageSet());
    EXPECT_EQ(c->tile(c->topTableView(), 0, 0)->label()->text(), QStringLiteral("Remove Mask"));
    ASSERT_FALSE(c->bottomImageSets().empty()) << "the provided templates";

    const std::shared_ptr<ImageSet> provided = c->bottomImageSets().front();
    const QString name = provided->name();
    // Takes the template's name within the project, so the template can only be handed on under
    // the next free one, the name with "_1" added.
    addSet(name + QStringLiteral(".png"), ImageType::mask());
    c->reloadData();
    click(*c, c->bottomTableView(), 0, 0);
    EXPECT_TRUE(delegate.chosen.empty());
    ASSERT_EQ(delegate.templates.size(), 1u);
    EXPECT_EQ(delegate.templates.front()->name(), name + QStringLiteral("_1"));
    EXPECT_FALSE(project()->imageSetManager()->imageSetByIdentifier(provided->identifier()))
        << "the template joins the project with the mask the delegate makes of it, not before";
}

TEST_F(ImageChooserTest, RemoveMaskAsksOnlyInAnimateMode)
{
    auto c = chooser(ZLImageChooserModeMasks);
    // Outside animate mode the removal happens at once and no alert is raised.
    click(*c, c->topTableView(), 0, 0);
    EXPECT_EQ(delegate.removals, 1);
    EXPECT_TRUE(alerts.shown.empty());

    selectAnimation();
    // In animate mode the answer decides: 1 is No and leaves the count at 1, while 0 is Yes and
    // raises it to 2. The two alerts counted below come from these two clicks alone.
    alerts.answer(1);
    click(*c, c->topTableView(), 0, 0);
    EXPECT_EQ(delegate.removals, 1) << "No";
    alerts.answer(0);
    click(*c, c->topTableView(), 0, 0);
    EXPECT_EQ(delegate.removals, 2) << "Yes";
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.front().messageText, QStringLiteral("About to Perform Destructive Operation"));
}

TEST_F(ImageChooserTest, TheShownSetsTileIsSelectedAndImportsGoToTheDelegate)
{
    auto a = addSet(QStringLiteral("a.png"));
    auto b = addSet(QStringLiteral("b@2x.png"));
    // No element uses either set, so both appear in the bottom table, in the first two columns.
    // The chooser is told that b is the one being shown.
    auto c = chooser(ZLImageChooserModeImages, b);
    int selected = 0;
    for (int column = 0; column < 2; ++column) {
        ZLImagePickerCellView* tile = c->tile(c->bottomTableView(), 0, column);
        // Adds 1 for a selected tile. Tiles are matched by their set and not by column, so the
        // test does not depend on the order of the two.
        selected += tile->selected();
        EXPECT_EQ(tile->selected(), tile->imageSet() == b);
    }
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(ZLImagePickerCellView::overlayImageNameForImageSet(*a), QStringLiteral("1x"));
    // The badge follows the "@2x" in the file name, and a name without such a suffix counts as 1x.
    EXPECT_EQ(ZLImagePickerCellView::overlayImageNameForImageSet(*b), QStringLiteral("2x"));

    // Replaces the open panel with a function that returns a path at once, so no dialog waits for
    // a user.
    ZLDOpenPanel::setChooser([](const ZLDOpenPanel::Options& options) {
        EXPECT_EQ(options.message, QStringLiteral("Choose an image:"));
        return QStringList {QStringLiteral("/tmp/new.png")};
    });
    c->browseForNewImage();
    EXPECT_TRUE(delegate.files.isEmpty()) << "reported on a later turn";
    settle();
    EXPECT_EQ(delegate.files, QStringList {QStringLiteral("/tmp/new.png")});
    // An empty list is what a cancelled panel gives. Nothing is reported for it, so the count
    // stays at 1.
    ZLDOpenPanel::setChooser([](const ZLDOpenPanel::Options&) { return QStringList(); });
    c->browseForNewImage();
    settle();
    EXPECT_EQ(delegate.files.size(), 1);
    // The chooser function is static state of the panel class, so it is cleared to keep it out of
    // later tests.
    ZLDOpenPanel::setChooser(nullptr);
}

TEST(ZLImagePickerCellView, FitsPicturesIntoTheInnerSquare)
{
    struct Case {
        QSizeF image;
        QRectF expected;
    };
    // The inner square is 80 wide with a margin of 10. A picture is scaled by the smaller ratio
    // and centred: 160 × 80 is halved to 80 × 40 and starts at y = 30, 40 × 40 is enlarged to fill
    // the square, and 30 × 120 becomes 20 × 80 at x = 40.
    const Case cases[] = {
        {QSizeF(160, 80), QRectF(10, 30, 80, 40)},
        {QSizeF(40, 40), QRectF(10, 10, 80, 80)},
        {QSizeF(30, 120), QRectF(40, 10, 20, 80)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZLImagePickerCellView::viewRectForDirtyRect(QRectF(0, 0, 100, 100), c.image), c.expected) << c.image.width();
    }
}

TEST(ZLImageChooserViewController, ListHeightsAreWholeRowsOfThree)
{
    // The height is the count divided by three, rounded up, times 100. Three sets still fit one
    // row, the fourth opens a second, seven need three rows, and an empty list takes no height.
    const std::pair<std::size_t, float> cases[] = {{0, 0}, {1, 100}, {3, 100}, {4, 200}, {7, 300}};
    for (const auto& [count, height] : cases) {
        EXPECT_EQ(ZLImageChooserViewController::heightForCount(count), height) << count;
    }
}

} // namespace
