// What the update of an older package leaves out is named in the open alert with its true cause,
// each line naming the file once: timeline files that cannot be read, and canvas videos that are
// missing or are no regular file.
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "tests/kit/document/MigrationTestSupport.h"
#include "tests/kit/document/PackageTestSupport.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using migrationtest::BackupsSandbox;

namespace legacyleftouttest {

const QString kAnimation = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString kRocket = QStringLiteral("10000000-0000-4000-8000-000000000002");

// A copy of a legacy fixture that a test may damage.
struct LegacyCopy {
    QTemporaryDir directory;
    QString path;

    explicit LegacyCopy(const char* fixture)
    {
        path = directory.filePath(QLatin1String(fixture));
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), migrationtest::fixturePath(QLatin1String(fixture)), path});
    }

    std::shared_ptr<ZLProject> open() const
    {
        auto document = std::make_shared<modeltest::TestDocument>();
        auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(path), document);
        document->m_project = project;
        return project;
    }
};

enum class Damage { Fifo, LinkToDevZero, LinkToSibling, DanglingLink, Socket, Folder, HugeSparseFile, NoArchive, Missing };

void damage(const QString& path, Damage kind)
{
    QFile::remove(path);
    switch (kind) {
    case Damage::Fifo:
        packagetest::putHostileEntry(path, packagetest::Hostile::Fifo);
        return;
    case Damage::LinkToDevZero:
        packagetest::putHostileEntry(path, packagetest::Hostile::LinkToDevZero);
        return;
    case Damage::LinkToSibling:
        ASSERT_TRUE(QFile::link(QStringLiteral("version"), path));
        return;
    case Damage::DanglingLink:
        ASSERT_TRUE(QFile::link(QStringLiteral("nowhere.mov"), path));
        return;
    case Damage::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Bound by its name within its folder: a socket's path has room for 107 bytes only, and
        // the temporary folder may lie deeper than that.
        const QFileInfo place(path);
        struct BackTo {
            QString folder;
            ~BackTo() { QDir::setCurrent(folder); }
        } backTo{QDir::currentPath()};
        ASSERT_TRUE(QDir::setCurrent(place.absolutePath()));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(place.fileName());
        ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        return;
    }
    case Damage::Folder:
        packagetest::putHostileEntry(path, packagetest::Hostile::Folder);
        return;
    case Damage::HugeSparseFile: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(3) << 30));
        return;
    }
    case Damage::NoArchive:
        testsupport::writeFile(path, "no keyed archive");
        return;
    case Damage::Missing:
        return;
    }
}

const char* describe(Damage kind)
{
    switch (kind) {
    case Damage::Fifo: return "a FIFO";
    case Damage::LinkToDevZero: return "a link to /dev/zero";
    case Damage::LinkToSibling: return "a link to a sibling";
    case Damage::DanglingLink: return "a dangling link";
    case Damage::Socket: return "a socket";
    case Damage::Folder: return "a folder";
    case Damage::HugeSparseFile: return "a 3 GiB sparse file";
    case Damage::NoArchive: return "bytes that are no archive";
    case Damage::Missing: return "missing";
    }
    return "";
}

// What the open alert says of the entry (of a missing one, how its sentence starts).
QString causeOf(Damage kind)
{
    switch (kind) {
    case Damage::Fifo: return QStringLiteral("it is a named pipe (FIFO), not a regular file.");
    case Damage::LinkToDevZero:
    case Damage::LinkToSibling:
    case Damage::DanglingLink: return QStringLiteral("it is a symbolic link, not a regular file.");
    case Damage::Socket: return QStringLiteral("it is a socket, not a regular file.");
    case Damage::Folder: return QStringLiteral("it is a folder, not a regular file.");
    case Damage::HugeSparseFile: return QStringLiteral("it is 3.22 GB; a project file can hold at most 512 MB.");
    case Damage::NoArchive: return QStringLiteral("it holds no timeline that can be read.");
    case Damage::Missing: return QStringLiteral("it is missing from the ");
    }
    return {};
}

