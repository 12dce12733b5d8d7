#include "platform/foundation/UserDefaults.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

struct StoredListCase {
    const char* name;
    QByteArray storedLine;
    QStringList expected;
};

// The text the settings file holds at launch decides what is read: a list stored in an earlier
// run must come back whole, whatever its length.
class UserDefaultsStoredLists : public ::testing::TestWithParam<StoredListCase> {};

TEST_P(UserDefaultsStoredLists, ReadsWhatAnEarlierRunWrote)
{
    platform::UserDefaults defaults(QStringLiteral("ZaltroListsTest%1").arg(GetParam().name));
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, defaults.suiteName(),
                             defaults.suiteName())
                             .fileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    testsupport::writeFile(file, "[General]\n" + GetParam().storedLine + "\n");
    EXPECT_EQ(defaults.stringListForKey(QStringLiteral("paths")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, UserDefaultsStoredLists,
    ::testing::Values(
        StoredListCase{ "One", "paths=/home/u/T.zaltro", { QStringLiteral("/home/u/T.zaltro") } },
        StoredListCase{ "OneWithComma", "paths=\"/home/u/A, B.zaltro\"",
            { QStringLiteral("/home/u/A, B.zaltro") } },
        StoredListCase{ "Two", "paths=/a/T.zaltro, /b/U.zaltro",
            { QStringLiteral("/a/T.zaltro"), QStringLiteral("/b/U.zaltro") } },
        StoredListCase{ "Empty", "paths=@Invalid()", {} },
        StoredListCase{ "EmptyString", "paths=", {} },
        StoredListCase{ "Number", "paths=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", {} }),
    [](const ::testing::TestParamInfo<StoredListCase>& info) { return std::string(info.param.name); });

// What one run writes, the next reads: the file written for each list length is read again by a
// settings object that never saw the write.
TEST(UserDefaultsLists, EveryLengthSurvivesTheSettingsFile)
{
    for (const QStringList& list : { QStringList {}, QStringList { QStringLiteral("/p/One.zaltro") },
             QStringList { QStringLiteral("/p/One.zaltro"), QStringLiteral("/p/Two.zaltro") } }) {
        platform::UserDefaults writer(QStringLiteral("ZaltroListsRoundTrip%1").arg(list.size()));
        writer.setObjectForKey(list, QStringLiteral("paths"));
        const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, writer.suiteName(),
                                 writer.suiteName())
                                 .fileName();
        const QByteArray written = testsupport::readFile(file);
        platform::UserDefaults reader(QStringLiteral("ZaltroListsRoundTripCopy%1").arg(list.size()));
        const QString copy = QSettings(QSettings::NativeFormat, QSettings::UserScope, reader.suiteName(),
                                 reader.suiteName())
                                 .fileName();
        QDir().mkpath(QFileInfo(copy).absolutePath());
        testsupport::writeFile(copy, written);
        EXPECT_EQ(reader.stringListForKey(QStringLiteral("paths")), list) << written.constData();
    }
}

} // namespace
