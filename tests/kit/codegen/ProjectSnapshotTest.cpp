// The project read for an export a part at a time: the copy made from the parts equals the
// project; a change between parts makes the snapshot start again, so the copy never mixes the
// project before and after a change; and the copy and every generator stop at a cancel.
#include "kit/codegen/CodeGeneratorPlayground.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/codegen/ZLProjectExportCopier.h"
#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/export/HTMLGenerator.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonWriter.h"
#include "tests/kit/codegen/CodegenFixture.h"

#include <gtest/gtest.h>

using namespace codegentest;

namespace {

// `count` groups on the canvas, every third holding a text, with an animation moving each.
Project projectOf(int count)
{
    Project p;
    auto animation = p.animation(QStringLiteral("Move"));
    for (int i = 0; i < count; ++i) {
        auto group = p.group(QStringLiteral("Group %1").arg(i));
        if (i % 3 == 0)
            p.add(ZLTextElement::create(), QStringLiteral("Text %1").arg(i), group);
        Project::keyframes(animation, group, Type::XPosition, {{0, 0.0, Easing::Linear}, {500, double(i), Easing::Linear}});
    }
    return p;
}

QByteArray canvasText(const ZLProject& project)
{
    return platform::JsonWriter::write(ZLCanvasSerializer::serialize(*project.canvas()));
}

QByteArray animationsText(const ZLProject& project)
{
    QByteArray text;
    for (const auto& animation : project.animationsManager()->allAnimations())
        text += platform::JsonWriter::write(animation->serialize());
    return text;
}

// Takes parts until the snapshot is complete, running `between` after each unfinished part.
int takeAll(ZLProjectSnapshot& snapshot, const std::function<void(int part)>& between = {})
{
    int parts = 0;
    while (!snapshot.takeNextPart()) {
        ++parts;
        if (between)
            between(parts);
    }
    return parts + 1;
}

} // namespace

TEST(ProjectSnapshot, PartsMakeTheSameCopyAsTheWholeProject)
{
    const struct {
        int elements;
        int64_t perPart;
        // The groups' subtrees (a group with a text counts two), then the animation: one for its
        // own keys and one for each animated element.
        int parts;
    } cases[] = {
        {0, 5, 1}, {4, 100, 1}, {12, 5, 6}, {12, 1, 25}, {30, 7, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elements << " elements, " << c.perPart << " per part");
        Project p = projectOf(c.elements);
        ZLProjectSnapshot snapshot(p.project, c.perPart);
        EXPECT_EQ(takeAll(snapshot), c.parts);
        EXPECT_EQ(snapshot.restarts(), 0);
        const ZLExportCopy copy = ZLProjectExportCopier::copy(snapshot);
        EXPECT_NE(copy.project(), p.project);
        EXPECT_EQ(canvasText(*copy.project()), canvasText(*p.project));
        EXPECT_EQ(animationsText(*copy.project()), animationsText(*p.project));
    }
}

TEST(ProjectSnapshot, AChangeBetweenPartsIsInTheCopyWholeOrNotAtAll)
{
    using Edit = std::function<void(Project&)>;
    const struct {
        const char* name;
        Edit edit;
    } cases[] = {
        {"a rename and an insertion at both ends", [](Project& p) {
             p.canvas()->subelementAt(0)->setName(QStringLiteral("Renamed"));
             p.group(QStringLiteral("Added"));
         }},
        {"an element removed from the part already read", [](Project& p) {
             p.canvas()->removeSubelementAtIndex(0);
         }},
        {"a keyframe moved", [](Project& p) {
             const auto animation = p.project->animationsManager()->allAnimations().front();
             Project::keyframes(animation, p.canvas()->subelementAt(1), Type::YPosition, {{100, 7.0, Easing::Linear}});
         }},
        {"an animation renamed", [](Project& p) {
             const auto manager = p.project->animationsManager();
             manager->renameAnimation(manager->allAnimations().front(), QStringLiteral("Slide"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::console::Capture quiet;
        Project p = projectOf(20);
        ZLProjectSnapshot snapshot(p.project, 4);
        takeAll(snapshot, [&](int part) {
            if (part == 2)
                c.edit(p);
        });
        EXPECT_EQ(snapshot.restarts(), 1);
        const ZLExportCopy copy = ZLProjectExportCopier::copy(snapshot);
        EXPECT_EQ(canvasText(*copy.project()), canvasText(*p.project));
        // (A copy keeps no timelines of elements that are gone, as a copy made at once does.)
        EXPECT_EQ(animationsText(*copy.project()), animationsText(*ZLProjectExportCopier::copy(p.project).project()));
    }
}

TEST(ProjectSnapshot, AProjectThatKeepsChangingIsTakenWholeAfterAFewRestarts)
{
    Project p = projectOf(20);
    ZLProjectSnapshot snapshot(p.project, 2);
    int edits = 0;
    takeAll(snapshot, [&](int) { p.canvas()->subelementAt(0)->setName(QStringLiteral("Edit %1").arg(++edits)); });
    EXPECT_EQ(snapshot.restarts(), ZLProjectSnapshot::maximumRestarts);
    EXPECT_EQ(edits, ZLProjectSnapshot::maximumRestarts);
    const ZLExportCopy copy = ZLProjectExportCopier::copy(snapshot);
    EXPECT_EQ(canvasText(*copy.project()), canvasText(*p.project));
}

// A job's cancel reaches the copy and each generator in the middle of its work: with the cancel
// asked after a number of checks, each throws instead of finishing.
TEST(ProjectSnapshot, TheCopyAndEveryGeneratorStopAtACancel)
{
    const platform::console::Capture quiet;
    Project p = projectOf(300);
    ZLProjectSnapshot snapshot(p.project);
    takeAll(snapshot);
    const ZLExportCopy finished = ZLProjectExportCopier::copy(snapshot);
    using Work = std::function<void()>;
    const struct {
        const char* name;
        Work work;
    } cases[] = {
        {"the copy", [&] { ZLProjectExportCopier::copy(snapshot); }},
        {"Objective-C", [&] {
             ZLProjectCodeGenerator generator;
             generator.setExportCopy(finished);
             generator.exportFileContentsByName();
         }},
        {"Swift", [&] {
             ZLProjectCodeGenerator generator;
             generator.setExportCopy(finished);
             generator.setExportAsSwift(true);
             generator.exportFileContentsByName();
         }},
        {"playground", [&] {
             CodeGeneratorPlayground(finished.project(), finished.project()->animationsManager()->allAnimations().front())
                 .generateCode();
         }},
        {"web page", [&] { HTMLGenerator::generateFiles(finished.project(), HTMLExportOptions{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Well inside the work: the project has 400 elements and 300 animated ones.
        int checks = 0;
        const platform::CancellationScope scope([&checks] { return ++checks > 100; });
        EXPECT_THROW(c.work(), platform::Cancelled);
        EXPECT_EQ(checks, 101);
    }
    // Without a cancel the same work finishes.
    int checks = 0;
    const platform::CancellationScope never([&checks] { ++checks; return false; });
    EXPECT_NO_THROW(ZLProjectExportCopier::copy(snapshot));
    EXPECT_GT(checks, 100);
}
