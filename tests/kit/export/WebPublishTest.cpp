// Web publishing end to end against a local object-storage server (npm s3rver), against a
// server that fails single uploads, and without a usable configuration.
#include "kit/export/WebPublishingConfiguration.h"
#include "kit/model/ZLAppPreferences.h"
#include "platform/foundation/Console.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StandardSettingsFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

using codegentest::Project;
using exporttest::Reports;
using exporttest::runExport;

namespace {

const QString kBucket = QStringLiteral("test-bucket");

// The page the fixture writer puts into the generated folder, by relative path.
const std::map<QString, QByteArray>& fixturePage()
{
    static const std::map<QString, QByteArray> files = [] {
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        return std::map<QString, QByteArray>{
            {"index.html", "<!doctype html><title>Intro</title><script src=\"zaltro.js\"></script>"},
            {"animations.js", "const animations = { spin: 1 };\n"},
            {"zaltro.js", QByteArray("/* runtime */\n").repeated(50)},
            {"images/star@2x.png", png},
            {"images/photo.jpeg", QByteArray("\xff\xd8\xff\xe0 not really a jpeg")},
            {"images/my photo+1 (2).png", png + "x"},
        };
    }();
    return files;
}

void writeFixturePage(const std::shared_ptr<ZLProject>&, const HTMLExportOptions&, const QString& folder)
{
    for (const auto& [path, bytes] : fixturePage()) {
        const QString target = QDir(folder).filePath(path);
        QDir().mkpath(QFileInfo(target).path());
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the fixture page");
    }
}

WebPublishingConfiguration configurationFor(quint16 port, const QString& keyId = QStringLiteral("S3RVER"))
{
    return {QStringLiteral("http://127.0.0.1:%1").arg(port), kBucket, QStringLiteral("us-east-1"), keyId,
            QStringLiteral("S3RVER"), QString()};
}

std::shared_ptr<ZaltroExporter> publisher(const Project& fixture, std::optional<WebPublishingConfiguration> configuration)
{
    auto exporter = ZaltroExporter::create(fixture.canvas(), nullptr, std::make_shared<QFAVComposition>());
    exporter->setWebPublishingConfiguration(std::move(configuration));
    exporter->setHTMLExportFolderWriter(&writeFixturePage);
    return exporter;
}

// The UUID folder of a public address "<base><FOLDER>/index.html".
QString folderOf(const QUrl& address, quint16 port)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^http://127\\.0\\.0\\.1:(\\d+)/test-bucket/([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})/index\\.html$"));
    const auto match = pattern.match(address.toString());
    EXPECT_TRUE(match.hasMatch()) << address.toString().toStdString();
    EXPECT_EQ(match.captured(1).toUShort(), port);
    return match.captured(2);
}

// A test peer of s3rver-peer.js that serves on a port of its own, which it prints first; it runs
// until its standard input closes.
class PeerProcess {
public:
    explicit PeerProcess(const QStringList& arguments)
    {
        m_process.setWorkingDirectory(testsupport::sourcePath(QString()));
        m_process.start(QStringLiteral("node"), QStringList{testsupport::sourcePath("tests/kit/export/s3rver-peer.js")} + arguments);
        testsupport::pumpEventsUntil([this] {
            readOutput();
            return m_output.contains('\n') || m_process.state() == QProcess::NotRunning;
        }, 60000);
        const QByteArray line = m_output.left(m_output.indexOf('\n'));
        if (line.startsWith("port "))
            port = line.mid(5).toUShort();
    }
    ~PeerProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    quint16 port = 0;

protected:
    // What the peer has printed so far.
    const QByteArray& readOutput()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The folder the server keeps its objects in, made before the server starts.
struct StorageFolder {
    QTemporaryDir data;
};

// A local object-storage server for the whole suite.
class ObjectStorageServer : private StorageFolder, public PeerProcess {
public:
    ObjectStorageServer()
        : PeerProcess({QStringLiteral("serve"), data.path(), kBucket})
    {
    }

