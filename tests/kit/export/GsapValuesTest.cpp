/*
 * Checks the texts an exported page's script is made of: variable names, number literals, font
 * entries, and the values of elements, keyframes and timelines. Most tests build a small project
 * with the fixture's Project, then read it back as text through GsapVariableNames and GsapValues.
 * The names object is made from a canvas, after the elements it has to name are in the tree.
 * GsapValues can be handed that object, so that the lists it writes use the same variables, or
 * work without one. Where a value is unsupported, the test also captures the console and counts
 * its warnings.
 */
#include "kit/export/GsapNames.h"
#include "kit/export/GsapNumberText.h"
#include "kit/export/GsapValues.h"
#include "kit/export/HTMLFontTable.h"

#include "platform/foundation/Console.h"
#include "tests/kit/codegen/CodegenFixture.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <limits>

using namespace codegentest;

// The rule the cases pin down: a run of anything but ASCII letters and digits ends a word and is
// dropped, the first letter of the result is lowered, and each later word starts with a capital.
// The other letters keep their case, so "ABC def" gives "aBCDef".
TEST(GsapValuesTest, CodeFriendlyStringFollowsTheIdentifierRule)
{
    // "Ünïcode 9" shows the rule at work: Ü is dropped, n stands alone, ï ends that word, "code"
    // becomes "Code" and 9 follows, giving "nCode9". A leading digit gets an underscore, as an
    // identifier cannot start with one. A name with nothing usable gives an empty string, which
    // the caller has to replace.
    const std::pair<const char*, const char*> cases[] = {
        {"My Logo 2", "myLogo2"}, {"hello-world", "helloWorld"}, {"2nd layer", "_2ndLayer"},
        {"ABC def", "aBCDef"}, {"café au lait", "cafAuLait"}, {"Untitled", "untitled"},
        {"  -- !! ", ""}, {"", ""}, {"x", "x"}, {"__a__b", "aB"}, {"Ünïcode 9", "nCode9"},
        {"</script>", "script"}, {"a\"b\\c\nd", "aBCD"},
    };
    for (const auto& [name, expected] : cases) {
        // The names are read as UTF-8 because some hold accented letters; read as Latin-1, each
        // would turn into two characters.
        EXPECT_EQ(gsap_codeFriendlyString(QString::fromUtf8(name)).toStdString(), expected) << name;
    }
}

// Three ways a name can be unusable, each with its own remedy: a taken name gets a number, a
// reserved one an underscore, and an empty one becomes "element".
TEST(GsapValuesTest, VariableNamesAreUniqueAndNeverReservedOnOnePage)
{
    Project p;
    auto first = p.group(QStringLiteral("Untitled"));
    auto second = p.add(ZLGroupElement::create(), QStringLiteral("Untitled"), first);
    auto fresh = p.group(QStringLiteral("New"));
    auto canvasNamed = p.group(QStringLiteral("Canvas"));
    auto punctuation = p.group(QStringLiteral("!!!"));
    auto untitled2 = p.group(QStringLiteral("untitled 2"));   // collides with a made suffix

    // Made only after every group is in place, as it is given nothing but the canvas to find them
    // from.
    const GsapVariableNames names(*p.canvas());
    EXPECT_EQ(names.nameFor(*p.canvas()), "canvas");
    EXPECT_EQ(names.nameFor(*first), "untitled");
    EXPECT_EQ(names.nameFor(*second), "untitled2");
    EXPECT_EQ(names.nameFor(*fresh), "new_");
    // "canvas" belongs to the canvas itself, and the group gets the underscore of a reserved name,
    // not a number.
    EXPECT_EQ(names.nameFor(*canvasNamed), "canvas_");
    EXPECT_EQ(names.nameFor(*punctuation), "element");
    // "untitled 2" turns into "untitled2", which the second "Untitled" already holds, so the
    // number is put after the whole name: "untitled2" and "2".
    EXPECT_EQ(names.nameFor(*untitled2), "untitled22");

    // The children lists and the z-order values use the same names.
    const GsapValues values(&names);
    // The comma after the last entry is harmless: a JavaScript array literal ignores one trailing
    // comma, so this list has one element.
    EXPECT_EQ(values.childrenArrayAsString(*first), "[untitled2,]");
    EXPECT_EQ(values.childrenArrayAsString(*p.canvas()), "[untitled,new_,canvas_,element,untitled22,]");
    auto animation = p.animation(QStringLiteral("Shuffle"));
    auto order = Project::timeline(animation, p.canvas(), Type::ChildrenZPositions);
    // The middle identifier belongs to no element. It has to vanish from the list, since a name
    // the script never declares would stop it with a ReferenceError.
    auto keyframe = order->setArrayPropertyValueAtTimeInMS({punctuation->identifier(), QStringLiteral("no-such-id"), fresh->identifier()}, 500);
    EXPECT_EQ(values.propertyValue(*keyframe), "[element,new_,]");
    // The setup value is the canvas's own order of children, untouched by the keyframe that was
    // just added to the timeline.
    EXPECT_EQ(values.setupValue(*order), "[untitled,new_,canvas_,element,untitled22,]");
}

