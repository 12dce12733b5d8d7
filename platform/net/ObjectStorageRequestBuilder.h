#pragma once
// Builds signed requests for an object-storage bucket (path-style addresses: endpoint, "/",
// bucket, "/", key), with the content type taken from the key's file-name extension.
#include "platform/net/HttpClient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::net {

struct ObjectStorageAccount {
    // Scheme, host and optional port, e.g. "https://storage.example.net" or "http://127.0.0.1:4568".
    QString endpoint;
    QString bucket;
    QString region;
    QString accessKeyId;
    QString secretAccessKey;
};

class ObjectStorageRequestBuilder {
public:
    explicit ObjectStorageRequestBuilder(ObjectStorageAccount account);

    // A PUT of `body` under `key`, signed at `now` (UTC), with the payload's SHA-256, no access
    // right and no metadata. Throws std::invalid_argument for an empty key or one with an empty,
    // "." or ".." segment.
    HttpRequest putObject(const QString& key, const QByteArray& body,
                          const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // A DELETE of the object under `key`, signed at `now` (UTC); same key rules as putObject.
    HttpRequest deleteObject(const QString& key, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // A GET of the keys under `prefix` (the first 1000, in key order), signed at `now` (UTC).
    HttpRequest listObjects(const QString& prefix, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The keys of a listing's answer, with whether more follow; none when the body is no listing.
    struct Listing {
        QStringList keys;
        bool truncated = false;
    };
    static std::optional<Listing> listingFromAnswer(const QByteArray& body);
    // The percent-encoded address of an object.
    QByteArray objectURL(const QString& key) const;
    // The MIME type for the key's extension; "application/octet-stream" when it names none.
    static QByteArray contentTypeForKey(const QString& key);

private:
    HttpRequest signedRequest(const QByteArray& method, const QString& key, const QByteArray& body,
                              const QByteArray& contentType, const QDateTime& now) const;
    HttpRequest signedPathRequest(const QByteArray& method, const QByteArray& path, const QByteArray& query,
                                  const QByteArray& body, const QByteArray& contentType, const QDateTime& now) const;
    QByteArray objectPath(const QString& key) const;
    QByteArray hostHeader() const;

    ObjectStorageAccount m_account;
};

} // namespace platform::net
