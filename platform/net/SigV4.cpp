/*
 * Turns an HTTP request into the Authorization header value of AWS Signature Version 4.
 * authorization() drives the rest: it checks the date header, builds the credential scope, has
 * canonicalRequest() write the request in one fixed form, hashes that into the string to sign and
 * signs it with a key derived by signingKey(). The functions keep no state between calls, so the
 * result depends on the arguments alone. The method, path, query and headers must be final before
 * signing, because the signature covers them.
 */
#include "platform/net/SigV4.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <map>
#include <optional>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <stdexcept>

namespace platform::net {

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '~';
}

// Resolves "." and ".." segments and drops empty ones; a trailing "/" stays.
QByteArray normalizedPath(const QByteArray& path)
{
    // Works as a stack: ".." removes the last kept segment and has no effect at the root.
    // "/a/./b/../c/" keeps a and c and gives "/a/c/"; "/a/.." keeps nothing and gives "/".
    std::vector<QByteArray> kept;
    for (const QByteArray& segment : path.split('/')) {
        if (segment.isEmpty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    QByteArray result = "/";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        result += kept[i];
        if (i + 1 < kept.size())
            result += '/';
    }
    if (!kept.empty() && path.endsWith('/'))
        result += '/';
    return result;
}

QByteArray canonicalQuery(const QByteArray& query)
{
    // Decoding and then encoding again gives "%7E" and "~" the same form. A "+" is not read as a
    // space; it comes out as "%2B". Only the first "=" splits, so "a=b=c" becomes "a=b%3Dc".
    std::vector<std::pair<QByteArray, QByteArray>> parameters;
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        parameters.emplace_back(SigV4::uriEncode(QByteArray::fromPercentEncoding(name), false),
                                SigV4::uriEncode(QByteArray::fromPercentEncoding(value), false));
    }
    // Sorts the encoded forms by name, then by value, so "b=2&a=1&a" becomes "a=&a=1&b=2"; a name
    // without "=" gets an empty value.
    std::sort(parameters.begin(), parameters.end());
    QByteArray result;
    for (const auto& [name, value] : parameters) {
        if (!result.isEmpty())
            result += '&';
        result += name + '=' + value;
    }
    return result;
}

// Trims the value and turns every run of spaces and tabs into one space.
QByteArray canonicalHeaderValue(const QByteArray& value)
{
    QByteArray result;
    bool inRun = false;
    for (const char c : value.trimmed()) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            inRun = true;
            continue;
        }
        if (inRun)
            result += ' ';
        inRun = false;
        result += c;
    }
    return result;
}

// Lower-cased names in byte order, each with its values joined by "," in the order sent.
std::map<QByteArray, QByteArray> canonicalHeaderMap(const HeaderList& headers)
{
    std::map<QByteArray, QByteArray> map;
    for (const auto& [name, value] : headers) {
        const QByteArray key = name.trimmed().toLower();
        auto [entry, inserted] = map.try_emplace(key, canonicalHeaderValue(value));
        if (!inserted)
            entry->second += ',' + canonicalHeaderValue(value);
    }
    return map;
}

// Compares names in lower case, so lowerName must be given in lower case. The first match wins
// when a name repeats.
std::optional<QByteArray> headerValue(const HeaderList& headers, const QByteArray& lowerName)
{
    for (const auto& [name, value] : headers)
        if (name.trimmed().toLower() == lowerName)
            return value.trimmed();
    return std::nullopt;
}

} // namespace

QByteArray SigV4::sha256Hex(const QByteArray& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex();
}

// Returns the raw digest bytes, not hex, because signingKey() feeds each result in as the next
// key.
QByteArray SigV4::hmacSha256(const QByteArray& key, const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), digest,
              &length))
        throw std::runtime_error("HMAC-SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QByteArray SigV4::uriEncode(const QByteArray& bytes, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            result += c;
            continue;
        }
        // A plain char may be signed, so a byte above 0x7F could give a negative index into hex.
        // Byte 0x2F gives hex[2] and hex[15], that is "%2F".
        const auto byte = static_cast<unsigned char>(c);
        result += '%';
        result += hex[byte >> 4];
        result += hex[byte & 0x0F];
    }
    return result;
}

