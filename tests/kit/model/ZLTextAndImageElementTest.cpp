/*
 * Exercises text and image elements through their setters and compares four traces of an edit: the
 * stored value with its size, the listener's event list, the view layer's dirty flag and the undo
 * stack. Most tests add an element to a fixture project, wipe what the setup left in those traces,
 * make one edit and then read them. Without that wipe, an event or an undo step of the setup would
 * pass for one of the edit. Elements created outside a project serve as the contrast, as they
 * store values but take no size from a font or an image set. The archive tests write an element to
 * memory, read it back, and also read an empty archive to pin the defaults.
 */
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/graphics/FontTable.h"

#include <gtest/gtest.h>

#include <limits>

using namespace modeltest;
using Mode = ZLTextElement::AlignmentMode;

namespace {

// The expected size comes from the font table, so the tests hold whichever font file is installed.
// A failed lookup gives (-1, -1), which can't be mistaken for the (0, 0) of an unmeasured text and
// fails a check for a width above zero.
QSizeF measured(const QString& text, const QString& font, double size)
{
    const std::optional<platform::Font> f = platform::FontTable::lookup(font, size);
    return f ? f->measureSingleLine(text) : QSizeF(-1, -1);
}

// Undo steps close with the event-loop turn, as in the application.
struct EventGroupedFixture : ProjectFixture {
    // With grouping by event, the edits made before endTurn() join into one undo step. A test that
    // skips endTurn() between setup and edit would undo both together.
    EventGroupedFixture() { undo().setGroupsByEvent(true); }
    void endTurn() { testsupport::pumpEvents(); }
};

// ---------------------------------------------------------------------------------------------
// Text

TEST(ZLTextElementTest, NewTextDefaults)
{
    auto text = ZLTextElement::create();
    EXPECT_EQ(text->string(), std::nullopt);
    EXPECT_EQ(text->font(), QStringLiteral("Helvetica"));
    EXPECT_EQ(text->fontSize(), 200.0);
    EXPECT_EQ(text->foregroundColor(), platform::Color::black());
    EXPECT_EQ(text->alignmentMode(), Mode::left);
    EXPECT_EQ(text->size(), QSizeF(0, 0));
}

TEST(ZLTextElementTest, SettingTheStringPostsMeasuresAndUndoesAsOneStep)
{
    EventGroupedFixture fx;
    auto text = fx.add(ZLTextElement::create(), QStringLiteral("T"));
    // Closes the step that added the element, so the undo below takes back the string and leaves
    // the element in the project.
    fx.endTurn();
    fx.listener->events.clear();
    text->viewLayer()->setDirty(false);

    const QSizeF expected = measured(QStringLiteral("Hi"), QStringLiteral("Helvetica"), 200);
    ASSERT_GT(expected.width(), 0) << "a font for Helvetica must be installed";
    text->setString(QStringLiteral("Hi"));
    EXPECT_EQ(text->size(), expected);
    // The string is posted before the size that follows from it. An image element posts in the
    // opposite order, size first, so the order here can't be carried over to it.
    EXPECT_EQ(fx.listener->events, (QStringList{QStringLiteral("textString T"), QStringLiteral("size T")}));
    EXPECT_TRUE(text->viewLayer()->dirty());
    fx.endTurn();

    fx.undo().undo();
    EXPECT_EQ(text->string(), std::nullopt);
    EXPECT_EQ(text->size(), QSizeF(0, 0));
    fx.undo().redo();
    EXPECT_EQ(text->string(), QStringLiteral("Hi"));
    EXPECT_EQ(text->size(), expected);
}

// The font size starts at the default 200, is halved to 100, and then the font is changed. Colour
// and alignment are set in between, when any change of size could come from them alone.
TEST(ZLTextElementTest, OnlyStringFontAndSizeResizeTheElement)
{
    ProjectFixture fx;
    auto text = fx.add(ZLTextElement::create(), QStringLiteral("T"));
    text->setString(QStringLiteral("Zaltro"));
    const QSizeF large = text->size();
    text->setFontSize(100);
    // Glyph metrics need not scale exactly with the font size, so half the extent is accepted
    // within a tenth of the large one: for a width of 500 that is 250, give or take 50.
    EXPECT_NEAR(text->size().width(), large.width() / 2, large.width() * 0.1);
    EXPECT_NEAR(text->size().height(), large.height() / 2, large.height() * 0.1);

    const QSizeF before = text->size();
    text->setForegroundColor(platform::Color{1, 0, 0, 1});
    text->setAlignmentMode(Mode::center);
    EXPECT_EQ(text->size(), before);

    text->setFont(QStringLiteral("Courier"));
    // The font size is still 100 here, so the expected value is measured at 100 and not at the
    // default.
    EXPECT_EQ(text->size(), measured(QStringLiteral("Zaltro"), QStringLiteral("Courier"), 100));
}

// A text the user broke into lines is as wide as its widest line and a line height per line tall:
// no line of it falls outside the element.
TEST(ZLTextElementTest, TextOfSeveralLinesIsMeasuredLineByLine)
{
    ProjectFixture fx;
    auto text = fx.add(ZLTextElement::create(), QStringLiteral("T"));
    text->setFontSize(40);
    const QSizeF oneLine = measured(QStringLiteral("A longer line"), QStringLiteral("Helvetica"), 40);
    // The rows cover the separators \n, \r\n, \r, U+2028 and U+2029. \r\n counts as one break,
    // \r\r as two with an empty line between them, and a trailing \n opens one more line, so "A
    // longer line\n" is two lines tall.
    const struct {
        const char* string;
        int lines;
    } cases[] = {{"Short\nA longer line", 2}, {"A longer line\r\nShort", 2}, {"A longer line\r\rx", 3},
                 {"A longer line\u2028x\u2029y", 3}, {"A longer line\n", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.string);
        // The literals hold U+2028 and U+2029 as several bytes of UTF-8; read as Latin-1, they
        // would become ordinary characters and break no line.
        text->setString(QString::fromUtf8(c.string));
        EXPECT_NEAR(text->size().width(), oneLine.width(), 0.01);
        EXPECT_NEAR(text->size().height(), oneLine.height() * c.lines, 0.01);
    }
}

// Text setters don't compare with the stored value, unlike the image identifier, whose repeated
// assignment is ignored. A caller that wants no undo step for an unchanged value has to compare
// first.
TEST(ZLTextElementTest, EveryAssignmentPostsAndRegistersEvenWithTheSameValue)
{
    struct Case {
        const char* label;
        std::function<void(ZLTextElement&)> assign;
        const char* callback;
    };
    const std::vector<Case> cases = {
        {"string", [](ZLTextElement& t) { t.setString(t.string()); }, "textString T"},
        {"font", [](ZLTextElement& t) { t.setFont(t.font()); }, "textFont T"},
        {"font size", [](ZLTextElement& t) { t.setFontSize(t.fontSize()); }, "textFontSize T"},
        {"colour", [](ZLTextElement& t) { t.setForegroundColor(t.foregroundColor()); }, "textColor T"},
        {"alignment", [](ZLTextElement& t) { t.setAlignmentMode(t.alignmentMode()); }, "textAlignment T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new project for each row keeps the events and undo steps of one property out of the
        // check of the next.
        ProjectFixture fx;
        auto text = fx.add(ZLTextElement::create(), QStringLiteral("T"));
        text->setString(QStringLiteral("Same"));
        // Emptying the stack makes canUndo() below prove that the assignment itself registered a
        // step.
        fx.undo().removeAllActions();
        fx.listener->events.clear();
        text->viewLayer()->setDirty(false);

        const QSizeF before = text->size();
        c.assign(*text);
        EXPECT_EQ(text->size(), before);
        EXPECT_EQ(text->string(), QStringLiteral("Same"));
        // The list holds the property's own event and no "size T", because the text measures the
        // same as before.
        EXPECT_EQ(fx.listener->events, QStringList{QString::fromLatin1(c.callback)});
        EXPECT_TRUE(text->viewLayer()->dirty());
        EXPECT_TRUE(fx.undo().canUndo());
    }
}

// Measuring depends on belonging to a project: the string, size and font are stored, yet the
// element keeps the size (0, 0) it was created with.
TEST(ZLTextElementTest, WithoutAProjectAssignmentsOnlyStore)
{
    auto text = ZLTextElement::create();
    text->setString(QStringLiteral("Hi"));
    text->setFontSize(50);
    text->setFont(QStringLiteral("Courier"));
    EXPECT_EQ(text->string(), QStringLiteral("Hi"));
    EXPECT_EQ(text->size(), QSizeF(0, 0));
}

TEST(ZLTextElementTest, AnUnknownFontIsStoredButNotMeasured)
{
    ProjectFixture fx;
    auto text = fx.add(ZLTextElement::create(), QStringLiteral("T"));
    text->setString(QStringLiteral("Hi"));
    // This is the size of "Hi" in the default font. It has to survive the unknown font, since
    // there is nothing to measure with.
    const QSizeF before = text->size();
    text->setFont(QStringLiteral("NoSuchFont-Regular"));
    EXPECT_EQ(text->font(), QStringLiteral("NoSuchFont-Regular"));
    EXPECT_EQ(text->size(), before);
}

TEST(ZLTextElementTest, NonFiniteSizesAndColoursAreRefused)
{
    ProjectFixture fx;
    auto text = fx.add(ZLTextElement::create(), QStringLiteral("T"));
    fx.undo().removeAllActions();
    fx.listener->events.clear();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A refused value leaves no trace: the default stays, no event is posted and no undo step
    // appears.
    text->setFontSize(nan);
    text->setFontSize(inf);
    // The bad component is first in one colour and third in the next, so a check that looks at the
    // first component alone would fail here.
    text->setForegroundColor(platform::Color{nan, 0, 0, 1});
    text->setForegroundColor(platform::Color{0, 0, -inf, 1});
    EXPECT_EQ(text->fontSize(), 200.0);
    EXPECT_EQ(text->foregroundColor(), platform::Color::black());
    EXPECT_TRUE(fx.listener->events.isEmpty());
    EXPECT_FALSE(fx.undo().canUndo());
}

TEST(ZLTextElementTest, AlignmentModesAndTheirLayerNames)
{
    // Raw values run from 0 to 3. The neighbours on both sides, 4 and -1, give no mode, so a
    // caller has to handle the empty optional before using the result.
    EXPECT_EQ(ZLTextElement::alignmentModeFromRawValue(4), std::nullopt);
    EXPECT_EQ(ZLTextElement::alignmentModeFromRawValue(-1), std::nullopt);
    for (int64_t raw = 0; raw <= 3; ++raw) {
        const Mode mode = *ZLTextElement::alignmentModeFromRawValue(raw);
        EXPECT_EQ(int64_t(mode), raw);
        // The name of each mode must lead back to the same mode, as the archive stores the name
        // and not the number.
        EXPECT_EQ(ZLTextElement::alignmentModeFromCAAlignmentMode(ZLTextElement::caAlignmentMode(mode)), mode);
    }
    EXPECT_EQ(ZLTextElement::caAlignmentMode(Mode::center), kCAAlignmentCenter);
    // The fallbacks differ by direction: a mode outside the enumeration gets the name for left,
    // while an unrecognised name such as "natural" becomes justified.
    EXPECT_EQ(ZLTextElement::caAlignmentMode(Mode(9)), kCAAlignmentLeft);
    EXPECT_EQ(ZLTextElement::alignmentModeFromCAAlignmentMode(QString()), Mode::justified);
    EXPECT_EQ(ZLTextElement::alignmentModeFromCAAlignmentMode(QStringLiteral("natural")), Mode::justified);
}

TEST(ZLTextElementTest, SupportedFontsAreTheFixedSortedList)
{
    const QStringList& fonts = ZLTextElement::supportedFonts();
    EXPECT_EQ(fonts.size(), 139);
    EXPECT_EQ(fonts.first(), QStringLiteral("AppleSDGothicNeo-Bold"));
    EXPECT_EQ(fonts.last(), QStringLiteral("ZapfDingbatsITC"));
    EXPECT_TRUE(fonts.contains(QStringLiteral("Helvetica")));
    // Compares addresses and not contents: both calls must return the same list, not one built for
    // each call.
    EXPECT_EQ(&fonts, &ZLTextElement::supportedFonts());
}

TEST(ZLTextElementTest, ArchiveRoundTripAndDefaults)
{
    auto text = ZLTextElement::create();
    text->setString(QStringLiteral("Hello"));
    text->setFont(QStringLiteral("Courier-Bold"));
    text->setFontSize(42.5);
    text->setForegroundColor(platform::Color{1, 0, 0, 0.5});
    text->setAlignmentMode(Mode::right);
    text->setSize(QSizeF(7, 8));
    platform::MemoryKeyedArchive archive;
    text->encodeWithCoder(archive);
    // The archive holds the layer's name for the alignment, so reading goes through the conversion
    // from names.
    EXPECT_EQ(archive.decodeString(QStringLiteral("alignmentMode")), kCAAlignmentRight);
    EXPECT_EQ(archive.decodeDouble(QStringLiteral("foregroundColor_alphaComponent")), 0.5);

    auto read = ZLTextElement::createWithCoder(archive);
    EXPECT_EQ(read->string(), QStringLiteral("Hello"));
    EXPECT_EQ(read->font(), QStringLiteral("Courier-Bold"));
    EXPECT_EQ(read->fontSize(), 42.5);
    EXPECT_EQ(read->foregroundColor(), (platform::Color{1, 0, 0, 0.5}));
    EXPECT_EQ(read->alignmentMode(), Mode::right);

    const platform::MemoryKeyedArchive empty;
    // A missing alignment gives left, whereas an unrecognised name converts to justified, so the
    // reader has to tell an absent key from an unknown value.
    auto defaults = ZLTextElement::createWithCoder(empty);
    EXPECT_EQ(defaults->string(), std::nullopt);
    EXPECT_EQ(defaults->font(), QStringLiteral("Helvetica"));
    EXPECT_EQ(defaults->fontSize(), 200.0);
    EXPECT_EQ(defaults->foregroundColor(), platform::Color::black());
    EXPECT_EQ(defaults->alignmentMode(), Mode::left);
}

// ---------------------------------------------------------------------------------------------
// Image

struct ImageFixture : EventGroupedFixture {
    // 400 by 300 pixels at scale x2 make 200 by 150 points, the size the tests expect an element
    // to take from this set.
    std::shared_ptr<ImageSet> set2x = std::make_shared<ImageSet>(QImage(400, 300, QImage::Format_ARGB32),
                                                                 ImageSet::Scale::x2, ImageSet::Format::png);
    std::shared_ptr<ZLImageElement> image;

    // The image starts at 10 by 10 so that a size taken from a set can be told from the old one.
    // endTurn() closes the setup as steps of its own, which stay on the undo stack; a test that
    // asks canUndo() has to empty it first.
    ImageFixture()
    {
        project->imageSetManager()->addImageSet(set2x);
        image = add(ZLImageElement::create(), QStringLiteral("I"));
        image->setSize(QSizeF(10, 10));
        endTurn();
        listener->events.clear();
        image->viewLayer()->setDirty(false);
    }
};

TEST(ZLImageElementTest, NewImageNamesNoSet)
{
    auto image = ZLImageElement::create();
    EXPECT_EQ(image->imageIdentifier(), QString());
    EXPECT_EQ(image->imageSet(), nullptr);
    image->setImageIdentifier(QStringLiteral("X"));
    // Without a project there is no library to search, so the identifier is stored but leads to no
    // set and no size.
    EXPECT_EQ(image->imageSet(), nullptr) << "no project";
    EXPECT_EQ(image->size(), QSizeF(0, 0));
}

TEST(ZLImageElementTest, ChoosingASetTakesItsSizeInPointsAndUndoesAsOneStep)
{
    ImageFixture fx;
    fx.image->setImageIdentifier(fx.set2x->identifier());
    EXPECT_EQ(fx.image->size(), QSizeF(200, 150));
    EXPECT_EQ(fx.image->imageSet(), fx.set2x);
    EXPECT_TRUE(fx.image->viewLayer()->dirty());
    // The size goes out before the name, so a listener that reacts to "imageName I" already finds
    // the new size.
    EXPECT_EQ(fx.listener->events, (QStringList{QStringLiteral("size I"), QStringLiteral("imageName I")}));
    fx.endTurn();

    fx.undo().undo();
    EXPECT_EQ(fx.image->imageIdentifier(), QString());
    EXPECT_EQ(fx.image->size(), QSizeF(10, 10));
    fx.undo().redo();
    EXPECT_EQ(fx.image->imageIdentifier(), fx.set2x->identifier());
    EXPECT_EQ(fx.image->size(), QSizeF(200, 150));
}

TEST(ZLImageElementTest, RedoGivesBackTheSizeTheChoiceLeftWhateverTheLibraryHoldsSince)
{
    // An image Replace points the elements at the new set before the library holds it, so they
    // keep their size; the set arrives afterwards. Undo and redo must not take its size then.
    ImageFixture fx;
    fx.image->setImageIdentifier(fx.set2x->identifier());
    // A size set by hand, different from the 200 by 150 of the set. Both edits fall in one turn
    // and form one step, apart from the replacement that follows.
    fx.image->setSize(QSizeF(66.6, 49.95));
    fx.endTurn();
    const QString old = fx.set2x->identifier();
    auto replacement = std::make_shared<ImageSet>(QImage(1024, 768, QImage::Format_ARGB32), ImageSet::Scale::x1,
                                                  ImageSet::Format::png);

    fx.project->imageSetManager()->deleteImageSet(fx.set2x->name());
    // The library holds no set of this identifier yet, so the element keeps 66.6 by 49.95.
    // Swapping this line with the next would make it take 1024 by 768.
    fx.image->setImageIdentifier(replacement->identifier());
    fx.project->imageSetManager()->addImageSet(replacement);
    fx.endTurn();
    EXPECT_EQ(fx.image->size(), QSizeF(66.6, 49.95));

    // Neither direction may ask the library again: undo would then risk 200 by 150, and redo would
    // find the new set and take 1024 by 768.
    fx.undo().undo();
    EXPECT_EQ(fx.image->imageIdentifier(), old);
    EXPECT_EQ(fx.image->size(), QSizeF(66.6, 49.95));
    fx.undo().redo();
    EXPECT_EQ(fx.image->imageIdentifier(), replacement->identifier());
    EXPECT_EQ(fx.image->size(), QSizeF(66.6, 49.95)) << "redo took the size of the set added since";
}

TEST(ZLImageElementTest, TheSameIdentifierDoesNothingAndAnUnknownOneKeepsTheSize)
{
    ImageFixture fx;
    fx.image->setImageIdentifier(fx.set2x->identifier());
    fx.endTurn();
    fx.undo().removeAllActions();
    fx.listener->events.clear();

    fx.image->setImageIdentifier(fx.set2x->identifier());
    EXPECT_TRUE(fx.listener->events.isEmpty());
    EXPECT_FALSE(fx.undo().canUndo());

    // An identifier the library doesn't know is still stored, posted and undoable. Only the lookup
    // comes back empty, and with no set to measure by, the size stays at 200 by 150.
    fx.image->setImageIdentifier(QStringLiteral("UNKNOWN"));
    EXPECT_EQ(fx.image->size(), QSizeF(200, 150));
    EXPECT_EQ(fx.image->imageSet(), nullptr);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("imageName I")});
    EXPECT_TRUE(fx.undo().canUndo());
}

