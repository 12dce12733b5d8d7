/*
 * Lets a test change a real project and then read back, as strings and counters, what the model
 * reported. ProjectFixture makes the project from a TestDocument, stores it in that document and
 * attaches a RecordingListener, whose single callbacks funnel into record(). The plural callbacks
 * bump a counter first and then call the base class, which decides what single callbacks follow. A
 * document made without a fixture has to be given its project by hand, because the project is made
 * from the document and cannot exist before it.
 */
#pragma once
// Fixtures of the document model tests: a document double, recording listeners and managers,
// and a project made the way a new document makes it.
#include "kit/assets/ZLCompositionManager.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/UndoManager.h"

#include <QStringList>
#include <QThread>
#include <memory>

namespace modeltest {

// Notes the deselect calls by name and in call order and does nothing else, so a test can tell
// whether deselection was asked for and which kind came first.
class RecordingKeyframeManager : public ZLKeyframeManager {
public:
    void deselectAllKeyframes() override { calls.append(QStringLiteral("deselectAllKeyframes")); }
    void deselectAllTweens() override { calls.append(QStringLiteral("deselectAllTweens")); }
    QStringList calls;
};

// Counts the video change notices and hands out whatever asset a test has put into video; until
// then videoAsset() returns an empty optional.
class RecordingCompositionManager : public ZLCompositionManager {
public:
    void canvasVideoDidChange() override { ++changes; }
    std::optional<platform::MediaAsset> videoAsset() const override { return video; }
    int changes = 0;
    std::optional<platform::MediaAsset> video;
};

// Holds its project strongly, as the document does; the project holds it weakly.
class TestDocument : public ZaltroDocument {
public:
    std::shared_ptr<ZLProject> project() const override { return m_project; }
    QString projectName() const override { return QStringLiteral("Untitled"); }
    // The recording managers are returned as their base types, so the model sees the plain
    // interface while a test reads calls or changes through the members below.
    std::shared_ptr<ZLKeyframeManager> keyframeManager() const override { return m_keyframeManager; }
    std::shared_ptr<ZLCompositionManager> compositionManager() const override { return m_compositionManager; }
    // Time stands at 0 here, and DocumentWithTimeManager inherits that: the visual time does not
    // follow its time manager.
    int32_t visualTimeInMS() const override { return 0; }
    // A count instead of a flag, so a test can tell one request from several.
    void markProjectAsNeedsSave() override { ++m_needsSaveCount; }

    // Null until a fixture assigns it, so project() returns null while newProjectForDocument() is
    // still running.
    std::shared_ptr<ZLProject> m_project;
    std::shared_ptr<RecordingKeyframeManager> m_keyframeManager = std::make_shared<RecordingKeyframeManager>();
    std::shared_ptr<RecordingCompositionManager> m_compositionManager = std::make_shared<RecordingCompositionManager>();
    int m_needsSaveCount = 0;
};

// Records every callback as "<callback> <name of its element>", and the thread it ran on.
class RecordingListener : public ZLChangeListener {
public:
    QStringList events;
    // Bare pointers for comparing with an expected thread; the list neither owns a thread nor
    // keeps it alive.
    QList<QThread*> threads;

    // Appends to both lists together, so events[i] was heard on threads[i]. A test that clears one
    // list has to clear the other to keep the indexes matched.
    void record(const char* callback, const QString& subject)
    {
        events.append(QString::fromLatin1(callback) + QLatin1Char(' ') + subject);
        threads.append(QThread::currentThread());
    }
    // A null element is written as "-", so a callback that passes none still leaves an entry.
    static QString nameOf(const ElementPtr& element) { return element ? element->name() : QStringLiteral("-"); }
    // Timelines are told apart only as present or null: an entry reads "addedKeyframe timeline"
    // whichever timeline it was.
    static QString nameOf(const TimelinePtr& timeline) { return timeline ? QStringLiteral("timeline") : QStringLiteral("-"); }

