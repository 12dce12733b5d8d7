// What an opened package leaves out: parts left out by the thousand counted by reason, with one
// console line per reason.
#include "kit/assets/AssetManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/kit/document/PackageTestSupport.h"
#include "tests/support/ProcessReads.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using packagetest::FixtureCopy;
using packagetest::Hostile;
using packagetest::entryExists;
using packagetest::putHostileEntry;

namespace {

const ZLLeftOutParts::Group* groupWithSummary(const ZLLeftOutParts& parts, const QString& summary)
{
    for (const ZLLeftOutParts::Group& group : parts.groups()) {
        if (group.summary() == summary)
            return &group;
    }
    return nullptr;
}

// An images list of many records whose files are missing and an animation of many keyframes at
// one time.
void putManyPartsThatAreLeftOut(const QString& package, int missingImages, int keyframesAtOneTime)
{
    QStringList records;
    for (int i = 0; i < missingImages; ++i) {
        const QString identifier = QStringLiteral("1A000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        records.append(QStringLiteral("\"%1.png\": {\"identifier\": \"%1\", \"name\": \"image %2\", \"scale\": 1, \"format\": \"png\", "
                                      "\"imageType\": {\"type\": 0}}")
                           .arg(identifier)
                           .arg(i));
    }
    testsupport::writeFile(package + QStringLiteral("/images.json"), ("{" + records.join(QStringLiteral(",\n")) + "}").toUtf8());
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/images")));

    QStringList keyframes;
    for (int i = 0; i < keyframesAtOneTime; ++i) {
        keyframes.append(QStringLiteral("{\"time_in_ms\": 0, \"easing_mode\": \"linear\", \"identifier\": \"B0000000-0000-4000-8000-%1\", "
                                        "\"recorded\": false, \"recorded_start\": false, \"recorded_end\": false, "
                                        "\"value_type\": \"float\", \"float_value\": 0.5}")
                             .arg(i, 12, 10, QLatin1Char('0')));
    }
    const QString animation = QStringLiteral("{\"identifier\": \"A0000000-0000-4000-8000-0000000000A1\", \"name\": \"Fade\", "
                                             "\"keyall_timeline\": null, \"element_timelines\": {\"00000000-0000-4000-8000-000000000003\": "
                                             "{\"opacity\": {\"repeat_behavior\": \"never\", \"property_type\": \"opacity\", \"keyframes\": [%1]}}}}")
                                  .arg(keyframes.join(QStringLiteral(",\n")));
    testsupport::writeFile(package + QStringLiteral("/animations/A0000000-0000-4000-8000-0000000000A1.json"), animation.toUtf8());
}

// Parts left out by the thousand: the console names the first of each reason in its own words
// and then gives one line with the count; the project counts every part by its reason and keeps
// the sentences of the first ones only.
TEST(PackageLeftOutParts, PartsLeftOutForOneReasonGiveOneConsoleLineWithTheirCount)
{
    const int missingImages = int(ZLLeftOutParts::kLinesKeptPerReason) + 200;
    const int keyframes = 2500;
    FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
    putManyPartsThatAreLeftOut(copy.path, missingImages, keyframes);

    const platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    const QStringList lines = console.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("error: Cannot find ")).size(), 1) << lines.size();
    EXPECT_EQ(lines.filter(QStringLiteral("WARNING: dropped a second opacity keyframe at 0 ms")).size(), 1) << lines.size();
    const QString imagesSummary = QStringLiteral("1,200 images are missing from the images folder");
    const QString keyframesSummary = QStringLiteral("2,499 keyframes were left out: their timelines have another keyframe at the same time");
    EXPECT_EQ(lines.filter(QStringLiteral("WARNING: ") + imagesSummary + QStringLiteral(" (the first is named above)")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("WARNING: ") + keyframesSummary + QStringLiteral(" (the first is named above)")).size(), 1);
    EXPECT_LT(lines.size(), 40) << lines.join('\n').toStdString();

    const ZLLeftOutParts& leftOut = project->leftOutAtOpen();
    for (const auto& [summary, count] : {std::pair{imagesSummary, qint64(missingImages)}, std::pair{keyframesSummary, qint64(keyframes - 1)}}) {
        SCOPED_TRACE(summary.toStdString());
        const ZLLeftOutParts::Group* group = groupWithSummary(leftOut, summary);
        ASSERT_TRUE(group) << leftOut.lines().join('\n').toStdString();
        EXPECT_EQ(group->count, count);
        EXPECT_EQ(group->lines.size(), std::min<qint64>(count, ZLLeftOutParts::kLinesKeptPerReason));
    }
    EXPECT_TRUE(leftOut.lines().contains(QStringLiteral("The image file \"1A000000-0000-4000-8000-000000000000.png\": it is missing from the images folder.")));
    EXPECT_TRUE(leftOut.lines().contains(QStringLiteral("A second opacity keyframe at 0 ms.")));
}

} // namespace
