#pragma once
// Where web publishing uploads and with which account: read from the user's settings, with the
// secret access key from a file that only the user can read, or from the environment. Nothing of
// it is built in, logged or shown.
#include <QString>
#include <optional>

struct WebPublishingConfiguration {
    // The storage service's address, e.g. "https://storage.example.net" (no path).
    QString endpoint;
    QString bucket;
    QString region;
    QString accessKeyId;
    QString secretAccessKey;
    // The address the bucket's objects are served under, ending with "/"; empty: the endpoint,
    // "/", the bucket and "/".
    QString publicBaseURL;
    // How long a silent server is waited for before an upload fails (not a setting).
    int stallSeconds = 20;

    // The settings keys and the environment variable that hold the values.
    static const QString kEndpointKey;          // "webPublishingEndpoint"
    static const QString kBucketKey;            // "webPublishingBucket"
    static const QString kRegionKey;            // "webPublishingRegion"
    static const QString kAccessKeyIdKey;       // "webPublishingAccessKeyId"
    static const QString kPublicBaseURLKey;     // "webPublishingPublicBaseURL"
    static const QString kSecretFileKey;        // "webPublishingSecretFile": path of the secret's file
    static const QString kSecretEnvironmentVariable;   // "ZALTRO_PUBLISHING_SECRET_ACCESS_KEY"

    // Reads the configuration; on failure returns none and sets `error` to a reason that names
    // what is missing (never a value).
    static std::optional<WebPublishingConfiguration> load(QString* error);
    // Reads the secret from `path`: refused when the file is readable or writable by its group
    // or others, or is not a regular file.
    static std::optional<QString> readSecretFile(const QString& path, QString* error);
    // The empty fields' names ("endpoint", "bucket", ...); empty when complete and the endpoint
    // is an http or https address without a path.
    QString missingOrInvalidFields() const;
    // publicBaseURL, or the default built from endpoint and bucket.
    QString effectivePublicBaseURL() const;
};
