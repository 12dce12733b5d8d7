// The code generator: identifiers, class names, element kinds, export bundles, keyframe lists,
// buttons, frame slices, the one-element snippet, and that a run never changes the document.
#include "tests/kit/codegen/CodegenFixture.h"

#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "platform/foundation/Console.h"

#include <gtest/gtest.h>

using namespace codegentest;

namespace {

// One export run: the emitted files keyed by file name, and the console lines printed during it.
// The accessors look up the IntroView names only, so they suit projects with the fixture's default
// name; other tests read `files` directly. A file that was not generated reads as an empty string,
// so a check that some text is absent means something only beside one that finds text in the same
// file.
struct Generated {
    std::map<QString, QString> files;
    QStringList console;
    QString m() const { return files.count(QStringLiteral("IntroView.m")) ? files.at(QStringLiteral("IntroView.m")) : QString(); }
    QString h() const { return files.count(QStringLiteral("IntroView.h")) ? files.at(QStringLiteral("IntroView.h")) : QString(); }
    QString swift() const
    {
        return files.count(QStringLiteral("IntroView.swift")) ? files.at(QStringLiteral("IntroView.swift")) : QString();
    }
};

// The caller owns the generator, so it can still ask it for bundles, base names or the copied
// project after the run. Every option is set on each call, so nothing carries over from an earlier
// run with the same generator.
Generated generate(ZLProjectCodeGenerator& generator, const Project& p, bool swift = false, bool mac = false, bool clips = false)
{
    // The capture has to exist before the export starts, and its lines are read while it is still
    // alive, so `console` holds just what this run printed.
    platform::console::Capture capture;
    generator.setProject(p.project);
    generator.setExportAsSwift(swift);
    generator.setGenerateForMac(mac);
    generator.setClipsCanvas(clips);
    Generated run;
    run.files = generator.exportFileContentsByName();
    run.console = capture.lines();
    return run;
}

// For tests that need only the text: the generator is gone on return, while the files and console
// lines live on in the result.
Generated generate(const Project& p, bool swift = false, bool mac = false)
{
    ZLProjectCodeGenerator generator;
    return generate(generator, p, swift, mac);
}

} // namespace

