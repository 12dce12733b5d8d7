// Web publishing: the HTML export uploaded to object storage under a fresh upper-case UUID
// folder; the result is the page's public address. Every upload's transport error and status
// is checked: one failed upload fails the publish, and then no address is reported (the run
// removes what it uploaded, checks that the folder is empty, or names what stays there).
#include "kit/export/ZaltroExporter.h"

#include "kit/export/WebPublishRun.h"
#include "kit/export/WebPublishingConfiguration.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ObjectStorageRequestBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <stdexcept>

namespace {

struct Upload {
    QString key;
    QByteArray body;
};

// The files of the generated folder, top-level files first (the page, its scripts), then the
// files of its subfolders (the images), each group in name order. Links are not followed.
std::vector<Upload> uploadsFromFolder(const QString& folder, const QString& keyPrefix)
{
    std::vector<Upload> topLevel;
    std::vector<Upload> nested;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("cannot read %1").arg(path).toStdString());
        const QString relative = QDir(folder).relativeFilePath(path);
        (relative.contains(QLatin1Char('/')) ? nested : topLevel).push_back({keyPrefix + relative, file.readAll()});
    }
    const auto byKey = [](const Upload& a, const Upload& b) { return a.key < b.key; };
    std::sort(topLevel.begin(), topLevel.end(), byKey);
    std::sort(nested.begin(), nested.end(), byKey);
    topLevel.insert(topLevel.end(), std::make_move_iterator(nested.begin()), std::make_move_iterator(nested.end()));
    return topLevel;
}

} // namespace

void ZaltroExporter::publishWeb(const HTMLExportOptions& options, const RenderBlock& renderBlock)
{
    reportOnMain(renderBlock, QFRenderState<QUrl>::progress(0));
    const auto fail = [&renderBlock](const QString& reason) {
        platform::console::print(QStringLiteral("error: ") + reason);
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(reason));
    };

    QString configurationError;
    const std::optional<WebPublishingConfiguration> configuration =
        m_webPublishingConfiguration ? std::optional(*m_webPublishingConfiguration)
                                     : WebPublishingConfiguration::load(&configurationError);
    if (!configuration)
        return fail(configurationError);
    if (const QString missing = configuration->missingOrInvalidFields(); !missing.isEmpty())
        return fail(QStringLiteral("Web publishing is not set up: %1 missing or invalid.").arg(missing));

    const QString folderName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString keyPrefix = folderName + QLatin1Char('/');
    const platform::net::ObjectStorageRequestBuilder builder({configuration->endpoint, configuration->bucket,
                                                              configuration->region, configuration->accessKeyId,
                                                              configuration->secretAccessKey});
    const int stallSeconds = configuration->stallSeconds;
    std::vector<WebPublishRun::Object> objects;
    try {
        // Inside the request's own folder, so that a killed publish leaves nothing elsewhere.
        QTemporaryDir generated(QDir(exportsFolder()).filePath(QStringLiteral("page-XXXXXX")));
        if (!generated.isValid())
            throw std::runtime_error("cannot create a temporary folder for the page");
        const HTMLExportFolderWriter writer = m_htmlExportFolderWriter ? m_htmlExportFolderWriter : &writeHTMLExportFolder;
        writer(projectToExport(), options, generated.path());
        const std::vector<Upload> uploads = uploadsFromFolder(generated.path(), keyPrefix);
        if (!std::any_of(uploads.begin(), uploads.end(),
                         [&](const Upload& u) { return u.key == folderName + QStringLiteral("/index.html"); }))
            throw std::runtime_error("the generated page has no index.html");
        for (const Upload& upload : uploads) {
            WebPublishRun::Object object{upload.key, builder.putObject(upload.key, upload.body)};
            object.upload.stallSeconds = stallSeconds;
            objects.push_back(std::move(object));
        }
    } catch (const platform::Cancelled&) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::cancelled());
        return;
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    if (reportCancellationIfAsked(renderBlock))
        return;

    const QString folderAddress = configuration->effectivePublicBaseURL() + folderName + QLatin1Char('/');
    WebPublishRun::CleanUp cleanUp{
        [builder, stallSeconds](const QString& key) {
            platform::net::HttpRequest removal = builder.deleteObject(key);
            removal.stallSeconds = stallSeconds;
            return removal;
        },
        [builder, stallSeconds, keyPrefix] {
            platform::net::HttpRequest listing = builder.listObjects(keyPrefix);
            listing.stallSeconds = stallSeconds;
            return listing;
        }};
    auto run = std::make_shared<WebPublishRun>(platform::net::HttpClient::shared(), std::move(objects), std::move(cleanUp),
                                               keyPrefix, QUrl(folderAddress + QStringLiteral("index.html")), folderAddress,
                                               renderBlock);
    {
        std::lock_guard lock(m_engineMutex);
        m_webPublishRun = run;
    }
    run->start();
    // A cancel asked for while the run was being made is passed on now.
    if (m_shouldCancelExport.load())
        run->cancel();
}
