// Generated source parses whatever the designer typed: a table of hostile names and texts runs
// through every language, platform and variant (standard, looping, frame-sliced, speed,
// buttons, playground page, one-element snippet), and the reviewed golden files parse too.
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/codegen/SourceParseCheck.h"

#include "kit/codegen/CodeGeneratorPlayground.h"
#include "kit/codegen/ZLCodeDialect.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "platform/foundation/Console.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cfloat>
#include <gtest/gtest.h>

using namespace codegentest;

namespace {

// Names and texts a user can type that break naive code generation.
const QStringList hostileTexts = {
    QStringLiteral("quote\"inside"),
    QStringLiteral("backslash at end\\"),
    QStringLiteral("line\nbreak"),
    QStringLiteral("x\nfatalError(\"injected\")"),
    QStringLiteral("carriage\rreturn"),
    QStringLiteral("*/ closes a comment"),
    QStringLiteral("/* opens a comment"),
    QStringLiteral("\\(1+1) interpolation"),
    QStringLiteral("tab\there"),
    QStringLiteral("%@ %d %n format"),
    QStringLiteral("?\?/ trigraph ?\?="),
    QStringLiteral("int"),
    QStringLiteral("for"),
    QStringLiteral("default"),
    QStringLiteral("true"),
    QStringLiteral("nil"),
    QStringLiteral("self"),
    QStringLiteral("class"),
    QStringLiteral("import"),
    QStringLiteral("in"),
    QStringLiteral("super"),
    QStringLiteral("var"),
    // Words Swift gives a meaning only where they stand (declaration modifiers, operator kinds):
    // a statement that begins with one of them is read as a declaration.
    QStringLiteral("optional"),
    QStringLiteral("Optional"),
    QStringLiteral("weak"),
    QStringLiteral("unowned"),
    QStringLiteral("dynamic"),
    QStringLiteral("final"),
    QStringLiteral("required"),
    QStringLiteral("convenience"),
    QStringLiteral("mutating"),
    QStringLiteral("nonmutating"),
    QStringLiteral("indirect"),
    QStringLiteral("override"),
    QStringLiteral("prefix"),
    QStringLiteral("postfix"),
    QStringLiteral("infix"),
    QStringLiteral("nonisolated"),
    QStringLiteral("distributed"),
    QStringLiteral("macro"),
    QStringLiteral("bundle"),
    QStringLiteral("viewsByName"),
    QStringLiteral("layersByName"),
    QStringLiteral("videoPlayer"),
    QStringLiteral("x scale"),
    QStringLiteral("scale"),
    QStringLiteral("view"),
    QStringLiteral("min"),
    QStringLiteral("animated"),
    QStringLiteral("type"),
    QStringLiteral("imgStar"),
    QStringLiteral("Box"),
    QStringLiteral("Box"),
    QStringLiteral("box__root"),
    QStringLiteral("\u0301 combining mark first"),
    QStringLiteral("emoji \U0001F389 name"),
    QStringLiteral("\U0001F389"),
    QStringLiteral(""),
    QStringLiteral("!!"),
    QStringLiteral("2 cats"),
    QStringLiteral("x\u00b2 superscript"),
    QStringLiteral("line\u2028separator"),
    QStringLiteral("\u202ebidi override"),
    QString::fromUtf16(u"nul\0byte", 8),
    QStringLiteral("//#-end-hidden-code"),
    QStringLiteral("#pragma mark @end }"),
    QStringLiteral("\u65e5\u672c\u8a9e"),
    QString(300, QLatin1Char('w')),
};

// Image names as they may reach the generator (their validation is the image library's job).
const QStringList hostileImageNames = {
    QStringLiteral("star"),
    QStringLiteral("quote\"image"),
    QStringLiteral("../../escape"),
    QStringLiteral("line\nimage"),
    QStringLiteral("back\\"),
};

// Class names typed for custom elements (and the canvas).
const QStringList hostileClassNames = {
    QStringLiteral("My Custom View"),
    QStringLiteral("int"),
    QStringLiteral("Quote\"Class"),
    QStringLiteral("9Lives"),
};

// HostileProject tests for Looping alone, to choose how timelines repeat. FrameSliced and Speed
// reach the project through the animation name suffix of their VariantCase.
enum class Variant { Standard, Looping, FrameSliced, Speed };

struct VariantCase {
    const char* label;
    Variant variant;
    // Appended to the name of each animation in the project. The suffix is the one trace of the
    // frame-sliced and speed variants in the project data, so a wrong suffix would quietly test
    // the standard variant again.
    const char* animationSuffix;
};

// The position in this table also matters: the first test derives the project name and the
// animation for the playground page from it.
const VariantCase variants[] = {
    {"standard", Variant::Standard, ""},
    {"looping", Variant::Looping, ""},
    {"frame-sliced", Variant::FrameSliced, "_sliced_4"},
    {"speed", Variant::Speed, "_speed_50"},
};

// Pads the index with zeros to twelve decimal digits, which keeps the shape of a UUID: index 3
// gives B0000000-0000-4000-8000-000000000003.
QString imageIdentifier(int index)
{
    return QStringLiteral("B0000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
}

// One project holding every hostile text as elements of every kind, and one animation per
// text (named for the variant) that animates every property of some of them.
struct HostileProject : Project {
    explicit HostileProject(const QString& projectName, const VariantCase& variant)
        : Project(projectName)
    {
        // The image sets get identifiers 0 to 4 in the order of hostileImageNames. The elements
        // below refer to images by these identifiers, so the names reach the generated code
        // through the sets.
        for (int i = 0; i < hostileImageNames.size(); ++i)
            imageSet(imageIdentifier(i), hostileImageNames[i]);
        canvas()->setClassType(ZLElementClassTypeCustom);
        canvas()->setCustomClassType(hostileClassNames[0]);
        const auto loose = group(QStringLiteral("Loose_layer"));
        for (int i = 0; i < hostileTexts.size(); ++i) {
            const QString& name = hostileTexts[i];
            const auto holder = group(name);
            // Picture and mask use neighbouring images, so they differ: for i = 4 the picture has
            // image 4 and the mask wraps round to image 0.
            const auto picture = image(name, imageIdentifier(i % hostileImageNames.size()), holder);
            auto mask = ZLImageElement::create();
            mask->setImageIdentifier(imageIdentifier((i + 1) % hostileImageNames.size()));
            picture->setMask(mask);
            mask->setName(name);
            mask->setAnchorPoint(QPointF(0, 1));
            const auto label = add(ZLTextElement::create(), name, holder);
            label->setString(name);
            label->setFont(name);
            // Cycles through the enumerator values 0 to 3, so neighbouring texts are generated
            // with different alignments.
            label->setAlignmentMode(ZLTextElement::AlignmentMode(i % 4));
            // Every text meets every kind, each kind through half of the texts (kept quick).
            if (i % 2)
                group(name + QStringLiteral("_layer"), holder);
            else
                group(name + QStringLiteral("<recordable>"), holder);
            // Every fourth text also becomes a label in the loose layer, which gives that group
            // children of its own beside the holders.
            if (i % 4 == 0)
                add(ZLTextElement::create(), name, loose)->setString(name);
            // The same parity as above, so an odd index gives a "_layer" group and a button, and
            // an even one a "<recordable>" group and a custom class element. The names here are
            // the text itself, the same as those of the holder, picture, mask and label, so one
            // text also has to yield several distinct identifiers.
            if (i % 2) {
                const auto button = group(name, holder);
                button->setClassType(ZLElementClassTypeButton);
            } else {
                const auto custom = image(name, imageIdentifier(0), holder);
                custom->setClassType(ZLElementClassTypeCustom);
                // i is even in this branch, so i % 4 would reach entries 0 and 2 alone. Halving
                // first walks the whole list: i = 0, 2, 4, 6 take entries 0, 1, 2, 3, and i = 8
                // starts again at 0.
                custom->setCustomClassType(hostileClassNames[(i / 2) % hostileClassNames.size()]);
            }

            // The suffix goes after the text, so it stays at the end of the name whatever the text
            // holds. For the empty text the name is the bare suffix, or empty in the standard and
            // looping variants.
            auto movie = animation(name + QString::fromLatin1(variant.animationSuffix));
            // Looping projects mix both kinds of repeat, autoreverse for even indexes and plain
            // repeat for odd ones. In the other variants nothing repeats.
            const Repeat repeat = variant.variant == Variant::Looping
                ? (i % 2 ? Repeat::Forever : Repeat::ForeverAutoreverse)
                : Repeat::Never;
            // All six properties of one element are animated, the holder for odd indexes and the
            // picture for even ones. The casts are needed because the two branches hold pointers
            // to different element types and the conditional operator wants a common one. The
            // middle keyframe is instant, which puts a jump between two eased stretches.
            for (const Type type : {Type::Opacity, Type::Rotation, Type::XScale, Type::YScale, Type::XPosition, Type::YPosition})
                keyframes(movie, i % 2 ? std::shared_ptr<ZLElement>(holder) : std::shared_ptr<ZLElement>(picture), type,
                          {{0, 0.5, Easing::Linear}, {300, 1.0, Easing::Instant}, {900, 0.25, Easing::AnticOver}}, repeat);
            // Starts at 100 ms, so the label has a stretch before its first keyframe, which the
            // six timelines above do not.
            keyframes(movie, label, Type::Opacity, {{100, 0.0, Easing::EaseIn}, {400, 1.0, Easing::Overshoot}}, repeat);
            auto swap = timeline(movie, picture, Type::ImageContents);
            swap->setStringPropertyValueAtTimeInMS(imageIdentifier(1), 0);
            swap->setStringPropertyValueAtTimeInMS(imageIdentifier(2), 500)->setEasingMode(Easing::Instant);
            // This swap has no instant easing, unlike the image swap above, so an order change
            // with the default easing is generated too.
            auto order = timeline(movie, holder, Type::ChildrenZPositions);
            order->setArrayPropertyValueAtTimeInMS({picture->identifier(), label->identifier()}, 0);
            order->setArrayPropertyValueAtTimeInMS({label->identifier(), picture->identifier()}, 500);
        }
    }
};

// Runs one export with a new generator and returns the texts keyed by file name. Canvas clipping
// is switched on throughout, so the code for it is part of each text checked.
std::map<QString, QString> generate(const Project& p, bool swift, bool mac)
{
    ZLProjectCodeGenerator generator;
    generator.setProject(p.project);
    generator.setExportAsSwift(swift);
    generator.setGenerateForMac(mac);
    generator.setClipsCanvas(true);
    return generator.exportFileContentsByName();
}

// Adds four exports of the project to the check: both languages for both platforms. Nothing is
// parsed for a verdict here; the caller asks for that through expectParses once it has added
// everything.
void addExports(SourceParseCheck& check, const Project& p, const QString& label)
{
    for (const bool mac : {false, true}) {
        const QString platform = mac ? QStringLiteral(" macOS") : QStringLiteral(" iOS");
        // The Objective-C files go in together as one map, since an implementation needs the
        // header that declares its class. Each Swift file is added on its own.
        check.addObjectiveC(label + QStringLiteral(" Objective-C") + platform, generate(p, false, mac), mac);
        for (const auto& [name, text] : generate(p, true, mac))
            check.addSwift(label + QStringLiteral(" Swift") + platform, text);
    }
}

// The check reports problems as text, and an empty text means that everything parsed. Comparing
// strings instead of testing a flag puts the parser messages into the failure output. Each
// language is judged apart, so a missing tool for one does not hide the result of the other, and a
// missing tool counts as a failure here.
void expectParses(const SourceParseCheck& check)
{
    if (const QString missing = SourceParseCheck::clangMissing(); missing.isEmpty())
        EXPECT_EQ(check.objectiveCProblems().toStdString(), "");
    else
        ADD_FAILURE() << "Objective-C not checked: " << missing.toStdString();
    if (const QString missing = SourceParseCheck::nodeMissing(); missing.isEmpty())
        EXPECT_EQ(check.swiftProblems().toStdString(), "");
    else
        ADD_FAILURE() << "Swift not checked: " << missing.toStdString();
}

void skipWithoutTools()
{
    const QString missing = SourceParseCheck::clangMissing() + SourceParseCheck::nodeMissing();
    if (!missing.isEmpty()) {
        GTEST_SKIP() << "parse checks need clang and node: " << missing.toStdString();
    }
}

} // namespace

TEST(GeneratedSourceParseTest, HostileNamesParseInEveryDialectAndVariant)
{
    skipWithoutTools();
    platform::console::Capture capture;
    SourceParseCheck check;
    for (size_t v = 0; v < std::size(variants); ++v) {
        const VariantCase& variant = variants[v];
        // Steps through the texts seven at a time so that the variants get project names of
        // different kinds: entries 0, 7, 14 and 21 are a quote, a Swift interpolation, "true" and
        // "var". The modulo keeps the index valid if variants are added.
        HostileProject p(hostileTexts[(v * 7) % hostileTexts.size()], variant);
        addExports(check, p, QString::fromLatin1(variant.label));

        // The playground page and the one-element snippet of every animation.
        const auto animations = p.project->animationsManager()->allAnimations();
        // One animation per variant goes through the page and the snippets, picked by the
        // variant's index. The project must therefore hold at least as many animations as there
        // are variants.
        CodeGeneratorPlayground page(p.project, animations.at(v));
        check.addSwift(QStringLiteral("%1 playground").arg(variant.label), page.generateCode());
        // This generator is given no project: codeToAnimateElement receives the element and the
        // animation directly.
        ZLProjectCodeGenerator snippets;
        snippets.setExportAsSwift(true);
        QString snippetFile;
        // The snippets are joined into one source, with a newline after each so that the last line
        // of one cannot run into the first line of the next.
        for (const auto& element : p.canvas()->subelements())
            snippetFile += snippets.codeToAnimateElement(element, animations.at(v)) + QLatin1Char('\n');
        check.addSwift(QStringLiteral("%1 snippets").arg(variant.label), snippetFile);
    }
    // Asked once after the loop, so a failure lists the problems of all variants together. The
    // labels given to the check tell them apart.
    expectParses(check);
}

TEST(GeneratedSourceParseTest, HostileProjectAndClassNames)
{
    skipWithoutTools();
    platform::console::Capture capture;
    SourceParseCheck check;
    QStringList names = hostileTexts;
    // Prefixes with nothing after them, so that a class name made by handling the prefix has no
    // remaining text to build on. The name added below has quoted text after its prefix.
    for (const QString& prefix : {QStringLiteral("_QBP_"), QStringLiteral("UI"), QStringLiteral("NS"), QStringLiteral("QBPPuppet")})
        names.append(prefix);
    names.append(QStringLiteral("_QBP_\"quoted puppet\""));
    for (const QString& name : names) {
        // A small project per name is enough here: the name becomes the project's, a button's and
        // an animation's at once, so the class name, the element names and the animation names
        // built from it meet in the same file.
        Project p(name);
        const auto ball = p.group(QStringLiteral("ball<recordable>"));
        const auto play = p.group(name);
        play->setClassType(ZLElementClassTypeButton);
        auto movie = p.animation(name);
        Project::keyframes(movie, ball, Type::Opacity, {{0, 0.0, Easing::Linear}, {500, 1.0, Easing::EaseOut}});
        // Exports for iOS alone, in both languages. The macOS exports of hostile texts are made in
        // the test above through addExports.
        check.addObjectiveC(QStringLiteral("project named ") + name, generate(p, false, false), false);
        for (const auto& [file, text] : generate(p, true, false))
            check.addSwift(QStringLiteral("project named ") + name, text);
        check.addSwift(QStringLiteral("playground of project ") + name, CodeGeneratorPlayground(p.project, movie).generateCode());
    }
    expectParses(check);
}

TEST(GeneratedSourceParseTest, ReviewedGoldenFilesParse)
{
    skipWithoutTools();
    SourceParseCheck check;
    const QDir fixtures(testsupport::sourcePath(QStringLiteral("tests/fixtures/codegen")));
    // An unreadable fixture yields a null string, so the text handed to the check is then empty.
    auto text = [&fixtures](const QString& name) {
        QFile file(fixtures.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    check.addObjectiveC(QStringLiteral("golden iOS"),
                        {{QStringLiteral("IntroView.h"), text(QStringLiteral("ios-objc-IntroView.h"))},
                         {QStringLiteral("IntroView.m"), text(QStringLiteral("ios-objc-IntroView.m"))}},
                        false);
    // Swift fixtures are found by pattern, so a new one is parsed without a change here. The
    // Objective-C pair above is listed by name, and a further pair has to be added by hand.
    for (const QString& name : fixtures.entryList({QStringLiteral("*.swift")}, QDir::Files))
        check.addSwift(QStringLiteral("golden ") + name, text(name));
    // With a wrong folder the loop adds nothing and there would be nothing to fail on. Two is the
    // number of Swift fixtures that GeneratedFilesGoldenTest compares.
    ASSERT_GE(check.swiftCount(), 2u);
    expectParses(check);
}

// The numbers of generated code that no Float or CGFloat holds: words such as "inf" where a
// number stands, and literals beyond the float range (neither parser sees those).
QStringList numbersOutsideTheFloatRange(const QString& code)
{
    // The word has to follow a sign, bracket, comma, colon or equals sign, where a value can
    // stand. "(inf" and "= nan" are found; "info" is not, because of the word boundary.
    static const QRegularExpression word(QStringLiteral("[-(\\[,:=]\\s*(inf|nan)\\b"));
    // The look-behind skips digits inside identifiers, such as the 12 of box12, and digits after a
    // decimal point. A minus sign is not part of the match, so the comparison below works on
    // magnitudes and covers both ends of the range.
    static const QRegularExpression literal(QStringLiteral("(?<![\\w.])\\d+(\\.\\d+)?([eE][-+]?\\d+)?"));
    QStringList found;
    for (auto it = word.globalMatch(code); it.hasNext();)
        found << it.next().captured(0);
    for (auto it = literal.globalMatch(code); it.hasNext();) {
        const QString number = it.next().captured(0);
        // The comparison is strict because the clamped value is written as FLT_MAX itself, which
        // has to pass. A literal too large even for a double converts to infinity and is reported
        // as well.
        if (number.toDouble() > double(FLT_MAX))
            found << number;
    }
    return found;
}

TEST(GeneratedSourceParseTest, NumbersBeyondTheFloatRangeAreWrittenAsTheNearestFloat)
{
    Project p(QStringLiteral("Far"));
    const auto box = p.group(QStringLiteral("Box"));
    // Finite as doubles but far beyond FLT_MAX, which is about 3.4e38, with one value on each side
    // of zero. The position below adds 1e39, which exceeds the limit by little.
    box->setScale(QPointF(1e308, -1e308));
    box->setZRotation(1e300);
    box->setPosition(QPointF(1e39, -1e300));
    const auto far = p.animation(QStringLiteral("Far"));
    // Keyframes hold single precision values; what they animate from is the element's own value.
    Project::keyframes(far, box, Type::XScale, {{200, 3e38, Easing::Linear}, {500, -3e38, Easing::EaseIn}});
    // Starts at 300 ms, so the code has to animate from the element's own rotation of 1e300, which
    // needs clamping although the keyframe value 2.0 does not.
    Project::keyframes(far, box, Type::Rotation, {{300, 2.0, Easing::Linear}});

    platform::console::Capture capture;
    // Collects every text under a label that includes the file name, so that the header and the
    // implementation of one export do not overwrite each other.
    std::map<QString, QString> code;
    for (const bool swift : {false, true})
        for (const bool mac : {false, true})
            for (const auto& [name, text] : generate(p, swift, mac))
                code[QStringLiteral("%1 %2 %3").arg(swift ? "Swift" : "ObjC", mac ? "macOS" : "iOS", name)] = text;
    code[QStringLiteral("playground")] = CodeGeneratorPlayground(p.project, far).generateCode();
    for (const auto& [label, text] : code) {
        EXPECT_EQ(numbersOutsideTheFloatRange(text).join(QStringLiteral(", ")).toStdString(), "") << label.toStdString();
        // Headers have to pass the range check as well, but no clamped number is expected in them.
        if (!label.endsWith(QStringLiteral(".h"))) {
            EXPECT_TRUE(text.contains(QStringLiteral("/* clamped to the float range */"))) << label.toStdString();
        }
    }
    // The x scale is the element's own 1e308 clamped to FLT_MAX and written out in full. It cannot
    // come from the keyframes, since 3e38 still fits in a float.
    EXPECT_TRUE(code.at(QStringLiteral("ObjC iOS FarView.m"))
                    .contains(QStringLiteral("CGAffineTransformMakeScale(340282346638528859811704183484516925440.00 "
                                             "/* clamped to the float range */, 1.00)")));

    // The checks above read plain text and have already run. Parsing alone needs the tools, so
    // without them the test ends here with its other results.
    if (!SourceParseCheck::clangMissing().isEmpty() || !SourceParseCheck::nodeMissing().isEmpty())
        return;
    SourceParseCheck check;
    addExports(check, p, QStringLiteral("far numbers"));
    check.addSwift(QStringLiteral("far numbers playground"), code.at(QStringLiteral("playground")));
    expectParses(check);
}

TEST(GeneratedSourceParseTest, EscapingAndIdentifiersPerDialect)
{
    struct Case {
        bool swift;
        QString text;
        QString literal;
        QString comment;
    } cases[] = {
        {false, "a\"b\\", "@\"a\\\"b\\\\\"", "a\"b"},
        {true, "a\"b\\", "\"a\\\"b\\\\\"", "a\"b"},
        {false, "x\ny\tz\r", "@\"x\\ny\\tz\\r\"", "x y z"},
        {true, "\\(1+1)", "\"\\\\(1+1)\"", "\\(1+1)"},
        {false, "?\?=", "@\"?\\?=\"", "? ?="},
        {true, QStringLiteral("a\u2028b\x01"), QStringLiteral("\"a\\u{2028}b\\u{1}\""), "a b"},
        {false, QStringLiteral("a\u2028b\x01"), QStringLiteral("@\"a\\u2028b\\001\""), "a b"},
        {false, "end \\  ", "@\"end \\\\  \"", "end"},
        {true, QString(), "\"\"", ""},
    };
    for (const Case& c : cases) {
        const ZLCodeDialect& dialect = ZLCodeDialect::forTarget(c.swift, false);
        EXPECT_EQ(dialect.stringLiteral(c.text), c.literal) << c.text.toStdString();
        EXPECT_EQ(dialect.commentText(c.text), c.comment) << c.text.toStdString();
    }

    // Every reserved word of a dialect, typed as a name, gives an identifier the dialect accepts.
    for (const bool swift : {false, true}) {
        const ZLCodeDialect& dialect = ZLCodeDialect::forTarget(swift, false);
        for (const QString& word : dialect.reservedNames()) {
            const QString identifier = dialect.identifierFromName(word);
            // Both conditions are needed: a keyword is spelled like a valid identifier, so the
            // first alone would let it through.
            EXPECT_TRUE(dialect.isIdentifier(identifier)) << word.toStdString() << " -> " << identifier.toStdString();
            EXPECT_FALSE(dialect.isKeyword(identifier)) << identifier.toStdString();
        }
    }
    const ZLCodeDialect& swift = ZLCodeDialect::forTarget(true, false);
    const ZLCodeDialect& objc = ZLCodeDialect::forTarget(false, false);
    // A name and the identifier each dialect gives it. Names without a usable character fall back
    // to "var", which Swift reserves, hence "var2" there. The suffix appears just in the dialect
    // that reserves the word: "class" changes in Swift, "id" in Objective-C, "for" and "bundle" in
    // both. A leading digit or combining mark gets an underscore, and a superscript two is
    // dropped.
    struct Name {
        QString name;
        QString objectiveC;
        QString swift;
    } names[] = {
        {"", "var", "var2"},
        {"!!", "var", "var2"},
        {"for", "for2", "for2"},
        {"class", "class", "class2"},
        {"id", "id2", "id"},
        {QStringLiteral("\u0301ab"), QStringLiteral("_\u0301ab"), QStringLiteral("_\u0301ab")},
        {"2 cats", "_2Cats", "_2Cats"},
        {QStringLiteral("x\u00b2"), "x", "x"},
        {"bundle", "bundle2", "bundle2"},
    };
    for (const Name& n : names) {
        EXPECT_EQ(objc.identifierFromName(n.name), n.objectiveC) << n.name.toStdString();
        EXPECT_EQ(swift.identifierFromName(n.name), n.swift) << n.name.toStdString();
    }
    // Type names keep their leading capital and lose the space. In the next line the quote is
    // dropped and the leading digit gets an underscore.
    EXPECT_EQ(objc.typeIdentifierFromName(QStringLiteral("My Class")), QStringLiteral("MyClass"));
    EXPECT_EQ(swift.typeIdentifierFromName(QStringLiteral("9\"Lives")), QStringLiteral("_9Lives"));
}
