// The playground page, the canvas video in generated code, the list of images an export writes
// and the code preview page.
#include "tests/kit/codegen/CodegenFixture.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/codegen/CodeGeneratorPlayground.h"
#include "kit/codegen/ZLHTMLPreviewGenerator.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "platform/foundation/Console.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace codegentest;

TEST(PlaygroundPageTest, CodeNamesAndValueTexts)
{
    Project p(QStringLiteral("my animation"));
    // Names that collide once they are turned into identifiers. "Box" takes box and "box" gets
    // box1; "box 1" would be box1 as well, so a 2 is added to that and it becomes box12. In the
    // same way "!!" gets var1 and the empty name var12.
    for (const char* name : {"Box", "box", "box 1", "2 cats", "!!", ""})
        p.group(name);
    CodeGeneratorPlayground page(p.project, nullptr);
    page.setHideCode(true);
    platform::console::Capture capture;
    // The text is not looked at here. The run is made for the names it assigns and for the line it
    // writes to the console when it renames an element.
    page.generateCode();
    EXPECT_EQ(page.generatedClassName(), QStringLiteral("MyAnimationView"));
    EXPECT_EQ(page.existingCodeFriendlyNames(),
              (QStringList{"canvas", "box", "box1", "box12", "_2Cats", "var1", "var12"}));
    EXPECT_TRUE(capture.contains(QStringLiteral("box 1 --> box12")));

    // An identity transform gives an empty string, so that no line needs to be written for it. As
    // soon as one scale differs from 1 both are written, and a rotation is then chained to the
    // scale instead of starting a transform of its own. Scales have two decimals, angles three.
    struct Transform {
        double sx, sy, r;
        QString expected;
    } transforms[] = {
        {1, 1, 0, QString()},
        {2, 2, 0, "CGAffineTransform(scaleX: 2.00, y: 2.00)"},
        {1, 1, 0.5, "CGAffineTransform(rotationAngle: 0.500)"},
        {0.5, 1, 0.25, "CGAffineTransform(scaleX: 0.50, y: 1.00).rotated(by: 0.250)"},
    };
    for (const Transform& t : transforms) {
        EXPECT_EQ(CodeGeneratorPlayground::transformCode(t.sx, t.sy, t.r), t.expected);
    }
    // The colour's own alpha of 0.5 does not show in the literal, which is expected with alpha 1.
    EXPECT_EQ(CodeGeneratorPlayground::colorLiteralCode(platform::Color{1.0, 0.5, 0.0, 0.5}),
              QStringLiteral("#colorLiteral(red: 1.0, green: 0.5, blue: 0.0, alpha: 1)"));
    EXPECT_EQ(CodeGeneratorPlayground::defaultDecimalText(200.0), QStringLiteral("200.0"));
}

