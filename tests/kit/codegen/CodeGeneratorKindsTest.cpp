// Element kinds, buttons, frame slices and the one-element snippet of the code generator.
#include "tests/kit/codegen/CodegenFixture.h"

#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "platform/foundation/Console.h"

#include <gtest/gtest.h>

using namespace codegentest;

namespace {

// Runs one whole export and returns the generated sources keyed by file name, such as
// "IntroView.m". Without generatorOut a new generator is used on each call, so consecutive exports
// of one project share no generator state. Callers read the map with at(), which throws when a
// file was not produced, so a missing file fails the test.
std::map<QString, QString> generateFiles(const Project& p, bool swift, bool mac, QStringList* console = nullptr,
                                         ZLProjectCodeGenerator* generatorOut = nullptr)
{
    // Must exist before the export starts, because the generator's messages are read from it
    // afterwards. The lines are copied out while it is still alive.
    platform::console::Capture capture;
    ZLProjectCodeGenerator local;
    ZLProjectCodeGenerator& generator = generatorOut ? *generatorOut : local;
    generator.setProject(p.project);
    generator.setExportAsSwift(swift);
    generator.setGenerateForMac(mac);
    auto files = generator.exportFileContentsByName();
    if (console)
        *console = capture.lines();
    return files;
}

} // namespace

// Exports one document for iOS and macOS and compares both results with a table. The same tree
// gives different objects: iOS mixes views and layers according to element kind and name suffix,
// while the macOS lines use layers throughout.
TEST(CodeGeneratorKindsTest, ElementKindsBecomeTheirObjects)
{
    Project p;
    const auto group = p.group(QStringLiteral("Group"));
    // The name suffix picks the object on iOS: "_layer" gives a CALayer named "Ball" and
    // "<recordable>" gives a QBPRecordableView, with the suffix gone from the output. The macOS
    // export keeps "Ball_layer" as the layer's name and turns it into the variable ballLayer.
    p.group(QStringLiteral("Ball_layer"), group);
    p.group(QStringLiteral("Hero<recordable>"), group);
    // A layer that holds a label covers the mixed case: a CALayer cannot take a view as a child,
    // so iOS has to write "[back addSublayer:label__root.layer]".
    const auto layerParent = p.group(QStringLiteral("Back_layer"));
    p.add(ZLTextElement::create(), QStringLiteral("Label"), layerParent);
    const auto custom = p.group(QStringLiteral("Gauge"));
    custom->setClassType(ZLElementClassTypeCustom);
    custom->setCustomClassType(QStringLiteral("GaugeView"));
    // A custom class type without a class name falls back to a plain UIView, whereas "Gauge" gets
    // its own class and an import of its header.
    const auto emptyCustom = p.group(QStringLiteral("Plain"));
    emptyCustom->setClassType(ZLElementClassTypeCustom);

    // Most expected lines start with a newline and a tab, so a match has to begin at the start of
    // a generated line. The absent texts are bare fragments because they must not turn up
    // anywhere, not even inside a longer name.
    struct Case {
        bool mac;
        QStringList lines;
        QStringList absent;
    } cases[] = {
        {false,
         {"\n\t_IntroPassthroughView *group__root = [_IntroPassthroughView new];", "\n\tUIView *group = [UIView new];",
          "\n\tCALayer *ball__root = [CALayer new];", "\n\tCALayer *ball = [CALayer layer];\n\tball.name = @\"Ball\";",
          "\n\tQBPRecordableView *hero = [QBPRecordableView new];", "\n\tlayersByName[@\"Ball\"] = ball;",
          "\n\tviewsByName[@\"Hero\"] = hero;", "\n\tUILabel *label = [UILabel new];", "\n\tGaugeView *gauge = [GaugeView new];",
          "\n#import \"GaugeView.h\"", "\n\tUIView *plain = [UIView new];", "\n\t[group.layer addSublayer:ball__root];",
          "\n\t[group addSubview:hero__root];",
          "\n\t[__scaling__ addSubview:group__root];", "\n\t[ball__yScale addSublayer:ball];", "\n\t[back addSublayer:label__root.layer];",
          "\n#import \"QBPPuppetView.h\""},
         {"Ball_layer", "<recordable>"}},
        {true,
         {"\n\tCALayer *group = [CALayer layer];\n\tgroup.name = @\"Group\";",
          "\n\tCALayer *ballLayer = [CALayer layer];\n\tballLayer.name = @\"Ball_layer\";",
          "\n\tCATextLayer *label = [CATextLayer new];", "\n\t[group addSublayer:ballLayer__root];",
          "\n\t[__scaling__ addSublayer:group__root];", "\n\tlayersByName[@\"Label\"] = label;"},
         {"UILabel", "QBPRecordable", "_IntroPassthroughView", "GaugeView *"}},
    };
    for (const Case& c : cases) {
        QStringList console;
        const auto files = generateFiles(p, false, c.mac, &console);
        // Header and implementation are joined, so a table entry can match in either one and need
        // not say which.
        const QString all = files.at(QStringLiteral("IntroView.h")) + files.at(QStringLiteral("IntroView.m"));
        for (const QString& line : c.lines) {
            EXPECT_TRUE(all.contains(line)) << (c.mac ? "macOS: " : "iOS: ") << line.toStdString();
        }
        for (const QString& text : c.absent) {
            EXPECT_FALSE(all.contains(text)) << (c.mac ? "macOS: " : "iOS: ") << text.toStdString();
        }
        // Comparing with c.mac checks both directions: the warning has to appear for macOS and
        // stay away for iOS. It is expected here although no element in this project is a button.
        EXPECT_EQ(console.contains(QStringLiteral("* WARNING: Buttons supported only on iOS exports")), c.mac);
    }
    // The document keeps every name.
    EXPECT_TRUE(p.project->elementForIdentifier(group->subelements().at(0)->identifier())->name() == QStringLiteral("Ball_layer"));
}

