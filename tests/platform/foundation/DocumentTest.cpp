#include "platform/foundation/Document.h"

#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <sys/stat.h>
#include <thread>

using platform::Document;
using platform::FileWrapper;

namespace {

// A document whose content is one text file "text.txt" in its package.
class TextDocument : public Document {
public:
    QByteArray text;
    bool failSave = false;
    int windowDidLoadCalls = 0;

protected:
    void readFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const QString&) override
    {
        const std::shared_ptr<FileWrapper> child = wrapper->child("text.txt");
        if (!child)
            throw std::runtime_error("no text");
        text = child->regularFileContents();
    }
    std::shared_ptr<FileWrapper> fileWrapperOfType(const QString&) override
    {
        if (failSave)
            throw std::runtime_error("cannot encode");
        auto root = FileWrapper::makeDirectory();
        root->addRegularFile(text, "text.txt");
        return root;
    }
};

QByteArray readText(const QString& package)
{
    QFile file(package + "/text.txt");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Document, AdoptedUndoManagerDrivesTheEditedState)
{
    TextDocument document;
    auto undo = std::make_shared<platform::UndoManager>();
    undo->setGroupsByEvent(false);
    document.setUndoManager(undo);
    EXPECT_FALSE(document.isDocumentEdited());

    // A setter that registers its own inverse, so that undo leaves a redo step.
    int value = 0;
    std::function<void(int)> set = [&](int newValue) {
        const int old = std::exchange(value, newValue);
        undo->registerUndo(nullptr, [&set, old] { set(old); });
    };
    set(1);
    EXPECT_TRUE(document.isDocumentEdited());
    undo->undo();
    EXPECT_FALSE(document.isDocumentEdited());
    undo->redo();
    EXPECT_TRUE(document.isDocumentEdited());

    // A replaced undo manager no longer reaches the document.
    auto other = std::make_shared<platform::UndoManager>();
    document.setUndoManager(other);
    document.updateChangeCount(Document::ChangeType::Cleared);
    undo->undo();
    EXPECT_FALSE(document.isDocumentEdited());
}

namespace {

// A model as the application's: each edit registers its inverse, then tells the document it
// changed (also while it is undone or redone); each edit is one event-loop turn, so one undo step.
struct EditedStateModel {
    TextDocument document;
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>();
    int value = 0;

    EditedStateModel() { document.setUndoManager(undo); }
    void set(int newValue)
    {
        const int old = std::exchange(value, newValue);
        undo->registerUndo(nullptr, [this, old] { set(old); });
        document.updateChangeCount(Document::ChangeType::Done);
    }
    void edit(int newValue)
    {
        set(newValue);
        testsupport::pumpEvents();
    }
    // A change undo cannot take back (made with no undo step).
    void changeOutsideUndo() { document.updateChangeCount(Document::ChangeType::Done); }
    void save() { document.updateChangeCount(Document::ChangeType::Cleared); }
};

} // namespace