    // Every object under `prefix`: key -> (content type, body).
    std::map<QString, std::pair<QString, QByteArray>> objects(const QString& prefix) const
    {
        QProcess reader;
        reader.setWorkingDirectory(testsupport::sourcePath(QString()));
        reader.start(QStringLiteral("node"), {testsupport::sourcePath("tests/kit/export/s3rver-peer.js"),
                                              QStringLiteral("read"), QString::number(port), kBucket, prefix});
        EXPECT_TRUE(reader.waitForFinished(30000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        std::map<QString, std::pair<QString, QByteArray>> result;
        for (const QJsonValue& value : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
            const QJsonObject object = value.toObject();
            EXPECT_EQ(object.value("status").toInt(), 200);
            result[object.value("key").toString()] = {object.value("contentType").toString(),
                                                      QByteArray::fromBase64(object.value("body").toString().toLatin1())};
        }
        return result;
    }

};

// A proxy in front of the server that hands uploads on late and meets the upload of one file
// with `fault` (see s3rver-peer.js).
class ObjectStorageProxy : public PeerProcess {
public:
    ObjectStorageProxy(quint16 serverPort, const QString& fault, const QString& fileName, int lateMs = 3000)
        : PeerProcess({QStringLiteral("proxy"), QString::number(serverPort), fault, fileName, QString::number(lateMs)})
    {
    }
    // Waits until the proxy has finished every request it took in (handed on late or not).
    bool waitUntilSettled()
    {
        return testsupport::pumpEventsUntil([this] {
            const QByteArray& output = readOutput();
            return output.endsWith("outstanding 0\n");
        }, 30000);
    }
    // The page's files (relative to the folder) whose uploads the proxy did not finish answering.
    QStringList unanswered(const QString& folder)
    {
        QStringList files;
        const QByteArray prefix = "unanswered /" + kBucket.toUtf8() + "/" + folder.toUtf8() + "/";
        for (const QByteArray& line : readOutput().split('\n'))
            if (line.startsWith(prefix))
                files << QUrl::fromPercentEncoding(line.mid(prefix.size()));
        return files;
    }
};

// The page's files a failure names as left on the server or maybe stored later; every file of the
// page when it names more than it lists.
QStringList filesNamedAsLeft(const QString& reason)
{
    QStringList named;
    for (const auto& [path, bytes] : fixturePage()) {
        const bool listed = reason.contains(": " + path + ",") || reason.contains(": " + path + ".") || reason.contains(", " + path + ",")
            || reason.contains(", " + path + ".");
        if (listed || reason.contains(QStringLiteral(", …")))
            named << path;
    }
    return named;
}

// Answers every request with 200, except those whose path contains `failingPart`, which get
// `failingStatus`.
class FailingServer : public testsupport::LocalHttpServer {
public:
    FailingServer(QByteArray failingPart, QByteArray failingStatus)
        : LocalHttpServer([failingPart, failingStatus](const Request& request) {
            return request.path.contains(failingPart) ? failingStatus : QByteArray("200 OK");
        })
    {
    }
};

bool hasCompleted(const Reports& reports)
{
    for (const auto& report : reports.all())
        if (report.state.isCompleted())
            return true;
    return false;
}

} // namespace

class WebPublish : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ObjectStorageServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static ObjectStorageServer* server;
    exporttest::PrivateTemporaryFolder temporary;
};
ObjectStorageServer* WebPublish::server = nullptr;

TEST_F(WebPublish, EveryFileIsUploadedUnderAFreshFolderAndReadsBack)
{
    ASSERT_NE(server->port, 0);
    Project fixture;
    auto exporter = publisher(fixture, configurationFor(server->port));
    const auto reports = runExport(exporter, ExportOptions::web());
    ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
    const QString folder = folderOf(reports.last().result(), server->port);

    // progress 0 first, then one step per upload up to 1.
    const auto all = reports.all();
    ASSERT_EQ(all.size(), fixturePage().size() + 2);
    EXPECT_EQ(all.front().state.fraction(), 0.0f);
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
        EXPECT_TRUE(all[i].state.isProgress());
        EXPECT_FLOAT_EQ(all[i].state.fraction(), float(i) / float(fixturePage().size()));
    }
    EXPECT_TRUE(reports.allOnMain());

