/*
 * Checks how the save record inside a package is read: which numbers are accepted, and that an
 * encoded record decodes to the same fields. Both tests go through one helper that puts raw bytes
 * where readRecord looks for them, so hand-written JSON and the output of encodeRecord take the
 * same path. A record with one bad number is refused as a whole, not repaired field by field.
 */
#include "platform/foundation/PackageSiblings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace packagesiblings = platform::packagesiblings;

namespace {

// Builds a throwaway package holding nothing but the record file. The directory is deleted on
// return, after the record has been read into the result.
std::optional<packagesiblings::SaveRecord> readRecordOf(const QByteArray& contents)
{
    QTemporaryDir package;
    QFile file(package.filePath(packagesiblings::recordFileName()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // QFile buffers its writes, so the file is closed before readRecord opens it by path.
    file.close();
    return packagesiblings::readRecord(package.path());
}

} // namespace

// A save record is read like any other record: a number its field cannot hold makes the record
// count as absent (a package without a record), never a value cast out of range.
TEST(PackageSiblingsTest, ARecordWithNumbersItsFieldsCannotHoldCountsAsAbsent)
{
    // A generation of nullopt means the record must count as absent; the 0 beside it is a filler
    // that is never compared. 9223372036854774784 is 2^63 - 1024, the largest double below 2^63,
    // so it fits a qint64 even when the number passes through a double, while 2^63 itself does not
    // fit. For replaces, -1 is the lowest value accepted and also what a record without that field
    // yields.
    const struct {
        const char* name;
        QByteArray contents;
        std::optional<qint64> generation;
        qint64 replaces;
    } cases[] = {
        {"as a save writes it", R"({"package":"P.zaltro","save":"s","generation":7,"replaces":6})", 7, 6},
        {"no replaces", R"({"generation":3})", 3, -1},
        {"the largest generation", R"({"generation":9223372036854774784,"replaces":-1})", 9223372036854774784LL, -1},
        {"a generation of 1e300", R"({"generation":1e300})", std::nullopt, 0},
        {"a generation of 2^63", R"({"generation":9223372036854775808})", std::nullopt, 0},
        {"a negative generation", R"({"generation":-1})", std::nullopt, 0},
        {"a fractional generation", R"({"generation":2.5})", std::nullopt, 0},
        {"a generation as text", R"({"generation":"2"})", std::nullopt, 0},
        {"replaces of 1e300", R"({"generation":2,"replaces":1e300})", std::nullopt, 0},
        {"replaces of -1e300", R"({"generation":2,"replaces":-1e300})", std::nullopt, 0},
        {"replaces below -1", R"({"generation":2,"replaces":-2})", std::nullopt, 0},
        {"replaces as text", R"({"generation":2,"replaces":"1"})", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<packagesiblings::SaveRecord> record = readRecordOf(c.contents);
        // Stops the test on a mismatch, so that below the check for a missing record both
        // optionals are known to hold a value.
        ASSERT_EQ(record.has_value(), c.generation.has_value());
        if (!record)
            continue;
        EXPECT_EQ(record->generation, *c.generation);
        EXPECT_EQ(record->replaces, c.replaces);
    }
}

// What a save writes reads back as it was.
TEST(PackageSiblingsTest, AnEncodedRecordReadsBack)
{
    // Fields of the same type get different values (41 and 40, "abc" and "abb"), so that two
    // fields swapped in writing or reading would show.
    packagesiblings::SaveRecord written;
    written.packageName = QStringLiteral("Doc.zaltro");
    written.saveId = QStringLiteral("abc");
    written.generation = 41;
    written.replaces = 40;
    written.replacesSave = QStringLiteral("abb");
    written.writerRun = packagesiblings::thisProcessRun();
    const std::optional<packagesiblings::SaveRecord> read = readRecordOf(packagesiblings::encodeRecord(written));
    // Must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->packageName, written.packageName);
    EXPECT_EQ(read->saveId, written.saveId);
    EXPECT_EQ(read->generation, written.generation);
    EXPECT_EQ(read->replaces, written.replaces);
    EXPECT_EQ(read->replacesSave, written.replacesSave);
    EXPECT_EQ(read->writerRun, written.writerRun);
}
