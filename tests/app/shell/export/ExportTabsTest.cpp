// The export sheet's options tab and the length texts of the animations list.
#include "app/shell/export/ExportOptionsViewController.h"
#include "app/shell/export/ExportPlayerView.h"
#include "app/shell/export/PreviewAnimationCellView.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/shell/export/ExportSheetFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>

using namespace exportsheettest;
using ImageOption = CodeExportOptions::Image::Option;

TEST(ExportOptionsTab, StartsOnIOSWithACatalogueAndClippingAndKeepsChoicesButClipping)
{
    SheetFixture f;
    ExportOptionsViewController* tab = f.content->exportOptionsVC();
    EXPECT_EQ(tab->platformMatrix()->checkedId(), 1);
    EXPECT_EQ(tab->imageOptionMatrix()->checkedId(), 1);
    EXPECT_TRUE(tab->clipsToBoundsCheckbox()->isChecked());
    EXPECT_TRUE(f.preview()->masksToBounds());
    EXPECT_TRUE(tab->macOSButtonWarning()->isHidden());

    const struct {
        int row;
        ImageOption option;
    } rows[] = {{0, ImageOption::none}, {2, ImageOption::directory}, {3, ImageOption::cleanedDirectory},
                {1, ImageOption::assetsCatalog}, {2, ImageOption::directory}};
    for (const auto& r : rows) {
        tab->imageOptionMatrix()->button(r.row)->click();
        EXPECT_EQ(tab->codeExportOptions().imageExportOption, r.option) << r.row;
    }
    tab->clipsToBoundsCheckbox()->click();
    EXPECT_FALSE(tab->codeExportOptions().clipsToBounds);
    EXPECT_FALSE(f.preview()->masksToBounds());

    f.content->dismissSheet();
    f.window.wc->exportGeneratedCode();
    EXPECT_EQ(tab->imageOptionMatrix()->checkedId(), 2) << "the image option stays";
    EXPECT_TRUE(tab->codeExportOptions().clipsToBounds) << "clipping is on again at each showing";
    EXPECT_TRUE(f.preview()->masksToBounds());
}

TEST(ExportOptionsTab, WarnsOnMacOSWhenAButtonLiesAnywhereInTheCanvas)
{
    SheetFixture f;
    auto group = ZLGroupElement::create();
    f.box->insertSubelement(group, 0);
    ExportOptionsViewController* tab = f.content->exportOptionsVC();
    tab->platformMatrix()->button(0)->click();
    EXPECT_TRUE(tab->macOSButtonWarning()->isHidden()) << "no Button element";

    group->setClassType(ZLElementClassTypeButton);
    tab->setDocument(tab->document());
    tab->platformMatrix()->button(0)->click();
    EXPECT_EQ(tab->codeExportOptions().platform, CodeExportOptions::Platform::macOS);
    EXPECT_FALSE(tab->macOSButtonWarning()->isHidden()) << "a Button inside a group";
    tab->platformMatrix()->button(1)->click();
    EXPECT_TRUE(tab->macOSButtonWarning()->isHidden());
}

TEST(PreviewAnimationCellView, LengthTexts)
{
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {{1500, "1.5 s"}, {99000, "99.0 s"}, {99500, "99 s"}, {150000, "150 s"}, {0, "0.0 s"}, {400, "0.4 s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewAnimationCellView::lengthText(c.ms), QString::fromLatin1(c.text)) << c.ms;
    }
}

namespace {

// The x of the middle of the red box in a picture of the preview, or -1 without one.
double previewRedBoxMiddleX(const QImage& picture)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                sum += x;
                ++count;
            }
        }
    }
    return count ? sum / count : -1.0;
}

} // namespace

// The preview plays: a new composition lasts no time, so playing an animation lengthens it to the
// animation, and the picture follows the player's clock.
TEST(ExportPreview, PlaysTheAnimationAlongThePlayersClock)
{
    SheetFixture f;
    QFAVCompositionPlayerView& view = f.preview()->compositionPlayerView()->compositionPlayerView();
    view.setBounds(QRectF(0, 0, 128, 96));
    f.preview()->play(f.spin);
    const auto player = view.playerLayer();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GE(f.preview()->composition()->cmDuration().seconds(), 0.4);

    player->pause();
    player->seekToTime(platform::MediaTime(0, 1000));
    const double atStart = previewRedBoxMiddleX(view.renderFrame());
    player->seekToTime(platform::MediaTime(200, 1000));
    EXPECT_EQ(view.renderFrame(4), view.renderFrame()) << "drawn in bands, the same picture";
    player->seekToTime(platform::MediaTime(400, 1000));
    const double atEnd = previewRedBoxMiddleX(view.renderFrame());
    ASSERT_GE(atStart, 0.0);
    EXPECT_GT(atEnd, atStart + 40.0) << "the box moved 32 canvas points (64 at this size)";

    // Stopping the last running animation pauses the player at the start.
    player->play();
    f.preview()->stop(f.spin);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), platform::MediaTime(0, 1000));
}