    void elementClassTypeChanged(const ElementPtr& e) override { record("classType", nameOf(e)); }
    void elementRemovedSubelementFromIndex(const ElementPtr& p, const ElementPtr& c, uint64_t i) override
    {
        // Parent, child and index share one entry: "b" taken from index 2 of "a" reads "removed
        // a/b@2".
        record("removed", nameOf(p) + QLatin1Char('/') + nameOf(c) + QLatin1Char('@') + QString::number(i));
    }
    void elementInsertedSubelementAtIndex(const ElementPtr& p, const ElementPtr& c, uint64_t i) override
    {
        record("inserted", nameOf(p) + QLatin1Char('/') + nameOf(c) + QLatin1Char('@') + QString::number(i));
    }
    // Insertions and removals of several children in one change are counted, then heard of child
    // by child.
    int treeNotices = 0;
    // Insertions and removals share treeNotices, and a notice counts once whatever its size:
    // inserting three children in one call and removing them in another makes 2, not 6. Without
    // the call to the base class the change would be counted but leave no entries.
    void elementInsertedSubelements(const ElementPtr& p, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override
    {
        ++treeNotices;
        ZLChangeListener::elementInsertedSubelements(p, children);
    }
    void elementRemovedSubelements(const ElementPtr& p, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override
    {
        ++treeNotices;
        ZLChangeListener::elementRemovedSubelements(p, children);
    }
    // Moves are counted, then heard of as the removals and insertions they stand for.
    int moves = 0;
    // One call adds one to moves, however many elements it carries.
    void elementsMoved(const ZLElementMoves& moved) override
    {
        ++moves;
        ZLChangeListener::elementsMoved(moved);
    }
    void elementNameChanged(const ElementPtr& e) override { record("name", nameOf(e)); }
    void elementLockStatusChanged(const ElementPtr& e) override { record("lock", nameOf(e)); }
    void elementHiddenStatusChanged(const ElementPtr& e) override { record("hidden", nameOf(e)); }
    // Batches are counted, then heard of element by element as any listener hears of them.
    int batches = 0;
    // The plural overrides from here to elementsRotationChanged() share batches, so the count
    // alone does not tell which property changed.
    void elementsLockStatusChanged(const std::vector<ElementPtr>& elements) override
    {
        ++batches;
        ZLChangeListener::elementsLockStatusChanged(elements);
    }
    void elementsHiddenStatusChanged(const std::vector<ElementPtr>& elements) override
    {
        ++batches;
        ZLChangeListener::elementsHiddenStatusChanged(elements);
    }
    void elementsPositionChanged(const std::vector<ElementPtr>& elements) override
    {
        ++batches;
        ZLChangeListener::elementsPositionChanged(elements);
    }
    void elementsScaleChanged(const std::vector<ElementPtr>& elements) override
    {
        ++batches;
        ZLChangeListener::elementsScaleChanged(elements);
    }
    void elementsRotationChanged(const std::vector<ElementPtr>& elements) override
    {
        ++batches;
        ZLChangeListener::elementsRotationChanged(elements);
    }
    void elementExpansionStatusChanged(const ElementPtr& e) override { record("expansion", nameOf(e)); }
    void elementPositionChanged(const ElementPtr& e) override { record("position", nameOf(e)); }
    void elementBackgroundColorChanged(const ElementPtr& e) override { record("backgroundColor", nameOf(e)); }
    void elementAnchorPointChanged(const ElementPtr& e) override { record("anchorPoint", nameOf(e)); }
    void elementScaleChanged(const ElementPtr& e) override { record("scale", nameOf(e)); }
    void elementRotationChanged(const ElementPtr& e) override { record("rotation", nameOf(e)); }
    void elementOpacityChanged(const ElementPtr& e) override { record("opacity", nameOf(e)); }
    void elementContentsChanged(const ElementPtr& e) override { record("contents", nameOf(e)); }
    void elementChildrenZPositionChanged(const ElementPtr& e) override { record("childrenZPosition", nameOf(e)); }
    void elementHasMaskChanged(const ElementPtr& e) override { record("hasMask", nameOf(e)); }
    void elementImageNameChanged(const ElementPtr& e) override { record("imageName", nameOf(e)); }
    void elementSizeChanged(const ElementPtr& e) override { record("size", nameOf(e)); }
    // The keyframe is left out of the entry; a test that needs to know which one it was has to
    // look into the timeline.
    void timelineAddedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { record("addedKeyframe", nameOf(t)); }
    void timelineChangedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { record("changedKeyframe", nameOf(t)); }
    void timelineDeletedKeyframe(const TimelinePtr& t, const KeyframePtr&) override { record("deletedKeyframe", nameOf(t)); }
    void timelineChangedRepeatBehavior(const TimelinePtr& t) override { record("repeatBehavior", nameOf(t)); }
    // The text and canvas callbacks read the name directly, so unlike those that go through
    // nameOf() they need a non-null element.
    void textElementStringChanged(const std::shared_ptr<ZLTextElement>& e) override { record("textString", e->name()); }
    void textElementFontChanged(const std::shared_ptr<ZLTextElement>& e) override { record("textFont", e->name()); }
    void textElementFontSizeChanged(const std::shared_ptr<ZLTextElement>& e) override { record("textFontSize", e->name()); }
    void textElementForegroundColorChanged(const std::shared_ptr<ZLTextElement>& e) override { record("textColor", e->name()); }
    void textElementAlignmentModeChanged(const std::shared_ptr<ZLTextElement>& e) override { record("textAlignment", e->name()); }
    void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>& c) override { record("canvasVideo", c->name()); }
    void canvasVideoVolumeChanged(const std::shared_ptr<ZLCanvasElement>& c) override { record("canvasVolume", c->name()); }
};

// A new document's project with a listener attached. Undo steps are one per registration
// unless a test groups them itself, so each change can be undone on its own.
struct ProjectFixture {
    // The project does not own its document, so the fixture has to hold it for as long as the
    // project is in use.
    std::shared_ptr<TestDocument> document = std::make_shared<TestDocument>();
    std::shared_ptr<ZLProject> project;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();

