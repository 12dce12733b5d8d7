/*
 * Turns object operations into complete signed HttpRequest values, without sending them, and reads
 * the answer to a listing. The put, delete and list calls all end in signedPathRequest(), which
 * derives the address, headers and signature from one set of inputs, because the server recomputes
 * the signature from what it receives. The account is the only state and does not change after
 * construction.
 */
#include "platform/net/ObjectStorageRequestBuilder.h"

#include <QMimeDatabase>
#include <QUrl>
#include <QXmlStreamReader>
#include <stdexcept>

namespace platform::net {

ObjectStorageRequestBuilder::ObjectStorageRequestBuilder(ObjectStorageAccount account)
    : m_account(std::move(account))
{
    while (m_account.endpoint.endsWith(QLatin1Char('/')))
        m_account.endpoint.chop(1);
}

// Judges by the name alone, so no file needs to exist: "photos/cat.png" is cut to "cat.png" and
// gives "image/png".
QByteArray ObjectStorageRequestBuilder::contentTypeForKey(const QString& key)
{
    static const QMimeDatabase database;
    const QString fileName = key.section(QLatin1Char('/'), -1);
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return "application/octet-stream";
    return type.name().toUtf8();
}

// Returns the path before percent-encoding. Curl folds "." and ".." segments, so such a key would
// be requested under another path than the signed one. "a//b", a leading or trailing slash and an
// empty key each yield an empty segment and throw.
QByteArray ObjectStorageRequestBuilder::objectPath(const QString& key) const
{
    const QStringList segments = key.split(QLatin1Char('/'));
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw std::invalid_argument("an object key needs non-empty segments other than \".\" and \"..\"");
    return '/' + m_account.bucket.toUtf8() + '/' + key.toUtf8();
}

QByteArray ObjectStorageRequestBuilder::hostHeader() const
{
    const QUrl endpoint(m_account.endpoint);
    QByteArray host = QUrl::toAce(endpoint.host());
    if (endpoint.port() != -1)
        host += ':' + QByteArray::number(endpoint.port());
    return host;
}

QByteArray ObjectStorageRequestBuilder::objectURL(const QString& key) const
{
    return m_account.endpoint.toUtf8() + SigV4::uriEncode(objectPath(key), true);
}

HttpRequest ObjectStorageRequestBuilder::putObject(const QString& key, const QByteArray& body,
                                                   const QDateTime& now) const
{
    return signedRequest("PUT", key, body, contentTypeForKey(key), now);
}

HttpRequest ObjectStorageRequestBuilder::deleteObject(const QString& key, const QDateTime& now) const
{
    return signedRequest("DELETE", key, QByteArray(), QByteArray(), now);
}

HttpRequest ObjectStorageRequestBuilder::listObjects(const QString& prefix, const QDateTime& now) const
{
    // Signature Version 4 sorts parameters by name, and these are already in that order. The
    // prefix skips the key checks, so it may be empty or end in a slash.
    const QByteArray query = "list-type=2&prefix=" + SigV4::uriEncode(prefix.toUtf8(), false);
    return signedPathRequest("GET", '/' + m_account.bucket.toUtf8(), query, QByteArray(), QByteArray(), now);
}

std::optional<ObjectStorageRequestBuilder::Listing> ObjectStorageRequestBuilder::listingFromAnswer(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    // An error answer has another root element and so counts as no listing.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("ListBucketResult"))
        return std::nullopt;
    Listing listing;
    // Every branch consumes its element to the end, which keeps this loop among the root's direct
    // children.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("IsTruncated")) {
            listing.truncated = xml.readElementText() == QLatin1String("true");
        } else if (xml.name() == QLatin1String("Contents")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Key"))
                    listing.keys << xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // Broken or cut-off XML ends the loops just as a normal end does; this check tells them apart
    // and discards a partial key list.
    if (xml.hasError())
        return std::nullopt;
    return listing;
}

HttpRequest ObjectStorageRequestBuilder::signedRequest(const QByteArray& method, const QString& key, const QByteArray& body,
                                                       const QByteArray& contentType, const QDateTime& now) const
{
    return signedPathRequest(method, objectPath(key), QByteArray(), body, contentType, now);
}

// Takes the path unencoded and the query already encoded, and uses the same query for the
// signature and the address.
HttpRequest ObjectStorageRequestBuilder::signedPathRequest(const QByteArray& method, const QByteArray& path,
                                                           const QByteArray& query, const QByteArray& body,
                                                           const QByteArray& contentType, const QDateTime& now) const
{
    SignableRequest signable;
    signable.method = method;
    signable.path = path;
    signable.query = query;
    signable.body = body;
    // Headers to be signed must be in place before the authorization is computed. The
    // Authorization header itself is added to the outgoing request afterwards, outside the signed
    // set.
    signable.headers = {{"Host", hostHeader()}};
    if (!contentType.isEmpty())
        signable.headers.emplace_back("Content-Type", contentType);
    signable.headers.emplace_back("X-Amz-Content-Sha256", SigV4::sha256Hex(body));
    // Converted to UTC first, since the trailing Z claims it: a time two hours ahead of UTC is
    // written two hours earlier.
    signable.headers.emplace_back("X-Amz-Date", now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1());
    const SigV4Credentials credentials{m_account.accessKeyId.toUtf8(), m_account.secretAccessKey.toUtf8()};
    const SigV4Scope scope{m_account.region.toUtf8(), "s3"};
    HttpRequest request;
    request.method = signable.method;
    request.url = m_account.endpoint.toUtf8() + SigV4::uriEncode(path, true) + (query.isEmpty() ? QByteArray() : '?' + query);
    request.headers = signable.headers;
    request.headers.emplace_back("Authorization", SigV4::authorization(signable, credentials, scope));
    request.body = body;
    return request;
}

} // namespace platform::net
