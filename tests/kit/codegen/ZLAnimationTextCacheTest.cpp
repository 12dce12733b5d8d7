// The text of an animation's file put together from the texts of its head and element entries
// kept from the reading before: the same bytes as the animation written at once after every edit,
// encoding only the parts that changed.
#include "kit/codegen/ZLAnimationTextCache.h"
#include "kit/codegen/ZLProjectSnapshot.h"
#include "platform/foundation/JsonWriter.h"
#include "tests/kit/codegen/CodegenFixture.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>

using namespace codegentest;

namespace {

// Three texts on the canvas, two of them moved by the animation "Move", one faded by "Fade".
struct AnimatedTexts {
    AnimatedTexts()
    {
        for (int i = 0; i < 3; ++i)
            texts.push_back(p.add(ZLTextElement::create(), QStringLiteral("Text %1").arg(i)));
        move = p.animation(QStringLiteral("Move"));
        fade = p.animation(QStringLiteral("Fade"));
        for (int i = 0; i < 2; ++i)
            Project::keyframes(move, texts[std::size_t(i)], Type::XPosition, {{0, 0.0, Easing::Linear}, {500, 10.0 * i, Easing::EaseIn}});
        Project::keyframes(fade, texts[2], Type::Opacity, {{0, 1.0, Easing::Linear}, {800, 0.5, Easing::Linear}});
    }
    Project p;
    std::vector<std::shared_ptr<ZLElement>> texts;
    std::shared_ptr<ZLAnimation> move, fade;
};

// Each animation's text made through the cache from a snapshot of the project, beside the text of
// the animation written at once; the parts encoded, all animations together.
struct Texts {
    std::vector<std::string> made, whole;
    int encoded = 0;
};

Texts textsThrough(ZLAnimationTextCache& cache, const std::shared_ptr<ZLProject>& project)
{
    ZLProjectSnapshot snapshot(project, 1);
    while (!snapshot.takeNextPart()) {
    }
    Texts texts;
    for (ZLProjectSnapshot::Animation& animation : snapshot.takeAnimations()) {
        texts.made.push_back(cache.animationText(std::move(animation)).toStdString());
        texts.encoded += cache.encodedCount();
    }
    cache.endCopy();
    for (const auto& animation : project->animationsManager()->allAnimations())
        texts.whole.push_back(animation->jsonData().toStdString());
    return texts;
}

} // namespace

TEST(ZLAnimationTextCache, TheKeptTextsMakeEachAnimationsTextAfterEveryEdit)
{
    struct Step {
        const char* name;
        std::function<void(AnimatedTexts&)> edit;
        int encoded;   // heads and element entries encoded again, of both animations
    };
    const std::vector<Step> steps {
        {"nothing changed", [](AnimatedTexts&) {}, 0},
        {"a keyframe's value changes", [](AnimatedTexts& a) {
             a.move->timelinesForElementIdentifier(a.texts[1]->identifier())->xPosition()->setFloatPropertyValueAtTimeInMS(3.5, 500);
         }, 1},
        {"a keyframe's value becomes -0", [](AnimatedTexts& a) {
             a.move->timelinesForElementIdentifier(a.texts[0]->identifier())->xPosition()->setFloatPropertyValueAtTimeInMS(-0.0, 500);
         }, 1},
        {"an element is animated for the first time", [](AnimatedTexts& a) {
             Project::keyframes(a.move, a.texts[2], Type::YPosition, {{100, 7.0, Easing::Linear}});
         }, 1},
        {"an element's timelines go", [](AnimatedTexts& a) { a.move->removeTimelineGroup(a.texts[0]->identifier()); }, 0},
        {"an animation is renamed", [](AnimatedTexts& a) { a.fade->setName(QStringLiteral("Fade \"out\"")); }, 1},
        {"the last timelines of an animation go", [](AnimatedTexts& a) { a.fade->removeTimelineGroup(a.texts[2]->identifier()); }, 0},
        {"a keyframe at the same time changes its easing", [](AnimatedTexts& a) {
             a.move->timelinesForElementIdentifier(a.texts[1]->identifier())->xPosition()->setFloatPropertyValueAtTimeInMS(3.5, 500)->setEasingMode(Easing::EaseOut);
         }, 1},
    };
    AnimatedTexts animated;
    ZLAnimationTextCache cache;
    const Texts first = textsThrough(cache, animated.p.project);
    ASSERT_EQ(first.made, first.whole);
    EXPECT_EQ(first.encoded, 5) << "two heads and three entries";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit(animated);
        const Texts texts = textsThrough(cache, animated.p.project);
        EXPECT_EQ(texts.made, texts.whole);
        EXPECT_EQ(texts.encoded, step.encoded);
    }
}

// A number that cannot be written fails the animation as writing it at once does, naming where it
// is in the whole object; once it can be written again, the text is the whole one.
TEST(ZLAnimationTextCache, ANumberThatCannotBeWrittenFailsAsTheWholeAnimationWould)
{
    const auto reading = [](double value) {
        ZLProjectSnapshot::Animation animation;
        animation.head.insert(QStringLiteral("identifier"), QStringLiteral("8B0B5D6C-52C1-4E4B-9A53-3C3F2D0C2A11"));
        animation.head.insert(QStringLiteral("name"), QStringLiteral("Move"));
        for (const char* element : {"1F0B5D6C-52C1-4E4B-9A53-3C3F2D0C2A11", "2F0B5D6C-52C1-4E4B-9A53-3C3F2D0C2A11"})
            animation.entries.emplace_back(QString::fromLatin1(element), platform::JsonObject {{QStringLiteral("value"), value}});
        return animation;
    };
    ZLAnimationTextCache cache;
    ASSERT_EQ(cache.animationText(reading(1)), platform::JsonWriter::write(ZLProjectSnapshot::animationObject(reading(1))));
    cache.endCopy();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    std::string expected;
    try {
        platform::JsonWriter::write(ZLProjectSnapshot::animationObject(reading(notANumber)));
    } catch (const platform::JsonError& error) {
        expected = error.what();
    }
    ASSERT_NE(expected.find("element_timelines"), std::string::npos) << expected;
    try {
        cache.animationText(reading(notANumber));
        ADD_FAILURE() << "a text was made of a number that cannot be written";
    } catch (const platform::JsonError& error) {
        EXPECT_EQ(error.what(), expected);
    }
    cache.endCopy();
    EXPECT_EQ(cache.animationText(reading(2)), platform::JsonWriter::write(ZLProjectSnapshot::animationObject(reading(2))));
}
