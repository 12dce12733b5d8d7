// Signed object uploads: the signature agrees with the npm aws4 package for the same request, the
// address is percent-encoded and the content type follows the key's extension.
#include "platform/net/ObjectStorageRequestBuilder.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using platform::net::HttpRequest;
using platform::net::ObjectStorageAccount;
using platform::net::ObjectStorageRequestBuilder;

namespace {

const ObjectStorageAccount kAccount{QStringLiteral("http://127.0.0.1:4568"), QStringLiteral("test-bucket"),
                                    QStringLiteral("eu-central-1"), QStringLiteral("AKIDTESTKEY0000000000"),
                                    QStringLiteral("testSecret/0123456789abcdefghijklmnopqrst")};

// Signs the same requests with aws4 (headers as given, date-time from X-Amz-Date) and answers
// their Authorization headers, in order.
QList<QByteArray> aws4Authorizations(const std::vector<HttpRequest>& requests, const ObjectStorageAccount& account)
{
    static const char* const script = R"(
const aws4 = require('aws4');
let input = '';
process.stdin.on('data', d => input += d);
process.stdin.on('end', () => {
  const out = [];
  for (const r of JSON.parse(input)) {
    const headers = {};
    let date = '';
    for (const [name, value] of r.headers) {
      if (name.toLowerCase() === 'authorization') continue;
      headers[name] = value;
      if (name.toLowerCase() === 'x-amz-date') date = value;
    }
    const signer = new aws4.RequestSigner({
      host: r.host, path: r.path, method: r.method, headers, body: Buffer.from(r.body, 'base64'),
      service: 's3', region: r.region, doNotModifyHeaders: true,
    }, { accessKeyId: r.accessKeyId, secretAccessKey: r.secretAccessKey });
    signer.datetime = date;
    signer.sign();
    out.push(signer.request.headers.Authorization);
  }
  process.stdout.write(out.join('\n'));
});
)";
    QJsonArray inputs;
    for (const HttpRequest& request : requests) {
        const QUrl url = QUrl::fromEncoded(request.url);
        QJsonArray headers;
        for (const auto& [name, value] : request.headers)
            headers.append(QJsonArray{QString::fromUtf8(name), QString::fromUtf8(value)});
        const QJsonObject input{{"host", url.host() + ":" + QString::number(url.port())},
                                {"path", QString::fromUtf8(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority))},
                                {"method", QString::fromUtf8(request.method)},
                                {"headers", headers},
                                {"body", QString::fromLatin1(request.body.toBase64())},
                                {"region", account.region},
                                {"accessKeyId", account.accessKeyId},
                                {"secretAccessKey", account.secretAccessKey}};
        inputs.append(input);
    }
    QProcess node;
    node.setWorkingDirectory(testsupport::sourcePath(QString()));
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(script)});
    node.write(QJsonDocument(inputs).toJson());
    node.closeWriteChannel();
    EXPECT_TRUE(node.waitForFinished(20000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    return node.readAllStandardOutput().split('\n');
}

QByteArray header(const HttpRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers)
        if (key.toLower() == name.toLower())
            return value;
    return {};
}

} // namespace

TEST(ObjectStorageRequestBuilder, PutSignatureAgreesWithAws4)
{
    const ObjectStorageRequestBuilder builder(kAccount);
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);
    const struct {
        QString key;
        QByteArray body;
    } uploads[] = {
        {QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301/index.html"), "<html></html>"},
        {QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301/images/logo@2x.png"), QByteArray("\x89PNG\0\1\2", 7)},
        {QStringLiteral("F/images/my photo+1 $5 (100%).jpeg"), QByteArray(3000, 'x')},
        {QString::fromUtf8("F/images/\xc3\xa9t\xc3\xa9 \xe2\x98\x83.png"), ""},
    };
    std::vector<HttpRequest> requests;
    for (const auto& upload : uploads)
        requests.push_back(builder.putObject(upload.key, upload.body, when));
    const QList<QByteArray> expected = aws4Authorizations(requests, kAccount);
    ASSERT_EQ(expected.size(), qsizetype(std::size(uploads)));
    for (std::size_t i = 0; i < std::size(uploads); ++i) {
        const auto& upload = uploads[i];
        const HttpRequest& request = requests[i];
        SCOPED_TRACE(upload.key.toStdString());
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.body, upload.body);
        EXPECT_EQ(header(request, "X-Amz-Date"), "20260314T150926Z");
        EXPECT_EQ(header(request, "Host"), "127.0.0.1:4568");
        EXPECT_EQ(header(request, "Authorization"), expected[qsizetype(i)]);
    }
}

TEST(ObjectStorageRequestBuilder, AddressesArePercentEncodedAndKeysChecked)
{
    const ObjectStorageRequestBuilder builder(kAccount);
    EXPECT_EQ(builder.objectURL(QStringLiteral("A/images/logo@2x.png")),
              "http://127.0.0.1:4568/test-bucket/A/images/logo%402x.png");
    EXPECT_EQ(builder.objectURL(QStringLiteral("A/a b?c#d&e")), "http://127.0.0.1:4568/test-bucket/A/a%20b%3Fc%23d%26e");
    for (const QString& key : {QString(), QStringLiteral("A//b"), QStringLiteral("A/../b"), QStringLiteral("./b"),
                               QStringLiteral("A/"), QStringLiteral("/A")})
        EXPECT_THROW(builder.putObject(key, "x"), std::invalid_argument) << key.toStdString();
}

TEST(ObjectStorageRequestBuilder, ContentTypeFollowsTheExtension)
{
    const struct {
        const char* key;
        const char* type;
    } cases[] = {
        {"F/index.html", "text/html"},
        {"F/images/a@2x.png", "image/png"},
        {"F/images/a.jpeg", "image/jpeg"},
        {"F/data", "application/octet-stream"},
        {"F/file.unknownextension", "application/octet-stream"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ObjectStorageRequestBuilder::contentTypeForKey(QString::fromUtf8(entry.key)), entry.type) << entry.key;
    }
    const QByteArray script = ObjectStorageRequestBuilder::contentTypeForKey(QStringLiteral("F/zaltro.js"));
    EXPECT_TRUE(script == "application/javascript" || script == "text/javascript") << script.toStdString();
}