    const auto objects = server->objects(folder + "/");
    ASSERT_EQ(objects.size(), fixturePage().size());
    for (const auto& [path, bytes] : fixturePage()) {
        SCOPED_TRACE(path.toStdString());
        const auto object = objects.find(folder + "/" + path);
        ASSERT_NE(object, objects.end());
        EXPECT_EQ(object->second.second, bytes);
        const QString type = object->second.first;
        if (path.endsWith(".html"))
            EXPECT_EQ(type, "text/html");
        else if (path.endsWith(".js"))
            EXPECT_TRUE(type == "application/javascript" || type == "text/javascript") << type.toStdString();
        else if (path.endsWith(".png"))
            EXPECT_EQ(type, "image/png");
        else
            EXPECT_EQ(type, "image/jpeg");
    }

    // A second publish lands in another folder and leaves the first as it was.
    const auto again = runExport(exporter, ExportOptions::web());
    ASSERT_TRUE(again.last().isCompleted());
    EXPECT_NE(folderOf(again.last().result(), server->port), folder);
    EXPECT_EQ(server->objects(folder + "/").size(), fixturePage().size());
}

TEST_F(WebPublish, RefusedUploadsFailWithoutAnAddress)
{
    ASSERT_NE(server->port, 0);
    Project fixture;
    // The server knows no such account and answers 403 to every upload.
    const auto refused = runExport(publisher(fixture, configurationFor(server->port, "AKIDUNKNOWN")), ExportOptions::web());
    EXPECT_TRUE(refused.last().isFailed());
    EXPECT_TRUE(refused.last().failureReason().contains("HTTP 403")) << refused.last().failureReason().toStdString();
    EXPECT_FALSE(hasCompleted(refused));

    const struct {
        QByteArray failingPart;
        QByteArray status;
    } cases[] = {{"zaltro.js", "500 Internal Server Error"}, {"star%402x.png", "403 Forbidden"},
                 {"my%20photo%2B1%20%282%29.png", "404 Not Found"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.failingPart.toStdString());
        FailingServer failing(entry.failingPart, entry.status);
        const platform::console::Capture console;
        const auto reports = runExport(publisher(fixture, configurationFor(failing.port())), ExportOptions::web());
        EXPECT_TRUE(reports.last().isFailed());
        EXPECT_TRUE(reports.last().failureReason().contains(entry.status.left(3)));
        EXPECT_FALSE(hasCompleted(reports));
        EXPECT_LE(failing.requests.size(), 2 * int(fixturePage().size()));
        EXPECT_FALSE(reports.last().failureReason().contains("S3RVER"));
    }
}

namespace {

// A server that treats uploads by `pickUpload` and answers removals (or stalls them too); it
// keeps what it was sent.
struct FaultyStorage : testsupport::LocalHttpServer {
    explicit FaultyStorage(std::function<QByteArray(const QByteArray& path)> pickUpload, bool answersRemovals = true)
        : LocalHttpServer([pickUpload, answersRemovals](const Request& request) {
            if (request.method == "DELETE")
                return QByteArray(answersRemovals ? "204 No Content" : kStall);
            return pickUpload(request.path);
        })
    {
    }
    QStringList paths(const QByteArray& method) const
    {
        QStringList result;
        for (const Request& request : requests)
            if (request.method == method)
                result << QString::fromLatin1(request.path);
        return result;
    }
};

WebPublishingConfiguration quickConfigurationFor(quint16 port, int stallSeconds)
{
    WebPublishingConfiguration configuration = configurationFor(port);
    configuration.stallSeconds = stallSeconds;
    return configuration;
}

} // namespace

