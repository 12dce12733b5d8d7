#pragma once
// Fixtures of the inspector tests: a new document with its headless window controller and the
// inspector bound to it, elements made without undo steps, and field gestures sent as real
// mouse and key events.
#include "app/inspector/ZLPropertiesViewController.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "kit/model/ZLTextElement.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/app/ui/UiTestEvents.h"

#include <QKeyEvent>

namespace inspectortest {

struct InspectorFixture : editortest::DocumentFixture {
    std::unique_ptr<ZLPropertiesViewController> inspector = std::make_unique<ZLPropertiesViewController>();

    InspectorFixture()
    {
        inspector->resize(260, 600);
        inspector->setWc(wc.get());
    }
    ~InspectorFixture()
    {
        inspector.reset();
    }

    std::shared_ptr<ZLElement> addText(const QString& name)
    {
        undo()->disableUndoRegistration();
        auto text = ZLTextElement::create();
        text->setName(name);
        canvas()->insertSubelement(text, canvas()->subelements().size());
        undo()->enableUndoRegistration();
        return text;
    }
    // Selects and lets the inspector's delayed rebuild run.
    void select(const std::vector<std::shared_ptr<ZLElement>>& elements)
    {
        selection()->selectElements(elements);
        waitForRebuild();
    }
    // Waits for the scheduled rebuild itself (a loaded machine may run the timer late), then
    // lets the layout requests it posted run.
    void waitForRebuild() const
    {
        QTest::qWait(ZLPropertiesViewController::kSelectionRefreshDelayMS);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !inspector->refreshIsScheduled(); }, 10000));
        QCoreApplication::processEvents();
    }
};

// A scrub of one drag event per step, each moving the mouse by that many pixels.
inline void scrub(ZLScrubbyTextField* field, const std::vector<int>& steps)
{
    QPoint at(10, 5);
    uitest::mousePress(field, at);
    for (int step : steps) {
        at.rx() += step;
        uitest::sendMouse(field, QEvent::MouseMove, at);
    }
    uitest::mouseRelease(field, at);
    QCoreApplication::processEvents();
}

// Types `text` into the field as a user would (click, replace, Return).
inline void type(ZLScrubbyTextField* field, const QString& text)
{
    uitest::mouseClick(field, QPoint(10, 5));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
}

inline void key(ZLScrubbyTextField* field, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(field, key, modifiers);
    QCoreApplication::processEvents();
}

// A held key: a press, `repeats` auto-repeated release and press pairs, then the release.
inline void holdKey(ZLScrubbyTextField* field, Qt::Key key, int repeats, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(field, &press);
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), true);
        QApplication::sendEvent(field, &up);
        QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(field, &down);
        QCoreApplication::processEvents();
    }
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(field, &release);
    QCoreApplication::processEvents();
}

} // namespace inspectortest