TEST(PlaygroundPageTest, EveryElementHasAConstantOfItsOwn)
{
    // Names that map to one identifier, names the page itself declares, and a mask named like an
    // element: each element is declared once, under its own constant, and the page declares
    // nothing twice.
    Project p(QStringLiteral("Show"));
    auto animation = p.animation(QStringLiteral("Spin"));
    // Holds the elements the page has to declare, nine names and two twins, so its size is the
    // expected count below. The mask is left out of it on purpose.
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (const char* name : {"Box", "Box", "box", "", "", "!!", "var1", "videoPlayer", "animate"}) {
        elements.push_back(p.group(name));
        // Each of these elements is animated, so each also needs an animation added to its layer
        // under the right constant.
        Project::keyframes(animation, elements.back(), Type::Opacity, {{500, 0.5, Easing::Linear}});
    }
    // Two elements of a damaged file that share one identifier.
    elements.push_back(p.group(QStringLiteral("Twin")));
    Project::keyframes(animation, elements.back(), Type::Opacity, {{500, 0.5, Easing::Linear}});
    elements.push_back(p.group(QStringLiteral("Twin")));
    // size() - 2 is the first twin, since the second has just been appended. The second gets no
    // keyframes of its own; its timeline can be found through the shared identifier alone.
    elements.back()->setIdentifier(elements[elements.size() - 2]->identifier());
    auto mask = ZLImageElement::create();
    mask->setName(QStringLiteral("Box"));
    elements.front()->setMask(mask);
    Project::keyframes(animation, mask, Type::Opacity, {{500, 0.5, Easing::Linear}});
    CodeGeneratorPlayground page(p.project, animation);
    platform::console::Capture capture;
    const QString code = page.generateCode();

    QStringList declared;
    // Finds names declared by let, var, func or class at the start of a line, indented or not.
    // Lines that begin with a modifier, such as "override func", do not match. Scopes are ignored,
    // so a name used in two functions would count as a duplicate too.
    QRegularExpression declaration(QStringLiteral("^\\s*(?:let|var|func|class) (\\w+)"), QRegularExpression::MultilineOption);
    for (auto match = declaration.globalMatch(code); match.hasNext();)
        declared.append(match.next().captured(1));
    QStringList duplicates;
    // Lists a repeated name once, so the failure message shows the names and not every occurrence.
    for (const QString& name : declared)
        if (declared.count(name) > 1 && !duplicates.contains(name))
            duplicates.append(name);
    EXPECT_EQ(duplicates, QStringList()) << code.toStdString();
    // These counts depend on the wording of the generated code: one "// Create " comment, one
    // layer animation and one addSubview per element. The last count is one higher because the
    // canvas is itself added to the controller's view. A declaration for the mask would raise the
    // first count.
    EXPECT_EQ(code.count(QStringLiteral("// Create ")), qsizetype(elements.size()));
    EXPECT_EQ(code.count(QStringLiteral(".layer.add(")), qsizetype(elements.size()));
    EXPECT_EQ(code.count(QStringLiteral(".addSubview(")), qsizetype(elements.size()) + 1) << "each element and the canvas";
    // Two elements were given these names, which belong to the page. They must have received other
    // constants, even though this project has no video and the page itself declares no player.
    for (const QString& own : {QStringLiteral("videoPlayer"), QStringLiteral("animate")}) {
        EXPECT_FALSE(code.contains(QStringLiteral("let %1 =").arg(own))) << own.toStdString();
    }
}