TEST(WebPublishFaults, FaultyServersEndThePublishSoonAndTakeBackWhatWasUploaded)
{
    using Server = testsupport::LocalHttpServer;
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> pickUpload;
        const char* reason;      // a piece of the failure that names what went wrong
        bool removalsAnswered;   // false: the server stalls the removals too
    } cases[] = {
        {"stalls", [](const QByteArray&) { return QByteArray(Server::kStall); }, "too slow", false},
        {"resets images", [](const QByteArray& path) { return QByteArray(path.contains("/images/") ? Server::kReset : "200 OK"); },
         "images/", true},
        {"answers 500 to images",
         [](const QByteArray& path) { return QByteArray(path.contains("/images/") ? "500 Internal Server Error" : "200 OK"); },
         "HTTP 500", true},
    };
    Project fixture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exporttest::PrivateTemporaryFolder temporary;
        FaultyStorage storage(c.pickUpload, c.removalsAnswered);
        const platform::console::Capture console;
        // A silent server ends the publish through the stall time ("too slow"), not a test timeout.
        const auto reports = runExport(publisher(fixture, quickConfigurationFor(storage.port(), 1)), ExportOptions::web());
        ASSERT_TRUE(reports.last().isFailed());
        const QString reason = reports.last().failureReason();
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << reason.toStdString();
        EXPECT_FALSE(hasCompleted(reports));
        if (c.removalsAnswered) {
            // Every upload the server took is removed again.
            const QStringList removed = storage.paths("DELETE");
            for (const QString& path : storage.paths("PUT")) {
                if (!path.contains("/images/")) {
                    EXPECT_TRUE(removed.contains(path)) << path.toStdString();
                }
            }
            // This server lists nothing, so whether the folder is empty stays open.
            EXPECT_TRUE(reason.contains("could not be checked")) << reason.toStdString();
            EXPECT_FALSE(reason.contains("Nothing of the page was left")) << reason.toStdString();
        } else {
            // What could not be removed is said, with where it is.
            EXPECT_TRUE(reason.contains(QStringLiteral("could not be removed; they are under http://127.0.0.1:%1/test-bucket/")
                                            .arg(storage.port()))) << reason.toStdString();
        }
    }
}

TEST(WebPublishFaults, ACancelStopsAStalledPublishAtOnce)
{
    using Server = testsupport::LocalHttpServer;
    FaultyStorage storage([](const QByteArray&) { return QByteArray(Server::kStall); });
    Project fixture;
    exporttest::PrivateTemporaryFolder temporary;
    auto exporter = publisher(fixture, quickConfigurationFor(storage.port(), 2));
    Reports reports;
    exporter->exportWith(ExportOptions::web(), reports.block());
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return storage.paths("PUT").size() == qsizetype(fixturePage().size()); }, 10000));
    exporter->cancelExport();
    ASSERT_TRUE(reports.waitForFinal(5000));
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_TRUE(reports.last().isCancelled());
    // The cancel is told before the stalled uploads end: their removals come only after that.
    EXPECT_TRUE(storage.paths("DELETE").isEmpty());
    EXPECT_FALSE(exporter->exportInProgress());
    // The uploads the server took are removed afterwards, once they have ended (here: given up
    // on after the stall time).
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return storage.paths("DELETE").size() == qsizetype(fixturePage().size()); }, 30000));

    // The process's export lock is free again: the next export runs.
    FaultyStorage healthy([](const QByteArray&) { return QByteArray("200 OK"); });
    const auto next = runExport(publisher(fixture, quickConfigurationFor(healthy.port(), 30)), ExportOptions::web());
    EXPECT_TRUE(next.last().isCompleted()) << next.last().failureReason().toStdString();
}

