// The export sheet's options tab and the length texts of the animations list.
#include "app/shell/export/ExportOptionsViewController.h"
#include "app/shell/export/PreviewAnimationCellView.h"
#include "tests/app/shell/export/ExportSheetFixture.h"

#include <QAbstractButton>
#include <QCheckBox>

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
    for (const auto& c : cases)
        EXPECT_EQ(PreviewAnimationCellView::lengthText(c.ms), QString::fromLatin1(c.text)) << c.ms;
}
