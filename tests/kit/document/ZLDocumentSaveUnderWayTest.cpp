// A save writes its package on a thread of its own while the main thread goes on handling events:
// whatever lands meanwhile (a field that applies its value as the save's panel takes the focus, a
// late notification) is an edit after the save, never part of the package being written.
#include "kit/document/ZLDocument.h"

#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Document.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Where the held save lets the main thread make its edit.
enum class EditMoment {
    BeforeTheWriterBegins,   // the tree is taken, its writer not yet started
    WhileTheFilesAreWritten, // the writer has written its first file and waits
};

// A write runner that holds the save's writer at `moment` while `edit` runs on the main thread,
// as the event loop that waits for a save runs what lands meanwhile.
class HeldSaveRunner {
public:
    HeldSaveRunner(EditMoment moment, std::function<void()> edit)
        : m_moment(moment)
        , m_edit(std::move(edit))
    {
        platform::Document::setWriteRunner([this](const auto& write) { run(write); });
    }
    ~HeldSaveRunner() { platform::Document::setWriteRunner({}); }
    bool editMade() const { return m_edited; }

private:
    void run(const std::function<void(const platform::PackageWriter::ProgressHandler&)>& write)
    {
        if (m_moment == EditMoment::BeforeTheWriterBegins)
            editOnce();
        std::exception_ptr failure;
        std::thread writer([&] {
            try {
                write([this](qint64, qint64) { holdWriterForTheEdit(); });
            } catch (...) {
                failure = std::current_exception();
            }
            release();
        });
        waitUntil([this] { return m_writerWaits || m_writerDone; });
        if (m_moment == EditMoment::WhileTheFilesAreWritten && m_writerWaits)
            editOnce();
        release();
        writer.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    void editOnce()
    {
        if (m_edited)
            return;
        m_edited = true;
        m_edit();
    }

    // On the writer: tells the main thread it waits, then waits for the edit (first file only).
    void holdWriterForTheEdit()
    {
        std::unique_lock lock(m_mutex);
        if (m_held)
            return;
        m_held = true;
        m_writerWaits = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }

    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_writerDone = true;
        m_changed.notify_all();
    }

    void waitUntil(const std::function<bool()>& condition)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, condition);
    }

    const EditMoment m_moment;
    const std::function<void()> m_edit;
    bool m_edited = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_writerWaits = false;
    bool m_writerDone = false;
    bool m_released = false;
};

// The canvas width and text position the package at `path` opens with.
struct OpenedState {
    double canvasWidth = 0;
    QPointF textPosition;
    QString words = QStringLiteral("Words");   // empty: no text
};

OpenedState stateOpenedFrom(const QString& path)
{
    const std::shared_ptr<ZLDocument> opened = ZLDocument::create();
    opened->readFromURL(path, "package");
    OpenedState state;
    state.canvasWidth = opened->project()->canvas()->size().width();
    state.words.clear();
    for (const auto& element : opened->project()->canvas()->elementAndAllDescendantsIncludingMasks())
        if (const auto text = std::dynamic_pointer_cast<ZLTextElement>(element)) {
            state.textPosition = text->position();
            state.words = text->string().value_or(QString());
        }
    opened->close();
    return state;
}

// The x-position keyframes (time, value) of the text "Words" in the package's only animation.
using Keyframes = std::vector<std::pair<int32_t, double>>;

Keyframes keyframesOpenedFrom(const QString& path)
{
    const std::shared_ptr<ZLDocument> opened = ZLDocument::create();
    opened->readFromURL(path, "package");
    Keyframes keyframes;
    const std::shared_ptr<ZLProject> project = opened->project();
    for (const auto& element : project->canvas()->elementAndAllDescendantsIncludingMasks()) {
        if (element->elementType() != ZLElement::ZLType::text)
            continue;
        for (const auto& animation : project->animationsManager()->allAnimations()) {
            if (const auto timelines = animation->timelinesForElementIdentifier(element->identifier()))
                for (const auto& keyframe : timelines->xPosition()->keyframesSortedByTime())
                    keyframes.emplace_back(keyframe->timeInMS(), keyframe->floatPropertyValue());
        }
    }
    opened->close();
    return keyframes;
}

} // namespace

