/*
 * Checks that a MemoryKeyedArchive gives back what was encoded under each key, and what happens
 * when a value is asked for as another kind. One object is both encoder and decoder, so each test
 * writes first and then reads the same archive. A missing key, a null string and a value that
 * cannot be converted all decode to nullopt.
 */
#include "platform/foundation/KeyedCoding.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using platform::KeyedDecoder;
using platform::KeyedEncoder;
using platform::MemoryKeyedArchive;

namespace {

// Encodes through the interface the way element coders do.
void encodeSample(KeyedEncoder& encoder)
{
    encoder.encodeBool(true, "hidden");
    encoder.encodeInt64(std::numeric_limits<int64_t>::min(), "min");
    encoder.encodeInt64(42, "count");
    encoder.encodeDouble(0.1, "opacity");
    // 1.5 is exact in both float and double, so the decoded double can be compared with ==; 0.1f
    // widened to double would not equal 0.1.
    encoder.encodeFloat(1.5f, "scale");
    encoder.encodeString(QString::fromUtf8("Größe \u2603"), "name");
    encoder.encodeString(QString(), "empty");
    encoder.encodeString(std::nullopt, "mask");
}

TEST(MemoryKeyedArchive, RoundTripsEveryKind)
{
    MemoryKeyedArchive archive;
    encodeSample(archive);
    const KeyedDecoder& decoder = archive;

    EXPECT_EQ(decoder.decodeBool("hidden"), true);
    EXPECT_EQ(decoder.decodeInt64("min"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(decoder.decodeInt64("count"), 42);
    EXPECT_EQ(decoder.decodeDouble("opacity"), 0.1);
    EXPECT_EQ(decoder.decodeDouble("scale"), 1.5);
    EXPECT_EQ(decoder.decodeString("name"), QString::fromUtf8("Größe \u2603"));
    // An optional without a value never equals a QString, so this also proves that an empty string
    // stays apart from a null one.
    EXPECT_EQ(decoder.decodeString("empty"), QString());

    // A null string still takes up its key; since decodeString gives nullopt for "mask" and
    // "absent" alike, only this call tells them apart.
    EXPECT_TRUE(decoder.containsValueForKey("mask"));
    EXPECT_EQ(decoder.decodeString("mask"), std::nullopt);
    EXPECT_FALSE(decoder.containsValueForKey("absent"));
    EXPECT_EQ(decoder.decodeString("absent"), std::nullopt);
    EXPECT_EQ(decoder.decodeDouble("absent"), std::nullopt);
}

TEST(MemoryKeyedArchive, NumbersConvertWhereTheValueAllowsAndOtherKindsDoNot)
{
    MemoryKeyedArchive archive;
    archive.encodeInt64(3, "int");
    archive.encodeBool(true, "bool");
    archive.encodeDouble(-2.75, "double");
    archive.encodeDouble(1e300, "huge");
    archive.encodeDouble(std::nan(""), "nan");
    archive.encodeFloat(0.0f, "zero");
    archive.encodeString(QString("7"), "text");

    EXPECT_EQ(archive.decodeDouble("int"), 3.0);
    EXPECT_EQ(archive.decodeDouble("bool"), 1.0);
    // Conversion cuts towards zero: -2.75 gives -2, where rounding down would give -3.
    EXPECT_EQ(archive.decodeInt64("double"), -2);
    EXPECT_EQ(archive.decodeInt64("bool"), 1);
    // 1e300 lies far beyond the int64 range and NaN has no integer value; casting either would be
    // undefined behaviour, so both must be refused.
    EXPECT_EQ(archive.decodeInt64("huge"), std::nullopt);
    EXPECT_EQ(archive.decodeInt64("nan"), std::nullopt);
    EXPECT_EQ(archive.decodeBool("int"), true);
    EXPECT_EQ(archive.decodeBool("zero"), false);

    // Text is not parsed, even when it reads as a number like "7".
    EXPECT_EQ(archive.decodeInt64("text"), std::nullopt);
    EXPECT_EQ(archive.decodeBool("text"), std::nullopt);
    EXPECT_EQ(archive.decodeDouble("text"), std::nullopt);
    EXPECT_EQ(archive.decodeString("int"), std::nullopt);

    archive.encodeString(QString("again"), "int");   // re-encoding a key replaces it
    EXPECT_EQ(archive.decodeString("int"), "again");
    // The earlier 3 must not remain readable as a number once the key holds text.
    EXPECT_EQ(archive.decodeInt64("int"), std::nullopt);
}

} // namespace
