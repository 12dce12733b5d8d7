#include "app/shell/export/ExportProgressViewController.h"

#include <gtest/gtest.h>
#include <limits>

TEST(ExportProgressViewController, ShowsTheWholePercentTruncated)
{
    struct Case {
        float progress;
        int percent;
    };
    const Case cases[] = {
        {0.0f, 0}, {0.426f, 42}, {0.5f, 50}, {0.999f, 99}, {1.0f, 100},
        // Reports outside the range never show nonsense.
        {-0.2f, 0}, {1.7f, 100}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 100},
    };
    ExportProgressViewController overlay;
    for (const Case& c : cases) {
        overlay.setProgress(c.progress);
        EXPECT_EQ(overlay.indicator()->value(), c.percent) << c.progress;
        EXPECT_EQ(overlay.label()->text(), QStringLiteral("Export is %1% complete").arg(c.percent)) << c.progress;
        EXPECT_GE(overlay.progress(), 0.0f);
        EXPECT_LE(overlay.progress(), 1.0f);
    }
}