// The animations' files are written out on the save's thread too, from what the save took: a
// keyframe edit (a value, a keyframe added or deleted) that lands before the writer has begun,
// or while it writes, is not in the package, whose animation is the one of the moment of the save.
TEST(ZLDocumentSaveUnderWay, AKeyframeEditThatLandsWhileTheSaveIsWrittenStaysUnsaved)
{
    const Keyframes before {{500, 120}, {1500, 300}};
    using Timeline = ZLKeyedPropertyTimeline;
    const auto changeValue = [](Timeline& timeline) { timeline.setFloatPropertyValueAtTimeInMS(999, 500); };
    const auto addOne = [](Timeline& timeline) { timeline.setFloatPropertyValueAtTimeInMS(7, 900); };
    const auto deleteFirst = [](Timeline& timeline) { timeline.deleteKeyframe(timeline.keyframesSortedByTime().front()); };
    const struct {
        const char* what;
        bool firstSave;
        EditMoment moment;
        std::function<void(Timeline&)> edit;
        Keyframes after;
    } cases[] = {
        {"first save, a value changed before the writer begins", true, EditMoment::BeforeTheWriterBegins, changeValue, {{500, 999}, {1500, 300}}},
        {"first save, a keyframe added while the files are written", true, EditMoment::WhileTheFilesAreWritten, addOne, {{500, 120}, {900, 7}, {1500, 300}}},
        {"later save, a keyframe deleted before the writer begins", false, EditMoment::BeforeTheWriterBegins, deleteFirst, {{1500, 300}}},
        {"later save, a keyframe added before the writer begins", false, EditMoment::BeforeTheWriterBegins, addOne, {{500, 120}, {900, 7}, {1500, 300}}},
        {"later save, a value changed while the files are written", false, EditMoment::WhileTheFilesAreWritten, changeValue, {{500, 999}, {1500, 300}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Keyed.zaltro");
        const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
        const std::shared_ptr<ZLProject> project = document->project();
        const std::shared_ptr<ZLTextElement> text = ZLTextElement::create();
        text->setString("Words");
        project->canvas()->insertSubelement(text, 0);
        const auto animation = project->animationsManager()->addNewEmptyAnimation();
        project->animationsManager()->setSelectedAnimation(animation);
        const std::shared_ptr<Timeline> timeline = text->timelines()->xPosition();
        // The later save rewrites the animation's file: its last keyframe is set after the first save.
        timeline->setFloatPropertyValueAtTimeInMS(before.front().second, before.front().first);
        if (row.firstSave)
            timeline->setFloatPropertyValueAtTimeInMS(before.back().second, before.back().first);
        testsupport::pumpEvents();
        if (!row.firstSave) {
            document->saveToURL(path, "package");
            timeline->setFloatPropertyValueAtTimeInMS(before.back().second, before.back().first);
            testsupport::pumpEvents();
        }
        {
            HeldSaveRunner runner(row.moment, [&] { row.edit(*timeline); });
            document->saveToURL(path, "package");
            ASSERT_TRUE(runner.editMade());
        }
        testsupport::pumpEvents();
        EXPECT_TRUE(document->isDocumentEdited()) << "the edit made during the save is not saved";
        EXPECT_EQ(keyframesOpenedFrom(path), before);

        document->saveToURL(path, "package");
        testsupport::pumpEvents();
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(keyframesOpenedFrom(path), row.after);
        document->close();
    }
}

// Whether the save is the document's first (its tree writes every entry from the model) or a
// later one, and whichever edit lands while its writer is held: the package holds the state the
// save began with, opens, and the document stays edited; the next save writes the edit.
TEST(ZLDocumentSaveUnderWay, AnEditThatLandsWhileTheSaveIsWrittenStaysUnsavedAndLeavesThePackageWhole)
{
    const OpenedState before {1500, QPointF(40, 30)};
    const auto widen = [](ZLProject& project, ZLTextElement&) { project.canvas()->setSize(QSizeF(3600, 1500)); };
    const auto moveText = [](ZLProject&, ZLTextElement& text) { text.setPosition(QPointF(900, 30)); };
    const auto retype = [](ZLProject&, ZLTextElement& text) { text.setString(QStringLiteral("Other words")); };
    const auto removeText = [](ZLProject& project, ZLTextElement&) { project.canvas()->removeSubelementAtIndex(0); };
    const struct {
        const char* what;
        bool firstSave;
        EditMoment moment;
        std::function<void(ZLProject&, ZLTextElement&)> edit;
        OpenedState after;
    } cases[] = {
        {"first save, the width applied while the files are written", true, EditMoment::WhileTheFilesAreWritten, widen, {3600, before.textPosition}},
        {"first save, the width applied before the writer begins", true, EditMoment::BeforeTheWriterBegins, widen, {3600, before.textPosition}},
        {"later save, a text moved while the files are written", false, EditMoment::WhileTheFilesAreWritten, moveText, {1500, QPointF(900, 30)}},
        {"later save, a text moved before the writer begins", false, EditMoment::BeforeTheWriterBegins, moveText, {1500, QPointF(900, 30)}},
        {"later save, a text retyped before the writer begins", false, EditMoment::BeforeTheWriterBegins, retype,
         {1500, before.textPosition, QStringLiteral("Other words")}},
        {"first save, the text removed before the writer begins", true, EditMoment::BeforeTheWriterBegins, removeText, {1500, QPointF(), QString()}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("First.zaltro");
        const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
        const std::shared_ptr<ZLProject> project = document->project();
        project->canvas()->setSize(QSizeF(before.canvasWidth, 1500));
        const std::shared_ptr<ZLTextElement> text = ZLTextElement::create();
        text->setString("Words");
        text->setPosition(before.textPosition);
        project->canvas()->insertSubelement(text, 0);
        testsupport::pumpEvents();
        if (!row.firstSave) {
            document->saveToURL(path, "package");
            // A change the save rewrites the tree's file for.
            project->canvas()->setName("Stage");
            testsupport::pumpEvents();
        }
        {
            HeldSaveRunner runner(row.moment, [&] { row.edit(*project, *text); });
            document->saveToURL(path, "package");
            ASSERT_TRUE(runner.editMade());
        }
        testsupport::pumpEvents();
        EXPECT_TRUE(document->isDocumentEdited()) << "the edit made during the save is not saved";
        ASSERT_TRUE(QFile::exists(path + "/canvas.json"));
        const OpenedState saved = stateOpenedFrom(path);
        EXPECT_EQ(saved.canvasWidth, before.canvasWidth);
        EXPECT_EQ(saved.textPosition, before.textPosition);
        EXPECT_EQ(saved.words, before.words);

        document->saveToURL(path, "package");
        testsupport::pumpEvents();
        EXPECT_FALSE(document->isDocumentEdited());
        const OpenedState resaved = stateOpenedFrom(path);
        EXPECT_EQ(resaved.canvasWidth, row.after.canvasWidth);
        EXPECT_EQ(resaved.textPosition, row.after.textPosition);
        EXPECT_EQ(resaved.words, row.after.words);
        document->close();
    }
}

// An edit undone while the save is written leaves the document where the save took it: saved.
TEST(ZLDocumentSaveUnderWay, AnEditMadeAndUndoneWhileTheSaveIsWrittenLeavesTheDocumentSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Undone.zaltro");
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType("package");
    const std::shared_ptr<ZLProject> project = document->project();
    {
        HeldSaveRunner runner(EditMoment::WhileTheFilesAreWritten, [&] {
            project->canvas()->setSize(QSizeF(3600, 1500));
            testsupport::pumpEvents();
            document->undoManager()->undo();
        });
        document->saveToURL(path, "package");
    }
    testsupport::pumpEvents();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(stateOpenedFrom(path).canvasWidth, project->canvas()->size().width());
    document->close();
}
