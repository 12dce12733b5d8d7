#pragma once
// Fixtures of the canvas editor and outline tests: a new document with its window controller
// made headless, the canvas pane shown offscreen at a fixed size, elements placed by their
// centre, and mouse gestures sent to the real editor view at canvas points.
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/ui/support/ZLElementPasteboard.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/UndoManager.h"

#include <QApplication>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace editortest {

// Drag data holding `element` in the element pasteboard form.
inline void putElement(QMimeData& data, const ZLElement& element)
{
    data.setData(ZLElementPasteboard::elementType(), ZLElementPasteboard::pasteboardPropertyList(element));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct DocumentFixture {
    std::shared_ptr<ZLDocument> document = ZLDocument::createWithType(QStringLiteral("package"));
    std::unique_ptr<ZLDWindowController> wc = std::make_unique<ZLDWindowController>(document);

    DocumentFixture() { ZLAppPreferences::setShowsGuidelines(true); }
    ~DocumentFixture()
    {
        wc.reset();
        document->close();
    }

    std::shared_ptr<ZLProject> project() const { return document->project(); }
    std::shared_ptr<ZLCanvasElement> canvas() const { return document->project()->canvas(); }
    std::shared_ptr<ZLElementSelectionManager> selection() const { return document->selectionManager(); }
    std::shared_ptr<platform::UndoManager> undo() const { return document->project()->undoManager(); }
    std::size_t undoSteps() const { return undo()->undoStackSummary().size(); }
    // Closes any group the event loop would close at the end of this turn.
    void settle() const { QCoreApplication::processEvents(); }
    void tick() const { document->layerController()->displayLinkCall(); }

    // An image element showing an opaque picture of `size`, centred at `centre` (a group with
    // `group`); made without an undo step.
    std::shared_ptr<ZLElement> addElement(const QString& name, const QPointF& centre, const QSizeF& size,
                                          const std::shared_ptr<ZLElement>& parent = nullptr, bool group = false)
    {
        undo()->disableUndoRegistration();
        std::shared_ptr<ZLElement> element;
        if (group) {
            element = ZLGroupElement::create();
        } else {
            QImage picture(std::max(1, int(size.width())), std::max(1, int(size.height())), QImage::Format_ARGB32);
            picture.fill(Qt::darkCyan);
            auto set = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
            project()->imageSetManager()->addImageSet(set);
            auto image = ZLImageElement::create();
            image->setImageIdentifier(set->identifier());
            element = image;
        }
        element->setName(name);
        const std::shared_ptr<ZLElement> into = parent ? parent : std::static_pointer_cast<ZLElement>(canvas());
        into->insertSubelement(element, into->subelements().size());
        element->setSize(size);
        element->setPosition(centre);
        undo()->enableUndoRegistration();
        tick();
        return element;
    }

    // The document's window, shown at `size` and made the active window.
    ZLDWindow* showWindow(const QSize& size = QSize(1400, 900)) const
    {
        ZLDWindow* window = wc->makeWindow();
        window->resize(size);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    void selectAnimation()
    {
        auto animation = ZLAnimation::create();
        animation->setName(QStringLiteral("Walk"));
        project()->animationsManager()->addAnimation(animation);
        project()->animationsManager()->setSelectedAnimation(animation);
        tick();
    }
};

struct CanvasFixture : DocumentFixture {
    std::unique_ptr<ZLDEditorViewController> pane;
    ZLDEditorView* view = nullptr;

    explicit CanvasFixture(const QSizeF& canvasSize = QSizeF(1000, 800), double zoom = 1.0)
    {
        undo()->disableUndoRegistration();
        canvas()->setSize(canvasSize);
        undo()->enableUndoRegistration();
        project()->preferences()->setIsNewProject(false);
        project()->preferences()->setCanvasZoomLevel(zoom);
        pane = std::make_unique<ZLDEditorViewController>();
        pane->resize(600, 400);
        pane->setWc(wc.get());
        pane->show();
        view = pane->editorView();
        view->frameChanged();
        settle();
        tick();
    }

    QPoint at(const QPointF& canvasPoint) const
    {
        return view->editorLayer()->convertCanvasPointToEditor(canvasPoint).toPoint();
    }
    // Mouse events go straight to the view (QTest's window-level delivery would drop points that
    // lie outside the scroll area's viewport).
    void send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, modifiers);
        QApplication::sendEvent(view, &event);
    }
    void press(const QPointF& canvasPoint, Qt::KeyboardModifiers modifiers = {})
    {
        tick();
        send(QEvent::MouseButtonPress, at(canvasPoint), Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    // A display-link tick comes before each move, as it does while the user drags.
    void move(const QPointF& canvasPoint, Qt::KeyboardModifiers modifiers = {})
    {
        tick();
        send(QEvent::MouseMove, at(canvasPoint), Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(const QPointF& canvasPoint, Qt::KeyboardModifiers modifiers = {})
    {
        send(QEvent::MouseButtonRelease, at(canvasPoint), Qt::LeftButton, Qt::NoButton, modifiers);
        settle();
    }
    // A whole gesture from `from` through `steps` points.
    void drag(const QPointF& from, const std::vector<QPointF>& steps, Qt::KeyboardModifiers modifiers = {})
    {
        press(from, modifiers);
        for (const QPointF& p : steps)
            move(p, modifiers);
        release(steps.empty() ? from : steps.back(), modifiers);
    }
    // What the window shows of the view's visible part, from the window's image; the rectangle
    // shown, in the view's coordinates, in `visible`.
    QImage shownView(QRect* visible = nullptr) const
    {
        QWidget* window = pane->window();
        const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QRect part = view->visibleRegion().boundingRect();
        if (visible)
            *visible = part;
        const double ratio = shown.devicePixelRatio();
        QImage image = shown.copy(QRect(view->mapTo(window, part.topLeft()) * ratio, part.size() * ratio));
        image.setDevicePixelRatio(ratio);
        return image;
    }
    QPoint scroll() const
    {
        return QPoint(pane->scrollView()->horizontalScrollBar()->value(), pane->scrollView()->verticalScrollBar()->value());
    }
};

} // namespace editortest
