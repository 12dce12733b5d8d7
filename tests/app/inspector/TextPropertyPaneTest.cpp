/*
 * Checks the text pane in both directions: what its controls write to the selected text elements,
 * and what they show for the model, including marks for values that differ. Most tests make texts
 * without undo steps, select them and then use the controls through mouse and key events or by
 * calling the pane's actions. Sizes go through one field that can be typed in, stepped with arrows
 * or scrubbed, and all three keep the result between 1 and 10000. Several tables run on the same
 * elements, so a row's expected value can depend on the row before it.
 */
#include "app/inspector/TextPropertyPane.h"

#include "tests/app/inspector/InspectorPaneTestSupport.h"
#include "tests/app/inspector/InspectorTestSupport.h"

#include "app/inspector/ZLColorWell.h"
#include "app/inspector/ZLScrubbyTextField.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using Alignment = ZLTextElement::AlignmentMode;

// The pane is destroyed before the document of the base fixture, as members of a derived struct go
// first.
struct TextPaneTest : panetest::PaneDocument, ::testing::Test {
    TextPropertyPane pane;
    TextPaneTest() { pane.setDocument(document); }

    // Selects both texts, so a write through the pane has to reach the two of them and differing
    // values count as mixed.
    std::vector<std::shared_ptr<ZLTextElement>> twoTexts(const QString& fontA = QStringLiteral("Helvetica"),
                                                         const QString& fontB = QStringLiteral("Helvetica"))
    {
        auto a = addText(QStringLiteral("A"), fontA);
        auto b = addText(QStringLiteral("B"), fontB);
        select({a, b});
        return {a, b};
    }
    // Takes the first button group found under the pane and looks the button up by id, so it
    // relies on the alignment group coming first and on ids 0 to 3 following the segments.
    QAbstractButton* segment(int index) const { return pane.findChildren<QButtonGroup*>().front()->button(index); }
    void typeSize(const QString& text) { inspectortest::type(pane.textSizeField(), text); }
    void scrub(const std::vector<int>& steps) { inspectortest::scrub(pane.textSizeField(), steps); }
};

TEST_F(TextPaneTest, FontsMenuListsTheFixedTableByIndex)
{
    const QStringList& fonts = ZLTextElement::supportedFonts();
    // Asserted before the table is indexed at 54. The pop-up is addressed by index, so a changed
    // order would make an index name another font.
    ASSERT_EQ(fonts.size(), 139);
    EXPECT_EQ(fonts[54], QStringLiteral("Helvetica"));
    auto texts = twoTexts();
    ASSERT_EQ(pane.fontsPopUp()->count(), 139);
    EXPECT_EQ(pane.fontsPopUp()->itemText(54), QStringLiteral("Helvetica"));
    EXPECT_EQ(pane.fontsPopUp()->currentIndex(), 54);
    EXPECT_EQ(pane.fontsPopUp()->itemData(54, Qt::FontRole).value<QFont>().pointSize(), 12);

    pane.actionFontsPopupChanged(0);
    for (const auto& text : texts) {
        EXPECT_EQ(text->font(), fonts[0]);
    }
}

TEST_F(TextPaneTest, MixedFontsShowOneDashItemUntilTheyAgree)
{
    auto texts = twoTexts(QStringLiteral("Helvetica"), QStringLiteral("Courier"));
    // The 139 fonts plus one "---" item, which sits last at index 139 so that the indices of the
    // fonts do not move.
    ASSERT_EQ(pane.fontsPopUp()->count(), 140);
    EXPECT_EQ(pane.fontsPopUp()->currentText(), QStringLiteral("---"));
    pane.refreshInterface();
    EXPECT_EQ(pane.fontsPopUp()->count(), 140) << "never more than one \"---\"";

    // Choosing the mark itself, or an index past the table, names no font.
    for (int index : {139, 500, -1}) {
        pane.actionFontsPopupChanged(index);
        EXPECT_EQ(texts[0]->font(), QStringLiteral("Helvetica")) << index;
        EXPECT_EQ(texts[1]->font(), QStringLiteral("Courier")) << index;
    }

    // Both texts now have the same font, so the extra item goes away and the count falls from 140
    // to 139.
    pane.actionFontsPopupChanged(54);
    EXPECT_EQ(texts[1]->font(), QStringLiteral("Helvetica"));
    EXPECT_EQ(pane.fontsPopUp()->count(), 139);
    EXPECT_EQ(pane.fontsPopUp()->currentIndex(), 54);
}