TEST(ZLImageElementTest, TheSetAtATimeFollowsTheContentsTimeline)
{
    ImageFixture fx;
    auto other = std::make_shared<ImageSet>(QImage(8, 8, QImage::Format_ARGB32), ImageSet::Scale::x1, ImageSet::Format::jpeg);
    fx.project->imageSetManager()->addImageSet(other);
    fx.image->setImageIdentifier(fx.set2x->identifier());
    EXPECT_EQ(fx.image->imageSetAtTimeInMS(1500), nullptr) << "setup mode shows no animation";

    auto animation = std::make_shared<ZLAnimation>();
    fx.project->animationsManager()->addAnimation(animation);
    auto bundle = ZLElementTimelines::create();
    bundle->setContents(ZLKeyedPropertyTimeline::create(fx.image, ZLKeyedPropertyType::ImageContents, animation));
    fx.image->setTimelines(bundle);
    // The timeline's single key lies at 1000 ms, so its value is the one in force at 1500 ms. The
    // element's own identifier is left alone, which is why imageSet() still gives the first set.
    bundle->contents()->setStringPropertyValueAtTimeInMS(other->identifier(), 1000);

    EXPECT_EQ(fx.image->imageSetAtTimeInMS(1500), other);
    EXPECT_EQ(fx.image->imageSet(), fx.set2x);
}

TEST(ZLImageElementTest, ArchiveKeepsTheIdentifierWithoutLookingItUp)
{
    ImageFixture fx;
    fx.image->setImageIdentifier(fx.set2x->identifier());
    platform::MemoryKeyedArchive archive;
    fx.image->encodeWithCoder(archive);
    auto read = ZLImageElement::createWithCoder(archive);
    EXPECT_EQ(read->imageIdentifier(), fx.set2x->identifier());
    // The element read back belongs to no project, so it has no library to check the identifier
    // against and must keep it as written.
    EXPECT_EQ(read->project(), nullptr);

    const platform::MemoryKeyedArchive empty;
    EXPECT_EQ(ZLImageElement::createWithCoder(empty)->imageIdentifier(), QString());
}

} // namespace
