/*
 * Runs each post method in a table against a project and checks two effects: which entries leave
 * the file package, and which callback the listener receives. The same table is posted normally,
 * while notifications are paused, and from a worker thread, so one row states the expected event,
 * its way of delivery and the entries it drops. Before each post of the first two runs the package
 * is rebuilt, because an earlier post has already removed entries from it. The remaining tests
 * cover nested pauses and how the listener table behaves when listeners are added, removed or
 * destroyed, even during a callback.
 */
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// Main callbacks run on the main thread and are lost while notifications are paused. Tree
// callbacks run on the posting thread and arrive even during a pause. Direct callbacks run on the
// posting thread too, but a pause suppresses them.
enum class Delivery { Main, Tree, Direct };
// What a post drops from the package: the canvas's entries (its file and its previews), its file
// alone (a change no preview shows), an animation's file, or nothing.
enum class Drops { Canvas, CanvasFile, Animation, None };

// The objects a post can be about, gathered so that the table of cases can name them before they
// exist; each test fills in its own.
struct Subjects {
    std::shared_ptr<ZLElement> parent;
    std::shared_ptr<ZLElement> element;
    std::shared_ptr<ZLTextElement> text;
    std::shared_ptr<ZLCanvasElement> canvas;
    std::shared_ptr<ZLKeyedPropertyTimeline> timeline;
    std::shared_ptr<ZLPropertyKeyframe> keyframe;
};

// One row of the table. The expected text is the line the recording listener writes for the
// callback, and the post function receives project and subjects as arguments, so it holds on to no
// object of a particular test.
struct PostCase {
    const char* expected;
    Delivery delivery;
    Drops drops;
    std::function<void(ZLProject&, const Subjects&)> post;
};