// Covers which set-up attributes are written and which are left out as defaults, and how elements
// that use the same image set share one image variable.
TEST(CodeGeneratorKindsTest, SetupAttributesAndSharedImages)
{
    Project p;
    p.imageSet(QStringLiteral("A0000000-0000-4000-8000-000000000001"), QStringLiteral("logo"));
    const auto first = p.image(QStringLiteral("Logo 1"), QStringLiteral("A0000000-0000-4000-8000-000000000001"));
    const auto second = p.image(QStringLiteral("Logo 2"), QStringLiteral("A0000000-0000-4000-8000-000000000001"));
    // No image set has this identifier. The element must still get its view, but with no image or
    // contentMode line, which is why the last check expects the bounds directly after the
    // creation.
    p.image(QStringLiteral("Missing"), QStringLiteral("A0000000-0000-4000-8000-00000000000F"));
    // These two values sit on either side of the tolerance for full opacity. 0.99995 is 0.00005
    // short of 1 and produces no alpha line, while 0.9998 is 0.0002 short and is written, though
    // two decimals round it to 1.00.
    first->setOpacity(0.99995);
    second->setOpacity(0.9998);
    // Moving the anchor away from the centre changes how the position is written: logo2 sets
    // layer.anchorPoint first and then layer.position, where logo1 simply sets center.
    second->setAnchorPoint(QPointF(0.0, 1.0));
    second->setPosition(QPointF(5, 6));

    const QString m = generateFiles(p, false, false).at(QStringLiteral("IntroView.m"));
    // Counted rather than searched for, since two elements use the set and a second declaration of
    // imgLogo in the same scope would not compile.
    EXPECT_EQ(m.count(QStringLiteral("UIImage *imgLogo = [UIImage imageNamed:@\"logo.png\" inBundle:bundle compatibleWithTraitCollection:nil];")), 1);
    // The text runs on into the transform line so that nothing, an alpha line for instance, can
    // slip in after the center.
    EXPECT_TRUE(m.contains("\n\tlogo1.image = imgLogo;\n\tlogo1.contentMode = UIViewContentModeCenter;\n\tlogo1.bounds = CGRectMake(0, 0, 40.0, 30.0);"
                           "\n\tlogo1__root.center = CGPointMake(10.000, 20.000);\n\tlogo1__xScale.transform"));
    EXPECT_TRUE(m.contains("\n\tlogo2.layer.anchorPoint = CGPointMake(0.000, 1.000);\n\tlogo2.bounds = CGRectMake(0, 0, 40.0, 30.0);"
                           "\n\tlogo2__root.layer.position = CGPointMake(5.000, 6.000);\n\tlogo2__root.alpha = 1.00;"));
    EXPECT_FALSE(m.contains(QStringLiteral("logo1__root.alpha")));
    EXPECT_TRUE(m.contains("\n\tUIImageView *missing = [UIImageView new];\n\tmissing.bounds"));
}

