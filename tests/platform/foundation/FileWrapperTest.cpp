#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileWrapper;
using platform::FileWrapperError;
using platform::InvalidFileNameError;

namespace {

TEST(FileNames, AcceptsOnlyPlainComponents)
{
    struct Case {
        QString name;
        bool valid;
    };
    const Case cases[] = {
        {"canvas.json", true},  {".hidden", true},   {"...", true},   {"a b", true},   {"..x", true},
        {"", false},            {".", false},        {"..", false},   {"a/b", false},  {"/", false},
        {"../x", false},        {QString("a") + QChar(u'\0') + "b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isValidFileNameComponent(c.name), c.valid) << c.name.toStdString();
        if (c.valid) {
            EXPECT_NO_THROW(platform::requireValidFileNameComponent(c.name));
        } else {
            EXPECT_THROW(platform::requireValidFileNameComponent(c.name), InvalidFileNameError);
        }
    }
    try {
        platform::requireValidFileNameComponent("../x");
        FAIL() << "no exception";
    } catch (const InvalidFileNameError& error) {
        EXPECT_NE(std::string(error.what()).find("../x"), std::string::npos);
        EXPECT_EQ(error.name(), "../x");
    }
}

class FileWrapperOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    QString path(const QString& relative) const { return m_temp.filePath(relative); }

    void writeFile(const QString& relative, const QByteArray& contents) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    QByteArray readFile(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A package-like tree: two files at the top, one nested folder.
    void writeSamplePackage(const QString& root) const
    {
        writeFile(root + "/meta.json", "{\"version\":22}");
        writeFile(root + "/canvas.json", "{}");
        writeFile(root + "/images/A.png", QByteArray("\x89PNG\0\1\2", 7));
        QDir().mkpath(path(root + "/animations"));
    }

    QTemporaryDir m_temp;
};

TEST(FileWrapper, BuildsATreeKeyedByPreferredNames)
{
    auto root = FileWrapper::makeDirectory();
    EXPECT_TRUE(root->isDirectory());
    EXPECT_EQ(root->addRegularFile("1", "version"), "version");
    auto images = FileWrapper::makeDirectory();
    images->setPreferredFilename("images");
    EXPECT_EQ(root->addFileWrapper(images), "images");
    images->addRegularFile("png", "A.png");

    EXPECT_EQ(root->fileWrappers().size(), 2u);
    EXPECT_EQ(root->child("version")->regularFileContents(), "1");
    EXPECT_EQ(root->child("version")->filename(), "version");
    EXPECT_EQ(root->child("images")->child("A.png")->regularFileContents(), "png");
    EXPECT_EQ(root->child("missing"), nullptr);
    EXPECT_EQ(root->filename(), QString());
    EXPECT_FALSE(root->child("version")->sourcePath());

    auto version = root->child("version");
    root->removeFileWrapper(version);
    EXPECT_EQ(root->child("version"), nullptr);
    EXPECT_EQ(version->filename(), QString());
}

TEST(FileWrapper, NameCollisionKeepsBothUnderDistinctKeys)
{
    auto root = FileWrapper::makeDirectory();
    auto first = FileWrapper::makeRegularFile("first", "data.json");
    auto second = FileWrapper::makeRegularFile("second", "data.json");
    auto third = FileWrapper::makeRegularFile("third", "data.json");
    EXPECT_EQ(root->addFileWrapper(first), "data.json");
    const QString secondKey = root->addFileWrapper(second);
    const QString thirdKey = root->addFileWrapper(third);

    EXPECT_NE(secondKey, "data.json");
    EXPECT_NE(thirdKey, secondKey);
    EXPECT_TRUE(platform::isValidFileNameComponent(secondKey));
    EXPECT_EQ(root->child("data.json"), first);
    EXPECT_EQ(root->child(secondKey), second);
    EXPECT_EQ(root->child(thirdKey), third);
    EXPECT_EQ(second->filename(), secondKey);
    EXPECT_EQ(root->addFileWrapper(second), secondKey);   // already held: same key, no copy
    EXPECT_EQ(root->fileWrappers().size(), 3u);
}

TEST(FileWrapper, RejectsInvalidNamesAndMisuse)
{
    auto root = FileWrapper::makeDirectory();
    for (const QString& bad : {QString("../x"), QString(".."), QString("."), QString("a/b"), QString("")}) {
        EXPECT_THROW(root->addRegularFile("x", bad), InvalidFileNameError) << bad.toStdString();
    }
    EXPECT_THROW(FileWrapper::makeRegularFile("x", "../x"), InvalidFileNameError);
    auto file = FileWrapper::makeRegularFile("x", "ok");
    EXPECT_THROW(file->setPreferredFilename("../../etc"), InvalidFileNameError);
    EXPECT_EQ(file->preferredFilename(), "ok");
    EXPECT_TRUE(root->fileWrappers().empty());

    EXPECT_THROW(root->addFileWrapper(FileWrapper::makeDirectory()), InvalidFileNameError);   // no name
    EXPECT_THROW(root->addFileWrapper(nullptr), FileWrapperError);
    EXPECT_THROW(file->addRegularFile("x", "inner"), FileWrapperError);
    EXPECT_THROW(root->regularFileContents(), FileWrapperError);
    EXPECT_TRUE(file->fileWrappers().empty());

    // A directory cannot be put inside itself.
    auto sub = FileWrapper::makeDirectory();
    sub->setPreferredFilename("sub");
    root->setPreferredFilename("root");
    sub->addFileWrapper(FileWrapper::makeRegularFile("x", "x"));
    root->addFileWrapper(sub);
    EXPECT_THROW(sub->addFileWrapper(root), FileWrapperError);
    EXPECT_THROW(root->addFileWrapper(root), FileWrapperError);
}

TEST_F(FileWrapperOnDisk, ReadsADirectoryTreeWithLazyContents)
{
    writeSamplePackage("pkg");
    auto root = FileWrapper::readFromPath(path("pkg"));
    ASSERT_TRUE(root->isDirectory());
    EXPECT_EQ(root->preferredFilename(), "pkg");
    std::vector<QString> names;
    for (const auto& [name, child] : root->fileWrappers())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<QString>{"animations", "canvas.json", "images", "meta.json"}));
    EXPECT_TRUE(root->child("animations")->isDirectory());
    EXPECT_TRUE(root->child("animations")->fileWrappers().empty());
    auto meta = root->child("meta.json");
    EXPECT_EQ(meta->filename(), "meta.json");
    EXPECT_EQ(meta->sourcePath(), QFileInfo(path("pkg/meta.json")).absoluteFilePath());