// The sheet opens without copying the canvas: the preview's composition is made after its first
// frame, and let go when the sheet closes, so that the next opening shows the canvas as it is then.
TEST(ExportPreview, MakesItsCompositionAfterTheFirstFrameAndAnewAtEachOpening)
{
    SheetFixture f;
    QFAVCompositionPlayerView& view = f.preview()->compositionPlayerView()->compositionPlayerView();
    EXPECT_FALSE(f.preview()->compositionReady()) << "not made while the sheet opens";
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return f.preview()->compositionReady(); }, 10000));
    view.setBounds(QRectF(0, 0, 128, 96));
    const double before = previewRedBoxMiddleX(view.renderFrame());
    EXPECT_GE(before, 0.0) << "the preview shows the canvas once ready";

    f.content->dismissSheet();
    EXPECT_FALSE(f.preview()->compositionReady()) << "let go when the sheet closes";
    f.box->setPosition(QPointF(40, 8));
    f.window.wc->exportGeneratedCode();
    EXPECT_FALSE(f.preview()->compositionReady());
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return f.preview()->compositionReady(); }, 10000));
    EXPECT_GT(previewRedBoxMiddleX(view.renderFrame()), before + 40.0) << "the box where it is now (64 points on at this size)";
}

// What needs the composition before the first frame makes it at once; the frame then keeps it, with
// whatever plays on it.
TEST(ExportPreview, WhatNeedsTheCompositionFirstMakesItAndTheFrameKeepsIt)
{
    const struct {
        const char* what;
        std::function<void(SheetFixture&)> act;
        std::size_t running;
    } cases[] = {
        {"play", [](SheetFixture& f) { f.preview()->play(f.spin); }, 1},
        {"play, stop", [](SheetFixture& f) { f.preview()->play(f.spin); f.preview()->stop(f.spin); }, 0},
        {"composition()", [](SheetFixture& f) { (void)f.preview()->composition(); }, 0},
    };
    for (const auto& c : cases) {
        SheetFixture f;
        // Long enough that no load on the machine lets the played animation end before the checks.
        f.spin->timelinesForElementIdentifier(f.box->identifier())->xPosition()->setFloatPropertyValueAtTimeInMS(40, 600000);
        ASSERT_FALSE(f.preview()->compositionReady()) << c.what;
        c.act(f);
        ASSERT_TRUE(f.preview()->compositionReady()) << c.what;
        const auto made = f.preview()->composition();
        f.preview()->compositionPlayerView()->repaint();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.preview()->composition(), made) << c.what;
        EXPECT_EQ(f.preview()->currentRunningAnimations().size(), c.running) << c.what;
        EXPECT_EQ(f.preview()->compositionPlayerView()->compositionPlayer()->isPlaying(), c.running > 0) << c.what;
    }
}

// The preview's layers are made, played and drawn without counting as changes of what the window's
// views show: the canvas beneath the sheet is not drawn again for them.
TEST(ExportPreview, MakingPlayingAndDrawingThePreviewLeavesTheWindowsLayersUnchanged)
{
    SheetFixture f;
    f.content->dismissSheet();
    testsupport::pumpEvents();
    // The jobs of earlier tests (movie exports drawing their frames) change layers of their own.
    ASSERT_TRUE(platform::dispatch::waitForJobs(60000));
    f.window.document->layerController()->displayLinkCall(); // the window's layers brought up to date
    const std::uint64_t before = platform::Layer::changeCount();
    f.window.wc->exportGeneratedCode();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return f.preview()->compositionReady(); }, 10000));
    f.preview()->compositionPlayerView()->repaint();
    f.preview()->play(f.spin);
    f.preview()->compositionPlayerView()->repaint();
    f.preview()->stop(f.spin);
    f.content->exportOptionsVC()->clipsToBoundsCheckbox()->click();
    f.content->dismissSheet();
    testsupport::pumpEvents();
    EXPECT_EQ(platform::Layer::changeCount(), before);
}