// Behind a proxy that takes in uploads whole and hands them on late, a failed publish removes
// what reached the server only once every upload has ended, lists the folder, and removes again
// what the listing shows (an upload the server stored although the proxy said it failed). Decided
// from what the proxy and the server saw, whatever the load: every upload the proxy did not answer
// (its fault, or one the publish gave up on first) is named as maybe stored later; a failure that
// names none says that nothing was left; and once the proxy has handed everything on, the bucket
// holds nothing of the page but what the failure names.
TEST_F(WebPublish, AFailedPublishBehindALateProxyLeavesTheBucketAsItWas)
{
    ASSERT_NE(server->port, 0);
    static const QRegularExpression folderPattern(QStringLiteral("test-bucket/([0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})/"));
    const struct {
        const char* fault;
        const char* said;        // a piece of the failure naming what went wrong with the faulty upload
        bool faultyUnanswered;   // the proxy never answers the faulty upload
    } cases[] = {{"refuse", "HTTP 500", false},
                 {"lie", "HTTP 500", false},
                 // The server stored the upload, but no answer said so.
                 {"cut", "index.html: ", true}};
    Project fixture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ObjectStorageProxy proxy(server->port, QString::fromLatin1(c.fault), QStringLiteral("index.html"));
        ASSERT_NE(proxy.port, 0);
        const platform::console::Capture console;
        const auto reports = runExport(publisher(fixture, quickConfigurationFor(proxy.port, 3)), ExportOptions::web());
        ASSERT_TRUE(reports.last().isFailed());
        const QString reason = reports.last().failureReason();
        const QString folder = folderPattern.match(reason).captured(1);
        ASSERT_FALSE(folder.isEmpty()) << reason.toStdString();
        // Whatever the proxy still hands on has reached the server before the bucket is read.
        ASSERT_TRUE(proxy.waitUntilSettled());
        const QStringList unanswered = proxy.unanswered(folder);
        EXPECT_EQ(unanswered.contains(QStringLiteral("index.html")), c.faultyUnanswered) << unanswered.join(", ").toStdString();
        const QStringList named = filesNamedAsLeft(reason);
        // The first failure is the faulty upload's unless another one failed too (given up on).
        if (named.isEmpty() || named == QStringList{QStringLiteral("index.html")}) {
            EXPECT_TRUE(reason.contains(QString::fromLatin1(c.said))) << reason.toStdString();
        }
        for (const QString& file : unanswered)
            EXPECT_TRUE(named.contains(file)) << file.toStdString() << " went unanswered but is not named: " << reason.toStdString();
        EXPECT_EQ(reason.contains("Nothing of the page was left on the server."), named.isEmpty()) << reason.toStdString();
        for (const auto& [key, contents] : server->objects(folder + "/"))
            EXPECT_TRUE(named.contains(key.mid(folder.size() + 1))) << key.toStdString() << " was left unnamed: " << reason.toStdString();
    }
}

// An upload whose connection dropped may reach the server later (here the proxy hands it on
// seconds after cutting the connection): it is looked for again after its stall time, and the
// failure never says that nothing is left while it may still arrive. Stored before the second
// look, it is removed; stored after it, it is what the failure names.
TEST_F(WebPublish, AnUploadWithoutAnAnswerIsLookedForAgain)
{
    ASSERT_NE(server->port, 0);
    static const QRegularExpression folderPattern(QStringLiteral("test-bucket/([0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})/"));
    const struct {
        int lateMs;       // when the proxy hands the upload on after cutting its connection
        int stallSeconds; // when the publish looks again
        bool removed;     // whether the upload is gone once it has reached the server
    } cases[] = {{3000, 5, true}, {7000, 2, false}};
    Project fixture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateMs);
        ObjectStorageProxy proxy(server->port, QStringLiteral("late"), QStringLiteral("photo.jpeg"), c.lateMs);
        ASSERT_NE(proxy.port, 0);
        const platform::console::Capture console;
        const auto reports = runExport(publisher(fixture, quickConfigurationFor(proxy.port, c.stallSeconds)), ExportOptions::web());
        ASSERT_TRUE(reports.last().isFailed());
        const QString reason = reports.last().failureReason();
        EXPECT_FALSE(reason.contains("Nothing of the page was left")) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("1 upload ended without an answer and may still be stored later, under "
                                                   "http://127.0.0.1:%1/test-bucket/")
                                        .arg(proxy.port)))
            << reason.toStdString();
        EXPECT_TRUE(reason.endsWith("/: images/photo.jpeg.")) << reason.toStdString();
        const QString folder = folderPattern.match(reason).captured(1);
        ASSERT_FALSE(folder.isEmpty()) << reason.toStdString();
        ASSERT_TRUE(proxy.waitUntilSettled());
        const auto objects = server->objects(folder + "/");
        if (c.removed) {
            EXPECT_TRUE(objects.empty());
        } else {
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(objects.begin()->first, folder + "/images/photo.jpeg");
        }
    }
}

