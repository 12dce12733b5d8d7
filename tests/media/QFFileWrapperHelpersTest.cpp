// File-system and file-wrapper helpers of the media framework, on small folder trees.
#include "media/utilities/QFFileManager.h"
#include "media/utilities/QFFileURL.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

namespace {

using Tree = std::map<QString, QString>; // relative path -> contents, "/" for a folder

// Writes one map entry at a time under the root. Contents of "/" make a folder; anything else
// becomes a file whose parent folders are made first, so {"sub.png/x", "5"} also yields the folder
// sub.png. A failed ASSERT_TRUE returns from this helper alone: the failure is recorded, but the
// calling test runs on.
void makeTree(const QString& root, const Tree& tree)
{
    // Made even for an empty map, so a case with no destination entries still starts from an
    // existing folder.
    QDir().mkpath(root);
    for (const auto& [relative, contents] : tree) {
        const QString path = QDir(root).filePath(relative);
        if (contents == "/") {
            ASSERT_TRUE(QDir().mkpath(path));
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents.toUtf8());
    }
}

// Reads a folder back into the form makeTree takes, so a test can compare whole trees at once.
// Folders get an entry of their own, even those makeTree made only as parents: {"dir/x", "x"}
// reads back as {"dir", "/"} plus {"dir/x", "x"}. A missing root gives an empty map, just as an
// empty folder does.
Tree readTree(const QString& root)
{
    Tree tree;
    // Without the Hidden flag, names that start with a dot would be skipped and the hidden-item
    // cases could not see their files. Links to folders are listed but not walked into.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            tree[relative] = "/";
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            tree[relative] = QString::fromUtf8(file.readAll());
        }
    }
    return tree;
}

class FileHelpersTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // GoogleTest builds a new fixture for each test, so every test gets an empty folder of its
    // own, which is deleted with its contents afterwards.
    QTemporaryDir m_dir;
};

TEST_F(FileHelpersTest, MergingKeepsFoldersAndReplacesOnlyWhenAsked)
{
    const Tree source = {{"shared/keep.txt", "new"}, {"shared/add.txt", "added"}, {"top.txt", "top"}, {"fresh/inner/deep.txt", "deep"}};
    const Tree destination = {{"shared/keep.txt", "old"}, {"shared/mine.txt", "mine"}};
    struct Case {
        bool replacing;
        QString keep;
    };
    for (const Case& c : {Case{false, "old"}, Case{true, "new"}}) {
        SCOPED_TRACE(c.replacing);
        const QString root = path(QStringLiteral("merge%1").arg(c.replacing));
        makeTree(root + "/src", source);
        makeTree(root + "/dst", destination);
        EXPECT_TRUE(qf_mergeItemsFromDirectory(root + "/src", root + "/dst", c.replacing));
        // The folder "shared" is merged item by item: mine.txt survives and add.txt arrives
        // whatever the flag says. Only keep.txt exists on both sides, so it alone depends on
        // c.replacing.
        const Tree expected = {{"shared", "/"},      {"shared/keep.txt", c.keep}, {"shared/add.txt", "added"},
                               {"shared/mine.txt", "mine"}, {"top.txt", "top"},          {"fresh", "/"},
                               {"fresh/inner", "/"}, {"fresh/inner/deep.txt", "deep"}};
        EXPECT_EQ(readTree(root + "/dst"), expected);
        EXPECT_EQ(readTree(root + "/src").at("shared/keep.txt"), "new") << "the source is left as it was";
    }
}