// Follows a button through the generated code: creation, target and action, the action method, and
// the delegate method it forwards to. Objective-C and Swift are both checked, then a project
// without buttons.
TEST(CodeGeneratorKindsTest, ButtonsGetDelegateActionsAndPassAlong)
{
    Project p;
    // The lower-case name shows the two spellings derived from it: the delegate method is
    // playPressed, while the action capitalises the first letter to give actionPlayPressed.
    const auto play = p.group(QStringLiteral("play"));
    play->setClassType(ZLElementClassTypeButton);
    const auto group = p.group(QStringLiteral("Panel"));
    // Nested inside a group to show that buttons are collected from the whole tree. Its methods
    // join the same protocol, after those of play.
    const auto stop = p.group(QStringLiteral("Stop"), group);
    stop->setClassType(ZLElementClassTypeButton);

    const auto files = generateFiles(p, false, false);
    const QString h = files.at(QStringLiteral("IntroView.h"));
    const QString m = files.at(QStringLiteral("IntroView.m"));
    // The protocol has to come before the interface, whose delegate property names it.
    EXPECT_TRUE(h.contains("\n\n@protocol IntroViewDelegate <NSObject>\n- (void)playPressed:(UIButton *)play;"
                           "\n- (void)stopPressed:(UIButton *)stop;\n@end\n\nIB_DESIGNABLE\n@interface IntroView : UIView\n"));
    EXPECT_TRUE(h.contains("\n@property (strong, nonatomic) NSDictionary *viewsByName;"
                           "\n\n@property (weak, nonatomic) IBOutlet id<IntroViewDelegate> introViewDelegate;"));
    EXPECT_TRUE(m.contains("\n\tUIButton *play = [UIButton buttonWithType:UIButtonTypeCustom];"));
    EXPECT_TRUE(m.contains("\n\t[play addTarget:self action:@selector(actionPlayPressed:) forControlEvents:UIControlEventTouchUpInside];"));
    EXPECT_TRUE(m.contains("\n\n- (void)actionPlayPressed:(UIButton *)play\n{\n\t[self.introViewDelegate playPressed:play];\n}"
                           "\n\n- (void)actionStopPressed:(UIButton *)stop\n{\n\t[self.introViewDelegate stopPressed:stop];\n}\n\n@end"));

    const QString swift = generateFiles(p, true, false).at(QStringLiteral("IntroView.swift"));
    EXPECT_TRUE(swift.contains("\n\nprotocol IntroViewDelegate: AnyObject {\n\tfunc playPressed(play: UIButton)\n\tfunc stopPressed(stop: UIButton)\n}"));
    EXPECT_TRUE(swift.contains("\n\t\tplay.addTarget(self, action:#selector(IntroView.actionPlayPressed), for: .touchUpInside)"));
    EXPECT_TRUE(swift.contains("\n\n\t@objc func actionStopPressed(stop: UIButton) {\n\t\tintroViewDelegate?.stopPressed(stop: stop)\n\t}\n}"));

    Project plain;
    plain.group(QStringLiteral("Box"));
    // With no button in the tree, both the protocol and the delegate property must disappear from
    // the header.
    const QString noButtons = generateFiles(plain, false, false).at(QStringLiteral("IntroView.h"));
    EXPECT_FALSE(noButtons.contains(QStringLiteral("@protocol")));
    EXPECT_FALSE(noButtons.contains(QStringLiteral("Delegate")));
}