TEST_F(TextPaneTest, AlignmentSegmentsWriteAndShowTheModelsModes)
{
    struct Case {
        int segment;
        Alignment written;
    };
    const Case cases[] = {{0, Alignment::left}, {1, Alignment::center}, {2, Alignment::right}, {3, Alignment::justified}};
    auto texts = twoTexts();
    for (const Case& c : cases) {
        QTest::mouseClick(segment(c.segment), Qt::LeftButton);
        for (const auto& text : texts) {
            EXPECT_EQ(text->alignmentMode(), c.written) << "segment " << c.segment;
        }
        EXPECT_EQ(pane.selectedAlignmentSegment(), c.segment);
    }
    // An index without a segment falls back to center instead of failing.
    EXPECT_EQ(TextPropertyPane::alignmentModeForSegment(7), int64_t(Alignment::center));

    undo()->disableUndoRegistration();
    texts[0]->setAlignmentMode(Alignment::left);
    texts[1]->setAlignmentMode(Alignment::center);
    undo()->enableUndoRegistration();
    EXPECT_EQ(pane.selectedAlignmentSegment(), -1) << "mixed modes select no segment";
}

TEST_F(TextPaneTest, TypedSizeIsWrittenOnlyWhenItIsANumberAndAtLeastOne)
{
    pane.show();
    struct Case {
        QString typed;
        double expected;
    };
    // The rows build on each other. "abc" and blank input leave the 48 written before them, "0"
    // and "-30" are raised to 1, and "12abc" must leave that 1: reading its leading digits would
    // give 12. "inf" is not taken as a size either.
    const Case cases[] = {
        {QStringLiteral("48"), 48},     {QStringLiteral("abc"), 48}, {QString(), 48},        {QStringLiteral("  "), 48},
        {QStringLiteral("12.9"), 12.9}, {QStringLiteral("12.90"), 12.9}, {QStringLiteral("0"), 1},    {QStringLiteral("-30"), 1}, {QStringLiteral("12abc"), 1},
        {QStringLiteral("inf"), 1},     {QStringLiteral("64"), 64},
    };
    auto texts = twoTexts();
    for (const Case& c : cases) {
        typeSize(c.typed);
        for (const auto& text : texts) {
            EXPECT_EQ(text->fontSize(), c.expected) << "typed \"" << c.typed.toStdString() << "\"";
        }
        // "12.90" comes back as "12.9" and a rejected entry is replaced, since the field is filled
        // from the stored size and not from what was typed.
        EXPECT_EQ(pane.textSizeField()->text(), QString::number(c.expected)) << "the field shows the model again";
    }
}

TEST_F(TextPaneTest, AScrubIsOneUndoStepAndNeverGoesBelowOne)
{
    auto text = addText(QStringLiteral("T"), QStringLiteral("Helvetica"), 200);
    select({text});
    pane.show();
    settle();
    // Three drag events of one gesture: 200 + 3 + 4 - 2 = 205.
    scrub({3, 4, -2});
    // The grouping ends with the mouse release; left on, later changes would join the drag's undo
    // step.
    EXPECT_FALSE(pane.groupingScrubbyUndos());
    EXPECT_DOUBLE_EQ(text->fontSize(), 205);
    // Deltas arrive with fractions too; the field shows the size with its decimals.
    pane.scrubbyTextFieldDidScrubWithDelta(pane.textSizeField(), -1.5f);
    EXPECT_EQ(pane.textSizeField()->text(), QStringLiteral("203.5"));
    // The first undo takes back the fractional scrub, 203.5 to 205, and the second the whole drag,
    // 205 to 200. With one step per drag event the second undo would stop at 207.
    undoOnce();
    undoOnce();
    EXPECT_DOUBLE_EQ(text->fontSize(), 200) << "the drag was one step";

    // 200 - 100 - 150 would be -50, so the size stops at 1.
    scrub({-100, -150});
    EXPECT_DOUBLE_EQ(text->fontSize(), 1);
}

