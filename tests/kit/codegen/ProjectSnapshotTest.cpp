// The project read for an export a part at a time: the copy made from the parts equals the
// project, however its elements nest; a change between parts makes the snapshot start again, so
// the copy never mixes the project before and after a change, also when the project keeps
// changing; the copy's change notifications stay on its own thread; and the copy and every
// generator stop at a cancel.
#include "kit/codegen/CodeGeneratorPlayground.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/codegen/ZLProjectExportCopier.h"
#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/export/HTMLGenerator.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonWriter.h"
#include "tests/kit/codegen/CodegenFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>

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

// One group nesting `depth` groups one in another, the innermost holding `width` texts, beside a
// plain text: one top-level subtree much larger than a part.
Project nestedProjectOf(int depth, int width)
{
    Project p;
    auto animation = p.animation(QStringLiteral("Move"));
    std::shared_ptr<ZLElement> parent;
    for (int level = 0; level < depth; ++level)
        parent = p.group(QStringLiteral("Level %1").arg(level), parent);
    for (int i = 0; i < width; ++i) {
        auto text = p.add(ZLTextElement::create(), QStringLiteral("Leaf %1").arg(i), parent);
        Project::keyframes(animation, text, Type::XPosition, {{0, 0.0, Easing::Linear}, {500, double(i), Easing::Linear}});
    }
    p.add(ZLTextElement::create(), QStringLiteral("Beside"));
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
        const char* name;
        std::function<Project()> make;
        int64_t perPart;
        // One for each element (a group with a text counts two), then the animation: one for its
        // own keys and one for each animated element.
        int parts;
    } cases[] = {
        {"empty", [] { return projectOf(0); }, 5, 1},
        {"4 groups", [] { return projectOf(4); }, 100, 1},
        {"12 groups", [] { return projectOf(12); }, 5, 6},
        {"12 groups, one item a part", [] { return projectOf(12); }, 1, 29},
        {"30 groups", [] { return projectOf(30); }, 7, 11},
        {"30 levels deep, 40 wide", [] { return nestedProjectOf(30, 40); }, 7, 16},
        {"one level, 40 wide", [] { return nestedProjectOf(1, 40); }, 3, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.perPart << " per part");
        Project p = c.make();
        ZLProjectSnapshot snapshot(p.project, c.perPart, ZLProjectSnapshot::unboundedTime);
        EXPECT_EQ(takeAll(snapshot), c.parts);
        EXPECT_EQ(snapshot.parts(), c.parts);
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
        {"a text inside a group already read moved", [](Project& p) {
             p.canvas()->subelementAt(0)->subelementAt(0)->setPosition(QPointF(77, 88));
         }},
        {"a group read halfway emptied", [](Project& p) {
             p.canvas()->subelementAt(3)->removeSubelementAtIndex(0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::console::Capture quiet;
        Project p = projectOf(20);
        ZLProjectSnapshot snapshot(p.project, 4, ZLProjectSnapshot::unboundedTime);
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

// However often the project changes, every part reads no more than its share: the snapshot
// starts again after each change and finishes, in parts, once the project stays unchanged.
TEST(ProjectSnapshot, AProjectThatKeepsChangingIsStillReadInBoundedParts)
{
    Project p = projectOf(20);
    const int unchangedParts = [&] {
        ZLProjectSnapshot still(p.project, 2, ZLProjectSnapshot::unboundedTime);
        return takeAll(still);
    }();
    ASSERT_GT(unchangedParts, 20);
    constexpr int kEdits = 12;
    ZLProjectSnapshot snapshot(p.project, 2, ZLProjectSnapshot::unboundedTime);
    int edits = 0;
    takeAll(snapshot, [&](int) {
        if (edits < kEdits) {
            const int edit = edits++;
            p.canvas()->subelementAt(edit % 20)->setName(QStringLiteral("Edit %1").arg(edit + 1));
        }
    });
    EXPECT_EQ(edits, kEdits);
    EXPECT_EQ(snapshot.restarts(), kEdits);
    EXPECT_EQ(snapshot.parts(), kEdits + unchangedParts);
    const ZLExportCopy copy = ZLProjectExportCopier::copy(snapshot);
    EXPECT_EQ(canvasText(*copy.project()), canvasText(*p.project));
    EXPECT_EQ(animationsText(*copy.project()), animationsText(*p.project));
}

// The copy is used on one job's thread: its change notifications reach its listeners there, and
// none goes to the main thread (which would hold the job, and the main thread, once per change).
TEST(ProjectSnapshot, TheCopysNotificationsNeverReachTheMainThread)
{
    struct ThreadRecorder : ZLChangeListener {
        std::vector<std::thread::id> threads;
        void elementNameChanged(const ZLProject::ElementPtr&) override { threads.push_back(std::this_thread::get_id()); }
        void elementPositionChanged(const ZLProject::ElementPtr&) override { threads.push_back(std::this_thread::get_id()); }
    };
    Project p = projectOf(6);
    int documentMarks = 0;
    struct CountingDocument : NamedDocument {
        int* marks = nullptr;
        void markProjectAsNeedsSave() override { ++*marks; }
    };
    auto document = std::make_shared<CountingDocument>();
    document->marks = &documentMarks;
    document->m_project = p.project;
    p.project->setDocument(document);
    const auto recorder = std::make_shared<ThreadRecorder>();
    std::thread::id worker;
    std::atomic<bool> done = false;
    std::thread job([&] {
        worker = std::this_thread::get_id();
        const ZLExportCopy copy = ZLProjectExportCopier::copy(p.project);
        copy.project()->addChangeListener(recorder);
        for (const auto& element : copy.project()->canvas()->subelements()) {
            element->setName(element->name() + QStringLiteral(" copy"));
            element->setPosition(QPointF(1, 2));
        }
        done = true;
    });
    // The main thread keeps taking what is queued to it, as the window does.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    job.join();
    ASSERT_EQ(recorder->threads.size(), 12u);
    EXPECT_EQ(std::count(recorder->threads.begin(), recorder->threads.end(), worker), 12);
    EXPECT_EQ(documentMarks, 0);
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
        {"the images to write", [&] { ZLImageExporter::exportableImageSetsForProject(finished.project()); }},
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
