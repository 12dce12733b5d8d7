#include "platform/foundation/Document.h"

#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
