// The inspector's header, its pane stack and when it rebuilds.
#include "app/inspector/BackgroundColorPropertyPane.h"
#include "app/inspector/CanvasVideoPropertyPane.h"
#include "app/inspector/ImagePropertyPane.h"
#include "app/inspector/TextPropertyPane.h"
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"
#include "app/inspector/ZLDPropertyPaneSeparator.h"
#include "app/inspector/ZLDTypePropertyViewController.h"
#include "app/inspector/ZLInspectorListener.h"
#include "app/inspector/ZLPropertyCanvasSizeViewController.h"
#include "app/inspector/ZLPropertyOpacityViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/inspector/ZLPropertyRotateViewController.h"
#include "app/inspector/ZLPropertyScaleViewController.h"
#include "app/inspector/ZLPropertyZPositionViewController.h"
#include "app/ui/controls/ZLHeaderView.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "tests/app/inspector/InspectorTestSupport.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <thread>

namespace {

using inspectortest::InspectorFixture;

TEST(ZLPropertiesViewControllerTest, TheHeaderNamesWhatIsSelected)
{
    struct HeaderCase {
        const char* name;
        std::vector<int> selected; // 0 image "Photo", 1 text "Title", 2 group "Group"
        QString title;
        QString image;
    };
    const HeaderCase cases[] = {
        {"nothing", {}, "Canvas", "header_canvas_icon"},
        {"text", {1}, "Title", "text_light"},
        {"group", {2}, "Group", "property_folder_icon"},
        {"image", {0}, "Photo", "property_element_icon"},
        {"two", {0, 1}, "Multiple Values", "property_folder_icon"},
        {"three", {1, 2, 0}, "Multiple Values", "property_folder_icon"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        InspectorFixture f;
        const std::vector<std::shared_ptr<ZLElement>> elements = {
            f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50)), f.addText("Title"),
            f.addElement("Group", QPointF(300, 300), QSizeF(10, 10), nullptr, true)};
        std::vector<std::shared_ptr<ZLElement>> selected;
        for (int index : c.selected)
            selected.push_back(elements[index]);
        f.select(selected);
        EXPECT_EQ(f.inspector->headerView()->title(), c.title);
        const QImage image = f.inspector->headerView()->titleImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(ZLDImage::nameOfImage(image), c.image);
    }
}

TEST(ZLPropertiesViewControllerTest, TheStackHoldsThePanesThatApplyInOrderEachUnderOneSeparator)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    ZLPropertiesViewController& inspector = *f.inspector;
    const std::vector<QWidget*> canvasOnly = {inspector.canvasSizeVC(), inspector.backgroundColorVC(), inspector.canvasVideoVC(),
                                              inspector.typeVC()};
    EXPECT_EQ(inspector.stackedViews(), canvasOnly);

    f.select({photo});
    const std::vector<QWidget*> setupPanes = {inspector.positionVC(), inspector.scaleVC(), inspector.opacityVC(),
                                              inspector.rotateVC(), inspector.anchorVC(),  inspector.imageVC(),
                                              inspector.maskVC(),     inspector.typeVC()};
    EXPECT_EQ(inspector.stackedViews(), setupPanes);
    const std::vector<QWidget*> separators = inspector.stackedSeparators();
    ASSERT_EQ(separators.size(), setupPanes.size());
    // As wide as the panes' column, beside the scroll bar.
    const int beside =
        inspector.scrollView()->verticalScrollBar()->sizeHint().width() + 2 * inspector.scrollView()->frameWidth();
    for (QWidget* separator : separators) {
        EXPECT_EQ(separator->width(), inspector.width() - beside);
        EXPECT_EQ(separator->height(), int(ZLDThemeManager::currentTheme()->propertyPaneDividerHeight()));
    }
    // They follow the column when the inspector is resized, wider as well as narrower.
    inspector.show();
    for (const int width : {inspector.width() + 120, inspector.width() + 60}) {
        inspector.resize(width, inspector.height());
        ASSERT_EQ(inspector.width(), width);
        for (QWidget* separator : inspector.stackedSeparators()) {
            EXPECT_EQ(separator->width(), width - beside);
        }
    }

    // Switching to animate mode (which empties the selection) rebuilds at once: with nothing
    // selected only the canvas's stacking order applies there, not even the canvas size pane.
    f.selectAnimation();
    const std::vector<QWidget*> animateCanvas = {inspector.zPositionVC()};
    EXPECT_EQ(inspector.stackedViews(), animateCanvas);
    EXPECT_EQ(inspector.stackedSeparators().size(), 1u);
    f.select({photo});
    const std::vector<QWidget*> animatePanes = {inspector.positionVC(), inspector.scaleVC(), inspector.opacityVC(),
                                                inspector.rotateVC(),   inspector.imageVC(), inspector.zPositionVC()};
    EXPECT_EQ(inspector.stackedViews(), animatePanes);
    EXPECT_TRUE(inspector.anchorVC()->isHidden());
}