    ProjectFixture()
    {
        // The order matters: the project is made from the document, then stored in it so that
        // document->project() answers, and only then gets the listener, which therefore hears
        // nothing of the building itself.
        project = ZLProject::newProjectForDocument(document);
        document->m_project = project;
        project->addChangeListener(listener);
        // With grouping by event on, changes made in one go would share a step and a single undo
        // would take them all back.
        undo().setGroupsByEvent(false);
    }

    platform::UndoManager& undo() { return *project->undoManager(); }
    std::shared_ptr<ZLCanvasElement> canvas() { return project->canvas(); }

    // Names the element before inserting it, so a listener told of the insertion already reads the
    // new name. The element comes back with its own type T, so a test can create, add and keep it
    // in one expression.
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> element, const QString& name, const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        element->setName(name);
        // Without a parent the element goes under the canvas; the cast gives both branches the
        // same type.
        const std::shared_ptr<ZLElement> into = parent ? parent : std::static_pointer_cast<ZLElement>(canvas());
        // The index is the present number of children, so the element lands at the end: after two
        // children it gets index 2.
        into->insertSubelement(element, into->subelements().size());
        return element;
    }

    // Puts "canvas.json" and "QuickLook" into the package, as a save leaves them.
    void fillPackage()
    {
        // A reference to the project's own wrapper, so the entries added here are the ones
        // packageHas() finds.
        platform::FileWrapper& package = *project->fileWrapper();
        package.addRegularFile(QByteArray("{}"), QStringLiteral("canvas.json"));
        auto quickLook = platform::FileWrapper::makeDirectory();
        // addFileWrapper() takes no name, so the directory has to carry its own before it is
        // added; the regular file gets its name in the call.
        quickLook->setPreferredFilename(QStringLiteral("QuickLook"));
        package.addFileWrapper(quickLook);
    }
    bool packageHas(const QString& name) const { return project->fileWrapper()->child(name) != nullptr; }
};

// A document whose time manager ticks only when a test drives it.
class DocumentWithTimeManager : public TestDocument {
public:
    // TestDocument leaves timeManager() alone, so a test that needs playback has to use this
    // class.
    std::shared_ptr<ZLProjectTimeManager> timeManager() const override { return m_timeManager; }
    std::shared_ptr<ZLProjectTimeManager> m_timeManager = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
};

// The elements' names, in order.
inline QStringList namesOf(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    QStringList names;
    // An empty vector gives an empty list; a null element is not allowed, since its name is read
    // without a check.
    for (const auto& element : elements)
        names.append(element->name());
    return names;
}

} // namespace modeltest
