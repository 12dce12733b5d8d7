// Whole generated files of one small project, compared with reviewed copies in
// tests/fixtures/codegen (banners left out: they carry the date). On a difference the text
// made is left in the temporary folder for review.
#include "tests/kit/codegen/CodegenFixture.h"

#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "platform/foundation/Console.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace codegentest;

namespace {

// Gives a null string when the fixture cannot be opened. That equals an empty string, so for any
// non-empty generated text a missing fixture shows up as a difference.
QString fixtureText(const QString& name)
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/fixtures/codegen/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The file is opened without the Text flag, so line endings count in the comparison: a fixture
    // saved with CRLF differs from generated text with plain LF.
    return QString::fromUtf8(file.readAll());
}

// Reports through a non-fatal failure, so the caller's loop goes on and one run can leave the
// texts of several differing fixtures.
void expectGolden(const QString& actual, const QString& fixtureName)
{
    const QString expected = fixtureText(fixtureName);
    if (actual == expected)
        return;
    // Named after the fixture and not the generated file, because two cases both generate
    // IntroView.swift and the second would overwrite the first.
    const QString path = QDir::temp().filePath(QStringLiteral("codegen-actual-") + fixtureName);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(actual.toUtf8());
    ADD_FAILURE() << fixtureName.toStdString() << " differs; the generated text is in " << path.toStdString();
}

// A canvas with a background colour, a group holding an image with a mask, a text, a button
// and a layer; one animation with an image swap, children z order, a repeating rotation and an
// opacity fade.
struct GoldenProject : Project {
    GoldenProject()
        : Project(QStringLiteral("Intro"), QSizeF(320, 480))
    {
        canvas()->setBackgroundColor(platform::Color{0.2, 0.4, 0.6, 1.0});
        imageSet(QStringLiteral("A0000000-0000-4000-8000-000000000001"), QStringLiteral("star"));
        imageSet(QStringLiteral("A0000000-0000-4000-8000-000000000002"), QStringLiteral("moon"));
        imageSet(QStringLiteral("A0000000-0000-4000-8000-000000000003"), QStringLiteral("mask"));
        panel = group(QStringLiteral("Panel"));
        star = image(QStringLiteral("Star"), QStringLiteral("A0000000-0000-4000-8000-000000000001"), panel);
        auto mask = ZLImageElement::create();
        mask->setImageIdentifier(QStringLiteral("A0000000-0000-4000-8000-000000000003"));
        star->setMask(mask);
        mask->setName(QStringLiteral("Star Mask"));
        mask->setSize(QSizeF(40, 30));
        mask->setPosition(QPointF(20, 15));
        title = add(ZLTextElement::create(), QStringLiteral("Title"), panel, QPointF(5, 5), QSizeF(100, 20));
        title->setString(QStringLiteral("Hi"));
        // Size and position are set again after the string, so the title ends up 100 by 20 at (5,
        // 5) whatever setString does to them.
        title->setSize(QSizeF(100, 20));
        title->setPosition(QPointF(5, 5));
        auto go = group(QStringLiteral("Go"));
        go->setClassType(ZLElementClassTypeButton);
        // No class type is set here, unlike on Go: the ending of the name is what tells this layer
        // from a plain group.
        auto shadow = group(QStringLiteral("Shadow_layer"));
        shadow->setOpacity(0.5);
        shadow->setAnchorPoint(QPointF(0, 0));
        shadow->setPosition(QPointF(1, 2));

        auto show = animation(QStringLiteral("Show"));
        auto swap = Project::timeline(show, star, Type::ImageContents);
        // Image keyframes hold image set identifiers, not image names: star at 0 ms, moon from 600
        // ms.
        swap->setStringPropertyValueAtTimeInMS(QStringLiteral("A0000000-0000-4000-8000-000000000001"), 0);
        swap->setStringPropertyValueAtTimeInMS(QStringLiteral("A0000000-0000-4000-8000-000000000002"), 600)->setEasingMode(Easing::Instant);
        auto order = Project::timeline(show, panel, Type::ChildrenZPositions);
        order->setArrayPropertyValueAtTimeInMS({star->identifier(), title->identifier()}, 0);
        order->setArrayPropertyValueAtTimeInMS({title->identifier(), star->identifier()}, 500)->setEasingMode(Easing::Instant);
        Project::keyframes(show, panel, Type::Rotation, {{0, 0.0, Easing::Linear}, {1000, 3.14159, Easing::EaseInOut}},
                           Repeat::Forever);
        // The first keyframe is at 200 ms, so the generated code also has to deal with the time
        // before it.
        Project::keyframes(show, title, Type::Opacity, {{200, 0.0, Easing::EaseIn}, {800, 1.0, Easing::Overshoot}});
    }
    std::shared_ptr<ZLGroupElement> panel;
    std::shared_ptr<ZLImageElement> star;
    std::shared_ptr<ZLTextElement> title;
};

} // namespace

TEST(GeneratedFilesGoldenTest, ObjectiveCAndSwiftForIOSAndMacOS)
{
    struct Case {
        bool swift;
        bool mac;
        bool clips;
        QString file;
        QString fixture;
    } cases[] = {
        {false, false, true, "IntroView.h", "ios-objc-IntroView.h"},
        {false, false, true, "IntroView.m", "ios-objc-IntroView.m"},
        {true, false, false, "IntroView.swift", "ios-IntroView.swift"},
        {true, true, false, "IntroView.swift", "macos-IntroView.swift"},
    };
    for (const Case& c : cases) {
        // Each case gets a new project and generator, so no setting of one case reaches the next.
        GoldenProject p;
        platform::console::Capture capture;
        ZLProjectCodeGenerator generator;
        generator.setProject(p.project);
        generator.setExportAsSwift(c.swift);
        generator.setGenerateForMac(c.mac);
        generator.setClipsCanvas(c.clips);
        const auto files = generator.exportFileContentsByName();
        // Guards the at() below, which throws for an unknown key. A missing file ends the test
        // here, before the later cases.
        ASSERT_TRUE(files.count(c.file)) << c.fixture.toStdString();
        // The fixtures are stored without a banner, so it is taken off the generated text alone.
        expectGolden(withoutBanner(files.at(c.file)), c.fixture);
    }
}