// Many elements of one name take the numbers in order, stepping over a number another name took
// meanwhile, as a search from the start would.
TEST(GsapValuesTest, ManyElementsOfOneNameGetTheNextFreeNumbers)
{
    Project p;
    // The two names with a number are placed so that one takes a number ahead of the count and the
    // other asks for one already given.
    const char* const order[] = {"Untitled", "Untitled", "untitled 4", "Untitled", "Untitled", "untitled 2", "Untitled"};
    std::vector<std::shared_ptr<ZLGroupElement>> groups;
    for (const char* name : order)
        groups.push_back(p.group(QString::fromUtf8(name)));
    const GsapVariableNames names(*p.canvas());
    QStringList given;
    for (const auto& group : groups)
        given.append(names.nameFor(*group));
    // In order: "untitled", then 2; "untitled 4" finds "untitled4" free and takes it; the next
    // gets 3, and the one after steps over 4 to 5. "untitled 2" finds "untitled2" taken and
    // becomes "untitled22", which leaves the count alone, so the last gets 6.
    EXPECT_EQ(given, QStringList({"untitled", "untitled2", "untitled4", "untitled3", "untitled5", "untitled22", "untitled6"}));
}

// Reads the reserved names out of the template instead of listing them here, so a variable added
// to the template without being reserved makes this test fail.
TEST(GsapValuesTest, NamesTheScriptTemplateUsesAreReserved)
{
    // Every name the page script declares, takes as a parameter or reads as a global, found in
    // the template itself (with its tags, strings and comments left out).
    QFile file(testsupport::sourcePath(QStringLiteral("resources/html/JSExportTemplate.js")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString script = QString::fromUtf8(file.readAll());
    // The order matters. Template tags go first, as they may hold quotes that would upset the
    // string pattern; strings go before comments, or the two slashes of an address in a string
    // would count as a comment and take the rest of the line with them.
    for (const char* pattern : {R"(\{\{.*?\}\})", R"(\{%.*?%\})", R"(\{#.*?#\})", R"("(?:[^"\\]|\\.)*")", R"(//[^\n]*)"})
        script.remove(QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::DotMatchesEverythingOption));
    QSet<QString> used;
    // The first pattern takes declared names, the second whatever stands before a dot. Its
    // lookbehind refuses a start after a dot or inside a word, so "a.b.c" yields "a" but not the
    // member "b".
    for (const char* pattern : {R"(\b(?:var|let|const)\s+([A-Za-z_$][\w$]*))", R"((?<![.\w$])([A-Za-z_$][\w$]*)\s*\.)"})
        for (auto match = QRegularExpression(QString::fromLatin1(pattern)).globalMatch(script); match.hasNext();)
            used.insert(match.next().captured(1));
    // Parameters of unnamed functions: the text between the parentheses is split at commas and
    // each part trimmed.
    for (auto match = QRegularExpression(QStringLiteral(R"(function\s*\(([^)]*)\))")).globalMatch(script); match.hasNext();)
        for (const QString& parameter : match.next().captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            used.insert(parameter.trimmed());
    // Without this, a template that no pattern matches would leave the set empty and the loops
    // below would pass having checked nothing.
    EXPECT_TRUE(used.contains(QStringLiteral("a")) && used.contains(QStringLiteral("page"))) << "the template was read";

    Project p;
    std::vector<std::shared_ptr<ZLGroupElement>> elements;
    for (const QString& name : used) {
        EXPECT_TRUE(GsapVariableNames::isReserved(name)) << name.toStdString();
        elements.push_back(p.group(name));
    }
    // "A" is not itself in the way, but lowering its first letter makes it "a", which the template
    // uses. The check for reserved names therefore has to look at the finished name, not the one
    // the user typed.
    elements.push_back(p.group(QStringLiteral("A")));
    const GsapVariableNames names(*p.canvas());
    for (const auto& element : elements) {
        // Covers the outcome as well as the list: whatever was done to a reserved name must not
        // produce another name the template uses.
        EXPECT_FALSE(used.contains(names.nameFor(*element))) << element->name().toStdString();
    }
}

// Two formats: the number text keeps up to 16 significant digits, while the coordinate text keeps
// fewer and gives a whole number a ".0". A number written with an exponent gets no ".0", as 1e21
// shows.
TEST(GsapValuesTest, NumberTexts)
{
    // The largest double is finite but still has to be cut to 1e+308: rounded to 16 digits it
    // would be 1.797693134862316e+308, which lies above the double range and reads back as
    // Infinity.
    const std::tuple<double, const char*, const char*> cases[] = {
        {1.0, "1", "1.0"}, {0.5, "0.5", "0.5"}, {100.0, "100", "100.0"}, {-12.5, "-12.5", "-12.5"},
        {1.5707963267948966, "1.570796326794897", "1.5707963267949"}, {0.0, "0", "0.0"},
        {1e21, "1e+21", "1e+21"}, {-0.25, "-0.25", "-0.25"},
        // What a script could not read (inf, nan) or would read as Infinity is never written.
        {std::numeric_limits<double>::infinity(), "1e+308", "1e+308"},
        {-std::numeric_limits<double>::infinity(), "-1e+308", "-1e+308"},
        {std::numeric_limits<double>::max(), "1e+308", "1e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "0", "0.0"}, {1e308, "1e+308", "1e+308"},
    };
    for (const auto& [value, numberText, coordinateText] : cases) {
        EXPECT_EQ(gsapNumberText(value).toStdString(), numberText) << value;
        EXPECT_EQ(gsapCoordinateText(value).toStdString(), coordinateText) << value;
    }
}

TEST(GsapValuesTest, FontTableCoversExactlyTheOfferedFonts)
{
    const auto& table = htmlSupportDictionary();
    // The size notices an entry added to or lost from the table; the loop notices an offered font
    // without an entry.
    EXPECT_EQ(table.size(), 139);
    for (const QString& font : ZLTextElement::supportedFonts()) {
        // Stops at the first missing font, since value() would hand back an empty entry for it and
        // fail again below.
        ASSERT_TRUE(table.contains(font)) << font.toStdString();
        EXPECT_EQ(table.value(font).size(), 3) << font.toStdString();
    }
    // Style and weight cannot be worked out from a font's name, which is why they are listed:
    // HelveticaNeue-UltraLight has weight 100 but PingFangTC-Ultralight "normal", and GeezaPro has
    // "400" where Helvetica has "normal".
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"Helvetica", "Helvetica", "normal", "normal"},
        {"HelveticaNeue-MediumItalic", "Helvetica Neue", "italic", "500"},
        {"Avenir-HeavyOblique", "Avenir", "oblique", "800"},
        {"HelveticaNeue-Thin", "Helvetica Neue", "normal", "normal"},
        {"HelveticaNeue-UltraLight", "Helvetica Neue", "normal", "100"},
        {"AppleSDGothicNeo-SemiBold", "Apple SD Gothic Neo", "normal", "700"},
        {"Trebuchet-BoldItalic", "Trebuchet MS", "italic", "700"},
        {"GeezaPro", "Geeza Pro", "normal", "400"},
        {"KohinoorBangla-Regular", "Kohinoor Bangla", "normal", "normal"},
        {"PingFangTC-Ultralight", "PingFang TC", "normal", "normal"},
    };
    for (const auto& [font, family, style, weight] : cases) {
        const auto entry = table.value(QString::fromLatin1(font));
        EXPECT_EQ(entry.value("fontFamily"), family) << font;
        EXPECT_EQ(entry.value("fontStyle"), style) << font;
        EXPECT_EQ(entry.value("fontWeight"), weight) << font;
    }
    // Font names are matched with their case, and an unknown font or an unknown key answers
    // nothing instead of a default.
    EXPECT_FALSE(htmlFontValue(QStringLiteral("helvetica"), QStringLiteral("fontFamily")).has_value());
    EXPECT_FALSE(htmlFontValue(QStringLiteral("Helvetica"), QStringLiteral("color")).has_value());
}

TEST(GsapValuesTest, ElementValuesByKind)
{
    Project p;
    p.imageSet(QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("logo"));
    auto image = p.image(QStringLiteral("Logo"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    // No image set has this identifier, so the element exists but has no picture to point to.
    auto missing = p.image(QStringLiteral("Gone"), QStringLiteral("22222222-2222-2222-2222-222222222222"));
    auto text = p.add(ZLTextElement::create(), QStringLiteral("Title"));
    text->setString(QStringLiteral("Say \"hi\"</script>"));
    text->setForegroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
    image->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
    const GsapValues values;

    EXPECT_EQ(values.backgroundColor(*image), "0xFF0000");
    // This element was never given a background colour, so white is what an unset one is written
    // as.
    EXPECT_EQ(values.backgroundColor(*missing), "0xFFFFFF");
    EXPECT_EQ(values.imagePath(*image).value_or("none"), "images/logo.png");
    EXPECT_FALSE(values.imagePath(*missing).has_value());
    EXPECT_FALSE(values.imagePath(*text).has_value());
    EXPECT_FALSE(values.imagePath(*p.canvas()).has_value());
    // The text comes back as it was set, quotes and tags included. Escaping it for the script is
    // left to whoever writes it out.
    EXPECT_EQ(values.text(*text).value_or("none"), "Say \"hi\"</script>");
    EXPECT_EQ(values.fill(*text).value_or("none"), "0xFF0000");
    EXPECT_EQ(values.fontValue(*text, QStringLiteral("fontFamily")).value_or("none"), "Helvetica");
    // The casts give both pointers one type, without which the braced list could not be looped
    // over. Text values must be absent for these kinds, not empty.
    for (const auto& other : {std::static_pointer_cast<ZLElement>(image), std::static_pointer_cast<ZLElement>(p.canvas())}) {
        EXPECT_FALSE(values.text(*other).has_value());
        EXPECT_FALSE(values.fill(*other).has_value());
        EXPECT_FALSE(values.align(*other).has_value());
        EXPECT_FALSE(values.fontValue(*other, QStringLiteral("fontFamily")).has_value());
    }

    const std::pair<ZLTextElement::AlignmentMode, const char*> alignments[] = {
        {ZLTextElement::AlignmentMode::left, "left"}, {ZLTextElement::AlignmentMode::right, "right"},
        {ZLTextElement::AlignmentMode::center, "center"}, {ZLTextElement::AlignmentMode::justified, "center"},
    };
    // Justified text has no counterpart here and falls back to "center" with one console line. The
    // capture is made anew in each round, so the count belongs to that mode alone.
    for (const auto& [mode, expected] : alignments) {
        text->setAlignmentMode(mode);
        platform::console::Capture capture;
        EXPECT_EQ(values.align(*text).value_or("none"), expected);
        EXPECT_EQ(capture.lines().size(), mode == ZLTextElement::AlignmentMode::justified ? 1 : 0);
    }
}

// Shows how stored keyframes become steps of a script: a time turns into the seconds since the
// keyframe before, and a position offset into an absolute coordinate.
TEST(GsapValuesTest, KeyframeValues)
{
    Project p;
    auto box = p.group(QStringLiteral("Box"));
    box->setPosition(QPointF(100, 50));
    auto animation = p.animation(QStringLiteral("Move"));
    // Stored offsets of 20 and 30 from the setup x of 100.
    auto x = Project::keyframes(animation, box, Type::XPosition, {{500, 20.0, Easing::EaseIn}, {1500, 30.0, Easing::Instant}});
    auto alpha = Project::keyframes(animation, box, Type::Opacity, {{0, 0.5, Easing::Anticipate}});
    const GsapValues values;

    const auto frames = x->keyframesSortedByTime();
    // The first step runs from 0 to 500 ms, so 0.5 s; the second from 500 to 1500 ms, so 1.0 s and
    // not 1.5.
    EXPECT_DOUBLE_EQ(values.time(*frames[0]), 0.5);
    EXPECT_DOUBLE_EQ(values.time(*frames[1]), 1.0);
    // Setup x plus offset, 100 + 20, in the coordinate format. Opacity below has nothing added to
    // it.
    EXPECT_EQ(values.propertyValue(*frames[0]), "120.0");
    EXPECT_EQ(values.propertyValue(*frames[1]), "130.0");
    EXPECT_FALSE(values.isInstant(*frames[0]));
    EXPECT_TRUE(values.isInstant(*frames[1]));
    const auto alphaFrame = alpha->keyframesSortedByTime().front();
    // A keyframe at 0 ms has no time before it and gives a step of no length.
    EXPECT_DOUBLE_EQ(values.time(*alphaFrame), 0.0);
    EXPECT_EQ(values.propertyValue(*alphaFrame), "0.5");

    // Each easing mode has a name of its own, so the page can play its curve.
    std::set<QString> names;
    // Runs through the eight modes from -1 to 6. Two modes sharing a name would shrink the set
    // below eight.
    for (int mode = -1; mode <= 6; ++mode) {
        frames[0]->setEasingMode(Easing(mode));
        names.insert(values.easeName(*frames[0]));
    }
    EXPECT_EQ(names.size(), 8u);
    frames[0]->setEasingMode(Easing::Linear);
    EXPECT_EQ(values.easeName(*frames[0]), "Linear.ease");
    frames[0]->setEasingMode(Easing::EaseInOut);
    EXPECT_EQ(values.easeName(*frames[0]), "Linear.easeInOut");
}

TEST(GsapValuesTest, TimelineValues)
{
    Project p;
    p.imageSet(QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("logo"));
    auto logo = p.image(QStringLiteral("Logo"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    logo->setZRotation(1.5707963267948966);
    logo->setPosition(QPointF(100, -12.5));
    auto group = p.group(QStringLiteral("Stack"));
    auto animation = p.animation(QStringLiteral("All"));

    // What one timeline of the logo should give. `setup` is the value before the animation,
    // `gsapRepeat` counts extra plays, with -1 for endless in GSAP, and `yoyo` is text because it
    // goes into the script as it stands.
    struct Row {
        Type type;
        Repeat repeat;
        const char* name;
        const char* setup;
        int64_t gsapRepeat;
        const char* yoyo;
    };
    // The setup column also tells the formats apart: positions are coordinates ("100.0"), while
    // scale, opacity and rotation are plain numbers ("1").
    const Row rows[] = {
        {Type::ImageContents, Repeat::Never, "imageContents", "images/logo.png", 0, "false"},
        {Type::Opacity, Repeat::Forever, "alpha", "1", -1, "false"},
        {Type::Rotation, Repeat::ForeverAutoreverse, "rotation", "1.570796326794897", -1, "true"},
        {Type::XScale, Repeat::Never, "scaleX", "1", 0, "false"},
        {Type::XPosition, Repeat::Never, "positionX", "100.0", 0, "false"},
        {Type::YPosition, Repeat::Never, "positionY", "-12.5", 0, "false"},
    };
    for (const Row& row : rows) {
        auto line = Project::timeline(animation, logo, row.type);
        line->setRepeatBehavior(row.repeat);
        EXPECT_EQ(GsapValues::propertyName(*line), row.name);
        EXPECT_EQ(GsapValues().setupValue(*line), row.setup) << row.name;
        EXPECT_EQ(GsapValues::repeat(*line), row.gsapRepeat) << row.name;
        EXPECT_EQ(GsapValues::yoyo(*line), row.yoyo) << row.name;
        EXPECT_EQ(GsapValues::isImageContentsTimeline(*line), row.type == Type::ImageContents);
    }
    auto order = Project::timeline(animation, group, Type::ChildrenZPositions);
    EXPECT_EQ(GsapValues().setupValue(*order), "[]");
    p.add(ZLGroupElement::create(), QStringLiteral("Box"), group);
    // The list follows the group as it is now, so the same timeline gives "[]" before the child is
    // added and "[box,]" after. With no names object the entry is the element's own code-friendly
    // name.
    EXPECT_EQ(GsapValues().setupValue(*order), "[box,]");

    auto zline = ZLKeyedPropertyTimeline::create(logo, Type::ZPosition, animation);
    // Started after the timeline is made, so it holds only what the calls below print.
    platform::console::Capture capture;
    EXPECT_EQ(GsapValues::propertyName(*zline), "zPosition");
    EXPECT_EQ(GsapValues::propertyName(*zline), "zPosition");
    // The warning comes with every call, not just the first, and the property still gets a name.
    EXPECT_EQ(capture.lines(), QStringList({"WARNING: zPosition is not supported", "WARNING: zPosition is not supported"}));

    auto orphan = ZLKeyedPropertyTimeline::create(p.group(QStringLiteral("Temp")), Type::Opacity, animation);
    // A timeline without an element has no setup to read and gives an empty text; its property
    // name depends on the type alone and stays.
    orphan->setElement(nullptr);
    EXPECT_EQ(GsapValues().setupValue(*orphan), "");
    EXPECT_EQ(GsapValues::propertyName(*orphan), "alpha");
}