    // Not read yet: a change on disk before first access is what the access sees.
    writeFile("pkg/meta.json", "{\"version\":23}");
    EXPECT_EQ(meta->regularFileContents(), "{\"version\":23}");
    // Read now: later changes on disk no longer matter.
    writeFile("pkg/meta.json", "changed again");
    EXPECT_EQ(meta->regularFileContents(), "{\"version\":23}");
    EXPECT_EQ(root->child("images")->child("A.png")->regularFileContents(), QByteArray("\x89PNG\0\1\2", 7));
}

TEST_F(FileWrapperOnDisk, UnreadableContentsGiveAnErrorNotACrash)
{
    writeSamplePackage("pkg");
    auto root = FileWrapper::readFromPath(path("pkg"));

    ASSERT_TRUE(QFile::remove(path("pkg/meta.json")));
    EXPECT_THROW(root->child("meta.json")->regularFileContents(), FileWrapperError);
    QByteArray buffer = "left from before";
    EXPECT_THROW(root->child("meta.json")->regularFileContents(buffer), FileWrapperError);
    EXPECT_THROW(root->regularFileContents(buffer), FileWrapperError);

    // Replaced by a directory.
    ASSERT_TRUE(QFile::remove(path("pkg/canvas.json")));
    ASSERT_TRUE(QDir().mkdir(path("pkg/canvas.json")));
    EXPECT_THROW(root->child("canvas.json")->regularFileContents(), FileWrapperError);
    EXPECT_THROW(root->child("canvas.json")->regularFileContents(buffer), FileWrapperError);

    // Writing copies the unread entries from disk, so their loss is a failed write.
    EXPECT_THROW(root->writeToPath(path("copy")), FileWrapperError);
    EXPECT_FALSE(QFileInfo::exists(path("copy")));

    if (geteuid() != 0) {
        writeFile("secret", "x");
        auto secret = FileWrapper::readFromPath(path("secret"));
        QFile::setPermissions(path("secret"), QFileDevice::Permissions());
        EXPECT_THROW(secret->regularFileContents(), FileWrapperError);
    }
}