// A timeline file of an older animation that cannot be read: the package opens without that
// timeline (nothing can bring it back), and the alert and the console name the file and why.
TEST(LegacyLeftOutPartsTest, ATimelineFileThatCannotBeReadIsNamedWithItsCause)
{
    const struct {
        const char* format;
        const char* fixture;
        QString elementFolder;
    } formats[] = {
        {"16", "archive_full.zaltro", kRocket},
        {"18", "archive_identifiers.zaltro", QStringLiteral("rocket")},
    };
    for (const auto& format : formats) {
        for (const Damage kind : {Damage::Fifo, Damage::LinkToDevZero, Damage::Folder, Damage::HugeSparseFile, Damage::NoArchive}) {
            SCOPED_TRACE(std::string(format.format) + ", " + describe(kind));
            BackupsSandbox sandbox;
            LegacyCopy copy(format.fixture);
            const QString file = format.elementFolder + QStringLiteral("/opacity.data");
            damage(copy.path + QStringLiteral("/animations/") + kAnimation + u'/' + file, kind);
            const platform::console::Capture console;
            const auto project = copy.open();
            const QString line = QStringLiteral("The timeline file \"%1\" of the animation \"Fly\" is left out: %2").arg(file, causeOf(kind));
            EXPECT_EQ(project->leftOutAtOpen().lines().filter(file).join('\n').toStdString(), line.toStdString())
                << project->leftOutAtOpen().lines().join('\n').toStdString();
            EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: ") + line).size(), 1) << console.lines().join('\n').toStdString();
        }
    }
}

// A canvas video of an older package that is missing, a pipe, a socket or a link: the update
// leaves it out, the canvas loses the reference (but for a missing file named by a UUID, which
// the reader names as missing), and the alert says what the entry is, naming the file once.
TEST(LegacyLeftOutPartsTest, CanvasVideosOfOlderPackagesLeftOutAreNamedWithTheirTrueCause)
{
    const QString named = QStringLiteral("holiday clip.mov");
    // Older packages holding their canvas video at the top: formats 16 and 18 in archives, 19 to
    // 21 with image set folders (the canvas file names it; the format record says which).
    const auto imageSetFormat = [&named](int format, bool renamed) {
        return [&named, format, renamed](const QString& package) {
            testsupport::writeFile(package + QStringLiteral("/meta.json"),
                                   QStringLiteral("{\"modelVersion\": %1, \"commitHash\": \"\"}").arg(format).toUtf8());
            if (!renamed)
                return;
            const QString canvas = package + QStringLiteral("/canvas.json");
            testsupport::writeFile(canvas, testsupport::readFile(canvas).replace(migrationtest::kVideo.toUtf8(), named.toUtf8()));
            QFile::rename(package + u'/' + migrationtest::kVideo, package + u'/' + named);
        };
    };
    const struct {
        const char* format;
        const char* fixture;
        QString video;
        std::function<void(const QString&)> prepare;
    } formats[] = {
        {"16", "archive_full.zaltro", migrationtest::kVideo, nullptr},
        {"18", "archive_named_video.zaltro", named, nullptr},
        {"19", "imagesets.zaltro", migrationtest::kVideo, imageSetFormat(19, false)},
        {"20", "imagesets.zaltro", named, imageSetFormat(20, true)},
        {"21", "imagesets.zaltro", migrationtest::kVideo, imageSetFormat(21, false)},
    };
    for (const auto& format : formats) {
        for (const Damage kind :
             {Damage::Fifo, Damage::Socket, Damage::LinkToDevZero, Damage::LinkToSibling, Damage::DanglingLink, Damage::Missing}) {
            SCOPED_TRACE(std::string(format.format) + ", " + describe(kind));
            BackupsSandbox sandbox;
            LegacyCopy copy(format.fixture);
            if (format.prepare)
                format.prepare(copy.path);
            damage(copy.path + u'/' + format.video, kind);
            const platform::console::Capture console;
            const auto project = copy.open();

            const QStringList lines = project->leftOutAtOpen().lines().filter(QStringLiteral("The canvas video"));
            ASSERT_EQ(lines.size(), 1) << project->leftOutAtOpen().lines().join('\n').toStdString();
            EXPECT_TRUE(lines.front().contains(causeOf(kind))) << lines.front().toStdString();
            const bool keptAsMissing = kind == Damage::Missing && format.video == migrationtest::kVideo;
            if (!keptAsMissing) {
                const QString expected = QStringLiteral("The canvas video \"%1\": %2").arg(format.video, causeOf(kind))
                    + (kind == Damage::Missing ? QStringLiteral("package.") : QString());
                EXPECT_EQ(lines.front().toStdString(), expected.toStdString());
            }
            EXPECT_EQ(lines.front().count(format.video), 1) << lines.front().toStdString();
            EXPECT_EQ(project->canvas()->videoIdentifier().has_value(), keptAsMissing);
            EXPECT_TRUE(console.lines().filter(QStringLiteral("not in the package")).isEmpty()) << console.lines().join('\n').toStdString();
        }
    }
}

} // namespace legacyleftouttest
