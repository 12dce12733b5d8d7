#pragma once
// Request signing with the object-storage service's Signature Version 4 (header form): the
// canonical request, the string to sign, the signing key and the Authorization header.
#include <QByteArray>
#include <utility>
#include <vector>

namespace platform::net {

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// A request as it is sent: the path not yet percent-encoded, the query as it stands in the URL
// (names and values percent-encoded or not; both are read the same), the headers in the order
// sent (a name may repeat) and the body.
struct SignableRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    HeaderList headers;
    QByteArray body;
};

struct SigV4Credentials {
    QByteArray accessKeyId;
    QByteArray secretAccessKey;
};

struct SigV4Scope {
    QByteArray region;
    QByteArray service;
};

class SigV4 {
public:
    static constexpr const char* kAlgorithm = "AWS4-HMAC-SHA256";

    // Lower-case hex SHA-256 and raw HMAC-SHA-256.
    static QByteArray sha256Hex(const QByteArray& data);
    static QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
    // Percent-encodes every byte except A-Z a-z 0-9 - _ . ~ (and "/" when kept), upper-case hex.
    static QByteArray uriEncode(const QByteArray& bytes, bool keepSlash);

    // The canonical request. The path is encoded segment by segment once; services other than
    // "s3" also have "." and ".." segments and empty segments resolved first (object keys are
    // signed exactly as sent). The payload hash is the x-amz-content-sha256 header when sent,
    // else the SHA-256 of the body.
    static QByteArray canonicalRequest(const SignableRequest& request, const QByteArray& service);
    // The names of the signed headers: every header sent, lower-cased, sorted, ";"-joined.
    static QByteArray signedHeaders(const SignableRequest& request);
    // "yyyymmdd/region/service/aws4_request" for the date-time "yyyymmddThhmmssZ".
    static QByteArray credentialScope(const QByteArray& amzDate, const SigV4Scope& scope);
    static QByteArray stringToSign(const QByteArray& amzDate, const QByteArray& credentialScope,
                                   const QByteArray& canonicalRequest);
    static QByteArray signingKey(const QByteArray& secretAccessKey, const QByteArray& date, const SigV4Scope& scope);
    // The Authorization header's value for a request that carries its date-time in an X-Amz-Date
    // header. Throws std::invalid_argument when there is none or it is malformed.
    static QByteArray authorization(const SignableRequest& request, const SigV4Credentials& credentials,
                                    const SigV4Scope& scope);
};

} // namespace platform::net