// Files read one after another into one buffer: each read gives exactly that file's bytes,
// whatever the one before left in the buffer, and nothing is kept in the wrapper.
TEST_F(FileWrapperOnDisk, ReadingIntoABufferGivesEachFileWholeAndKeepsNothing)
{
    const QByteArray large = QByteArray(300 * 1024, 'x') + "end";
    const std::pair<QString, QByteArray> files[] = {
        {"pkg/large.json", large}, {"pkg/small.json", "{\"a\":1}"}, {"pkg/empty.json", ""}, {"pkg/binary", QByteArray("\0\1\2", 3)},
    };
    for (const auto& [name, contents] : files)
        writeFile(name, contents);
    auto root = FileWrapper::readFromPath(path("pkg"));
    QByteArray buffer;
    for (const auto& [name, contents] : files) {
        const auto wrapper = root->child(QFileInfo(name).fileName());
        EXPECT_EQ(wrapper->regularFileContents(buffer).toByteArray(), contents) << name.toStdString();
    }

    // Nothing kept: a change on disk is what the next read sees, in either form.
    writeFile("pkg/small.json", "{\"a\":2}");
    EXPECT_EQ(root->child("small.json")->regularFileContents(buffer).toByteArray(), "{\"a\":2}");
    EXPECT_EQ(root->child("small.json")->regularFileContents(), "{\"a\":2}");
    // Contents in memory (made or loaded) are what it answers.
    writeFile("pkg/small.json", "changed on disk");
    EXPECT_EQ(root->child("small.json")->regularFileContents(buffer).toByteArray(), "{\"a\":2}");
    EXPECT_EQ(FileWrapper::makeRegularFile("made")->regularFileContents(buffer).toByteArray(), "made");
}

TEST_F(FileWrapperOnDisk, ReadingAMissingPathFails)
{
    EXPECT_THROW(FileWrapper::readFromPath(path("nothing-here")), FileWrapperError);
}

