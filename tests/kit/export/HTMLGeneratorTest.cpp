#include "kit/assets/ImageSet.h"
#include "kit/export/HTMLExportWriter.h"
#include "kit/export/HTMLGenerator.h"
#include "platform/text/TemplateError.h"

#include "tests/kit/export/HTMLExportFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace htmltest;
using platform::text::Map;
using platform::text::Value;

namespace {

// Walks the context's pairs and takes the first with this name. A missing key gives an undefined
// value, not a failure, so a test can ask for isUndefined().
Value entry(const Map& context, const char* key)
{
    for (const auto& [name, value] : context) {
        if (name == QLatin1String(key))
            return value;
    }
    return Value::undefined(QString::fromLatin1(key));
}

// Gathers one attribute of each list item in printed form, which is why booleans show up as "True"
// and "False". Items may be maps or objects; either way the attribute has to exist, as the result
// is used without a check.
QStringList namesOf(const Value& list, const char* attribute)
{
    QStringList names;
    for (const Value& item : list.list())
        names.append(item.isMap() ? item.entry(QString::fromLatin1(attribute))->printed()
                                  : item.object().attribute(QString::fromLatin1(attribute))->printed());
    return names;
}

} // namespace

// One project holds the awkward cases together: nested elements of the same name, reserved names,
// a mask, an image used only by a keyframe, and animations made out of order.
TEST(HTMLGeneratorTest, ContextHoldsTheTreeTheAnimationsAndTheTapAddress)
{
    Project p(QStringLiteral("Bounce"));
    auto group = p.group(QStringLiteral("Untitled"));
    auto inner = p.add(ZLGroupElement::create(), QStringLiteral("Untitled"), group);
    p.imageSet(QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("ball"));
    p.imageSet(QStringLiteral("22222222-2222-2222-2222-222222222222"), QStringLiteral("mask"));
    p.imageSet(QStringLiteral("33333333-3333-3333-3333-333333333333"), QStringLiteral("swap"));
    auto ball = p.image(QStringLiteral("New"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    // A mask hangs from its element through setMask and is not a child, so it is made by hand
    // here. It still needs a variable of its own in the script.
    auto mask = ZLImageElement::create();
    mask->setName(QStringLiteral("Canvas"));
    mask->setImageIdentifier(QStringLiteral("22222222-2222-2222-2222-222222222222"));
    ball->setMask(mask);
    p.group(QStringLiteral("!!!"));
    auto b = p.animation(QStringLiteral("B"));
    auto a = p.animation(QStringLiteral("A"));
    // This picture belongs to no element and appears only in a keyframe, yet it has to be among
    // the image paths or the page could not swap to it.
    Project::timeline(a, ball, Type::ImageContents)->setStringPropertyValueAtTimeInMS(QStringLiteral("33333333-3333-3333-3333-333333333333"), 500);

    const Map context = HTMLGenerator::templateContext(p.project, HTMLExportOptions{QStringLiteral("example.com/x")});
    EXPECT_EQ(entry(context, "projectName").printed(), "Bounce");
    EXPECT_EQ(namesOf(entry(context, "allElementsExceptCanvas"), "gsap_codeFriendlyName"),
              QStringList({"untitled", "untitled2", "new_", "canvas_", "element"}));
    // Parents come before what they hold: "Untitled", its inner group, the image "New", that
    // image's mask, then "!!!". The fourth entry is the mask, with the image as its parent.
    EXPECT_EQ(namesOf(entry(context, "hierarchy"), "parentVariableName"), QStringList({"canvas", "untitled", "canvas", "new_", "canvas"}));
    EXPECT_EQ(namesOf(entry(context, "hierarchy"), "isMask"), QStringList({"False", "False", "False", "True", "False"}));
    // B was made first, so this order is by name; the animation that plays by itself is the first
    // of the sorted list.
    EXPECT_EQ(namesOf(entry(context, "animations"), "name"), QStringList({"A", "B"}));
    EXPECT_EQ(entry(context, "animationToAutoPlay").object().attribute("name")->printed(), "A");
    EXPECT_EQ(entry(context, "tapURL").printed(), "http://example.com/x");
    QStringList paths;
    for (const Value& path : entry(context, "imagePaths").list())
        paths.append(path.text());
    // Sorted because the order of the paths is not part of what is promised, only which ones are
    // there.
    paths.sort();
    EXPECT_EQ(paths, QStringList({"images/ball.png", "images/mask.png", "images/swap.png"}));
    Q_UNUSED(inner);
    Q_UNUSED(b);

    Project empty;
    const Map none = HTMLGenerator::templateContext(empty.project, HTMLExportOptions{});
    EXPECT_TRUE(entry(none, "animations").list().empty());
    EXPECT_TRUE(entry(none, "allElementsExceptCanvas").list().empty());
    // An empty project leaves these two undefined, which sets "nothing to play" and "no address"
    // apart from an empty text.
    EXPECT_TRUE(entry(none, "animationToAutoPlay").isUndefined());
    EXPECT_TRUE(entry(none, "tapURL").isUndefined());
}

TEST(HTMLGeneratorTest, TapAddressesOnlyOpenWebPages)
{
    // "localhost:8080/p" is the tricky one: "localhost:" has the form of a scheme, but has to be
    // read as a host and port.
    const std::pair<const char*, const char*> accepted[] = {
        {"example.com", "http://example.com"}, {"https://example.com/a?b=1", "https://example.com/a?b=1"},
        {"HTTP://Example.com", "HTTP://Example.com"}, {"  http://x.org  ", "http://x.org"},
        {"localhost:8080/p", "http://localhost:8080/p"},
    };
    for (const auto& [input, expected] : accepted) {
        EXPECT_EQ(HTMLGenerator::pageTapURL(QString::fromUtf8(input)).value_or("none").toStdString(), expected) << input;
    }
    // No address and an empty one both mean the page has no tap link, which is not an error.
    EXPECT_FALSE(HTMLGenerator::pageTapURL(std::nullopt).has_value());
    EXPECT_FALSE(HTMLGenerator::pageTapURL(QString()).has_value());
    // The two http entries are refused for what follows the scheme: one has no host at all, the
    // other a space in its place.
    const char* refused[] = {"javascript:alert(1)", "JavaScript:alert(1)", "data:text/html,<b>x</b>", "file:///etc/passwd",
                             "http://", "http:// spaced", "vbscript:x"};
    for (const char* input : refused) {
        EXPECT_THROW(HTMLGenerator::pageTapURL(QString::fromUtf8(input)), HTMLGenerator::HTMLExportError) << input;
    }
}

// Hostile names, texts and image names go through every generated file: the scripts still parse,
// the markup gains no element, and the texts arrive unchanged in the page's data.
TEST(HTMLGeneratorTest, HostileTextsNeitherBreakTheScriptNorInjectMarkup)
{
    // Each part can end something: the double and single quotes a string, the line break and
    // U+2028 a string literal in older JavaScript, the closing tag an inline script, and the
    // backslash would escape whatever comes next.
    const QString hostile = QStringLiteral("x\"; alert(1); //\n'</script><script>alert(2)</script>\\ \u2028 é");
    Project p(QStringLiteral("Hostile </title><script>alert(3)</script>"));
    p.imageSet(QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("a'b\"c<x>&"));
    auto image = p.image(hostile, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    // "class" and "function" are JavaScript keywords and the last group has no name, so none of
    // the three can be a variable as it stands.
    auto text = p.add(ZLTextElement::create(), QStringLiteral("class"));
    text->setString(hostile);
    text->setFont(QStringLiteral("Helvetica\"</script>"));
    p.group(QStringLiteral("function"));
    p.group(QString());
    auto animation = p.animation(hostile);
    Project::keyframes(animation, image, Type::Opacity, {{500, 0.5, Easing::EaseIn}});
    Project::timeline(animation, image, Type::ImageContents)->setStringPropertyValueAtTimeInMS(QStringLiteral("11111111-1111-1111-1111-111111111111"), 700);

    QTemporaryDir folder;
    HTMLExportWriter::write(p.project, HTMLExportOptions{QStringLiteral("https://example.com/\"'<>")}, folder.path());
    QFile html(folder.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    // The page has two script tags of its own. The project name carries another, which would make
    // three if it reached the title unescaped.
    EXPECT_EQ(page.count(QStringLiteral("<script")), 2);
    EXPECT_EQ(page.count(QStringLiteral("<title>")), 1);
    QFile script(folder.filePath(QStringLiteral("animations.js")));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString js = QString::fromUtf8(script.readAll());
    EXPECT_FALSE(js.contains(QStringLiteral("</script")));
    // Image-set names lose their quotes where they are set; the file is named by the safe name.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("images/") + ImageSet::validName(QStringLiteral("a'b\"c<x>&")) + QStringLiteral(".png"))));

    QString log;
    // With --check node parses the file without running it, so a string that ends early is caught
    // here as a syntax error.
    EXPECT_EQ(runNode({QStringLiteral("--check"), folder.filePath(QStringLiteral("animations.js"))}, &log), 0) << log.toStdString();
    EXPECT_EQ(runNode({QStringLiteral("--check"), folder.filePath(QStringLiteral("zaltro.js"))}, &log), 0) << log.toStdString();
    // The texts reach the page's data unchanged.
    const QString probe = QStringLiteral(
        "const fs=require('fs');const specs=[];globalThis.window={};"
        "globalThis.zaltro={page:(s,d)=>{d({canvas:{},element:(e)=>{specs.push(e);return e;},place(){},animation(n){specs.push({animation:n});}});}};"
        "eval(fs.readFileSync(process.argv[1],'utf8'));process.stdout.write(JSON.stringify(specs));");
    EXPECT_EQ(runNode({QStringLiteral("-e"), probe, folder.filePath(QStringLiteral("animations.js"))}, &log), 0) << log.toStdString();
    // The log holds all that node printed, errors too, so any other output would make the JSON
    // unreadable and the array empty.
    const QJsonArray specs = QJsonDocument::fromJson(log.toUtf8()).array();
    // Four elements (image, text and two groups) and one animation, in that order, which the
    // indexes below rely on. The canvas is handed to the builder and not recorded.
    ASSERT_EQ(specs.size(), 5) << log.toStdString();
    EXPECT_EQ(specs[0].toObject().value("name").toString(), hostile);
    EXPECT_EQ(specs[1].toObject().value("text").toString(), hostile);
    EXPECT_EQ(specs[4].toObject().value("animation").toString(), hostile);
}

TEST(HTMLGeneratorTest, ImageNamesThatAreNoFileNamesStayInsideTheExport)
{
    for (const char* name : {"../escape", "a/b"}) {
        Project p;
        p.imageSet(QStringLiteral("11111111-1111-1111-1111-111111111111"), QString::fromUtf8(name));
        p.image(QStringLiteral("Pic"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
        QTemporaryDir parent;
        // The page goes one level below the temporary folder, which leaves a place above it where
        // a stray file could be found.
        const QString folder = QDir(parent.path()).filePath(QStringLiteral("page"));
        // The name is made safe where it is set, so the export stays inside its folder.
        EXPECT_NO_THROW(HTMLExportWriter::write(p.project, HTMLExportOptions{}, folder)) << name;
        EXPECT_FALSE(QFile::exists(QDir(parent.path()).filePath(QStringLiteral("escape.png"))));
        // With its slash kept, "a/b" would have needed a folder "a" inside images.
        EXPECT_FALSE(QDir(QDir(folder).filePath(QStringLiteral("images/a"))).exists());
    }
}