namespace {

// The page's own names: every name the page declares (constants, functions, parameters) or uses
// without a qualifier, read from a page that shows every part of the template (video, image,
// text, transforms, every animated property), its strings and comments left out and the
// element constants taken away.
QSet<QString> playgroundTemplateNames()
{
    Project p(QStringLiteral("Demo"), QSizeF(300, 200));
    QTemporaryDir folder;
    const QString video = QStringLiteral("B0000000-0000-4000-8000-0000000000AA.mov");
    // The test puts no file at this path. Registering the asset and setting its identifier on the
    // canvas is what brings the video part into the page.
    p.project->videoManager()->addAsset(std::make_shared<Asset>(video, folder.filePath(video)));
    p.canvas()->setVideoIdentifier(video);
    p.imageSet(QStringLiteral("C0000000-0000-4000-8000-000000000001"), QStringLiteral("Star"));
    const auto star = p.image(QStringLiteral("Star"), QStringLiteral("C0000000-0000-4000-8000-000000000001"));
    const auto box = p.group(QStringLiteral("Box"));
    // Scale and rotation together make the page write a chained transform, and the anchor point
    // away from the centre adds to the variety of the positioning code.
    box->setScale(QPointF(2, 1));
    box->setZRotation(0.5);
    box->setAnchorPoint(QPointF(0, 0));
    const auto title = p.add(ZLTextElement::create(), QStringLiteral("Title"), box);
    title->setString(QStringLiteral("two\nlines"));
    const auto animation = p.animation(QStringLiteral("Spin"));
    // Covers the six plain properties with an instant keyframe and an autoreversing repeat, so
    // that the names used for those cases appear in the text.
    for (const Type type : {Type::XPosition, Type::YPosition, Type::XScale, Type::YScale, Type::Rotation, Type::Opacity})
        Project::keyframes(animation, box, type, {{0, 0.5, Easing::Linear}, {500, 1.0, Easing::Instant}}, Repeat::ForeverAutoreverse);
    Project::keyframes(animation, star, Type::Opacity, {{250, 0.5, Easing::Linear}});

    platform::console::Capture capture;
    CodeGeneratorPlayground page(p.project, animation);
    QString code = page.generateCode();
    // Strings have to go first. If comments were removed first, a "//" inside a string would take
    // the rest of its line along, with the closing quote, and the string pattern would then pair
    // the wrong quotes.
    for (const char* pattern : {R"("(?:[^"\\]|\\.)*")", R"(//[^\n]*)"})
        code.remove(QRegularExpression(QString::fromLatin1(pattern)));
    QSet<QString> names;
    // The second pattern is needed for parameters such as "animated" in viewDidAppear, which the
    // third refuses because a colon follows them. The third also skips members after a dot and
    // words after # or @. It does collect keywords and type names such as UIView, which is
    // welcome: an element may not take those names either.
    const char* patterns[] = {
        R"(\b(?:let|var|func|class)\s+([A-Za-z_]\w*))",           // declarations
        R"(\(\s*_\s+([A-Za-z_]\w*)\s*:)",                       // parameters
        R"((?<![\w.#@])([A-Za-z_]\w*)\b(?!\s*:))",               // bare names (no labels or attributes)
    };
    for (const char* pattern : patterns)
        for (auto match = QRegularExpression(QString::fromLatin1(pattern)).globalMatch(code); match.hasNext();)
            names.insert(match.next().captured(1));
    // Removes the constants made for this project's own elements and canvas. They come from the
    // names chosen above and not from the template, and would otherwise be counted as reserved.
    for (const QString& constant : page.existingCodeFriendlyNames())
        names.remove(constant);
    return names;
}

} // namespace

TEST(PlaygroundPageTest, NamesThePageTemplateUsesAreReserved)
{
    const QSet<QString> own = playgroundTemplateNames();
    // Shows that the names were really extracted. With an empty set the final loop of this test
    // would pass without having compared anything.
    for (const char* name : {"xScale", "yScale", "scale", "min", "view", "videoPlayer", "videoURL", "animate", "animated"}) {
        EXPECT_TRUE(own.contains(QLatin1String(name))) << "the template was read: " << name;
    }

    // Elements (and the canvas) named like each of them, and as a designer would type them,
    // get constants of their own.
    Project p(QStringLiteral("Demo"));
    p.canvas()->setName(QStringLiteral("view"));
    // A QSet has no defined order, so the elements may be created in a different order from run to
    // run. The checks below must hold for any order.
    QStringList typed = own.values();
    // Typed forms that turn into names of the template: "x scale" becomes xScale, "Min" becomes
    // min and "video URL" becomes videoURL.
    typed << QStringLiteral("x scale") << QStringLiteral("Y Scale") << QStringLiteral("Min") << QStringLiteral("video URL");
    const auto animation = p.animation(QStringLiteral("Move"));
    // Each element is also animated, so the constants are used in the animation part of the page
    // and not just declared.
    for (const QString& name : typed)
        Project::keyframes(animation, p.group(name), Type::Opacity, {{500, 0.5, Easing::Linear}});
    platform::console::Capture capture;
    CodeGeneratorPlayground page(p.project, animation);
    page.generateCode();
    // The list holds the canvas besides one constant per element, hence more entries than typed
    // names. A shorter list would mean that an element was left out of the loop below.
    ASSERT_GT(page.existingCodeFriendlyNames().size(), typed.size());
    for (const QString& constant : page.existingCodeFriendlyNames()) {
        EXPECT_FALSE(own.contains(constant)) << constant.toStdString();
    }
}

TEST(PlaygroundPageTest, KeyframeArrays)
{
    // Keyframes and the arrays expected from them. Key times are fractions of the duration, which
    // is the time of the last keyframe, so 250 ms of 1000 gives 0.250. When the first keyframe
    // comes later than 0, the element's own opacity of 1.00 is put in front. A single keyframe at
    // 0 has no length, so its value is held for 1000 ms. An instant keyframe repeats the previous
    // value at its own time, which makes the step at 0.500; as first keyframe it has no previous
    // value and adds nothing.
    struct Case {
        const char* label;
        std::vector<std::tuple<int32_t, double, Easing>> frames;
        QString values, keyTimes;
        int32_t duration;
    } cases[] = {
        {"front keyframe added", {{250, 0.5, Easing::Linear}, {1000, 0.25, Easing::Linear}}, "[1.00, 0.50, 0.25]",
         "[0.000, 0.250, 1.000]", 1000},
        {"single keyframe at 0", {{0, 0.5, Easing::Linear}}, "[0.50, 0.50]", "[0.000, 1.000]", 1000},
        {"instant holds", {{0, 0.0, Easing::Linear}, {500, 1.0, Easing::Instant}, {1000, 0.5, Easing::Linear}},
         "[0.00, 0.00, 1.00, 0.50]", "[0.000, 0.500, 0.500, 1.000]", 1000},
        {"instant first keyframe", {{0, 0.2, Easing::Instant}, {400, 0.4, Easing::Linear}}, "[0.20, 0.40]", "[0.000, 1.000]", 400},
    };
    for (const Case& c : cases) {
        // A new project per case, so the box has its default opacity and the timeline holds no
        // keyframes of an earlier case.
        Project p;
        auto line = Project::timeline(p.animation(QStringLiteral("A")), p.group(QStringLiteral("Box")), Type::Opacity);
        // The setter takes the value before the time, the reverse of the order in the tuple. It
        // returns the new keyframe, on which the easing is then set.
        for (const auto& [time, value, easing] : c.frames)
            line->setFloatPropertyValueAtTimeInMS(value, time)->setEasingMode(easing);
        const auto arrays = CodeGeneratorPlayground::playgroundKeyframeArrays(*line);
        EXPECT_EQ(arrays.values, c.values) << c.label;
        EXPECT_EQ(arrays.keyTimes, c.keyTimes) << c.label;
        EXPECT_EQ(arrays.durationInMS, c.duration) << c.label;
    }
}

TEST(PlaygroundPageTest, WholePage)
{
    Project p(QStringLiteral("Demo"), QSizeF(300, 200));
    const auto box = p.group(QStringLiteral("Box"));
    box->setScale(QPointF(2, 2));
    const auto text = p.add(ZLTextElement::create(), QStringLiteral("Title"), box, QPointF(0, 0), QSizeF(80, 20));
    text->setString(QStringLiteral("Hello\nWorld"));
    text->setFontSize(18);
    // Repeated after the string and the font size, so the expected frame of 80 by 20 does not
    // depend on what those setters do to the size.
    text->setSize(QSizeF(80, 20));
    text->setPosition(QPointF(0, 0));
    text->setAlignmentMode(ZLTextElement::AlignmentMode::center);
    const auto animation = p.animation(QStringLiteral("Spin"));
    // The rotation is added before the x position, yet the expected page writes the x animation
    // first: the order in the page is not the order in which the timelines were made.
    Project::keyframes(animation, box, Type::Rotation, {{0, 0.0, Easing::Linear}, {1000, 1.0, Easing::Linear}}, Repeat::Forever);
    Project::keyframes(animation, box, Type::XPosition,
                       {{500, 20.0, Easing::Linear}});

    platform::console::Capture capture;
    CodeGeneratorPlayground page(p.project, animation);
    const QString code = page.generateCode();
    // The full text, where white space counts as well: animate() is indented with tabs, the
    // controller mostly with spaces. The x animation starts at 0.00 although the box stands at x
    // 10.00, because a translation is an offset from the element's own place. Its single keyframe
    // at 500 ms gives the duration 0.50 and a starting value in front. The repeat count appears
    // just in the rotation, the one timeline that repeats.
    const QString expected = QStringLiteral(
        "import UIKit\nimport PlaygroundSupport\n"
        "\nlet canvas = UIView(frame: CGRect(x: 0, y: 0, width: 300.00, height: 200.00))\n"
        "canvas.backgroundColor = UIColor(patternImage: #imageLiteral(resourceName: \"checkerboard.jpg\"))\n"
        "canvas.layer.borderWidth = 1\n"
        "\n// Create Box\nlet box = UIView(frame: CGRect(x: 0, y: 0, width: 40.00, height: 30.00))\n"
        "box.center = CGPoint(x: 10.00, y: 20.00)\nbox.transform = CGAffineTransform(scaleX: 2.00, y: 2.00)\n"
        "canvas.addSubview(box)\n"
        "\n// Create Title\nlet title = UILabel(frame: CGRect(x: 0, y: 0, width: 80.00, height: 20.00))\n"
        "title.text = \"Hello\\nWorld\"\ntitle.numberOfLines = 2\n"
        "title.textColor = #colorLiteral(red: 0.0, green: 0.0, blue: 0.0, alpha: 1)\ntitle.textAlignment = .center\n"
        "title.font = UIFont(name: \"Helvetica\", size: 18.0)\nbox.addSubview(title)\n"
        "\nfunc animate() {\n"
        "\tlet boxX = CAKeyframeAnimation(keyPath: \"transform.translation.x\")\n\tboxX.duration = 0.50\n"
        "\tboxX.values = [0.00, 20.00]\n\tboxX.keyTimes = [0.000, 1.000]\n\tboxX.isRemovedOnCompletion = false\n"
        "\tboxX.fillMode = CAMediaTimingFillMode.both\n\tbox.layer.add(boxX, forKey: boxX.keyPath)\n\n"
        "\tlet boxRotate = CAKeyframeAnimation(keyPath: \"transform.rotation.z\")\n\tboxRotate.duration = 1.00\n"
        "\tboxRotate.values = [0.00, 1.00]\n\tboxRotate.keyTimes = [0.000, 1.000]\n"
        "\tboxRotate.repeatCount = Float.greatestFiniteMagnitude\n\tboxRotate.isRemovedOnCompletion = false\n"
        "\tboxRotate.fillMode = CAMediaTimingFillMode.both\n\tbox.layer.add(boxRotate, forKey: boxRotate.keyPath)\n\n"
        "}\n"
        "//#-hidden-code\n"
        "\nclass DemoViewController: UIViewController {\n\n    override func viewDidLoad() {\n        view.addSubview(canvas)\n"
        "        view.backgroundColor = UIColor.clear\n"
        "\t\tview.addGestureRecognizer(UITapGestureRecognizer(target: self, action: #selector(handleTap)))\n"
        "    }\n\n    override func viewDidLayoutSubviews() {\n        super.viewDidLayoutSubviews()\n"
        "        let xScale = view.bounds.size.width / canvas.bounds.size.width\n"
        "        let yScale = view.bounds.size.height / canvas.bounds.size.height\n        let scale = min(xScale, yScale)\n"
        "        canvas.transform = CGAffineTransform(scaleX: scale, y: scale)\n"
        "        canvas.center = CGPoint(x:view.bounds.midX, y:view.bounds.midY)\n    }\n"
        "    override func viewDidAppear(_ animated: Bool) {\n        super.viewDidAppear(animated)\n        animate()\n    }\n\n"
        "    @objc func handleTap() {\n        animate()\n    }\n}\n"
        "PlaygroundPage.current.liveView = DemoViewController()\n//#-end-hidden-code\n");
    EXPECT_EQ(code, expected);
    // After the run the object still gives out the same text through code(), and the page is also
    // the last thing written to the console.
    EXPECT_EQ(page.code(), code);
    EXPECT_EQ(capture.lines().last(), code);

    // Without an animation: no animate(), tap recogniser or viewDidAppear.
    CodeGeneratorPlayground still(p.project, nullptr);
    // The same project without an animation, which shows that the controller leaves out its calls
    // to animate() when no such function is written. The closing lines that start the live view
    // have to remain.
    const QString stillCode = still.generateCode();
    EXPECT_FALSE(stillCode.contains(QStringLiteral("animate()")));
    EXPECT_FALSE(stillCode.contains(QStringLiteral("UITapGestureRecognizer")));
    EXPECT_TRUE(stillCode.endsWith(QStringLiteral("PlaygroundPage.current.liveView = DemoViewController()\n//#-end-hidden-code\n")));
}

// The generated code shows the canvas video as the editor and the exports do: stretched over the
// canvas view (the player layer's default gravity would fit it inside with bars).
TEST(GeneratedCanvasVideoTest, TheVideoLayerIsStretchedOverTheCanvas)
{
    Project p(QStringLiteral("Demo"), QSizeF(300, 200));
    QTemporaryDir folder;
    const QString video = QStringLiteral("B0000000-0000-4000-8000-0000000000AA.mov");
    p.project->videoManager()->addAsset(std::make_shared<Asset>(video, folder.filePath(video)));
    p.canvas()->setVideoIdentifier(video);
    platform::console::Capture capture;
    // Builds a separate generator for each platform. at() throws if the export has no
    // DemoView.swift, which ends the test with an error instead of comparing an empty text.
    const auto swiftFor = [&](bool mac) {
        ZLProjectCodeGenerator generator;
        generator.setProject(p.project);
        generator.setExportAsSwift(true);
        generator.setGenerateForMac(mac);
        return generator.exportFileContentsByName().at(QStringLiteral("DemoView.swift"));
    };
    // The three texts are generated while this array is initialised, so the capture and the video
    // have to be in place before it.
    const struct {
        const char* name;
        QString code;
    } cases[] = {
        {"playground page", CodeGeneratorPlayground(p.project, nullptr).generateCode()},
        {"Swift for iOS", swiftFor(false)},
        {"Swift for macOS", swiftFor(true)},
    };
    // The gravity line has to follow the frame line directly and with the same number of tabs,
    // which the back reference \1 checks. The name in front of .bounds is left open, so the cases
    // may call the canvas view differently.
    const QRegularExpression placed(QStringLiteral(R"(\n(\t*)videoPlayerLayer\.frame = \w+\.bounds\n\1videoPlayerLayer\.videoGravity = \.resize\n)"));
    for (const auto& c : cases)
        EXPECT_TRUE(placed.match(c.code).hasMatch()) << c.name << ":\n" << c.code.toStdString();
}

TEST(PlaygroundPageTest, ALabelGetsALineForEveryLineBreak)
{
    // CR followed by LF counts as one break, while the Unicode line and paragraph separators count
    // like a newline. The last case is CR, CR LF, LF: three breaks and so four lines. An empty
    // line in the middle counts too.
    const struct {
        const char16_t* text;
        int lines; // 0: no line count written
    } cases[] = {
        {u"one", 0},           {u"a\nb", 2},      {u"a\rb", 2},          {u"a\r\nb", 2},
        {u"a\nb\u2028c", 3},   {u"a\u2029b", 2},  {u"a\n\nb", 3},         {u"\r\r\n\n", 4},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        Project p(QStringLiteral("Lines"));
        p.add(ZLTextElement::create(), QStringLiteral("Title"))->setString(text);
        // An animation without keyframes is enough, because the line count belongs to the
        // declaration of the label.
        const auto animation = p.animation(QStringLiteral("Still"));
        platform::console::Capture capture;
        const QString code = CodeGeneratorPlayground(p.project, animation).generateCode();
        static const QRegularExpression lineCount(QStringLiteral("title\\.numberOfLines = (\\d+)"));
        const QRegularExpressionMatch match = lineCount.match(code);
        // A missing assignment is read as 0, the value the table uses for a text of one line.
        EXPECT_EQ(match.hasMatch() ? match.captured(1).toInt() : 0, c.lines);
    }
}

TEST(ExportListsTest, ImagesToWriteAndPreviewPage)
{
    Project p;
    const QString shown = QStringLiteral("A0000000-0000-4000-8000-000000000001");
    const QString keyed = QStringLiteral("A0000000-0000-4000-8000-000000000002");
    const QString unused = QStringLiteral("A0000000-0000-4000-8000-000000000003");
    p.imageSet(shown, QStringLiteral("shown"));
    p.imageSet(keyed, QStringLiteral("keyed"));
    p.imageSet(unused, QStringLiteral("unused"));
    // Two elements show the same image, which must still be listed once.
    const auto first = p.image(QStringLiteral("One"), shown);
    p.image(QStringLiteral("Two"), shown);
    // This identifier belongs to no image set of the project, so the element must add nothing to
    // the list.
    p.image(QStringLiteral("Gone"), QStringLiteral("A0000000-0000-4000-8000-00000000000F"));
    // The second image is used nowhere but in a keyframe of this animation, so it is listed only
    // if keyframes are searched. The "_ignore_" in the name does not keep its images out.
    auto contents = Project::timeline(p.animation(QStringLiteral("_ignore_Swap")), first, Type::ImageContents);
    contents->setStringPropertyValueAtTimeInMS(keyed, 100);
    contents->setStringPropertyValueAtTimeInMS(shown, 200);

    QStringList identifiers;
    for (const auto& set : ZLImageExporter::exportableImageSetsForProject(p.project))
        identifiers.append(set->identifier());
    // The order is checked along with the content: the image of the elements comes before the one
    // found in the keyframes, and the unused set is absent.
    EXPECT_EQ(identifiers, (QStringList{shown, keyed}));

    // A template with the code to put into it. Each occurrence of a placeholder is replaced. The
    // second row has the language placeholder inside the code, and it is replaced there too, so
    // the code has to go in before the language does. A template without placeholders comes back
    // unchanged and the code does not appear.
    struct Page {
        QString code, root, expected;
    } pages[] = {
        {"let a = 1", "<pre class=\"{{LANGUAGE_DIRECTIVE}}\">{{GENERATED_CODE}}</pre>{{GENERATED_CODE}}",
         "<pre class=\"language-swift\">let a = 1</pre>let a = 1"},
        {"<b>{{LANGUAGE_DIRECTIVE}}</b>", "{{GENERATED_CODE}}", "<b>language-swift</b>"},
        {"x", "no placeholders", "no placeholders"},
    };
    for (const Page& page : pages) {
        EXPECT_EQ(ZLHTMLPreviewGenerator::HTMLStringForCode(page.code, page.root), page.expected);
    }
}