QByteArray SigV4::canonicalRequest(const SignableRequest& request, const QByteArray& service)
{
    const QByteArray path = request.path.isEmpty() ? QByteArray("/") : request.path;
    const QByteArray canonicalPath = uriEncode(service == "s3" ? path : normalizedPath(path), true);
    QByteArray headers;
    for (const auto& [name, value] : canonicalHeaderMap(request.headers))
        headers += name + ':' + value + '\n';
    const QByteArray payloadHash =
        headerValue(request.headers, "x-amz-content-sha256").value_or(sha256Hex(request.body));
    // Each header line already ends with a line break, so the extra one after the headers forms
    // the empty line that the format requires before the signed names.
    return request.method + '\n' + canonicalPath + '\n' + canonicalQuery(request.query) + '\n' + headers + '\n'
        + signedHeaders(request) + '\n' + payloadHash;
}

// Walks the same map as the header lines in canonicalRequest(), which keeps the names and their
// order identical in both.
QByteArray SigV4::signedHeaders(const SignableRequest& request)
{
    QByteArray names;
    for (const auto& entry : canonicalHeaderMap(request.headers)) {
        if (!names.isEmpty())
            names += ';';
        names += entry.first;
    }
    return names;
}

QByteArray SigV4::credentialScope(const QByteArray& amzDate, const SigV4Scope& scope)
{
    return amzDate.left(8) + '/' + scope.region + '/' + scope.service + "/aws4_request";
}

QByteArray SigV4::stringToSign(const QByteArray& amzDate, const QByteArray& credentialScope,
                               const QByteArray& canonicalRequest)
{
    return QByteArray(kAlgorithm) + '\n' + amzDate + '\n' + credentialScope + '\n' + sha256Hex(canonicalRequest);
}

// Chains four HMACs, each result being the key of the next: date, region, service, then the fixed
// ending. The date is the eight-digit day, and it must match the one in the credential scope.
QByteArray SigV4::signingKey(const QByteArray& secretAccessKey, const QByteArray& date, const SigV4Scope& scope)
{
    const QByteArray dateKey = hmacSha256("AWS4" + secretAccessKey, date);
    const QByteArray regionKey = hmacSha256(dateKey, scope.region);
    const QByteArray serviceKey = hmacSha256(regionKey, scope.service);
    return hmacSha256(serviceKey, "aws4_request");
}

QByteArray SigV4::authorization(const SignableRequest& request, const SigV4Credentials& credentials,
                                const SigV4Scope& scope)
{
    static const QRegularExpression datePattern(QStringLiteral("^\\d{8}T\\d{6}Z$"));
    // The check comes first because the day is later cut out as the first eight characters, both
    // for the scope and for the signing key.
    const auto amzDate = headerValue(request.headers, "x-amz-date");
    if (!amzDate || !datePattern.match(QString::fromLatin1(*amzDate)).hasMatch())
        throw std::invalid_argument("a signed request needs an X-Amz-Date header of the form yyyymmddThhmmssZ");
    const QByteArray scopeText = credentialScope(*amzDate, scope);
    const QByteArray toSign = stringToSign(*amzDate, scopeText, canonicalRequest(request, scope.service));
    const QByteArray signature =
        hmacSha256(signingKey(credentials.secretAccessKey, amzDate->left(8), scope), toSign).toHex();
    return QByteArray(kAlgorithm) + " Credential=" + credentials.accessKeyId + '/' + scopeText
        + ", SignedHeaders=" + signedHeaders(request) + ", Signature=" + signature;
}

} // namespace platform::net
