/*
 * Drives the pane that sets an element's class type, and checks what it writes to the model, what
 * it shows and which alerts it raises. The fixture joins a document, scripted alert answers and
 * the pane. Each test selects elements, picks a category through choose() and then reads the
 * elements and the pane's controls. An empty selection stands for the canvas. Alert answers have
 * to be queued before the choice that raises the alert.
 */
#include "app/inspector/ZLDTypePropertyViewController.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"

#include "platform/foundation/UserDefaults.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The document base is built before the members, so its window controller already exists when the
// constructor hands it to the pane. The alerts are declared before the pane and so outlive it.
struct TypePaneTest : panetest::PaneDocument, ::testing::Test {
    shelltest::ScriptedAlerts alerts;
    ZLDTypePropertyViewController pane;
    TypePaneTest() { pane.setWc(wc.get()); }

    // The user picks the item at `index` from the pop-up's menu.
    void choose(int index)
    {
        pane.typeCategoryPopUpButton()->setCurrentIndex(index);
        // QComboBox emits activated only for user interaction, not for setCurrentIndex, so the
        // signal is sent by hand. Index 0 is the default type, 1 the button and 2 the custom
        // class.
        emit pane.typeCategoryPopUpButton()->activated(index);
    }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const platform::Alert& alert : alerts.shown)
            titles << alert.messageText;
        return titles;
    }
};

TEST_F(TypePaneTest, TheCustomNoteIsShownOnlyOnTheFirstCustomChoice)
{
    auto a = addImage(QStringLiteral("A"));
    select({a});
    choose(2);
    choose(0);
    // The second custom choice raises no note, because the first one has left the warning's user
    // default at false.
    choose(2);
    EXPECT_EQ(alertTitles(), QStringList {QStringLiteral("Note")});
    EXPECT_EQ(alerts.shown.front().buttons, QStringList {QStringLiteral("Ok")});
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("ShowCustomTypeWarning")));
    EXPECT_EQ(a->classType(), ZLElementClassTypeCustom);

    pane.typeNameTextField()->setText(QStringLiteral("MyView"));
    // setText does not emit editingFinished, so the end of typing has to be signalled here for the
    // name to reach the element.
    emit pane.typeNameTextField()->editingFinished();
    EXPECT_EQ(a->customClassType(), QStringLiteral("MyView"));
    choose(0);
    EXPECT_EQ(a->classType(), ZLElementClassTypeDefault);
    EXPECT_EQ(a->customClassType(), QStringLiteral("MyView")) << "the hidden name is kept";
    EXPECT_TRUE(pane.typeNameTextField()->isHidden());
}

TEST_F(TypePaneTest, ButtonReminderStopsOnceSuppressed)
{
    auto a = addImage(QStringLiteral("A"));
    select({a});
    // The first answer leaves the reminder on and the second ticks its suppression box. Three
    // choices of the button type therefore raise two alerts, and the third passes silently.
    alerts.answer(0, false);
    alerts.answer(0, true);
    for (int choice = 0; choice < 3; ++choice)
        choose(1);
    EXPECT_EQ(alertTitles(), (QStringList {QStringLiteral("Reminder"), QStringLiteral("Reminder")}));
    EXPECT_TRUE(alerts.shown.front().showsSuppressionButton);
    EXPECT_EQ(a->classType(), ZLElementClassTypeButton);
}

TEST_F(TypePaneTest, MixedCategoriesShowTheMarkAndAChoiceWritesEveryElement)
{
    auto a = addImage(QStringLiteral("A"));
    auto b = addImage(QStringLiteral("B"));
    // Written straight to the model, so that the two elements differ before the pane first shows
    // them.
    b->setClassType(ZLElementClassTypeButton);
    select({a, b});
    EXPECT_EQ(pane.typeCategoryPopUpButton()->currentText(), QStringLiteral("---"));
    EXPECT_EQ(pane.iconName(), QStringLiteral("propTypeCustomIMG"));
    EXPECT_TRUE(pane.typeNameTextField()->isHidden());
    choose(0);
    EXPECT_EQ(a->classType(), ZLElementClassTypeDefault);
    EXPECT_EQ(b->classType(), ZLElementClassTypeDefault);
    // The mark is an item of the menu only while the categories differ, and it goes once one
    // choice has made them equal.
    EXPECT_EQ(pane.typeCategoryPopUpButton()->findText(QStringLiteral("---")), -1);
    EXPECT_EQ(pane.iconName(), QStringLiteral("propTypeImageIMG"));
}

TEST_F(TypePaneTest, ButtonIsRefusedForTheCanvasAndForParents)
{
    auto group = addElement(QStringLiteral("G"), QPointF(50, 50), QSizeF(10, 10), nullptr, true);
    addElement(QStringLiteral("child"), QPointF(50, 50), QSizeF(10, 10), group);
    auto leaf = addImage(QStringLiteral("L"));
    struct Case {
        std::vector<std::shared_ptr<ZLElement>> selection;
        bool buttonAllowed;
    };
    // One parent in the selection is enough to refuse the button type for all of it, which is why
    // the leaf fails next to the group. The leaf alone comes last, since its type stays a button
    // once it has been written.
    const Case cases[] = {{{}, false}, {{group}, false}, {{leaf, group}, false}, {{leaf}, true}};
    for (const Case& c : cases) {
        select(c.selection);
        EXPECT_EQ(pane.validateButtonMenuItem(), c.buttonAllowed) << c.selection.size();
        choose(1);
        // With nothing selected the choice applies to the canvas, so that is the object to look
        // at. Otherwise the first element stands for the selection.
        const std::shared_ptr<ZLElement> subject = c.selection.empty() ? std::shared_ptr<ZLElement>(canvas()) : c.selection.front();
        EXPECT_EQ(subject->classType() == ZLElementClassTypeButton, c.buttonAllowed) << c.selection.size();
    }
}

TEST_F(TypePaneTest, HiddenForTextAndInAnimateMode)
{
    auto text = addText(QStringLiteral("T"));
    auto image = addImage(QStringLiteral("I"));
    EXPECT_TRUE(pane.shouldDisplayPropertyPane()) << "the canvas";
    // A single text element hides the pane for the whole selection, even next to an image that
    // would show it.
    select({image, text});
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    select({image});
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    selectAnimation();
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
}

} // namespace