TEST_F(TextPaneTest, TypedSteppedAndScrubbedSizesStopAtTenThousandPoints)
{
    // A larger size is more than the font engines measure correctly (and more than any canvas
    // holds); a size stored larger stays as it is until the field writes one.
    auto text = addText(QStringLiteral("T"), QStringLiteral("Helvetica"), 1e9);
    select({text});
    pane.show();
    settle();
    // Selecting and showing the text must not write the limited size back to the model.
    EXPECT_DOUBLE_EQ(text->fontSize(), 1e9);
    struct Case {
        QString typed;
        double expected;
    };
    // 9999 passes unchanged, just under the limit. 2147483647 is the largest 32-bit signed integer
    // and the last value is far beyond it, so the limit has to apply before any narrowing to int.
    const Case cases[] = {{QStringLiteral("10001"), 10000}, {QStringLiteral("9999"), 9999},
                          {QStringLiteral("2147483647"), 10000}, {QStringLiteral("99999999999999"), 10000}};
    for (const Case& c : cases) {
        typeSize(c.typed);
        EXPECT_EQ(text->fontSize(), c.expected) << "typed \"" << c.typed.toStdString() << "\"";
    }
    pane.textSizeField()->selectText();
    // Shift with an arrow steps by 10, so this would reach 10010 without the limit.
    QTest::keyClick(pane.textSizeField(), Qt::Key_Up, Qt::ShiftModifier);
    settle();
    EXPECT_DOUBLE_EQ(text->fontSize(), 10000) << "a step up from the largest";
    scrub({40, 60});
    EXPECT_DOUBLE_EQ(text->fontSize(), 10000) << "a scrub up from the largest";
    EXPECT_EQ(pane.textSizeField()->text(), QStringLiteral("10000"));
}

TEST_F(TextPaneTest, EachArrowStepsEverySelectedSizeInOneUndoStep)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    // The steps add up from 20: an arrow alone moves by 1 and with Shift by 10, giving 21, 31, 30,
    // 20, 10. The last step would reach 0 and stops at 1.
    const Case cases[] = {{Qt::Key_Up, Qt::NoModifier, 21}, {Qt::Key_Up, Qt::ShiftModifier, 31},
                          {Qt::Key_Down, Qt::NoModifier, 30}, {Qt::Key_Down, Qt::ShiftModifier, 20},
                          {Qt::Key_Down, Qt::ShiftModifier, 10}, {Qt::Key_Down, Qt::ShiftModifier, 1}};
    auto texts = twoTexts();
    for (const auto& text : texts)
        text->setFontSize(20);
    pane.show();
    // Closes the undo step of the sizes just set, so that it does not merge with the first arrow
    // step.
    settle();
    pane.textSizeField()->selectText();
    for (const Case& c : cases) {
        QTest::keyClick(pane.textSizeField(), c.key, c.modifiers);
        // Lets the event loop close the step after each key; otherwise several arrows could end up
        // in one undo step.
        settle();
        for (const auto& text : texts) {
            EXPECT_DOUBLE_EQ(text->fontSize(), c.expected);
        }
    }
    // Takes back the last arrow alone, for both texts: 1 returns to 10, not to 20.
    undoOnce();
    EXPECT_DOUBLE_EQ(texts[0]->fontSize(), 10);
    EXPECT_DOUBLE_EQ(texts[1]->fontSize(), 10);
}

TEST_F(TextPaneTest, MixedValuesShowTheirMarks)
{
    auto a = addText(QStringLiteral("A"), QStringLiteral("Helvetica"), 24, Alignment::left, QStringLiteral("one"));
    // Half a point apart, so a comparison of rounded sizes could wrongly treat the two as equal.
    auto b = addText(QStringLiteral("B"), QStringLiteral("Helvetica"), 24.5, Alignment::left, QStringLiteral("two"));
    undo()->disableUndoRegistration();
    b->setForegroundColor(platform::Color {1, 0, 0, 1});
    undo()->enableUndoRegistration();
    select({a, b});
    EXPECT_EQ(pane.textSizeField()->text(), QString());
    EXPECT_EQ(pane.textView()->toPlainText(), QString());
    // A fully transparent color is the mark for mixed colors; the size and the string use empty
    // text.
    EXPECT_EQ(pane.foregroundColorWell()->color().alpha(), 0);

    select({a});
    EXPECT_EQ(pane.textSizeField()->text(), QStringLiteral("24"));
    EXPECT_EQ(pane.textView()->toPlainText(), QStringLiteral("one"));
    EXPECT_EQ(pane.foregroundColorWell()->color(), QColor(Qt::black));
}