// Every post method of the broadcaster, in protocol order.
const std::vector<PostCase>& postCases()
{
    using P = ZLProject;
    using S = Subjects;
    // Built once and shared by the tests, so the returned reference stays valid. The lambdas
    // capture nothing, which is what allows the table to outlive a fixture. Two rows expect "lock
    // E", because posting a list with one element reports the same as posting that element.
    static const std::vector<PostCase> cases = {
        {"classType E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementClassTypeChanged(s.element); }},
        {"removed G/E@2", Delivery::Tree, Drops::Canvas, [](P& p, const S& s) { p.postElementRemovedSubelementFromIndex(s.parent, s.element, 2); }},
        {"inserted G/E@3", Delivery::Tree, Drops::Canvas, [](P& p, const S& s) { p.postElementInsertedSubelementAtIndex(s.parent, s.element, 3); }},
        {"name E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementNameChanged(s.element); }},
        {"lock E", Delivery::Main, Drops::CanvasFile, [](P& p, const S& s) { p.postElementLockStatusChanged(s.element); }},
        {"lock E", Delivery::Main, Drops::CanvasFile, [](P& p, const S& s) { p.postElementsLockStatusChanged({s.element}); }},
        {"hidden E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementHiddenStatusChanged(s.element); }},
        {"expansion E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementExpansionStatusChanged(s.element); }},
        {"position E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementPositionChanged(s.element); }},
        {"backgroundColor E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementBackgroundColorChanged(s.element); }},
        {"anchorPoint E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementAnchorPointChanged(s.element); }},
        {"scale E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementScaleChanged(s.element); }},
        {"rotation E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementRotationChanged(s.element); }},
        {"opacity E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementOpacityChanged(s.element); }},
        {"contents E", Delivery::Main, Drops::None, [](P& p, const S& s) { p.postElementContentsChanged(s.element); }},
        {"childrenZPosition E", Delivery::Main, Drops::None, [](P& p, const S& s) { p.postElementChildrenZPositionChanged(s.element); }},
        {"hasMask E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementHasMaskChanged(s.element); }},
        {"imageName E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementImageNameChanged(s.element); }},
        {"size E", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postElementSizeChanged(s.element); }},
        {"addedKeyframe timeline", Delivery::Direct, Drops::Animation, [](P& p, const S& s) { p.postTimelineAddedKeyframe(s.timeline, s.keyframe); }},
        {"changedKeyframe timeline", Delivery::Direct, Drops::Animation, [](P& p, const S& s) { p.postTimelineChangedKeyframe(s.timeline, s.keyframe); }},
        {"deletedKeyframe timeline", Delivery::Direct, Drops::Animation, [](P& p, const S& s) { p.postTimelineDeletedKeyframe(s.timeline, s.keyframe); }},
        {"repeatBehavior timeline", Delivery::Direct, Drops::Animation, [](P& p, const S& s) { p.postTimelineChangedRepeatBehavior(s.timeline); }},
        {"textString T", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postTextElementStringChanged(s.text); }},
        {"textFont T", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postTextElementFontChanged(s.text); }},
        {"textFontSize T", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postTextElementFontSizeChanged(s.text); }},
        {"textColor T", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postTextElementForegroundColorChanged(s.text); }},
        {"textAlignment T", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postTextElementAlignmentModeChanged(s.text); }},
        {"canvasVideo Canvas", Delivery::Direct, Drops::Canvas, [](P& p, const S& s) { p.postCanvasVideoChanged(s.canvas); }},
        {"canvasVolume Canvas", Delivery::Main, Drops::Canvas, [](P& p, const S& s) { p.postCanvasVideoVolumeChanged(s.canvas); }},
    };
    return cases;
}

class ChangeBroadcastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Subjects are detached from the project, so posting them changes nothing but the
        // broadcast itself.
        subjects.parent = ZLElement::create();
        // The names end up in the expected texts: "removed G/E@2" is parent G, element E and index
        // 2.
        subjects.parent->setName(QStringLiteral("G"));
        subjects.element = ZLElement::create();
        subjects.element->setName(QStringLiteral("E"));
        subjects.text = ZLTextElement::create();
        subjects.text->setName(QStringLiteral("T"));
        // Unlike the others this is the project's own canvas. Its default name supplies the last
        // word of "canvasVideo Canvas".
        subjects.canvas = fx.canvas();
        animation = std::make_shared<ZLAnimation>();
        subjects.timeline = std::make_shared<ZLKeyedPropertyTimeline>();
        // The timeline post is given no animation, so this link is what leads from a timeline to
        // the file to drop.
        subjects.timeline->setZlanimation(animation);
        subjects.keyframe = std::make_shared<ZLPropertyKeyframe>();
    }

    // The file of an animation is named by its identifier, so it has to be computed for each
    // fixture and cannot be a constant.
    QString animationFile() const { return animation->identifier() + QStringLiteral(".json"); }

    // Puts back everything a post may remove, plus other.json, which belongs to no subject and
    // shows that an animation post removes its own file only.
    void fillPackage()
    {
        fx.fillPackage();
        auto animations = platform::FileWrapper::makeDirectory();
        // Set before the directory is added, as it is by this name that hasAnimationFile() finds
        // it in the package.
        animations->setPreferredFilename(QStringLiteral("animations"));
        animations->addRegularFile(QByteArray("{}"), animationFile());
        animations->addRegularFile(QByteArray("{}"), QStringLiteral("other.json"));
        fx.project->fileWrapper()->addFileWrapper(animations);
    }
    // Call fillPackage() first: the animations directory itself must be present, even when the
    // file asked for has been removed.
    bool hasAnimationFile(const QString& name) const
    {
        return fx.project->fileWrapper()->child(QStringLiteral("animations"))->child(name) != nullptr;
    }

    // Checks the package after one post: the entries of the case's kind are gone, the others stay.
    void expectDrops(const PostCase& c, int needsSaveBefore)
    {
        SCOPED_TRACE(c.expected);
        // Both kinds remove canvas.json, but only Canvas removes the previews too. After a lock
        // change, for example, canvas.json is gone, QuickLook remains and the save count is one
        // higher.
        const bool canvasFileDropped = c.drops == Drops::Canvas || c.drops == Drops::CanvasFile;
        EXPECT_EQ(fx.packageHas(QStringLiteral("canvas.json")), !canvasFileDropped);
        EXPECT_EQ(fx.packageHas(QStringLiteral("QuickLook")), c.drops != Drops::Canvas);
        // The save count rises by exactly one when canvas.json is dropped. Dropping an animation's
        // file leaves it as it was.
        EXPECT_EQ(fx.document->m_needsSaveCount, needsSaveBefore + (canvasFileDropped ? 1 : 0));
        EXPECT_EQ(hasAnimationFile(animationFile()), c.drops != Drops::Animation);
        EXPECT_TRUE(hasAnimationFile(QStringLiteral("other.json")));
    }

    ProjectFixture fx;
    Subjects subjects;
    std::shared_ptr<ZLAnimation> animation;
};

TEST_F(ChangeBroadcastTest, EveryPostDropsItsEntriesAndReachesTheListener)
{
    for (const PostCase& c : postCases()) {
        // A new empty directory for each row, so entries missing after the previous post cannot
        // pass for entries dropped by this one.
        fx.project->setFileWrapper(platform::FileWrapper::makeDirectory());
        fillPackage();
        fx.listener->events.clear();
        // Read after the package is filled, so whatever the preparation did to the count is left
        // out.
        const int needsSave = fx.document->m_needsSaveCount;

        c.post(*fx.project, subjects);

        // Comparing the whole list also proves that the post produced no second event.
        EXPECT_EQ(fx.listener->events, QStringList{QString::fromLatin1(c.expected)});
        expectDrops(c, needsSave);
    }
}

TEST_F(ChangeBroadcastTest, WhilePausedOnlyTreeCallbacksArriveButEntriesAreStillDropped)
{
    fx.project->pauseNotifications();
    for (const PostCase& c : postCases()) {
        fx.project->setFileWrapper(platform::FileWrapper::makeDirectory());
        fillPackage();
        fx.listener->events.clear();
        const int needsSave = fx.document->m_needsSaveCount;

        c.post(*fx.project, subjects);

        // Of the table, only the removed and inserted rows are Tree, so the other rows expect an
        // empty list.
        const QStringList expected = c.delivery == Delivery::Tree ? QStringList{QString::fromLatin1(c.expected)} : QStringList{};
        EXPECT_EQ(fx.listener->events, expected) << c.expected;
        // The same expectations as without a pause: pausing silences listeners but must not leave
        // outdated files in the package.
        expectDrops(c, needsSave);
    }
    fx.listener->events.clear();
    fx.project->resumeNotifications();
    EXPECT_TRUE(fx.listener->events.isEmpty()) << "dropped callbacks are never replayed";
}

TEST_F(ChangeBroadcastTest, DroppingEntriesPrintsTheRemovedNames)
{
    fillPackage();
    // Started after the package is filled, so only lines printed by the two posts are captured.
    platform::console::Capture capture;
    fx.project->postElementPositionChanged(subjects.element);
    fx.project->postTimelineAddedKeyframe(subjects.timeline, subjects.keyframe);
    // The canvas post prints its file before its previews, and the timeline post adds a single
    // line. The order of the lines is part of the expectation.
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("Removing canvas.json"), QStringLiteral("Removing QuickLook"),
                                            QStringLiteral("Removing ") + animationFile()}));
}

TEST_F(ChangeBroadcastTest, PostsFromAWorkerThreadRunMainCallbacksOnTheMainThread)
{
    QThread* mainThread = QThread::currentThread();
    // The whole table is posted from this one thread, in table order, which the comparison by
    // index below relies on.
    QThread* worker = QThread::create([&] {
        for (const PostCase& c : postCases())
            c.post(*fx.project, subjects);
    });
    worker->start();
    // Main callbacks need the event loop of this thread, so the test processes events while it
    // waits. Blocking in wait() straight away would keep them from running.
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return worker->isFinished(); }, 10000));
    // isFinished() can turn true shortly before the thread has really ended, and a QThread must
    // not be deleted while it still runs.
    worker->wait();

    // Must stop the test on a mismatch, because the loop below indexes the events and threads by
    // the position in the table.
    ASSERT_EQ(fx.listener->events.size(), qsizetype(postCases().size()));
    for (std::size_t i = 0; i < postCases().size(); ++i) {
        const PostCase& c = postCases()[i];
        // The events keep the order of posting although two threads deliver them, so a main
        // callback has to be over before the worker's next post is delivered.
        EXPECT_EQ(fx.listener->events[qsizetype(i)], QString::fromLatin1(c.expected));
        const bool onMain = fx.listener->threads[qsizetype(i)] == mainThread;
        // Tree and Direct callbacks are therefore expected on the worker; a listener must not
        // assume the main thread for them.
        EXPECT_EQ(onMain, c.delivery == Delivery::Main) << c.expected;
    }
    delete worker;
}