TEST_F(FileHelpersTest, MergingEdgeCases)
{
    struct Case {
        const char* label;
        Tree source;
        Tree destination;
        bool replacing;
        // Keeping a file against a source file of the same name still counts as success, as the
        // test above shows. The false here belongs to a source folder whose contents have nowhere
        // to go, because a file holds its name and replacing is off.
        bool result;
        Tree expected;
    };
    const std::vector<Case> cases = {
        {"a folder is never replaced by a file", {{"item", "file"}}, {{"item/inside.txt", "x"}}, true, true,
         {{"item", "/"}, {"item/inside.txt", "x"}}},
        {"a file kept where the source has a folder", {{"item/inside.txt", "x"}}, {{"item", "file"}}, false, false,
         {{"item", "file"}}},
        {"a file replaced by the source's folder", {{"item/inside.txt", "x"}}, {{"item", "file"}}, true, true,
         {{"item", "/"}, {"item/inside.txt", "x"}}},
        {"hidden items are merged", {{".hidden/.inner", "h"}}, {}, false, true, {{".hidden", "/"}, {".hidden/.inner", "h"}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString root = path(QStringLiteral("edge%1").arg(index++));
        makeTree(root + "/src", c.source);
        makeTree(root + "/dst", c.destination);
        EXPECT_EQ(qf_mergeItemsFromDirectory(root + "/src", root + "/dst", c.replacing), c.result);
        EXPECT_EQ(readTree(root + "/dst"), c.expected);
    }

    makeTree(path("untouched"), {{"a.txt", "a"}});
    // A missing source counts as nothing to merge: the call succeeds and the destination stays as
    // it was. Removing from or copying from a missing folder answers false instead.
    EXPECT_TRUE(qf_mergeItemsFromDirectory(path("no-such-folder"), path("untouched"), true));
    EXPECT_EQ(readTree(path("untouched")), (Tree{{"a.txt", "a"}}));
}

TEST_F(FileHelpersTest, RemovingItemsByExtension)
{
    // The names separate letter case, folders and leading dots. Filtering by png takes a.png and
    // the folder sub.png with its contents but leaves b.PNG. The "no extension" case takes noext
    // and .hidden, so a leading dot does not start an extension; it leaves sub.png/x, so items
    // inside a subfolder are not matched on their own.
    const Tree start = {{"a.png", "1"}, {"b.PNG", "2"}, {"noext", "3"}, {".hidden", "4"}, {"sub.png/x", "5"}};
    struct Case {
        const char* label;
        // No value means no filter: the folder is emptied, hidden items included.
        std::optional<QString> extension;
        Tree left;
    };
    const std::vector<Case> cases = {
        {"png", QString("png"), {{"b.PNG", "2"}, {"noext", "3"}, {".hidden", "4"}}},
        {"no extension", QString(""), {{"a.png", "1"}, {"b.PNG", "2"}, {"sub.png", "/"}, {"sub.png/x", "5"}}},
        {"everything", std::nullopt, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = path(QStringLiteral("remove%1").arg(index++));
        makeTree(folder, start);
        EXPECT_TRUE(qf_removeAllItems(folder, c.extension));
        EXPECT_EQ(readTree(folder), c.left);
    }
    EXPECT_FALSE(qf_removeAllItems(path("no-such-folder")));
}

TEST_F(FileHelpersTest, CopyingItemsLeavesExistingOnes)
{
    makeTree(path("src"), {{"a.txt", "new"}, {"dir/x", "x"}, {".h", "h"}});
    makeTree(path("dst"), {{"a.txt", "old"}});
    // a.txt exists on both sides and keeps its old text, and the call still reports success.
    EXPECT_TRUE(qf_copyAllItemsFromDirectory(path("src"), path("dst")));
    EXPECT_EQ(readTree(path("dst")), (Tree{{"a.txt", "old"}, {"dir", "/"}, {"dir/x", "x"}, {".h", "h"}}));

    EXPECT_FALSE(qf_copyAllItemsFromDirectory(path("no-such-folder"), path("dst")));
    EXPECT_FALSE(qf_copyAllItemsFromDirectory(path("src"), path("no-such-folder"))) << "the copy itself fails";
}

TEST_F(FileHelpersTest, EnsuringAFolderExists)
{
    platform::console::Capture capture;
    qf_ensureDirectoryExists(path("a/b/c"));
    EXPECT_TRUE(qf_isDirectory(path("a/b/c")));

    makeTree(path("."), {{"file", "contents"}});
    qf_ensureDirectoryExists(path("file"));
    EXPECT_FALSE(qf_isDirectory(path("file"))) << "an existing file is left alone";
    EXPECT_TRUE(capture.lines().isEmpty());

    // A folder cannot be made below a regular file. The failure shows up as one console line, with
    // the path in its URL form, and not as an exception.
    qf_ensureDirectoryExists(path("file/sub"));
    EXPECT_EQ(capture.lines(), QStringList{"* ERROR: unable to create directory " + qf_fileURLText(path("file/sub"))});
    EXPECT_FALSE(qf_isDirectory(path("missing")));
}

TEST_F(FileHelpersTest, EnsuringAnItemDoesNotExist)
{
    makeTree(path("target"), {{"folder/inner.txt", "x"}, {"file.txt", "y"}});
    ASSERT_TRUE(QFile::link(path("target/folder"), path("link")));
    platform::console::Capture capture;
    qf_ensureItemDoesNotExist(path("link"));
    // Asks about the link itself. QFileInfo::exists() follows links, so it would also answer false
    // for a link left dangling.
    EXPECT_FALSE(QFileInfo(path("link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path("target/folder/inner.txt"))) << "a link is removed, not what it points to";

    qf_ensureItemDoesNotExist(path("target/file.txt"));
    // The target still holds folder/inner.txt here, so the removal has to be recursive. The path
    // after it was never there, which is already the wanted state and prints nothing.
    qf_ensureItemDoesNotExist(path("target"));
    qf_ensureItemDoesNotExist(path("never-there"));
    EXPECT_FALSE(QFileInfo::exists(path("target")));
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST_F(FileHelpersTest, ReplacingAnItemWritesAFileInItsPlace)
{
    // This makes image.png a folder with a file inside, so the first replacement must clear a
    // whole folder before a file can take its name. The second finds nothing to replace.
    makeTree(path("image.png"), {{"inside", "x"}});
    qf_replaceItem(path("image.png"), "PNGDATA");
    qf_replaceItem(path("new.png"), "NEW");
    EXPECT_EQ(readTree(m_dir.path()), (Tree{{"image.png", "PNGDATA"}, {"new.png", "NEW"}}));
    // Neither path has a folder as its parent: one runs through a file, the other through a name
    // that does not exist. Parents are not created on the way, and the failure is thrown.
    EXPECT_THROW(qf_replaceItem(path("image.png/under-a-file"), "X"), QFFileOperationError);
    EXPECT_THROW(qf_replaceItem(path("missing/file"), "X"), QFFileOperationError);
}

TEST(QFFileLocationsTest, WellKnownFolders)
{
    EXPECT_EQ(qf_temporaryDirectoryURL(), QDir::tempPath());
    EXPECT_FALSE(qf_documentsDirectory().isEmpty());
    const QUrl documents = qf_documentsDirectoryURL();
    EXPECT_TRUE(documents.isLocalFile());
    EXPECT_TRUE(documents.path().endsWith('/'));
    // The URL ends in a slash while the plain path may not; cleanPath drops it on both sides
    // before they are compared.
    EXPECT_EQ(QDir::cleanPath(documents.toLocalFile()), QDir::cleanPath(qf_documentsDirectory()));
    EXPECT_EQ(qf_fileURLText("/tmp/a b.gif"), QStringLiteral("file:///tmp/a%20b.gif"));
}

TEST(QFFileWrapperJSONReadTest, ChildrenAndDataReadAsJsonOrNone)
{
    auto package = platform::FileWrapper::makeDirectory();
    package->addRegularFile(R"({"k": 1})", "object.json");
    package->addRegularFile("[1]", "array.json");
    EXPECT_EQ(qf_subFileWrapperToJSON(*package, "object.json")->integer("k"), 1);
    // Valid JSON, but not an object, so it reads as none just as a missing child does.
    // qf_optionalJSON below is wider and accepts arrays and bare numbers.
    EXPECT_EQ(qf_subFileWrapperToJSON(*package, "array.json"), std::nullopt);
    EXPECT_EQ(qf_subFileWrapperToJSON(*package, "missing.json"), std::nullopt);
    EXPECT_EQ(qf_subFileWrapperToJSON(*package->child("object.json"), "k"), std::nullopt) << "a file has no children";

    EXPECT_EQ(qf_optionalJSON(std::nullopt), std::nullopt);
    EXPECT_EQ(qf_optionalJSON(QByteArray("{")), std::nullopt);
    // An ASSERT, so the dereference on the next line is reached only when there is a value.
    ASSERT_TRUE(qf_optionalJSON(QByteArray("[1, 2]")));
    EXPECT_EQ(qf_optionalJSON(QByteArray("[1, 2]"))->array()->size(), 2u);
    EXPECT_TRUE(qf_optionalJSON(QByteArray("7"))) << "any JSON value, not only objects";
}

} // namespace
