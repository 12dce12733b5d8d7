/*
 * Checks directory helpers on real files and package helpers on in-memory file wrappers. The
 * directory tests share a fixture whose temporary root holds what they touch: a test builds a
 * small tree, calls a helper, then looks at the disk again through Qt rather than through the
 * helper's answer alone. The wrapper tests start from a small sample package and compare children
 * by pointer where identity matters. Console output is captured where a helper is expected to log,
 * or to stay quiet.
 */
#include "kit/utilities/ZLFileManagerExtensions.h"
#include "kit/utilities/ZLFileWrapperExtensions.h"
#include "platform/foundation/Console.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::FileWrapper;

namespace {

// Googletest builds a new fixture for each test, so a test starts with an empty root, and
// QTemporaryDir deletes the tree when the fixture goes.
class ZLFileManagerExtensionsTest : public ::testing::Test {
protected:
    // QDir::filePath returns an absolute argument unchanged, so only relative paths are sure to
    // stay below the root.
    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    // Missing parent directories are made first, because QFile::open does not create them. The
    // ASSERT in here returns from this helper only; the calling test records the failure but goes
    // on.
    void write(const QString& relative, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Hidden and System make entryList show dot files and dangling links too, so leftovers cannot
    // go unseen. QDir sorts by name by default, which lets callers compare with a literal list.
    QStringList names(const QString& relative) const
    {
        return QDir(path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
};

TEST_F(ZLFileManagerExtensionsTest, DirectoriesAreMadeCheckedAndRemoved)
{
    zl_ensureDirectoryExists(path("a/b/c"));
    EXPECT_TRUE(zl_directoryExistsAtPath(path("a/b/c")));
    zl_ensureDirectoryExists(path("a/b/c"));   // already there
    write("a/b/c/file.txt");
    // An existing path is not enough: a regular file must answer false.
    EXPECT_FALSE(zl_directoryExistsAtPath(path("a/b/c/file.txt")));
    EXPECT_FALSE(zl_directoryExistsAtPath(path("missing")));

    // An item that is already missing counts as success, since the wanted state holds. The next
    // call must remove a whole tree, as "a" still contains b/c/file.txt.
    EXPECT_TRUE(zl_ensureItemDoesNotExist(path("missing")));
    EXPECT_TRUE(zl_ensureItemDoesNotExist(path("a")));
    EXPECT_FALSE(QFileInfo::exists(path("a")));
}

TEST_F(ZLFileManagerExtensionsTest, RemovalsTouchOnlyTheDirectorysOwnMatchingItemsAndNeverFollowLinks)
{
    write("keep/precious.png");
    write("dir/one.png");
    write("dir/two.jpg");
    write("dir/sub/three.png");
    // The link's own name ends in .png but it points at a directory outside "dir", so following it
    // would delete precious.png.
    ASSERT_TRUE(QFile::link(path("keep"), path("dir/link.png")));

    EXPECT_TRUE(zl_removeAllFilesFromDirectoryWithSuffix(path("dir"), ".png"));
    // one.png and the link are gone; "sub" stays because its own name lacks the suffix.
    EXPECT_EQ(names("dir"), QStringList({"sub", "two.jpg"}));
    EXPECT_TRUE(QFileInfo::exists(path("keep/precious.png")));

    // Despite the helper's name, the directory "sub" has to go as well, or the listing below would
    // not be empty.
    EXPECT_TRUE(zl_removeAllFilesInDirectory(path("dir")));
    EXPECT_TRUE(names("dir").isEmpty());
    EXPECT_TRUE(zl_removeAllFilesInDirectory(path("dir")));   // empty
    EXPECT_FALSE(zl_removeAllFilesInDirectory(path("missing")));
}

TEST_F(ZLFileManagerExtensionsTest, CopiesGoItemByItemAndReportAnyFailure)
{
    write("from/a.txt", "A");
    write("from/nested/b.txt", "B");
    // The destination is made beforehand; the test does not ask the copy to create it.
    QDir().mkpath(path("to"));
    EXPECT_TRUE(zl_copyAllItemsFromDirectoryToDirectory(path("from"), path("to")));
    EXPECT_EQ(names("to"), QStringList({"a.txt", "nested"}));
    QFile copied(path("to/nested/b.txt"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // Reading the nested file's bytes shows that the copy goes below the top level and carries
    // contents, not just names.
    EXPECT_EQ(copied.readAll(), "B");

    // A second copy meets the existing items.
    EXPECT_FALSE(zl_copyAllItemsFromDirectoryToDirectory(path("from"), path("to")));
    EXPECT_FALSE(zl_copyAllItemsFromDirectoryToDirectory(path("missing"), path("to")));
}

TEST_F(ZLFileManagerExtensionsTest, RenamingCreatesTheParentAndReportsFailures)
{
    write("old/file.txt");
    // Neither "new" nor "new/parent" exists yet, so a plain rename would fail here.
    EXPECT_TRUE(zl_renameDirAsDir(path("old"), path("new/parent/moved")));
    EXPECT_TRUE(QFileInfo::exists(path("new/parent/moved/file.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("old")));

    platform::console::Capture capture;
    // "old" was moved away above, so the source is missing. The second failure below has a good
    // source but a destination that is already taken.
    EXPECT_FALSE(zl_renameDirAsDir(path("old"), path("elsewhere")));
    write("other/file.txt");
    EXPECT_FALSE(zl_renameDirAsDir(path("other"), path("new/parent/moved")));
    // One line for each of the two failures so far. The count is checked before the blocked-parent
    // case further down, whose output is therefore not part of it.
    ASSERT_EQ(capture.lines().size(), 2);
    for (const QString& line : capture.lines()) {
        EXPECT_TRUE(line.startsWith("error while moveItemAtPath : ")) << line.toStdString();
    }
    // A refused rename must leave the source where it was.
    EXPECT_TRUE(QFileInfo::exists(path("other/file.txt")));

    // A parent that cannot be made: a file stands in its way.
    write("blocker");
    EXPECT_FALSE(zl_renameDirAsDir(path("other"), path("blocker/inside/moved")));
}

TEST_F(ZLFileManagerExtensionsTest, NumberedDirectoriesSkipAnythingThatExists)
{
    // Numbering starts at 1, and the answer is a full path, not a bare number.
    EXPECT_EQ(zl_nextAvailableNumberedDirectoryInDirectory(root.path()), path("1"));
    QDir().mkpath(path("1"));
    write("2");
    // QFileInfo::exists follows links and answers false for a dangling one, so a check that relied
    // on it alone would offer 3. With a directory, a file and a link taking 1 to 3, the answer is
    // 4.
    ASSERT_TRUE(QFile::link(path("nowhere"), path("3")));   // dangling link
    EXPECT_EQ(zl_nextAvailableNumberedDirectoryInDirectory(root.path()), path("4"));
}

// Builds a package with canvas.json and a directory "animations" that holds A.json. Each call
// makes new wrappers, so tests can change theirs freely.
std::shared_ptr<FileWrapper> samplePackage()
{
    auto package = FileWrapper::makeDirectory();
    package->addRegularFile("{}", "canvas.json");
    auto animations = FileWrapper::makeDirectory();
    // addFileWrapper takes no name, so the wrapper has to carry its own before it is added.
    animations->setPreferredFilename("animations");
    animations->addRegularFile("[1]", "A.json");
    package->addFileWrapper(animations);
    return package;
}

TEST(ZLFileWrapperExtensionsTest, ReplacingAndRemovingChildren)
{
    auto package = samplePackage();
    zl_replaceSubFileWrapperNamed(*package, "canvas.json", QByteArray("{\"new\": 1}"));
    auto preview = FileWrapper::makeDirectory();
    // No QuickLook child exists yet, so replacing also serves to add. The second call must then
    // swap the child instead of adding another beside it, which keeps the count at 3: canvas.json,
    // animations and QuickLook.
    zl_replaceSubFileWrapperNamed(*package, "QuickLook", preview);
    zl_replaceSubFileWrapperNamed(*package, "QuickLook", FileWrapper::makeDirectory());
    EXPECT_EQ(package->fileWrappers().size(), 3u);
    EXPECT_EQ(package->child("canvas.json")->regularFileContents(), "{\"new\": 1}");
    EXPECT_NE(package->child("QuickLook"), preview);

    platform::console::Capture capture;
    zl_ensureSubfileWrapperDoesNotExistWithName(*package, "QuickLook");
    // Removing a child that is not there is no error and must log nothing.
    zl_ensureSubfileWrapperDoesNotExistWithName(*package, "missing");
    EXPECT_EQ(package->child("QuickLook"), nullptr);
    EXPECT_TRUE(capture.lines().isEmpty());

    const auto animations = zl_ensureSubfileWrapperDirectoryExistsWithName(*package, "animations");
    // An existing directory is returned as the same object, while the missing "images" is created
    // and attached to the package.
    EXPECT_EQ(animations, package->child("animations"));
    const auto images = zl_ensureSubfileWrapperDirectoryExistsWithName(*package, "images");
    EXPECT_TRUE(images->isDirectory());
    EXPECT_EQ(images, package->child("images"));
    // Whatever kind the child has, it is answered as it is.
    EXPECT_TRUE(zl_ensureSubfileWrapperDirectoryExistsWithName(*package, "canvas.json")->isRegularFile());
}

TEST(ZLFileWrapperExtensionsTest, CopyingMergesDirectoriesAndKeepsExistingChildren)
{
    auto source = samplePackage();
    auto destination = FileWrapper::makeDirectory();
    auto existing = FileWrapper::makeDirectory();
    existing->setPreferredFilename("animations");
    existing->addRegularFile("[0]", "B.json");
    destination->addFileWrapper(existing);

    zl_copySubFileWrappersToFileWrapper(*source, *destination);
    EXPECT_EQ(destination->child("canvas.json")->regularFileContents(), "{}");
    // Both sides have "animations". The destination's own wrapper stays in place and gains A.json
    // beside its B.json, giving 2 children.
    EXPECT_EQ(destination->child("animations"), existing);
    EXPECT_EQ(existing->fileWrappers().size(), 2u);
    EXPECT_EQ(existing->child("A.json")->regularFileContents(), "[1]");
    // The copy is independent of the source.
    EXPECT_NE(existing->child("A.json"), source->child("animations")->child("A.json"));
}

TEST(ZLFileWrapperExtensionsTest, DebugDescriptionIndentsChildrenAndShowsDataFiles)
{
    auto package = samplePackage();
    package->setPreferredFilename("Doc.zaltro");
    package->addRegularFile("hello", "name.data");
    // Children appear in name order here, although canvas.json was added before animations. Each
    // level adds one bar and indent, and only the .data file shows its contents in brackets.
    EXPECT_EQ(zl_debugDescription(*package), "Doc.zaltro\n"
                                             "|     animations\n"
                                             "|     |     A.json\n"
                                             "|     canvas.json\n"
                                             "|     name.data (hello)");
    // The second argument is put in front of the line.
    EXPECT_EQ(zl_debugDescription(*package->child("canvas.json"), "> "), "> canvas.json");
}

} // namespace
