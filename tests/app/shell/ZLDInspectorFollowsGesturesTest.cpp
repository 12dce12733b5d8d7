// The inspector of a real document window shows the selected element's values as a gesture
// changes them, without the element being selected again: a scale by a corner handle on the
// canvas moves the element's centre, and so do its undo and a new anchor point.
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"
#include "app/inspector/ZLPropertiesViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLTextElement.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/app/inspector/InspectorTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct InspectedWindow : editortest::DocumentFixture {
    ZLDWindow* window = nullptr;
    std::shared_ptr<ZLElement> text;

    InspectedWindow()
    {
        undo()->disableUndoRegistration();
        auto made = ZLTextElement::create();
        made->setName(QStringLiteral("Text Element"));
        made->setString(QStringLiteral("Hello"));
        canvas()->insertSubelement(made, canvas()->subelements().size());
        made->setSize(QSizeF(200, 60));
        made->setPosition(QPointF(400, 300));
        undo()->enableUndoRegistration();
        text = made;
        window = wc->makeWindow();
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        selection()->selectElement(text);
        settle();
        tick();
        waitForInspector();
    }

    ZLPropertiesViewController* inspector() const
    {
        return dynamic_cast<ZLPropertiesViewController*>(wc->documentSplitView()->propertiesVC());
    }
    void waitForInspector() const
    {
        ASSERT_TRUE(inspector());
        EXPECT_TRUE(QTest::qWaitFor([this] { return !inspector()->refreshIsScheduled(); }, 10000));
        settle();
    }
    ZLDEditorView* canvasView() const
    {
        return dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC())->editorView();
    }
    QPoint onScreen(const QPointF& canvasPoint) const
    {
        return canvasView()->editorLayer()->convertCanvasPointToEditor(canvasPoint).toPoint();
    }
    void mouse(QEvent::Type type, const QPointF& canvasPoint) const
    {
        tick();
        const QPoint at = onScreen(canvasPoint);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, QPointF(at), canvasView()->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvasView(), &event);
    }
    // Drags the bottom-right scale handle by `by` canvas points.
    void dragBottomRightHandle(const QPointF& by) const
    {
        const QPointF corner = text->convertToCanvas(QPointF(text->size().width(), text->size().height()));
        mouse(QEvent::MouseButtonPress, corner);
        mouse(QEvent::MouseMove, corner + by / 2);
        mouse(QEvent::MouseMove, corner + by);
        mouse(QEvent::MouseButtonRelease, corner + by);
        settle();
    }

    // What the Position fields show and what they should show: the element's whole position.
    std::string shownPosition() const
    {
        const ZLPropertyPositionViewController* pane = inspector()->positionVC();
        return (pane->positionXField()->text() + u',' + pane->positionYField()->text()).toStdString();
    }
    std::string modelPosition() const
    {
        // As a field writes it: three decimals at most.
        const auto shown = [](double value) { return ZLSharedFieldValue::textOf(value, ZLSharedFieldValue::Format::floatNumber); };
        return (shown(text->position().x()) + u',' + shown(text->position().y())).toStdString();
    }
};

} // namespace

TEST(ZLDInspectorFollowsGestures, PositionFollowsACornerScaleItsUndoAndAnAnchorEdit)
{
    InspectedWindow w;
    ASSERT_EQ(w.shownPosition(), "400,300");

    // The opposite corner stays put: the centre moves by half the drag.
    w.dragBottomRightHandle(QPointF(80, 40));
    ASSERT_NE(w.modelPosition(), "400,300") << "the drag scaled the text";
    EXPECT_GT(w.text->scale().x(), 1.2);
    EXPECT_EQ(w.shownPosition(), w.modelPosition()) << "after a corner scale";

    QTest::keyClick(w.window, Qt::Key_Z, Qt::ControlModifier);
    w.settle();
    ASSERT_EQ(w.modelPosition(), "400,300");
    EXPECT_EQ(w.shownPosition(), w.modelPosition()) << "after its undo";

    // A new anchor point keeps the element in place by moving its position.
    inspectortest::type(w.inspector()->anchorVC()->anchorXField(), QStringLiteral("0"));
    ASSERT_EQ(w.modelPosition(), "300,300");
    EXPECT_EQ(w.shownPosition(), w.modelPosition()) << "after an anchor edit";
}