// Separators and punctuation are dropped and the letter after them is raised, so "a-b_c" gives
// aBC. A leading digit gets an underscore, a name with nothing usable falls back to var, and
// images take the img prefix, which stands alone for an empty name.
TEST(ProjectCodeGeneratorTest, IdentifiersFromNames)
{
    struct Case {
        QString name;
        bool isImage;
        QString expected;
    } cases[] = {
        {"My Layer 2", false, "myLayer2"}, {"3D box", false, "_3DBox"},  {"logo", true, "imgLogo"},
        {"!!!", false, "var"},             {"", true, "img"},           {"a-b_c", false, "aBC"},
        {"Élan vital", false, "élanVital"}, {"x", false, "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZLProjectCodeGenerator::codeFriendlyNameFromName(c.name, nullptr, QString(), c.isImage), c.expected) << c.name.toStdString();
    }

    // A clash is resolved by appending "2" until the name is free, not by counting. The third name
    // first gives myImage, then myImage2, both taken, and so ends as myImage22.
    QSet<QString> taken;
    QStringList sequence;
    for (const char* name : {"my image", "my-image", "My Image", "other"}) {
        const QString identifier = ZLProjectCodeGenerator::codeFriendlyNameFromName(name, &taken);
        // Each result is added to the set here, so that the next call sees it as taken.
        taken.insert(identifier);
        sequence.append(identifier);
    }
    EXPECT_EQ(sequence, (QStringList{"myImage", "myImage2", "myImage22", "other"}));
}

// The class name is the cleaned project name plus View, and it also names the file. The _QBP_
// prefix is removed from the name and turns the class into a puppet view, which shows both in the
// generator's flag and in the Swift class declaration.
TEST(ProjectCodeGeneratorTest, ClassNameFromDocumentAndPuppetPrefix)
{
    struct Case {
        QString projectName;
        QString className;
        bool puppet;
    } cases[] = {
        {"_QBP_Stage", "StageView", true},
        {"3 stars", "_3StarsView", false},
        {"My.Scene", "MySceneView", false},
        {"Untitled", "UntitledView", false},
    };
    for (const Case& c : cases) {
        Project p(c.projectName);
        p.group(QStringLiteral("Box"));
        ZLProjectCodeGenerator generator;
        const Generated run = generate(generator, p, true);
        // Swift gives a single file where Objective-C gives a header and an implementation. The
        // assertion must stop the test on any other count, because the next lines dereference the
        // first entry.
        ASSERT_EQ(run.files.size(), 1u) << c.projectName.toStdString();
        EXPECT_EQ(run.files.begin()->first, c.className + QStringLiteral(".swift"));
        EXPECT_EQ(generator.isQBPPuppetView(), c.puppet) << c.projectName.toStdString();
        EXPECT_EQ(run.files.begin()->second.contains(QStringLiteral(": QBPPuppetView, CAAnimationDelegate")), c.puppet);
    }

    // Without a document there is no project name: the root name is Var.
    Project orphan;
    // Both the project's link and the fixture's own pointer are dropped, so that no document is
    // left to supply a name.
    orphan.project->setDocument(nullptr);
    orphan.document.reset();
    const Generated run = generate(orphan, false);
    EXPECT_TRUE(run.files.count(QStringLiteral("VarView.h")));
}

// A suffix such as _speed_50, _sliced_10 or _pngs_5 selects the kind or speed and is cut from the
// base name. It counts only with a valid number and a name before it: Walk_sliced_x, Walk_speed_0,
// Walk_speed_-50 and sliced_10 stay standard animations and keep the whole text in their base
// names.
TEST(ProjectCodeGeneratorTest, AnimationNamesGiveBaseNamesAndKinds)
{
    using Kind = ZLAnimationExportBundleType;
    struct Expected {
        QString name;
        std::optional<Kind> kind;   // none: no bundle
        QString baseName;
    };
    // Base names depend on the other animations in the table, so adding or renaming a row can
    // shift the "2" suffixes of others. They are not unique across kinds: Walk_pngs_5 and
    // Walk_speed_200 both get Walk2, and the next standard one, Walk_speed_50, becomes Walk22.
    const std::vector<Expected> expected = {
        {"Fly", Kind::StandardAnimation, "Fly"},
        {"IgnoreIntro", Kind::StandardAnimation, "IgnoreIntro2"},
        {"Run_sliced_10", Kind::FrameSlicedAnimation, "Run"},
        {"Walk", Kind::StandardAnimation, "Walk"},
        {"Walk_pngs_5", Kind::PngGeneratorAnimation, "Walk2"},
        {"Walk_sliced_x", Kind::StandardAnimation, "WalkSlicedX"},
        {"Walk_speed_-50", Kind::StandardAnimation, "WalkSpeed50"},
        {"Walk_speed_0", Kind::StandardAnimation, "WalkSpeed0"},
        {"Walk_speed_200", Kind::StandardAnimation, "Walk2"},
        {"Walk_speed_50", Kind::StandardAnimation, "Walk22"},
        {"_ignore_Intro", std::nullopt, ""},
        {"sliced_10", Kind::StandardAnimation, "Sliced10"},
    };
    Project p;
    const auto box = p.group(QStringLiteral("Box"));
    for (const Expected& e : expected)
        Project::keyframes(p.animation(e.name), box, Type::Opacity, {{0, 1.0, Easing::Linear}, {500, 0.5, Easing::Linear}});

    ZLProjectCodeGenerator generator;
    const Generated run = generate(generator, p);
    // The three lists are merged by the animation's full name, which is unique here, unlike the
    // base name. The kind is then checked on the bundle itself.
    std::map<QString, ZLProjectCodeGenerator::BundlePtr> bundles;
    for (const auto* list : {&generator.standardAnimationExportBundles(), &generator.frameSlicedAnimationExportBundles(),
                             &generator.pngGeneratorAnimationExportBundles()}) {
        for (const auto& bundle : *list)
            bundles[bundle->animation->name()] = bundle;
    }
    for (const Expected& e : expected) {
        const auto found = bundles.find(e.name);
        // Compares presence both ways: an ignored animation must have no bundle, and any other
        // must have one before `found` is dereferenced below.
        ASSERT_EQ(found != bundles.end(), e.kind.has_value()) << e.name.toStdString();
        if (e.kind) {
            EXPECT_EQ(found->second->type, *e.kind) << e.name.toStdString();
            EXPECT_EQ(found->second->baseMethodName, e.baseName) << e.name.toStdString();
        }
    }
    // "_ignore_Intro" (first by name) took part in the base names and pushed IgnoreIntro on.
    EXPECT_EQ(generator.baseMethodNameByAnimationName().value(QStringLiteral("_ignore_Intro")), QStringLiteral("IgnoreIntro"));
    // The suffix is a percentage, so 50 becomes 0.5, which a float holds exactly and which can
    // therefore be compared for equality.
    EXPECT_EQ(bundles.at(QStringLiteral("Walk_speed_50"))->timeScalar, 0.5f);
    EXPECT_EQ(bundles.at(QStringLiteral("Run_sliced_10"))->numberOfFrameSlices, 10);
    // Only standard animations are announced, so the sliced, PNG and ignored ones are missing. The
    // order ignores case, unlike a plain code unit sort: sliced_10 comes between IgnoreIntro and
    // Walk.
    EXPECT_EQ(run.console, (QStringList{"EXPORTING: FlyAnimation", "EXPORTING: IgnoreIntro2Animation",
                                        "EXPORTING: Sliced10Animation", "EXPORTING: WalkAnimation",
                                        "EXPORTING: WalkSlicedXAnimation", "EXPORTING: WalkSpeed50Animation",
                                        "EXPORTING: WalkSpeed0Animation", "EXPORTING: Walk2Animation",
                                        "EXPORTING: Walk22Animation"}));
    EXPECT_FALSE(run.h().contains(QStringLiteral("Walk_pngs_5")));   // PNG generators emit nothing
    EXPECT_FALSE(run.h().contains(QStringLiteral("_ignore_Intro")));
}

TEST(ProjectCodeGeneratorTest, KeyframeListsPerEasingAndTiming)
{
    // One opacity timeline and the Objective-C lists expected from it. Key times are fractions of
    // the animation's length, so 100 ms of 600 gives 0.167.
    struct Case {
        const char* label;
        std::vector<std::tuple<int32_t, double, Easing>> frames;
        QString values;
        QString keyTimes;
        QString timingFunctions;   // empty: no line
        QStringList definitions;   // timing-function variables defined in the add method
    };
    // A timing function belongs to the stretch between two keys and comes from the keyframe that
    // ends it, so there is one fewer than there are values and the first keyframe's easing is
    // unused. When the first keyframe is later than 0, the layer's own opacity of 1.000 is put at
    // time 0. An instant keyframe adds a key just before it that repeats the previous value,
    // printed as 0.999 for the 400 ms case, so the value jumps instead of blending.
    const Case cases[] = {
        {"one keyframe at 0", {{0, 0.5, Easing::EaseIn}}, "@(0.500)", "@(0.000)", "", {}},
        {"first keyframe later, easeOut", {{500, 0.25, Easing::EaseOut}}, "@(1.000), @(0.250)", "@(0.000), @(1.000)",
         "easeOutTiming", {"easeOutTiming"}},
        {"instant keyframe holds", {{0, 1.0, Easing::Linear}, {1000, 0.5, Easing::Instant}, {2000, 0.0, Easing::AnticOver}},
         "@(1.000), @(1.000), @(0.500), @(0.000)", "@(0.000), @(0.500), @(0.500), @(1.000)",
         "instantTiming, instantTiming, anticOverTiming", {"instantTiming", "anticOverTiming"}},
        {"instant first keyframe later", {{400, 0.2, Easing::Instant}}, "@(1.000), @(1.000), @(0.200)",
         "@(0.000), @(0.999), @(1.000)", "instantTiming, instantTiming", {"instantTiming"}},
        {"every curve", {{0, 0.0, Easing::Overshoot}, {100, 0.1, Easing::Linear}, {200, 0.2, Easing::EaseIn},
                         {300, 0.3, Easing::EaseOut}, {400, 0.4, Easing::EaseInOut}, {500, 0.5, Easing::Anticipate},
                         {600, 0.6, Easing::Overshoot}},
         "@(0.000), @(0.100), @(0.200), @(0.300), @(0.400), @(0.500), @(0.600)",
         "@(0.000), @(0.167), @(0.333), @(0.500), @(0.667), @(0.833), @(1.000)",
         "linearTiming, easeInTiming, easeOutTiming, easeInOutTiming, anticipateTiming, overshootTiming",
         {"linearTiming", "easeInTiming", "easeOutTiming", "easeInOutTiming", "anticipateTiming", "overshootTiming"}},
    };
    const QString definitions[] = {
        "\n\tCAMediaTimingFunction *instantTiming = [CAMediaTimingFunction functionWithName:kCAMediaTimingFunctionDefault];",
        "\n\tCAMediaTimingFunction *linearTiming = [CAMediaTimingFunction functionWithName:kCAMediaTimingFunctionLinear];",
        "\n\tCAMediaTimingFunction *easeInTiming = [CAMediaTimingFunction functionWithName:kCAMediaTimingFunctionEaseIn];",
        "\n\tCAMediaTimingFunction *easeOutTiming = [CAMediaTimingFunction functionWithName:kCAMediaTimingFunctionEaseOut];",
        "\n\tCAMediaTimingFunction *easeInOutTiming = [CAMediaTimingFunction functionWithName:kCAMediaTimingFunctionEaseInEaseOut];",
        "\n\tCAMediaTimingFunction *anticipateTiming = [CAMediaTimingFunction functionWithControlPoints:0.42 :-0.30 :1.00 :1.00];",
        "\n\tCAMediaTimingFunction *overshootTiming = [CAMediaTimingFunction functionWithControlPoints:0.00 :0.00 :0.58 :1.30];",
        "\n\tCAMediaTimingFunction *anticOverTiming = [CAMediaTimingFunction functionWithControlPoints:0.42 :-0.30 :0.58 :1.30];",
    };
    for (const Case& c : cases) {
        Project p;
        const auto ball = p.group(QStringLiteral("Ball"));
        auto line = Project::timeline(p.animation(QStringLiteral("Walk")), ball, Type::Opacity);
        // The tuple holds time before value, while the setter takes the value first.
        for (const auto& [time, value, easing] : c.frames)
            line->setFloatPropertyValueAtTimeInMS(value, time)->setEasingMode(easing);
        const QString m = generate(p).m();
        EXPECT_TRUE(m.contains("\n\tballOpacityAnimation.values = @[" + c.values + "];")) << c.label << "\n" << m.toStdString();
        EXPECT_TRUE(m.contains("\n\tballOpacityAnimation.keyTimes = @[" + c.keyTimes + "];")) << c.label;
        EXPECT_EQ(m.contains("\n\tballOpacityAnimation.timingFunctions = @[" + c.timingFunctions + "];"),
                  !c.timingFunctions.isEmpty())
            << c.label;
        // The check above would also accept a differently filled list when none is expected; this
        // one requires that the property is not mentioned at all.
        EXPECT_EQ(m.contains(QStringLiteral("timingFunctions")), !c.timingFunctions.isEmpty()) << c.label;
        for (const QString& definition : definitions) {
            // Takes the variable name out of the definition: the text after the first asterisk, up
            // to the next space, such as instantTiming. Each definition must then appear exactly
            // when the case lists it, so an unneeded one fails too.
            const QString variable = definition.section(QLatin1Char('*'), 1).section(QLatin1Char(' '), 0, 0);
            EXPECT_EQ(m.contains(definition), c.definitions.contains(variable)) << c.label << " " << variable.toStdString();
        }
    }
}

// Loop has only endless timelines and so never finishes, while Walk_speed_50 runs once and needs a
// completion. Both are in one project, so the shared removal code must tell them apart.
TEST(ProjectCodeGeneratorTest, RepeatsCompletionAndSpeed)
{
    Project p;
    const auto ball = p.group(QStringLiteral("Ball"));
    const auto box = p.group(QStringLiteral("Box"));
    const auto loop = p.animation(QStringLiteral("Loop"));
    Project::keyframes(loop, ball, Type::Rotation, {{0, 0.0, Easing::Linear}, {1000, 1.0, Easing::Linear}}, Repeat::ForeverAutoreverse);
    Project::keyframes(loop, box, Type::XScale, {{0, 1.0, Easing::Linear}, {500, 2.0, Easing::Linear}}, Repeat::Forever);
    const auto walk = p.animation(QStringLiteral("Walk_speed_50"));
    Project::keyframes(walk, ball, Type::XPosition, {{0, 0.0, Easing::Linear}, {1500, 30.0, Easing::Linear}});

    const Generated run = generate(p);
    const QString m = run.m();
    // Looping only: no completion block, no representative animation.
    EXPECT_TRUE(m.contains("\n\tballRotationAnimation.autoreverses = YES;\n\tballRotationAnimation.repeatCount = HUGE_VALF;"));
    EXPECT_TRUE(m.contains("\n\tboxScaleXAnimation.repeatCount = HUGE_VALF;"));
    EXPECT_FALSE(m.contains(QStringLiteral("boxScaleXAnimation.autoreverses")));
    EXPECT_FALSE(m.contains(QStringLiteral("addLoopAnimationWithCompletion")));
    // The speed animation: scaled durations, the scalar constant and a representative
    // animation twice as long as the unscaled duration.
    EXPECT_TRUE(m.contains("\n\tfloat timeScalar = 0.500;"));
    // The 1500 ms timeline is written as 1.500 and divided by the scalar in the generated code.
    // The representative animation gets the result worked out already: 1.5 / 0.5 = 3.000.
    EXPECT_TRUE(m.contains("\n\tballTranslationXAnimation.duration = 1.500 / timeScalar;"));
    EXPECT_TRUE(m.contains("\n\t\trepresentativeAnimation.duration = 3.000;"));
    // The layer key is the base name Walk, without the speed suffix.
    EXPECT_TRUE(m.contains("\n\t[self.layer removeAnimationForKey:@\"Walk\"];\n}"));
    EXPECT_TRUE(m.contains("- (void)addWalkAnimationWithCompletion:(void (^)(BOOL finished))completionBlock"));
    // removeAllAnimations names only the animation with a completion block.
    EXPECT_TRUE(m.contains("\n\t}\n\t[self.layer removeAnimationForKey:@\"Walk\"];\n}"));
    EXPECT_EQ(generate(p, true).swift().count(QStringLiteral("removeAnimation(forKey: \"Loop\")")), 0);
    EXPECT_EQ(run.console, (QStringList{"EXPORTING: LoopAnimation", "EXPORTING: WalkAnimation"}));
}

TEST(ProjectCodeGeneratorTest, RunChangesOnlyTheCopy)
{
    Project p;
    const auto ball = p.group(QStringLiteral("Ball_layer"));
    const auto box = p.group(QStringLiteral("Box"));
    const auto walk = p.animation(QStringLiteral("Walk"));
    Project::keyframes(walk, ball, Type::Opacity, {{0, 1.0, Easing::Linear}, {500, 0.0, Easing::Linear}});
    // This timeline makes the animation 2 s long, four times the opacity's 500 ms, so the opacity
    // has to be extended in the generated code.
    Project::keyframes(walk, box, Type::XPosition, {{0, 0.0, Easing::Linear}, {2000, 10.0, Easing::Linear}});

    ZLProjectCodeGenerator generator;
    // The generator is kept because its project() is inspected afterwards. The extended opacity
    // has its last keyframe at 500 / 2000 = 0.250 and an added one with the same value at 1.000.
    const Generated run = generate(generator, p);
    // Pinned to the animation's 2 s on the copy: the opacity holds its last value to the end.
    EXPECT_TRUE(run.m().contains("\n\tballOpacityAnimation.values = @[@(1.000), @(0.000), @(0.000)];"));
    EXPECT_TRUE(run.m().contains("\n\tballOpacityAnimation.keyTimes = @[@(0.000), @(0.250), @(1.000)];"));
    // The suffix made a layer named after the shortened name; the copy has its name back.
    EXPECT_TRUE(run.m().contains("\n\tCALayer *ball = [CALayer layer];\n\tball.name = @\"Ball\";"));
    // Identifiers survive copying, so the original's identifier finds its counterpart. It has to
    // be a different object, or the name check would be looking at the document itself.
    const auto copiedBall = generator.project()->elementForIdentifier(ball->identifier());
    ASSERT_TRUE(copiedBall);
    EXPECT_NE(copiedBall, ball);
    EXPECT_EQ(copiedBall->name(), QStringLiteral("Ball_layer"));
    // The document is untouched.
    EXPECT_EQ(ball->name(), QStringLiteral("Ball_layer"));
    // The source still has two keyframes although three were written out, so the added one went to
    // the copy only.
    EXPECT_EQ(walk->timelinesForElementIdentifier(ball->identifier())->opacity()->keyframesCount(), 2);
}

TEST(ProjectCodeGeneratorTest, StackingOrderKeyframesGiveEachChildItsPlace)
{
    // A child listed twice stands at its first place; one left out of a keyframe is not found.
    // (Order keyframes hold their value until the next one.)
    Project p;
    const auto a = p.group(QStringLiteral("A"));
    const auto b = p.group(QStringLiteral("B"));
    const auto c = p.group(QStringLiteral("C"));
    // The order is animated on the canvas, the parent, but it comes out as one z-position
    // animation for each child.
    auto order = Project::timeline(p.animation(QStringLiteral("Shuffle")), p.canvas(), Type::ChildrenZPositions);
    order->setArrayPropertyValueAtTimeInMS({c->identifier(), a->identifier(), c->identifier()}, 0);
    order->setArrayPropertyValueAtTimeInMS({b->identifier()}, 500);
    const QString swift = generate(p, true).swift();
    const QString notFound = QStringLiteral("9223372036854775808.000");
    // The three values stand for time 0, the end of the hold, and 500 ms. In the first order, C,
    // A, C, the child c is at 0 and a at 1, while b is absent; in the second only b is present, at
    // 0, so a and c change to the not-found value.
    const std::pair<const char*, QString> cases[] = {
        {"a", QStringLiteral("[1.000, 1.000, %1]").arg(notFound)},
        {"b", QStringLiteral("[%1, %1, 0.000]").arg(notFound)},
        {"c", QStringLiteral("[0.000, 0.000, %1]").arg(notFound)},
    };
    for (const auto& [name, values] : cases)
        EXPECT_TRUE(swift.contains(QStringLiteral("%1ZPositionAnimation.values = %2 as [Float]").arg(QLatin1String(name), values)))
            << name << "\n" << swift.toStdString();
}
