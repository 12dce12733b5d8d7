// The editor view's kept picture: a paint asked for while no layer changed (a sheet going away
// over the view, a theme switch, the whole window painted again) copies back the pixels of the
// last whole picture instead of drawing the layers, and what the window shows is then the same,
// pixel for pixel, as a fresh draw; a change of the layers or of the zoom is drawn, and so is what
// the view shows of itself that the kept picture did not (after a scroll, in a larger window).
#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "platform/layers/Layer.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <QPainter>
#include <atomic>
#include <functional>

namespace {

using editortest::CanvasFixture;
using editortest::PaintCounter;

// A layer over the whole editor that paints nothing and counts the times it is drawn: any frame
// that draws the editor's layers draws it (once per band of rows).
class DrawCountingLayer : public platform::Layer {
public:
    int contentPrimitiveCount() const override { return 1; }
    void drawContent(QPainter&, const QRectF&) const override { m_draws.fetch_add(1); }
    int draws() const { return m_draws.load(); }

private:
    mutable std::atomic<int> m_draws{0};
};

struct PictureFixture : CanvasFixture {
    std::shared_ptr<ZLElement> element;
    std::shared_ptr<DrawCountingLayer> counter = std::make_shared<DrawCountingLayer>();

    PictureFixture()
    {
        pane->resize(700, 500);
        view->frameChanged();
        element = addElement(QStringLiteral("A"), {300, 300}, {120, 90});
        addElement(QStringLiteral("B"), {420, 380}, {90, 70})->setZRotation(0.4);
        counter->setFrame(view->editorLayer()->bounds());
        view->editorLayer()->addSublayer(counter);
        settle();
        tick();
        view->repaint();
    }

    // What the window shows of the view after the layers were drawn again from scratch: a change
    // made and taken back leaves the same layers, and the picture is no longer the one kept.
    QImage freshlyDrawn()
    {
        counter->setOpacity(0.5f);
        counter->setOpacity(1.0f);
        const int before = counter->draws();
        view->repaint();
        EXPECT_GT(counter->draws(), before) << "the fresh picture draws the layers";
        return shownView();
    }
};

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return differing;
}

TEST(ZLDEditorViewPictureTest, APaintWithNoLayerChangedShowsTheKeptPictureAndAnyChangeIsDrawn)
{
    ZLDThemeManager& themes = ZLDThemeManager::sharedManager();
    const QString themeBefore = themes.currentThemeName().value_or(ZLDThemeManager::defaultThemeName());
    struct Case {
        const char* what;
        std::function<void(PictureFixture&)> act;
        bool layersDrawn;
    };
    // A widget over part of the view, as a sheet or a dialog is, shown, drawn, and taken away.
    const auto sheetOver = [](PictureFixture& fx, const std::function<void()>& meanwhile) {
        QWidget sheet(fx.pane.get());
        sheet.setAutoFillBackground(true);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, Qt::magenta);
        sheet.setPalette(palette);
        sheet.setGeometry(60, 40, 260, 180);
        sheet.show();
        sheet.raise();
        fx.settle();
        meanwhile();
        sheet.hide();
        fx.settle();
    };
    const Case cases[] = {
        {"a sheet over the view goes away", [&](PictureFixture& fx) { sheetOver(fx, [] {}); }, false},
        {"the theme switches", [&](PictureFixture& fx) {
             themes.selectThemeWithName(themeBefore == QStringLiteral("Dark") ? QStringLiteral("Light") : QStringLiteral("Dark"));
             fx.pane->setPalette(ZLDTheme::paletteForAppearance(ZLDThemeManager::currentTheme()->windowAppearance()));
             fx.settle();
         }, false},
        {"the whole window is painted again", [](PictureFixture& fx) {
             fx.view->update();
             fx.settle();
         }, false},
        {"an element moves under a sheet that goes away", [&](PictureFixture& fx) {
             sheetOver(fx, [&] {
                 fx.element->setPosition({250, 260});
                 fx.tick();
             });
         }, true},
        {"an element moves", [](PictureFixture& fx) {
             fx.element->setPosition({250, 260});
             fx.tick();
             fx.view->update();
             fx.settle();
         }, true},
        {"the view scrolls", [](PictureFixture& fx) {
             fx.pane->scrollView()->horizontalScrollBar()->setValue(fx.scroll().x() + 37);
             fx.pane->scrollView()->verticalScrollBar()->setValue(fx.scroll().y() + 23);
             fx.settle();
         }, true},
        {"the view shows more of itself (a pane hides)", [](PictureFixture& fx) {
             fx.pane->resize(760, 540);
             fx.settle();
         }, true},
        {"the zoom changes", [](PictureFixture& fx) {
             fx.view->setMagnificationFactor(1.25);
             fx.tick();
             fx.settle();
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureFixture fx;
        ASSERT_GT(fx.view->height(), fx.pane->scrollView()->viewport()->height()) << "the view scrolls";
        ASSERT_FALSE(fx.view->pictureIsOutOfDate());
        const int drawsBefore = fx.counter->draws();
        {
            const PaintCounter counter(fx.view);
            c.act(fx);
            EXPECT_GT(counter.paints, 0) << "the view was painted";
        }
        // What the view's redraw timer does next: a part drawn of a changed picture leaves the
        // rest to a whole frame.
        if (fx.view->pictureIsOutOfDate())
            fx.view->repaint();
        EXPECT_EQ(fx.counter->draws() > drawsBefore, c.layersDrawn);
        const QImage shown = fx.shownView();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(differingPixels(shown, fx.freshlyDrawn()), 0);
        themes.selectThemeWithName(themeBefore);
    }
}

} // namespace
