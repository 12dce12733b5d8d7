#include "app/shell/export/ExportProgressViewController.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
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

namespace {

// A widget that counts how often it is drawn, standing for a canvas that is costly to draw.
class CountingCanvas : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(200, 40, 30));
        painter.fillRect(QRect(30, 20, 90, 60), QColor(20, 160, 220));
    }
};

// What the window shows, as its last frame left it.
QImage shownWindow(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A window filled by a counting canvas, with the overlay hidden over it, drawn once.
struct OverlayOverCanvas {
    QWidget window;
    CountingCanvas* canvas = new CountingCanvas;
    ExportProgressViewController* overlay = nullptr;

    OverlayOverCanvas()
    {
        window.resize(400, 300);
        canvas->setParent(&window);
        canvas->setGeometry(window.rect());
        overlay = new ExportProgressViewController(&window);
        overlay->setGeometry(window.rect());
        overlay->hide();
        window.show();
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return canvas->paints > 0; }));
    }
};

} // namespace

// Over a frozen backdrop the progress changes redraw the overlay alone: the canvas beneath is not
// drawn again until the overlay goes. Without it, each change draws it.
TEST(ExportProgressViewController, ProgressOverAFrozenBackdropNeverDrawsTheCanvasBeneath)
{
    for (const bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "frozen backdrop" : "backdrop showing through");
        OverlayOverCanvas fx;
        CountingCanvas* canvas = fx.canvas;
        ExportProgressViewController* overlay = fx.overlay;
        testsupport::pumpEvents();
        if (frozen) {
            overlay->showOverFrozenBackdrop();
            EXPECT_TRUE(overlay->hasFrozenBackdrop());
        } else {
            overlay->show();
        }
        testsupport::pumpEvents();
        const int before = canvas->paints;
        for (int percent = 1; percent <= 20; ++percent) {
            overlay->setProgress(float(percent) / 100.0f);
            testsupport::pumpEvents();
        }
        if (frozen)
            EXPECT_EQ(canvas->paints, before);
        else
            EXPECT_GT(canvas->paints, before);
        overlay->hide();
        EXPECT_FALSE(overlay->hasFrozenBackdrop());
    }
}

// The overlay comes up over the window's last frame: the canvas beneath is not drawn for it, and
// what it shows is the same, pixel for pixel, as the overlay over the live canvas. Once it goes,
// the canvas is drawn again.
TEST(ExportProgressViewController, ComingUpOverAFrozenBackdropShowsTheLastFrameWithoutDrawingTheCanvas)
{
    OverlayOverCanvas fx;
    CountingCanvas* canvas = fx.canvas;
    ExportProgressViewController* overlay = fx.overlay;
    // The overlay over the live canvas, showing through.
    overlay->show();
    testsupport::pumpEvents();
    const QImage live = shownWindow(fx.window);
    overlay->hide();
    testsupport::pumpEvents();

    const int before = canvas->paints;
    overlay->showOverFrozenBackdrop();
    testsupport::pumpEvents();
    EXPECT_TRUE(overlay->hasFrozenBackdrop());
    EXPECT_EQ(canvas->paints, before) << "the canvas was drawn for the overlay";
    EXPECT_EQ(shownWindow(fx.window), live);
    overlay->hide();
    testsupport::pumpEvents();
    EXPECT_GT(canvas->paints, before) << "uncovered, the canvas is drawn";
}