// What the listing still shows after the removals (here the proxy refuses every removal) is
// named, file by file, with where it is.
TEST_F(WebPublish, WhatStaysInTheFolderIsNamed)
{
    ASSERT_NE(server->port, 0);
    ObjectStorageProxy proxy(server->port, QStringLiteral("keep"), QStringLiteral("zaltro.js"));
    ASSERT_NE(proxy.port, 0);
    Project fixture;
    const platform::console::Capture console;
    const auto reports = runExport(publisher(fixture, quickConfigurationFor(proxy.port, 10)), ExportOptions::web());
    ASSERT_TRUE(reports.last().isFailed());
    const QString reason = reports.last().failureReason();
    const QRegularExpression left(QStringLiteral(
        "5 files of the page are still on the server, under http://127\\.0\\.0\\.1:%1/test-bucket/[0-9A-F-]{36}/: animations\\.js, "
        "images/my photo\\+1 \\(2\\)\\.png, images/photo\\.jpeg, images/star@2x\\.png, index\\.html\\.$").arg(proxy.port));
    EXPECT_TRUE(reason.contains(left)) << reason.toStdString();
}

TEST_F(WebPublish, NothingIsUploadedWithoutAPageOrAConfiguration)
{
    FailingServer counting("never", "500 X");
    Project fixture;

    // The page cannot be generated.
    auto exporter = publisher(fixture, configurationFor(counting.port()));
    exporter->setHTMLExportFolderWriter([](const std::shared_ptr<ZLProject>&, const HTMLExportOptions&, const QString&) {
        throw std::runtime_error("template error");
    });
    const platform::console::Capture console;
    auto reports = runExport(exporter, ExportOptions::web());
    EXPECT_TRUE(reports.last().isFailed());
    EXPECT_TRUE(console.contains("error: template error"));

    // Incomplete settings (the exporter reads them when it has none of its own).
    const QString settingsName = ZLAppPreferences::settingsName();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, settingsName, settingsName);
    const QString complete[][2] = {{WebPublishingConfiguration::kEndpointKey, QStringLiteral("http://127.0.0.1:%1").arg(counting.port())},
                                   {WebPublishingConfiguration::kBucketKey, kBucket},
                                   {WebPublishingConfiguration::kRegionKey, QStringLiteral("us-east-1")},
                                   {WebPublishingConfiguration::kAccessKeyIdKey, QStringLiteral("AKIDTEST")}};
    qputenv(WebPublishingConfiguration::kSecretEnvironmentVariable.toUtf8(), "very-secret-value");
    for (const auto& missing : complete) {
        SCOPED_TRACE(missing[0].toStdString());
        for (const auto& entry : complete)
            settings.setValue(entry[0], entry[1]);
        settings.remove(missing[0]);
        settings.sync();
        const platform::console::Capture lines;
        reports = runExport(publisher(fixture, std::nullopt), ExportOptions::web());
        EXPECT_TRUE(reports.last().isFailed());
        EXPECT_TRUE(reports.last().failureReason().contains("not set up"));
        for (const QString& line : lines.lines()) {
            EXPECT_FALSE(line.contains("very-secret-value"));
        }
    }
    qunsetenv(WebPublishingConfiguration::kSecretEnvironmentVariable.toUtf8());
    for (const auto& entry : complete)
        settings.setValue(entry[0], entry[1]);
    settings.sync();
    reports = runExport(publisher(fixture, std::nullopt), ExportOptions::web());
    EXPECT_TRUE(reports.last().isFailed());
    EXPECT_TRUE(reports.last().failureReason().contains("secret access key"));
    EXPECT_EQ(counting.requests.size(), 0);

    // With the secret in the environment the same settings publish.
    qputenv(WebPublishingConfiguration::kSecretEnvironmentVariable.toUtf8(), "very-secret-value");
    reports = runExport(publisher(fixture, std::nullopt), ExportOptions::web());
    qunsetenv(WebPublishingConfiguration::kSecretEnvironmentVariable.toUtf8());
    EXPECT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
    EXPECT_EQ(counting.requests.size(), int(fixturePage().size()));
    for (const auto& entry : complete)
        settings.remove(entry[0]);
}