TEST(ZLPropertiesViewControllerTest, TextAndMaskedSelectionsStackTheirOwnPanes)
{
    InspectorFixture f;
    ZLPropertiesViewController& inspector = *f.inspector;
    auto title = f.addText("Title");
    f.select({title});
    const std::vector<QWidget*> textPanes = {inspector.textVC(),    inspector.positionVC(), inspector.scaleVC(), inspector.opacityVC(),
                                             inspector.rotateVC(),  inspector.anchorVC(),   inspector.maskVC()};
    EXPECT_EQ(inspector.stackedViews(), textPanes);
    EXPECT_EQ(inspector.stackedSeparators().size(), textPanes.size());
}

TEST(ZLPropertiesViewControllerTest, ASelectionRebuildsTheStackOnlyAfterItsDelay)
{
    InspectorFixture f;
    auto a = f.addElement("A", QPointF(100, 100), QSizeF(50, 50));
    auto b = f.addElement("B", QPointF(200, 100), QSizeF(50, 50));
    const std::vector<QWidget*> canvasOnly = {f.inspector->canvasSizeVC(), f.inspector->backgroundColorVC(),
                                              f.inspector->canvasVideoVC(), f.inspector->typeVC()};

    f.selection()->selectElements({a, b});
    // Nothing changes inside the callbacks, nor when only posted events run.
    EXPECT_EQ(f.inspector->stackedViews(), canvasOnly);
    EXPECT_EQ(f.inspector->headerView()->title(), QStringLiteral("Canvas"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(f.inspector->stackedViews(), canvasOnly);

    f.waitForRebuild();
    EXPECT_EQ(f.inspector->headerView()->title(), QStringLiteral("Multiple Values"));
    EXPECT_EQ(f.inspector->stackedViews().size(), 8u);
}

TEST(ZLPropertiesViewControllerTest, ACanvasVideoChangeFromAWorkerThreadRebuildsOnTheGuiThread)
{
    InspectorFixture f;
    const std::vector<QWidget*> before = f.inspector->stackedSeparators();
    ASSERT_FALSE(before.empty());

    std::thread worker([&] { f.project()->postCanvasVideoChanged(f.canvas()); });
    worker.join();
    // The worker only queued the rebuild: the stack it would replace is untouched.
    EXPECT_EQ(f.inspector->stackedSeparators(), before);

    QCoreApplication::processEvents();
    const std::vector<QWidget*> after = f.inspector->stackedSeparators();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after.front(), before.front());
    EXPECT_EQ(after.front()->thread(), QThread::currentThread());
}

// A pane hears a change of selection through its listener: on the pane's own thread the changes
// reach it as they came (a selection of thousands is not copied once per pane), from another
// thread as a copy queued to the pane's thread.
TEST(ZLPropertiesViewControllerTest, SelectionChangesReachAPaneUncopiedOnItsThreadAndQueuedFromOthers)
{
    InspectorFixture f;
    struct Recorder : ZLElementSelectionManagerListener {
        void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const std::shared_ptr<ZLElement>&) override {}
        void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const std::shared_ptr<ZLElement>&) override {}
        std::vector<const std::vector<ZLElementSelectionChange>*> received;
        std::vector<std::size_t> sizes;
        std::vector<QThread*> threads;
        void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&,
                                                       const std::vector<ZLElementSelectionChange>& changes) override
        {
            received.push_back(&changes);
            sizes.push_back(changes.size());
            threads.push_back(QThread::currentThread());
        }
    } recorder;
    QObject owner;
    ZLInspectorListener::Targets targets;
    targets.selection = &recorder;
    const auto listener = ZLInspectorListener::create(&owner, targets);
    const std::vector<ZLElementSelectionChange> changes{{f.addText(QStringLiteral("A")), true},
                                                        {f.addText(QStringLiteral("B")), true}};
    for (const bool fromWorker : {false, true}) {
        recorder.received.clear();
        recorder.sizes.clear();
        recorder.threads.clear();
        if (fromWorker) {
            std::thread worker([&] { listener->elementSelectionManagerDidChangeSelection(*f.selection(), changes); });
            worker.join();
            EXPECT_TRUE(recorder.received.empty());
            QCoreApplication::processEvents();
        } else {
            listener->elementSelectionManagerDidChangeSelection(*f.selection(), changes);
        }
        ASSERT_EQ(recorder.received.size(), 1u) << fromWorker;
        EXPECT_EQ(recorder.sizes.front(), changes.size()) << fromWorker;
        EXPECT_EQ(recorder.threads.front(), owner.thread()) << fromWorker;
        EXPECT_EQ(recorder.received.front() == &changes, !fromWorker) << fromWorker;
    }
}

