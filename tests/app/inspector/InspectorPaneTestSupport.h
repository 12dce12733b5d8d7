#pragma once
// Fixtures of the inspector pane tests: a new document with a headless window controller,
// text and image elements made without undo steps, and event pumping.
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/app/shell/ShellTestSupport.h"

#include "kit/model/ZLTextElement.h"

#include <QTest>

namespace panetest {

struct PaneDocument : editortest::DocumentFixture {
    PaneDocument() { shelltest::clearSettings(); }

    std::shared_ptr<ZLTextElement> addText(const QString& name, const QString& font = QStringLiteral("Helvetica"), double size = 200,
                                           ZLTextElement::AlignmentMode alignment = ZLTextElement::AlignmentMode::left,
                                           const QString& string = QStringLiteral("Hi"))
    {
        undo()->disableUndoRegistration();
        auto text = ZLTextElement::create();
        text->setName(name);
        canvas()->insertSubelement(text, canvas()->subelements().size());
        text->setString(string);
        text->setFont(font);
        text->setFontSize(size);
        text->setAlignmentMode(alignment);
        undo()->enableUndoRegistration();
        return text;
    }
    std::shared_ptr<ZLElement> addImage(const QString& name, const QSizeF& size = QSizeF(40, 30))
    {
        return addElement(name, QPointF(100, 100), size);
    }
    void select(const std::vector<std::shared_ptr<ZLElement>>& elements) const
    {
        selection()->deselectAllElements();
        for (const auto& element : elements)
            selection()->selectElement(element);
    }
    // One undo step, after the event loop closed the step being recorded.
    void undoOnce() const
    {
        settle();
        undo()->undo();
        settle();
    }
};

} // namespace panetest
