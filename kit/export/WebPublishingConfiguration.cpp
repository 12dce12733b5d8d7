/*
 * Gathers the web publishing settings into one value and hands it out only when it passes the
 * checks. load() reads the plain settings first, then takes the secret from the file the settings
 * name or, when they name none, from the environment. missingOrInvalidFields() then judges the
 * filled-in value, so it has to run after the secret is set. Failures come back as an empty
 * optional with a message in `error`, which must point to a string.
 */
#include "kit/export/WebPublishingConfiguration.h"

#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

const QString WebPublishingConfiguration::kEndpointKey = QStringLiteral("webPublishingEndpoint");
const QString WebPublishingConfiguration::kBucketKey = QStringLiteral("webPublishingBucket");
const QString WebPublishingConfiguration::kRegionKey = QStringLiteral("webPublishingRegion");
const QString WebPublishingConfiguration::kAccessKeyIdKey = QStringLiteral("webPublishingAccessKeyId");
const QString WebPublishingConfiguration::kPublicBaseURLKey = QStringLiteral("webPublishingPublicBaseURL");
const QString WebPublishingConfiguration::kSecretFileKey = QStringLiteral("webPublishingSecretFile");
const QString WebPublishingConfiguration::kSecretEnvironmentVariable =
    QStringLiteral("ZALTRO_PUBLISHING_SECRET_ACCESS_KEY");

namespace {

// A secret file is small; anything larger is not one.
constexpr qint64 kMaximumSecretFileSize = 4096;

// Read through the application's defaults, which never open a settings file that could block.
QString setting(const QString& key)
{
    // Trimming makes a value of only blanks come out empty, so it counts as not set.
    return platform::UserDefaults::standard().objectForKey(key).toString().trimmed();
}

} // namespace

std::optional<QString> WebPublishingConfiguration::readSecretFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // QFileInfo follows links when it answers isFile(), so a link to a regular file would pass
    // without the separate test.
    if (info.isSymLink() || !info.isFile()) {
        *error = QStringLiteral("The publishing secret file is missing or is not a regular file.");
        return std::nullopt;
    }
    const QFileDevice::Permissions sharedAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One shared bit is enough to refuse: mode 0640 fails, 0600 and 0400 pass.
    if (info.permissions() & sharedAccess) {
        *error = QStringLiteral("The publishing secret file can be read by other users; make it readable only by "
                                "you (chmod 600).");
        return std::nullopt;
    }
    QFile file(path);
    // The size is tested first, so a file over the limit is never opened; one of exactly 4096
    // bytes still passes.
    if (info.size() > kMaximumSecretFileSize || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The publishing secret file cannot be read.");
        return std::nullopt;
    }
    // Trimming drops the line break that editors often leave at the end, which would otherwise
    // become part of the key.
    const QString secret = QString::fromUtf8(file.readAll()).trimmed();
    if (secret.isEmpty()) {
        *error = QStringLiteral("The publishing secret file is empty.");
        return std::nullopt;
    }
    return secret;
}

std::optional<WebPublishingConfiguration> WebPublishingConfiguration::load(QString* error)
{
    WebPublishingConfiguration configuration;
    configuration.endpoint = setting(kEndpointKey);
    configuration.bucket = setting(kBucketKey);
    configuration.region = setting(kRegionKey);
    configuration.accessKeyId = setting(kAccessKeyIdKey);
    configuration.publicBaseURL = setting(kPublicBaseURLKey);
    const QString secretFile = setting(kSecretFileKey);
    if (!secretFile.isEmpty()) {
        const auto secret = readSecretFile(secretFile, error);
        // A named file that is refused ends the load with readSecretFile's reason in `error`; the
        // environment is not tried instead.
        if (!secret)
            return std::nullopt;
        configuration.secretAccessKey = *secret;
    } else {
        configuration.secretAccessKey = qEnvironmentVariable(kSecretEnvironmentVariable.toUtf8().constData()).trimmed();
    }
    if (const QString missing = configuration.missingOrInvalidFields(); !missing.isEmpty()) {
        *error = QStringLiteral("Web publishing is not set up: %1 missing or invalid in the settings.").arg(missing);
        return std::nullopt;
    }
    return configuration;
}

QString WebPublishingConfiguration::missingOrInvalidFields() const
{
    QStringList missing;
    const QUrl endpointURL(endpoint, QUrl::StrictMode);
    // A lone "/" after the host is accepted, but a longer path such as "/files" is not; neither is
    // an address without a scheme.
    const bool endpointValid = endpointURL.isValid() && !endpointURL.host().isEmpty()
        && (endpointURL.scheme() == QLatin1String("https") || endpointURL.scheme() == QLatin1String("http"))
        && (endpointURL.path().isEmpty() || endpointURL.path() == QLatin1String("/")) && !endpointURL.hasQuery()
        && endpointURL.userInfo().isEmpty();
    if (!endpointValid)
        missing << QStringLiteral("endpoint");
    // Bucket names are lower-case letters, digits, dots and hyphens.
    static const QRegularExpression bucketPattern(QStringLiteral("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$"));
    // One character at each end and 1 to 61 between them make 3 to 63 in all: "a-b" passes, "ab"
    // does not.
    if (!bucketPattern.match(bucket).hasMatch())
        missing << QStringLiteral("bucket");
    static const QRegularExpression regionPattern(QStringLiteral("^[a-z0-9-]{1,64}$"));
    if (!regionPattern.match(region).hasMatch())
        missing << QStringLiteral("region");
    if (accessKeyId.isEmpty())
        missing << QStringLiteral("access key id");
    if (secretAccessKey.isEmpty())
        missing << QStringLiteral("secret access key");
    // Empty is valid here because effectivePublicBaseURL() then builds the address itself.
    if (!publicBaseURL.isEmpty() && !publicBaseURL.endsWith(QLatin1Char('/')))
        missing << QStringLiteral("public base address");
    // With nothing noted the joined text is empty, which load() takes as complete.
    return missing.join(QStringLiteral(", "));
}

QString WebPublishingConfiguration::effectivePublicBaseURL() const
{
    if (!publicBaseURL.isEmpty())
        return publicBaseURL;
    QString base = endpoint;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + bucket + QLatin1Char('/');
}