// Links inside a package are skipped, whatever they point at; the package itself may be
// opened through a link. An entry swapped for a link after listing is not read through it.
TEST_F(FileWrapperOnDisk, SymbolicLinksInsideAPackageAreNeverFollowed)
{
    writeSamplePackage("pkg");
    writeFile("outside.json", "secret");
    ASSERT_TRUE(QDir().mkdir(path("outside")));
    writeFile("outside/B.png", "secret image");
    const struct {
        const char* target;
        const char* link;
    } links[] = {
        { "nowhere", "pkg/dangling" },
        { "outside.json", "pkg/user.json" },
        { "outside", "pkg/videos" },
        { "outside/B.png", "pkg/images/B.png" },
        { "pkg", "pkg/images/loop" },
    };
    for (const auto& link : links) {
        ASSERT_TRUE(QFile::link(path(link.target), path(link.link))) << link.link;
    }
    ASSERT_TRUE(QFile::link(path("pkg"), path("opened-through-a-link")));

    for (const char* opened : { "pkg", "opened-through-a-link" }) {
        std::shared_ptr<FileWrapper> root;
        ASSERT_NO_THROW(root = FileWrapper::readFromPath(path(opened))) << opened;
        std::vector<QString> names;
        for (const auto& [name, child] : root->fileWrappers())
            names.push_back(name);
        EXPECT_EQ(names, (std::vector<QString>{"animations", "canvas.json", "images", "meta.json"})) << opened;
        EXPECT_EQ(root->child("images")->fileWrappers().size(), 1u) << opened;
    }

    // An entry replaced after the listing, by a link or by a pipe (which must not block the read).
    auto root = FileWrapper::readFromPath(path("pkg"));
    ASSERT_TRUE(QFile::remove(path("pkg/meta.json")));
    ASSERT_TRUE(QFile::link(path("outside.json"), path("pkg/meta.json")));
    EXPECT_THROW(root->child("meta.json")->regularFileContents(), FileWrapperError);
    ASSERT_TRUE(QFile::remove(path("pkg/canvas.json")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pkg/canvas.json")).constData(), 0600), 0);
    EXPECT_THROW(root->child("canvas.json")->regularFileContents(), FileWrapperError);
}

// One file of a folder, held, reached only below the folder: a name that climbs out, an absolute
// one, and a link anywhere below the folder (to a file or to a folder) lead to nothing; the folder
// itself may be reached through a link. The file is read as it was when reached, wherever it goes.
TEST_F(FileWrapperOnDisk, AFileWithinAFolderIsReachedOnlyBelowIt)
{
    writeSamplePackage("pkg");
    writeFile("outside/A.png", "outside");
    ASSERT_TRUE(QFile::link(path("outside/A.png"), path("pkg/images/linked.png")));
    ASSERT_TRUE(QFile::link(path("outside"), path("pkg/linked-folder")));
    ASSERT_TRUE(QFile::link(path("pkg"), path("opened-through-a-link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pkg/images/pipe.png")).constData(), 0600), 0);
    const QString absoluteOutside = path("outside/A.png");
    const struct {
        const char* folder;
        QString within;
        bool found;
    } cases[] = {
        {"pkg", "images/A.png", true},
        {"pkg", "meta.json", true},
        {"opened-through-a-link", "images/A.png", true},
        {"pkg", "images/absent.png", false},
        {"pkg", "images", false},
        {"pkg", "images/pipe.png", false},
        {"pkg", "images/linked.png", false},
        {"pkg", "linked-folder/A.png", false},
        {"pkg", "../outside/A.png", false},
        {"pkg", "images/../../outside/A.png", false},
        {"pkg", absoluteOutside, false},
        {"pkg", "images//A.png", false},
        {"pkg", "", false},
        {"absent", "images/A.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " / " + c.within.toStdString());
        const auto file = FileWrapper::readHeldFileWithin(path(c.folder), c.within);
        ASSERT_EQ(bool(file), c.found);
        if (file) {
            EXPECT_TRUE(file->isRegularFile());
            EXPECT_EQ(file->preferredFilename(), c.within.section(u'/', -1));
            EXPECT_GE(file->heldDescriptor(), 0);
            EXPECT_EQ(file->regularFileContents(), readFile(QStringLiteral("pkg/") + c.within));
        }
    }
    // Held: the file reached is the one read, after the folder was replaced too.
    const auto held = FileWrapper::readHeldFileWithin(path("pkg"), "images/A.png");
    ASSERT_TRUE(held);
    ASSERT_TRUE(QDir(path("pkg")).removeRecursively());
    writeSamplePackage("pkg");
    writeFile("pkg/images/A.png", "another picture");
    EXPECT_EQ(held->regularFileContents(), QByteArray("\x89PNG\0\1\2", 7));
}

// What an entry is and its size are answered without reading it: for entries the tree holds (a
// held file by its descriptor, also once the package moved) and for entries it left out.
TEST_F(FileWrapperOnDisk, EntryStatusSaysWhatAnEntryIsWithoutReadingIt)
{
    using Type = FileWrapper::EntryType;
    writeSamplePackage("pkg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pkg/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("pkg/zero")));
    {
        QFile huge(path("pkg/huge.png"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(3) << 30));
    }
    const struct {
        const char* name;
        Type type;
        qint64 size;
    } cases[] = {
        {"meta.json", Type::RegularFile, 14},
        {"huge.png", Type::RegularFile, qint64(3) << 30},
        {"images", Type::Directory, -1},
        {"pipe", Type::NamedPipe, -1},
        {"zero", Type::SymbolicLink, -1},
        {"absent", Type::Missing, -1},
        {"../pkg", Type::Missing, -1},
    };
    for (const bool held : {false, true}) {
        const auto root = held ? FileWrapper::readHeldFromPath(path("pkg")) : FileWrapper::readFromPath(path("pkg"));
        if (held) {
            ASSERT_TRUE(QDir().rename(path("pkg"), path("moved")));
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (held ? " held and moved" : ""));
            const FileWrapper::EntryStatus status = root->entryStatus(QString::fromLatin1(c.name));
            EXPECT_EQ(status.type, c.type);
            EXPECT_EQ(status.size, c.size);
        }
    }
    EXPECT_EQ(FileWrapper::makeRegularFile("abc", "x")->status().size, 3);
    EXPECT_EQ(FileWrapper::describeEntryType(Type::NamedPipe), QStringLiteral("a named pipe (FIFO)"));
}

// Whether a write of a file may give other bytes than were read: a held file changed in place
// (size or modification time), or one read by its path, may; contents in memory and a held file
// as it was read do not, wherever the file went since.
TEST_F(FileWrapperOnDisk, AHeldFileDiffersFromWhatWasReadOnlyOnceChangedInPlace)
{
    const auto rewrite = [this](const QByteArray& contents) {
        QFile file(path("pkg/images/A.png"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));   // in place: the same inode
        ASSERT_EQ(file.write(contents), contents.size());
    };
    const struct {
        const char* what;
        bool held;
        std::function<void()> happen;
        bool mayDiffer;
    } cases[] = {
        {"held, as it was read", true, [] {}, false},
        {"held, removed since", true, [this] { ASSERT_TRUE(QDir(path("pkg")).removeRecursively()); }, false},
        {"held, renamed since", true, [this] { ASSERT_TRUE(QFile::rename(path("pkg/images/A.png"), path("pkg/images/.nfs0001"))); }, false},
        {"held, rewritten in place at its size", true, [&] { rewrite(QByteArray("\x89PNG\7\7\7", 7)); }, true},
        {"held, grown in place", true, [&] { rewrite(QByteArray("\x89PNG\0\1\2 and more", 16)); }, true},
        {"read by its path", false, [] {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSamplePackage("pkg");
        // Written long ago: a change now is told by its time even within the clock's granularity.
        const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("pkg/images/A.png")).constData(), longAgo, 0), 0);
        const auto root = c.held ? FileWrapper::readHeldFromPath(path("pkg")) : FileWrapper::readFromPath(path("pkg"));
        const auto file = root->child("images")->child("A.png");
        c.happen();
        EXPECT_EQ(file->mayDifferFromWhatWasRead(), c.mayDiffer);
        EXPECT_FALSE(root->child("images")->mayDifferFromWhatWasRead());
        QDir(path("pkg")).removeRecursively();
    }
    EXPECT_FALSE(FileWrapper::makeRegularFile("made here", "A.png")->mayDifferFromWhatWasRead());
}

// Contents read from disk can be released and are read again on the next use; contents made
// in memory stay.
TEST_F(FileWrapperOnDisk, ReleasedContentsAreReadAgain)
{
    writeSamplePackage("pkg");
    auto root = FileWrapper::readFromPath(path("pkg"));
    const QByteArray canvas = root->child("canvas.json")->regularFileContents();
    root->addRegularFile("made here", "notes.txt");
    writeFile("pkg/canvas.json", "rewritten");
    root->releaseLoadedContents();
    EXPECT_EQ(root->child("canvas.json")->regularFileContents(), "rewritten");
    EXPECT_NE(canvas, "rewritten");
    EXPECT_EQ(root->child("notes.txt")->regularFileContents(), "made here");
}

TEST_F(FileWrapperOnDisk, WriteToPathRoundTripsTheTree)
{
    writeSamplePackage("pkg");
    auto root = FileWrapper::readFromPath(path("pkg"));
    root->child("images")->addRegularFile("new image", "B.png");
    root->addRegularFile("22", "version");
    root->child("canvas.json")->regularFileContents();   // one entry loaded, the others copied

    root->writeToPath(path("saved"));
    EXPECT_EQ(readFile("saved/meta.json"), "{\"version\":22}");
    EXPECT_EQ(readFile("saved/canvas.json"), "{}");
    EXPECT_EQ(readFile("saved/images/A.png"), QByteArray("\x89PNG\0\1\2", 7));
    EXPECT_EQ(readFile("saved/images/B.png"), "new image");
    EXPECT_EQ(readFile("saved/version"), "22");
    EXPECT_TRUE(QFileInfo(path("saved/animations")).isDir());

    auto reread = FileWrapper::readFromPath(path("saved"));
    EXPECT_EQ(reread->fileWrappers().size(), 5u);
    EXPECT_EQ(reread->child("images")->fileWrappers().size(), 2u);

    // A single regular file writes as a file.
    FileWrapper::makeRegularFile("solo")->writeToPath(path("solo.txt"));
    EXPECT_EQ(readFile("solo.txt"), "solo");
}

// An entry replaced after the listing is not copied through: not a link to a file outside the
// package (its contents would land in the copy), nor a pipe (which would block the copy).
TEST_F(FileWrapperOnDisk, WriteToPathNeverCopiesThroughAnEntryReplacedSinceTheListing)
{
    writeFile("outside.json", "private");
    const struct {
        const char* name;
        std::function<bool(const QString&)> replace;
    } cases[] = {
        {"a link out", [this](const QString& entry) { return QFile::link(path("outside.json"), entry); }},
        {"a pipe", [](const QString& entry) { return ::mkfifo(QFile::encodeName(entry).constData(), 0600) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("pkg")).removeRecursively();
        writeSamplePackage("pkg");
        const auto root = FileWrapper::readFromPath(path("pkg"));
        ASSERT_TRUE(QFile::remove(path("pkg/meta.json")));
        ASSERT_TRUE(c.replace(path("pkg/meta.json")));
        EXPECT_THROW(root->writeToPath(path("copy")), FileWrapperError);
        EXPECT_FALSE(QFileInfo::exists(path("copy")));
        EXPECT_THROW(root->child("meta.json")->writeToPath(path("meta-copy.json")), FileWrapperError);
        EXPECT_FALSE(QFileInfo::exists(path("meta-copy.json")));
    }
}

TEST_F(FileWrapperOnDisk, WriteToPathNeverTouchesAnExistingPath)
{
    writeSamplePackage("pkg");
    auto tree = FileWrapper::makeDirectory();
    tree->addRegularFile("new", "meta.json");
    EXPECT_THROW(tree->writeToPath(path("pkg")), FileWrapperError);
    EXPECT_EQ(readFile("pkg/meta.json"), "{\"version\":22}");
    EXPECT_THROW(FileWrapper::makeRegularFile("x")->writeToPath(path("pkg/meta.json")), FileWrapperError);
    EXPECT_EQ(readFile("pkg/meta.json"), "{\"version\":22}");
    EXPECT_THROW(tree->writeToPath(path("no/such/parent")), FileWrapperError);
}

} // namespace