TEST_F(ChangeBroadcastTest, PausesNestAndExtraResumesAreIgnored)
{
    ZLProject& project = *fx.project;
    project.pauseNotifications();
    project.pauseNotifications();
    // Two pauses need two resumes: the depth goes from 2 to 1 here, which still counts as paused,
    // and reaches 0 with the next call.
    project.resumeNotifications();
    EXPECT_TRUE(project.notificationsArePaused());
    project.resumeNotifications();
    EXPECT_FALSE(project.notificationsArePaused());
    project.resumeNotifications();
    EXPECT_FALSE(project.notificationsArePaused());
    // The extra resume did not bank anything: one pause pauses again.
    project.pauseNotifications();
    EXPECT_TRUE(project.notificationsArePaused());
    project.resumeNotifications();
}

TEST_F(ChangeBroadcastTest, AListenerIsHeldOnceAndWeakly)
{
    // The fixture has registered this listener already. Were it entered twice, the post below
    // would record "name E" twice.
    fx.project->addChangeListener(fx.listener);
    auto transient = std::make_shared<RecordingListener>();
    fx.project->addChangeListener(transient);
    // Destroys the listener while the table still has an entry for it. The following post has to
    // skip that entry.
    transient.reset();

    fx.project->postElementNameChanged(subjects.element);
    EXPECT_EQ(fx.listener->events, QStringList{QStringLiteral("name E")});

    // A single removal is enough after two additions, so the second post leaves the list at one
    // event.
    fx.project->removeChangeListener(fx.listener.get());
    fx.project->postElementNameChanged(subjects.element);
    EXPECT_EQ(fx.listener->events.size(), 1);
}

