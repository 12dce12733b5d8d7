// Every case of the published Signature Version 4 vectors (and the object-storage examples):
// canonical request, string to sign and Authorization header, byte for byte.
#include "platform/net/SigV4.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using platform::net::SigV4;
using platform::net::SignableRequest;

namespace {

const QString kVectors = QStringLiteral("tests/platform/net/sigv4");

struct VectorCase {
    QString folder;
    QString keys;
    QByteArray service;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
    }
    return file.readAll();
}

std::vector<VectorCase> allCases()
{
    std::vector<VectorCase> cases;
    const QList<QByteArray> lines = readFile(testsupport::sourcePath(kVectors + "/cases.tsv")).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].split('\t');
        if (columns.size() < 3)
            continue;
        cases.push_back({QString::fromUtf8(columns[0]), QString::fromUtf8(columns[1]), columns[2]});
    }
    return cases;
}

// The request line, the headers (folded lines joined to the header above with ",") and the
// body after the first blank line.
SignableRequest parseRequest(const QByteArray& text)
{
    SignableRequest request;
    const qsizetype blank = text.indexOf("\n\n");
    const QByteArray head = blank < 0 ? text : text.left(blank);
    request.body = blank < 0 ? QByteArray() : text.mid(blank + 2);
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray requestLine = lines.first();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    request.method = requestLine.left(firstSpace);
    const QByteArray target = requestLine.mid(firstSpace + 1, requestLine.lastIndexOf(" HTTP/") - firstSpace - 1);
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith(' ') && !request.headers.empty()) {
            request.headers.back().second += ',' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        request.headers.emplace_back(line.left(colon), line.mid(colon + 1));
    }
    return request;
}

QByteArray normalizedAuthorization(QByteArray value)
{
    return QString::fromUtf8(value).replace(QRegularExpression(QStringLiteral(",\\s*")), QStringLiteral(", ")).toUtf8();
}

} // namespace

TEST(SigV4Vectors, EveryCaseGivesTheCanonicalRequestStringToSignAndAuthorization)
{
    const std::vector<VectorCase> cases = allCases();
    ASSERT_EQ(cases.size(), 36u);
    for (const VectorCase& vector : cases) {
        SCOPED_TRACE(vector.folder.toStdString());
        const QString base = testsupport::sourcePath(kVectors + "/" + vector.folder + "/" + QDir(vector.folder).dirName());
        const SignableRequest request = parseRequest(readFile(base + ".req"));
        const bool suiteKeys = vector.keys == QLatin1String("suite");
        const platform::net::SigV4Credentials credentials{
            suiteKeys ? "AKIDEXAMPLE" : "AKIAIOSFODNN7EXAMPLE",
            suiteKeys ? "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY" : "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
        const platform::net::SigV4Scope scope{"us-east-1", vector.service};

        const QByteArray canonical = SigV4::canonicalRequest(request, vector.service);
        EXPECT_EQ(canonical.toStdString(), readFile(base + ".creq").toStdString());
        const QByteArray stringToSign = readFile(base + ".sts");
        const QByteArray amzDate = stringToSign.split('\n').value(1);
        EXPECT_EQ(SigV4::stringToSign(amzDate, SigV4::credentialScope(amzDate, scope), canonical).toStdString(),
                  stringToSign.toStdString());
        EXPECT_EQ(normalizedAuthorization(SigV4::authorization(request, credentials, scope)).toStdString(),
                  normalizedAuthorization(readFile(base + ".authz")).toStdString());
    }
}

TEST(SigV4Vectors, KnownDigestsAndEncoding)
{
    EXPECT_EQ(SigV4::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SigV4::sha256Hex("Welcome to Amazon S3."),
              "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    const struct {
        QByteArray raw;
        bool keepSlash;
        QByteArray encoded;
    } encodings[] = {
        {"logo@2x.png", true, "logo%402x.png"},
        {"a b+c", true, "a%20b%2Bc"},
        {"dir/file~_-.txt", true, "dir/file~_-.txt"},
        {"dir/file", false, "dir%2Ffile"},
        {"100%", true, "100%25"},
        {QString::fromUtf8("\xc3\xa9").toUtf8(), true, "%C3%A9"},
    };
    for (const auto& entry : encodings) {
        EXPECT_EQ(SigV4::uriEncode(entry.raw, entry.keepSlash), entry.encoded) << entry.raw.toStdString();
    }
}

TEST(SigV4Vectors, ARequestWithoutAValidDateIsRefused)
{
    for (const QByteArray date : {QByteArray(), QByteArray("2015-08-30"), QByteArray("20150830T123600Z\nx")}) {
        SignableRequest request{"GET", "/", "", {{"Host", "example.amazonaws.com"}}, ""};
        if (!date.isEmpty())
            request.headers.emplace_back("X-Amz-Date", date);
        EXPECT_THROW(SigV4::authorization(request, {"id", "secret"}, {"us-east-1", "s3"}), std::invalid_argument);
    }
}