TEST(ZLPropertiesViewControllerTest, AThemeChangeRebuildsAtOnceWithTheNewDividerColour)
{
    InspectorFixture f;
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Dark"));
    const auto separators = f.inspector->stackedSeparators();
    ASSERT_FALSE(separators.empty());
    EXPECT_EQ(static_cast<ZLDPropertyPaneSeparator*>(separators.front())->backgroundColor(),
              ZLDThemeManager::currentTheme()->propertyPaneDividerColor());
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
}

// Lets a chain of layout requests run to its end: each pass of the event loop handles only the
// requests posted before it began, and a loaded machine spins the loop fewer times while waiting.
void settleLayouts()
{
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
}

TEST(ZLPropertiesViewControllerTest, RebuildsInAWindowKeepTheInspectorsWidth)
{
    // Had the dividers counted in the inspector's minimum width, every rebuild would have widened it
    // by the scroll bar's width and narrowed the canvas beside it.
    InspectorFixture f;
    auto a = f.addElement("A", QPointF(100, 100), QSizeF(50, 50));
    auto b = f.addText("B");
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new QWidget(&window), 1);
    row->addWidget(f.inspector.get());
    window.resize(900, 600);
    window.show();
    std::vector<int> widths;
    for (int round = 0; round < 4; ++round) {
        f.select({a});
        f.select({b});
        settleLayouts();
        // The panes' column is no wider than the part of it that shows beside the scroll bar.
        const QWidget* column = f.inspector->stackedViews().front()->parentWidget();
        EXPECT_LE(column->width(), column->parentWidget()->width());
        f.select({});
        settleLayouts();
        widths.push_back(f.inspector->width());
    }
    f.inspector->setParent(nullptr); // the fixture owns it
    EXPECT_EQ(widths, std::vector<int>(4, widths.front()));
}

TEST(ZLPropertiesViewControllerTest, SelectingDoesNotMoveThePanesBesideTheInspector)
{
    // Beside the canvas in the window's splitter: the canvas's panes need a wider inspector than
    // an element's. Had the inspector narrowed again for narrower panes, every click on an element
    // would have moved the splitter, resized the canvas pane and redrawn (or, while it fills the
    // pane, zoomed) the whole canvas.
    InspectorFixture f;
    auto a = f.addElement("A", QPointF(100, 100), QSizeF(50, 50));
    auto b = f.addText("B");
    QSplitter window(Qt::Horizontal);
    auto* canvasPane = new QWidget(&window);
    window.addWidget(canvasPane);
    window.addWidget(f.inspector.get());
    window.setStretchFactor(0, 1);
    window.setSizes({800, 200}); // narrower than any panes need, as the window's first layout asks
    window.resize(1100, 600);
    window.show();
    f.select({a});
    settleLayouts();
    std::vector<int> widths{canvasPane->width()};
    for (const std::vector<std::shared_ptr<ZLElement>>& selection :
         std::vector<std::vector<std::shared_ptr<ZLElement>>>{{}, {a}, {b}, {}, {a}, {b}, {a}}) {
        f.select(selection);
        settleLayouts();
        widths.push_back(canvasPane->width());
    }
    f.inspector->setParent(nullptr); // the fixture owns it
    // Once the widest panes have been shown, the inspector keeps their width.
    EXPECT_LE(widths[1], widths[0]);
    EXPECT_EQ(std::vector<int>(widths.begin() + 1, widths.end()), std::vector<int>(widths.size() - 1, widths[1]));
}

} // namespace

namespace {

TEST(ZLPropertiesViewControllerTest, AClickOnTheBackgroundEndsEditingAndCommitsTheTypedValue)
{
    InspectorFixture f;
    auto photo = f.addElement("Photo", QPointF(100, 100), QSizeF(50, 50));
    f.inspector->show();
    QApplication::setActiveWindow(f.inspector.get());
    f.select({photo});
    ZLScrubbyTextField* field = f.inspector->opacityVC()->opacityField();
    uitest::mouseClick(field, QPoint(10, 5));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("40"));
    EXPECT_DOUBLE_EQ(photo->opacity(), 1.0);

    uitest::mouseClick(f.inspector.get(), QPoint(5, f.inspector->height() - 5));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_NEAR(photo->opacity(), 0.4, 1e-9);
}

} // namespace
