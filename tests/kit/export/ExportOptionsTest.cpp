/*
 * Pins the values an export request starts from and what it reports about itself, without running
 * an export. The first test reads freshly constructed option records; the second wraps such
 * records, some of them altered, in ExportOptions and compares kind, event name and event details
 * with a table. The cases share no state, so their order is free.
 */
#include "kit/export/ExportOptions.h"
#include "platform/av/AssetExportSession.h"

#include <QPointF>
#include <gtest/gtest.h>

TEST(ExportOptions, DefaultsOfEveryRecord)
{
    EXPECT_EQ(VideoExportOptions().exportQualityPreset, platform::kAssetExportPresetHighestQuality);
    EXPECT_EQ(GIFExportOptions().fps, 12);
    EXPECT_FALSE(GIFExportOptions().maximumSize.has_value());
    EXPECT_EQ(ImageSequenceExportOptions().fps, 24);
    EXPECT_EQ(ImageSequenceExportOptions().imageFormat, ImageSequenceExportOptions::ImageFormat::png);
    const CodeExportOptions code;
    EXPECT_EQ(code.platform, CodeExportOptions::Platform::iOS);
    EXPECT_EQ(code.language, CodeExportOptions::Language::swift);
    EXPECT_TRUE(code.clipsToBounds);
    EXPECT_EQ(code.imageExportOption, CodeExportOptions::Image::Option::assetsCatalog);
    EXPECT_FALSE(WebExportOptions().htmlOptions.tapURL.has_value());
    EXPECT_FALSE(HTMLExportOptions().tapURL.has_value());
    // The hashes are compared as plain numbers, so a change in what hashValue gives for these
    // enumerators fails here.
    EXPECT_EQ(hashValue(CodeExportOptions::Image::Option::cleanedDirectory), 3u);
    EXPECT_EQ(hashValue(CodeExportOptions::Platform::macOS), 1u);
    EXPECT_EQ(hashValue(CodeExportOptions::Language::swift), 0u);
}

TEST(ExportOptions, KindsEventNamesAndDetails)
{
    // Both values differ from the defaults (12 fps, no maximum), so details built from a default
    // record would not match 8 and 320 by 200.
    GIFExportOptions sizedGif;
    sizedGif.fps = 8;
    sizedGif.maximumSize = QSizeF(320, 200);
    ImageSequenceExportOptions jpegSequence;
    jpegSequence.imageFormat = ImageSequenceExportOptions::ImageFormat::jpeg;
    // Of these two changes only the platform is expected in the details; clipsToBounds must not
    // appear there.
    CodeExportOptions macCode;
    macCode.platform = CodeExportOptions::Platform::macOS;
    macCode.clipsToBounds = false;
    // The tap address is set, yet the details are expected to be an empty map.
    HTMLExportOptions tapped;
    tapped.tapURL = QStringLiteral("https://example.com");

    const struct {
        ExportOptions options;
        ExportOptions::Kind kind;
        const char* eventName;
        // No value means the kind gives no details at all, which differs from an empty map: html
        // and web expect the map, playground and image expect nothing.
        std::optional<QVariantMap> details;
    } cases[] = {
        {ExportOptions::video(), ExportOptions::Kind::video, "export video",
         QVariantMap{{"quality", platform::kAssetExportPresetHighestQuality}}},
        {ExportOptions::gif(), ExportOptions::Kind::gif, "export gif",
         QVariantMap{{"fps", qint64(12)}, {"maxSize", QPointF(0, 0)}}},
        {ExportOptions::gif(sizedGif), ExportOptions::Kind::gif, "export gif",
         QVariantMap{{"fps", qint64(8)}, {"maxSize", QSizeF(320, 200)}}},
        {ExportOptions::imageSequence(jpegSequence), ExportOptions::Kind::imageSequence, "export image sequence",
         QVariantMap{{"fps", qint64(24)}}},
        {ExportOptions::code(macCode), ExportOptions::Kind::code, "export Xcode",
         QVariantMap{{"platform", QVariant::fromValue(CodeExportOptions::Platform::macOS)}}},
        {ExportOptions::html(tapped), ExportOptions::Kind::html, "export HTML", QVariantMap()},
        {ExportOptions::web(), ExportOptions::Kind::web, "export Web", QVariantMap()},
        {ExportOptions::playground(), ExportOptions::Kind::playground, "export Playgrounds", std::nullopt},
        {ExportOptions::image(), ExportOptions::Kind::image, "export image", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.eventName);
        EXPECT_EQ(entry.options.kind(), entry.kind);
        EXPECT_EQ(entry.options.eventName(), QString::fromLatin1(entry.eventName));
        // Must be an ASSERT: both optionals are dereferenced below, and a mismatch ends the whole
        // test, leaving later cases unchecked.
        ASSERT_EQ(entry.options.eventDetails().has_value(), entry.details.has_value());
        if (entry.details) {
            EXPECT_EQ(*entry.options.eventDetails(), *entry.details);
        }
    }
}
