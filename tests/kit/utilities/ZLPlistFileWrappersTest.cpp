/*
 * Checks that dictionaries survive being written as XML property lists and read back, and that
 * Python's plistlib understands the same format in both directions. The second reader matters
 * because a mistake made alike in our writer and reader would cancel out in a plain round trip.
 * The remaining test feeds in contents and values that must give an empty optional.
 */
#include "kit/utilities/ZLPlistFileWrappers.h"

#include <QPointF>
#include <QDateTime>
#include <QPointF>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

using platform::FileWrapper;

namespace {

// Runs a python3 script with `input` on standard input; answers its standard output.
QByteArray runPython(const QString& script, const QByteArray& input = {})
{
    QProcess python;
    // Passing program and arguments separately avoids a shell, so the script's quotes and newlines
    // arrive intact.
    python.start("python3", {"-c", script});
    python.write(input);
    // The script reads its input to the end, so without closing the channel it would wait until
    // the timeout.
    python.closeWriteChannel();
    // On a timeout of 30 seconds or a bad exit code the error text is returned as if it were
    // output, so it shows up in the caller's assertion message.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return "failed: " + python.readAllStandardError();
    return python.readAllStandardOutput();
}

// One value of each kind the format is tested with. "big" is 2 to the 40th, too large for 32 bits,
// and "bytes" states its length of 3 because the data starts with a zero byte.
QVariantMap sample()
{
    return QVariantMap{
        {"name", QString::fromUtf8("Zoë")},
        {"count", qint64(-42)},
        {"big", qint64(1) << 40},
        {"ratio", 0.25},
        {"on", true},
        {"bytes", QByteArray("\x00\x01\xFF", 3)},
        {"when", QDateTime(QDate(2020, 5, 17), QTime(8, 30, 15), QTimeZone::utc())},
        {"list", QVariantList{1, QString("two"), QVariantMap{{"deep", false}}}},
    };
}

// One python run checks both directions: it reads what we wrote, prints what it found, then
// writes a dictionary of its own in hexadecimal on the second line.
TEST(ZLPlistFileWrappersTest, DictionariesRoundTripAndPythonsPlistlibAgrees)
{
    const std::optional<QByteArray> data = plistData(sample());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->contains("<plist version=\"1.0\">"));

    const std::optional<QVariantMap> read = dictionaryWithPlistFileWrapper(*FileWrapper::makeRegularFile(*data));
    ASSERT_TRUE(read);
    QVariantMap expected = sample();
    // Integers come back as 64-bit values, so the list's plain int 1 is expected as qint64.
    expected["list"] = QVariantList{qint64(1), QString("two"), QVariantMap{{"deep", false}}};
    EXPECT_EQ(*read, expected);

    const QList<QByteArray> lines = runPython(
        "import plistlib, sys\n"
        "d = plistlib.loads(sys.stdin.buffer.read())\n"
        "print(d['name'], d['count'], d['big'], d['ratio'], d['on'], d['bytes'].hex(), d['when'].isoformat(), d['list'])\n"
        "print(plistlib.dumps({'a': [1, 2.5, 'x'], 'b': {'c': True}}).hex())",
        *data).trimmed().split('\n');
    // The XML spans several lines; printed in hexadecimal it takes one, so a good run splits into
    // exactly two.
    ASSERT_EQ(lines.size(), 2) << lines.value(0).toStdString();
    EXPECT_EQ(QString::fromUtf8(lines[0]),
              QString::fromUtf8("Zoë -42 1099511627776 0.25 True 0001ff 2020-05-17T08:30:15 [1, 'two', {'deep': False}]"));

    const QByteArray pythonXml = QByteArray::fromHex(lines[1]);
    const std::optional<QVariantMap> fromPython = dictionaryWithPlistFileWrapper(*FileWrapper::makeRegularFile(pythonXml));
    ASSERT_TRUE(fromPython) << pythonXml.toStdString();
    // Integer, real and boolean must keep their types when the XML comes from another writer.
    EXPECT_EQ(*fromPython, (QVariantMap{{"a", QVariantList{qint64(1), 2.5, QString("x")}}, {"b", QVariantMap{{"c", true}}}}));
}

TEST(ZLPlistFileWrappersTest, WhatIsNotADictionaryGivesNothing)
{
    // The 300 arrays are properly closed, so it is the depth of nesting alone that makes the
    // reader refuse the last case.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<array>";
    for (int i = 0; i < 300; ++i)
        deep += "</array>";
    const QByteArray cases[] = {
        "",
        "garbage",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>" + deep + "</dict></plist>",
    };
    for (const QByteArray& contents : cases)
        EXPECT_EQ(dictionaryWithPlistFileWrapper(*FileWrapper::makeRegularFile(contents)), std::nullopt)
            << contents.left(80).toStdString();
    // A directory wrapper is not a regular file and has no contents to parse.
    EXPECT_EQ(dictionaryWithPlistFileWrapper(*FileWrapper::makeDirectory()), std::nullopt);

    // One value that cannot be written makes the whole dictionary fail; it is not left out
    // quietly.
    EXPECT_EQ(plistData(QVariantMap{{"nan", std::numeric_limits<double>::quiet_NaN()}}), std::nullopt);
    EXPECT_EQ(plistData(QVariantMap{{"point", QPointF(1, 2)}}), std::nullopt);
    EXPECT_EQ(plistData(QVariantMap{{"none", QVariant()}}), std::nullopt);
}

} // namespace