TEST_F(TextPaneTest, TypingWritesTheWholeStringToEverySelectedText)
{
    auto a = addText(QStringLiteral("A"), QStringLiteral("Helvetica"), 24, Alignment::left, QStringLiteral("one"));
    auto b = addText(QStringLiteral("B"), QStringLiteral("Helvetica"), 24, Alignment::left, QStringLiteral("two"));
    select({a, b});
    pane.show();
    pane.textView()->setFocus();
    // The strings differ, so the editor starts empty and what is typed replaces both strings
    // instead of being inserted into them.
    QTest::keyClicks(pane.textView(), QStringLiteral("ok"));
    EXPECT_EQ(a->string(), QStringLiteral("ok"));
    EXPECT_EQ(b->string(), QStringLiteral("ok"));
    // Each key writes to the model while the editor is in use. A refresh that put the cursor back
    // to 0 after the first key would turn "ok" into "ko".
    EXPECT_EQ(pane.textView()->textCursor().position(), 2);

    pane.foregroundColorWell()->chooseColor(QColor::fromRgbF(0, 0, 1, 0.5));
    EXPECT_EQ(a->foregroundColor(), platform::Color::fromQColor(QColor::fromRgbF(0, 0, 1, 0.5)));
    EXPECT_EQ(b->foregroundColor(), a->foregroundColor());
}

TEST_F(TextPaneTest, EveryParagraphOfTheTextFieldKeepsItsGlyphsBetweenPaints)
{
    // Else each blink of the insertion point shapes the paragraph it is in again.
    const auto everyParagraphKeepsItsGlyphs = [this] {
        // The cache flag belongs to the layout of a single block, so a new or replaced paragraph
        // needs it set again; one block without it fails the check.
        const QTextDocument& document = *pane.textView()->document();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (!block.layout()->cacheEnabled())
                return false;
        }
        return true;
    };
    QString line;
    // The phrase has 44 characters, so the loop stops after 455 rounds with 20020 characters in a
    // single long paragraph.
    while (line.size() < 20000)
        line += QStringLiteral("breaking news: markets closed higher today. ");
    auto a = addText(QStringLiteral("A"), QStringLiteral("Helvetica"), 24, Alignment::left, line);
    select({a});
    pane.show();
    ASSERT_EQ(pane.textView()->toPlainText(), line);
    EXPECT_TRUE(everyParagraphKeepsItsGlyphs()) << "shown from the model";
    pane.textView()->setFocus();
    QTest::keyClicks(pane.textView(), QStringLiteral("end"));
    // Splits the paragraph in two, which creates a block that did not exist when the text was
    // first shown.
    QTest::keyClick(pane.textView(), Qt::Key_Return);
    QTest::keyClicks(pane.textView(), QStringLiteral("next"));
    EXPECT_EQ(pane.textView()->document()->blockCount(), 2);
    EXPECT_TRUE(everyParagraphKeepsItsGlyphs()) << "typed, a paragraph added";
    // Changes the model directly, so the refresh has to rebuild the editor's text as three blocks.
    a->setString(QStringLiteral("one\ntwo\nthree"));
    pane.refreshInterface();
    EXPECT_EQ(pane.textView()->document()->blockCount(), 3);
    EXPECT_TRUE(everyParagraphKeepsItsGlyphs()) << "another text shown from the model";
}

TEST_F(TextPaneTest, ShownOnlyForTextSelectionsInSetupModeAndWritesNothingOtherwise)
{
    auto text = addText(QStringLiteral("T"));
    auto image = addImage(QStringLiteral("I"));
    EXPECT_FALSE(pane.shouldDisplayPropertyPane()) << "nothing selected";
    select({text});
    EXPECT_TRUE(pane.shouldDisplayPropertyPane());
    select({text, image});
    EXPECT_FALSE(pane.shouldDisplayPropertyPane());
    // The actions are called although the pane should not be shown. They must check the selection
    // themselves, or the text in the mixed selection would change.
    pane.actionFontsPopupChanged(0);
    pane.actionAlignmentModeChanged(3);
    typeSize(QStringLiteral("10"));
    EXPECT_EQ(text->font(), QStringLiteral("Helvetica"));
    EXPECT_EQ(text->alignmentMode(), Alignment::left);
    EXPECT_EQ(text->fontSize(), 200);

    select({text});
    // The same text stays selected, so the mode alone decides that the pane hides.
    selectAnimation();
    EXPECT_FALSE(pane.shouldDisplayPropertyPane()) << "animate mode";
}

} // namespace