TEST(WebPublishingConfiguration, SecretFilesMustBeTheUsersAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("secret"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("  s3cr3t/value\n");
    }
    const struct {
        QFileDevice::Permissions permissions;
        bool accepted;
    } cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, true},
        {QFileDevice::ReadOwner, true},
        {QFileDevice::ReadOwner | QFileDevice::ReadGroup, false},
        {QFileDevice::ReadOwner | QFileDevice::ReadOther, false},
        {QFileDevice::ReadOwner | QFileDevice::WriteOther, false},
    };
    for (const auto& entry : cases) {
        ASSERT_TRUE(QFile::setPermissions(path, entry.permissions));
        QString error;
        const auto secret = WebPublishingConfiguration::readSecretFile(path, &error);
        EXPECT_EQ(secret.has_value(), entry.accepted) << int(entry.permissions);
        if (secret)
            EXPECT_EQ(*secret, "s3cr3t/value");
        else
            EXPECT_FALSE(error.contains("s3cr3t"));
    }
    QString error;
    EXPECT_FALSE(WebPublishingConfiguration::readSecretFile(folder.path(), &error).has_value());
    EXPECT_FALSE(WebPublishingConfiguration::readSecretFile(folder.filePath("missing"), &error).has_value());
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::link(path, folder.filePath("link")));
    EXPECT_FALSE(WebPublishingConfiguration::readSecretFile(folder.filePath("link"), &error).has_value());
}

TEST(WebPublishingConfiguration, InvalidFieldsAreNamed)
{
    const WebPublishingConfiguration good{"https://storage.example.net", "my-bucket", "eu-west-1", "AKID", "secret", ""};
    EXPECT_EQ(good.missingOrInvalidFields(), QString());
    EXPECT_EQ(good.effectivePublicBaseURL(), "https://storage.example.net/my-bucket/");
    const struct {
        std::function<void(WebPublishingConfiguration&)> change;
        const char* named;
    } cases[] = {
        {[](auto& c) { c.endpoint = "ftp://storage.example.net"; }, "endpoint"},
        {[](auto& c) { c.endpoint = "https://storage.example.net/path"; }, "endpoint"},
        {[](auto& c) { c.endpoint = "https://user:pw@storage.example.net"; }, "endpoint"},
        {[](auto& c) { c.endpoint = ""; }, "endpoint"},
        {[](auto& c) { c.bucket = "../b"; }, "bucket"},
        {[](auto& c) { c.bucket = "a/b"; }, "bucket"},
        {[](auto& c) { c.region = "eu west"; }, "region"},
        {[](auto& c) { c.accessKeyId = ""; }, "access key id"},
        {[](auto& c) { c.secretAccessKey = ""; }, "secret access key"},
        {[](auto& c) { c.publicBaseURL = "https://cdn.example.net/pages"; }, "public base address"},
    };
    for (const auto& entry : cases) {
        WebPublishingConfiguration changed = good;
        entry.change(changed);
        EXPECT_TRUE(changed.missingOrInvalidFields().contains(entry.named)) << entry.named;
    }
}

// A FIFO where the settings file belongs never blocks reading the publishing settings: they read
// as not set up. Run in a child process, so that a blocked read fails instead of hanging the test.
TEST(WebPublishingConfigurationTest, AFifoForTheSettingsFileNeverBlocksLoading)
{
    const QTemporaryDir folder;
    QString why;
    const std::optional<QVariantMap> seen = testsupport::runInChild(
        [&] {
            const bool made = testsupport::makeFifo(testsupport::standardSettingsFileIn(folder.path()));
            QString error;
            const bool loaded = WebPublishingConfiguration::load(&error).has_value();
            return QVariantMap {{QStringLiteral("made"), made}, {QStringLiteral("loaded"), loaded}, {QStringLiteral("error"), error}};
        },
        &why);
    ASSERT_TRUE(seen) << "the child did not end: " << why.toStdString();
    EXPECT_TRUE((*seen)["made"].toBool());
    EXPECT_FALSE((*seen)["loaded"].toBool());
    EXPECT_TRUE((*seen)["error"].toString().contains(QStringLiteral("endpoint"))) << (*seen)["error"].toString().toStdString();
}