// A listener that changes the listener table from inside a callback.
class TableEditingListener : public ZLChangeListener {
public:
    void elementNameChanged(const ElementPtr&) override
    {
        ++calls;
        std::shared_ptr<ZLProject> p = project.lock();
        // Removes the entry whose callback is running at this moment. The walk must not depend on
        // the table staying unchanged.
        p->removeChangeListener(this);
        if (victim) {
            p->removeChangeListener(victim.get());
            victim.reset(); // the last strong reference outside the table
        }
        // Added while the walk is under way, to see whether the newcomer is served by the current
        // post or by the next one.
        p->addChangeListener(newcomer);
    }
    std::weak_ptr<ZLProject> project;
    std::shared_ptr<ZLChangeListener> victim;
    std::shared_ptr<RecordingListener> newcomer = std::make_shared<RecordingListener>();
    int calls = 0;
};

TEST_F(ChangeBroadcastTest, ListenersMayEditTheTableDuringACallback)
{
    auto editor = std::make_shared<TableEditingListener>();
    editor->project = fx.project;
    auto victim = std::make_shared<RecordingListener>();
    editor->victim = victim;
    fx.project->addChangeListener(editor);
    fx.project->addChangeListener(victim);
    std::weak_ptr<RecordingListener> victimAlive = victim;
    // From here on the editor holds the only strong reference, so its reset inside the callback
    // really is the last one outside the walk.
    victim.reset();

    fx.project->postElementNameChanged(subjects.element);
    // The walk finished on its snapshot: the victim, still in it, was called safely and is gone.
    EXPECT_TRUE(victimAlive.expired());
    // The editor removed itself during the first post, so this count also has to stay at 1 after
    // the second.
    EXPECT_EQ(editor->calls, 1);
    EXPECT_TRUE(editor->newcomer->events.isEmpty()) << "a listener added during a post waits for the next one";

    fx.project->postElementNameChanged(subjects.element);
    EXPECT_EQ(editor->calls, 1);
    EXPECT_EQ(editor->newcomer->events, QStringList{QStringLiteral("name E")});
    // The fixture's own listener was in the table throughout and heard both posts, so the edits
    // made in between disturbed no other entry.
    EXPECT_EQ(fx.listener->events.size(), 2);
}

} // namespace