// The "_sliced_4" suffix asks for a table of four precomputed frames besides the usual animation
// code, and is dropped from the generated names, leaving "Run".
TEST(CodeGeneratorKindsTest, FrameSlicedRowsAndMethods)
{
    Project p;
    const auto walker = p.group(QStringLiteral("Walker"));
    const auto animation = p.animation(QStringLiteral("Run_sliced_4"));
    Project::keyframes(animation, walker, Type::XPosition, {{0, 0.0, Easing::Linear}, {1000, 100.0, Easing::Linear}});
    // Linear from 2 to 1 over 1000 ms, sampled every 1000 / 4 = 250 ms. The second row is
    // therefore 2 - 0.25 = 1.750 for scale and 10 + 25 = 35.000 for x, and the end values at 1000
    // ms never get a row.
    Project::keyframes(animation, walker, Type::XScale, {{0, 2.0, Easing::Linear}, {1000, 1.0, Easing::Linear}});
    // The value does not change, so it gets no column in the table and is set once in
    // applyRunState.
    Project::keyframes(animation, walker, Type::Opacity, {{0, 0.5, Easing::Linear}, {1000, 0.5, Easing::Linear}});

    const auto files = generateFiles(p, false, false);
    const QString h = files.at(QStringLiteral("IntroView.h"));
    const QString m = files.at(QStringLiteral("IntroView.m"));
    // The struct lists ScaleX before TranslationX although the position timeline was added first.
    // The table rows are filled by position, so their numbers must follow this same field order.
    EXPECT_TRUE(h.contains("\n\ntypedef struct IntroView_Run_Values {\n\tCGFloat walker_ScaleX;\n\tCGFloat walker_TranslationX;"
                           "\n} IntroView_Run_Values;\n\nextern const IntroView_Run_Values introView_Run_Values[4];"));
    EXPECT_TRUE(h.contains("\n- (void)applyRunFrame:(int)frame;  // 0 to 3"));
    // Rows at 0, 250, 500 and 750 ms; positions are absolute (set-up x is 10).
    EXPECT_TRUE(m.endsWith("\n\n@end\n\nconst IntroView_Run_Values introView_Run_Values[4] = {\n\t{2.000, 10.000},"
                           "\n\t{1.750, 35.000},\n\t{1.500, 60.000},\n\t{1.250, 85.000}\n};"));
    EXPECT_TRUE(m.contains("\n\n- (void)applyRunState\n{\n\t((UIView *)self.viewsByName[@\"Walker\"]).alpha = 0.500;\n}"));
    // Components without a timeline are filled in with set-up values: y scale 1.000 and y centre
    // 20.000, the fixture's default position.
    EXPECT_TRUE(m.contains("\n\n- (void)applyRunFrame:(int)frame \n{\n\tIntroView_Run_Values frameValues = introView_Run_Values[frame];"
                           "\n\t((UIView *)self.viewsByName[@\"Walker\"]).transform = CGAffineTransformMakeScale(frameValues.walker_ScaleX, 1.000);"
                           "\n\t((UIView *)self.viewsByName[@\"Walker\"]).center = CGPointMake(frameValues.walker_TranslationX,20.000);\n}"));
    // Rounds to the nearest frame and wraps round: percent 0.5 gives (int)2.5 = 2, and percent 1.0
    // gives (int)4.5 = 4, which the modulo turns into 0. Without it, index 4 would run past the
    // four rows.
    EXPECT_TRUE(m.contains("\n\tint frame = (int)((percent * 4) + 0.5) % 4;"));
    EXPECT_TRUE(m.contains("\n\tCAKeyframeAnimation *walker_TranslationX_Animation = [CAKeyframeAnimation animationWithKeyPath:@\"position.x\"];"));

    const QString swift = generateFiles(p, true, false).at(QStringLiteral("IntroView.swift"));
    // The Swift export leaves sliced animations out, so not even the name may appear.
    EXPECT_FALSE(swift.contains(QStringLiteral("Run")));
}