// Undo and redo back to the saved state leave the document unedited; a change undo cannot
// reach keeps it edited until it is saved.
TEST(DocumentEditedState, UndoAndRedoBackToTheSavedStateLeaveItUnedited)
{
    struct Case {
        const char* name;
        std::function<void(EditedStateModel&)> steps;
        bool edited;
    };
    const std::vector<Case> cases = {
        {"one edit undone", [](EditedStateModel& m) { m.edit(1); m.undo->undo(); }, false},
        {"one edit undone and redone", [](EditedStateModel& m) { m.edit(1); m.undo->undo(); m.undo->redo(); }, true},
        {"undone, redone, undone", [](EditedStateModel& m) { m.edit(1); m.undo->undo(); m.undo->redo(); m.undo->undo(); }, false},
        {"edits saved, all undone", [](EditedStateModel& m) { m.edit(1); m.edit(2); m.save(); m.undo->undo(); m.undo->undo(); }, true},
        {"edits saved, all undone and all redone",
         [](EditedStateModel& m) { m.edit(1); m.edit(2); m.save(); m.undo->undo(); m.undo->undo(); m.undo->redo(); m.undo->redo(); }, false},
        {"saved between edits, one undone", [](EditedStateModel& m) { m.edit(1); m.save(); m.edit(2); m.undo->undo(); }, false},
        {"saved state left for a new edit, undone",
         [](EditedStateModel& m) { m.edit(1); m.save(); m.undo->undo(); m.edit(3); m.undo->undo(); }, true},
        {"a change outside undo, then an edit undone", [](EditedStateModel& m) { m.changeOutsideUndo(); m.edit(1); m.undo->undo(); }, true},
        {"an edit, then a change outside undo, edit undone", [](EditedStateModel& m) { m.edit(1); m.changeOutsideUndo(); m.undo->undo(); }, true},
        {"a change in a group that closed without a step, then an edit undone",
         [](EditedStateModel& m) {
             m.undo->beginUndoGrouping();
             m.changeOutsideUndo();
             m.undo->endUndoGrouping();
             m.edit(1);
             m.undo->undo();
         },
         true},
        {"a change made while registration is off", [](EditedStateModel& m) {
             m.undo->disableUndoRegistration();
             m.edit(1);
             m.undo->enableUndoRegistration();
         }, true},
        {"an edit whose history is forgotten", [](EditedStateModel& m) { m.edit(1); m.undo->removeAllActions(); }, true},
        {"the history forgotten unedited", [](EditedStateModel& m) { m.edit(1); m.save(); m.undo->removeAllActions(); }, false},
        {"a change outside undo, then saved, edit undone", [](EditedStateModel& m) { m.changeOutsideUndo(); m.save(); m.edit(1); m.undo->undo(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedStateModel model;
        c.steps(model);
        EXPECT_EQ(model.document.isDocumentEdited(), c.edited);
    }
}

// The window controllers hear each turn of the edited state, also the one undo brings.
TEST(DocumentEditedState, WindowControllersHearUndoReachTheSavedState)
{
    struct Recorder : platform::WindowController {
        std::vector<bool> told;
        void setDocumentEdited(bool edited) override { told.push_back(edited); }
    };
    EditedStateModel model;
    const auto recorder = std::make_shared<Recorder>();
    model.document.addWindowController(recorder);
    model.edit(1);
    model.undo->undo();
    model.undo->redo();
    EXPECT_EQ(recorder->told, (std::vector<bool>{true, false, true}));
}

TEST(Document, SaveReadAndRevertGoThroughThePackage)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Doc.pkg");
    TextDocument document;
    document.text = "first";
    document.updateChangeCount(Document::ChangeType::Done);
    document.saveToURL(package, "type");
    EXPECT_EQ(readText(package), "first");
    EXPECT_EQ(document.fileURL(), package);
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(document.fileModificationDate().isValid());

    document.text = "changed";
    document.updateChangeCount(Document::ChangeType::Done);
    document.revertToContentsOfURL(package, "type");
    EXPECT_EQ(document.text, "first");
    EXPECT_FALSE(document.isDocumentEdited());

    TextDocument reader;
    reader.readFromURL(package, "type");
    EXPECT_EQ(reader.text, "first");
}

// An edit and a save in one event-loop turn: the save marks the state it wrote, edit included,
// so the document is unedited once the turn ends; undoing the edit makes it edited again. A
// gesture's group still open as the save is made leaves the document edited once it closes.
TEST(DocumentEditedState, AnEditAndASaveInOneTurnLeaveItSaved)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Doc.pkg");
    for (const bool inGesture : {false, true}) {
        SCOPED_TRACE(inGesture ? "an edit in a gesture's group" : "an edit of the turn");
        EditedStateModel model;
        if (inGesture)
            model.undo->beginUndoGrouping();
        model.set(1);
        model.document.text = "one";
        model.document.saveToURL(package, "type");
        if (inGesture)
            model.undo->endUndoGrouping();
        testsupport::pumpEvents();
        EXPECT_EQ(readText(package), "one");
        EXPECT_EQ(model.document.isDocumentEdited(), inGesture);
        if (!inGesture) {
            model.undo->undo();
            EXPECT_EQ(model.value, 0);
            EXPECT_TRUE(model.document.isDocumentEdited());
        }
    }
}

TEST(Document, FailedSaveKeepsThePackageAndTheEditedState)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Doc.pkg");
    TextDocument document;
    document.text = "kept";
    document.saveToURL(package, "type");

    document.text = "lost?";
    document.failSave = true;
    document.updateChangeCount(Document::ChangeType::Done);
    EXPECT_THROW(document.saveToURL(package, "type"), std::runtime_error);
    EXPECT_EQ(readText(package), "kept");
    EXPECT_TRUE(document.isDocumentEdited());

    TextDocument missing;
    EXPECT_ANY_THROW(missing.readFromURL(dir.filePath("nothing.pkg"), "type"));
}

namespace {

// A document whose tree is the package it read, held, with "note.txt" replaced in place on each
// edit: the tree a save writes and rebinds.
class NoteTreeDocument : public Document {
public:
    std::shared_ptr<FileWrapper> tree;
    void edit(const QByteArray& note)
    {
        if (const auto old = tree->child("note.txt"))
            tree->removeFileWrapper(old);
        tree->addRegularFile(note, "note.txt");
        updateChangeCount(ChangeType::Done);
    }

protected:
    void readFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const QString&) override { tree = wrapper; }
    std::shared_ptr<FileWrapper> fileWrapperOfType(const QString&) override { return tree; }
};

ino_t inodeAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

// A snapshot is the document at one moment: edits and a save after it change nothing in it, and
// written (on another thread) it links the files the document holds instead of copying them.
TEST(Document, ASnapshotIsTheDocumentAtOneMomentAndLinksWhatItHolds)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Doc.pkg");
    QDir().mkpath(package);
    testsupport::writeFile(package + "/image.png", QByteArray(4096, 'i'));
    testsupport::writeFile(package + "/note.txt", "first");
    NoteTreeDocument document;
    document.readFromURL(package, "type");
    document.edit("second");
    const std::uint64_t changesBefore = document.changeCount();

    QStringList leftOut {"stale"};
    const std::shared_ptr<FileWrapper> snapshot = document.snapshotForCopy("type", &leftOut);
    EXPECT_TRUE(leftOut.isEmpty());
    EXPECT_EQ(document.changeCount(), changesBefore) << "taking a snapshot is no change";
    document.edit("third");
    document.saveToURL(package, "type");
    EXPECT_NE(document.changeCount(), changesBefore);

    const QString copy = dir.filePath("Copy.pkg");
    std::thread([&] { Document::writeSnapshot(*snapshot, copy); }).join();
    EXPECT_EQ(testsupport::readFile(copy + "/note.txt"), "second");
    EXPECT_EQ(testsupport::readFile(copy + "/image.png"), QByteArray(4096, 'i'));
    EXPECT_EQ(inodeAt(copy + "/image.png"), inodeAt(package + "/image.png")) << "the held image was written again";
    EXPECT_EQ(testsupport::readFile(package + "/note.txt"), "third");
}