// The snippet needs only an element and an animation, so no project is set on the generator. The
// whole text is compared, which also fixes the order of the timing declarations and of the
// animations.
TEST(CodeGeneratorKindsTest, SnippetAnimatesOneElement)
{
    Project p;
    const auto ball = p.group(QStringLiteral("My Ball"));
    const auto animation = p.animation(QStringLiteral("bounce up"));
    // The easing belongs to the segment that ends at its keyframe: two values need one timing
    // function, and it is the second keyframe's easeOut. ForeverAutoreverse becomes autoreverses
    // plus an infinite repeatCount. The values stay offsets, 0 to -40, on transform.translation.y.
    Project::keyframes(animation, ball, Type::YPosition, {{0, 0.0, Easing::Linear}, {500, -40.0, Easing::EaseOut}}, Repeat::ForeverAutoreverse);
    // A lone keyframe at 250 ms gets a starting value from the element's own opacity, giving the
    // values 1.000 and 0.500 over a duration of 0.250.
    Project::keyframes(animation, ball, Type::Opacity, {{250, 0.5, Easing::Overshoot}});

    ZLProjectCodeGenerator generator;
    generator.setExportAsSwift(true);
    const QString snippet = generator.codeToAnimateElement(ball, animation);
    EXPECT_EQ(snippet,
              QStringLiteral("func addBounceUpAnimationToView(viewToAnimate: UIView) {"
                             "\n\t\tlet linearTiming = CAMediaTimingFunction(name: CAMediaTimingFunctionName.linear)"
                             "\n\t\tlet easeOutTiming = CAMediaTimingFunction(name: CAMediaTimingFunctionName.easeOut)"
                             "\n\t\tlet overshootTiming = CAMediaTimingFunction(controlPoints: 0.00, 0.00, 0.58, 1.30)"
                             "\n\n\t\tlet myBallTranslationYAnimation = CAKeyframeAnimation(keyPath: \"transform.translation.y\")"
                             "\n\t\tmyBallTranslationYAnimation.duration = 0.500"
                             "\n\t\tmyBallTranslationYAnimation.values = [0.000, -40.000] as [Float]"
                             "\n\t\tmyBallTranslationYAnimation.keyTimes = [0.000, 1.000] as [NSNumber]"
                             "\n\t\tmyBallTranslationYAnimation.timingFunctions = [easeOutTiming]"
                             "\n\t\tmyBallTranslationYAnimation.autoreverses = true"
                             "\n\t\tmyBallTranslationYAnimation.repeatCount = Float.infinity"
                             "\n\t\tviewToAnimate.layer.add(myBallTranslationYAnimation, forKey:\"bounce up_TranslationY\")"
                             "\n\n\t\tlet myBallOpacityAnimation = CAKeyframeAnimation(keyPath: \"opacity\")"
                             "\n\t\tmyBallOpacityAnimation.duration = 0.250"
                             "\n\t\tmyBallOpacityAnimation.values = [1.000, 0.500] as [Float]"
                             "\n\t\tmyBallOpacityAnimation.keyTimes = [0.000, 1.000] as [NSNumber]"
                             "\n\t\tmyBallOpacityAnimation.timingFunctions = [overshootTiming]"
                             "\n\t\tviewToAnimate.layer.add(myBallOpacityAnimation, forKey:\"bounce up_Opacity\")\n}"));
}
