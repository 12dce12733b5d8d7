// The canvas video looks the same in every view of the canvas: the editor, the export sheet's
// preview, the movie and the PNG sequence. Each is compared pixel for pixel with what the ffmpeg
// tool itself makes of the video for that canvas: the picture turned as its display matrix says
// and stretched over the whole canvas. A video whose pixels are not square gives the canvas its
// display shape (its width scaled by the pixel aspect), as players show it.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "media/player/QFAVCompositionPlayerLayer.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/assets/CompositionTestDocument.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/kit/canvas/CanvasVideoTicks.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using compositiontest::CompositionDocument;
using exporttest::PrivateTemporaryFolder;
using exporttest::runExport;

namespace {

// How far apart two pictures are: the mean difference of their colour channels (0 to 255) and
// the share of pixels that have a channel more than 64 apart (edges blur a little differently).
struct Apart {
    double meanChannel = 255.0;
    double farShare = 1.0;
};

Apart apart(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size() || shown.isNull())
        return Apart{};
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    int far = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int channels[] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))};
            sum += channels[0] + channels[1] + channels[2];
            far += *std::max_element(std::begin(channels), std::end(channels)) > 64 ? 1 : 0;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return Apart{sum / (3.0 * pixels), far / pixels};
}

class CanvasVideoPlacementTest : public ::testing::Test {
protected:
    // A 64 x 48 picture in four colours (red, green / blue, white) for a second, stored as it is
    // and stored with a display matrix that turns it a quarter clockwise (ffprobe: rotation=-90);
    // and stored squeezed with pixels of 32:27 (shown 64 x 48, and turned), 8:9 (shown 64 x 48)
    // and 4:3 (48 x 36 shown 64 x 36).
    static void SetUpTestSuite()
    {
        s_directory = new QTemporaryDir;
        s_plain = s_directory->filePath("quarters.mov");
        s_turned = s_directory->filePath("turned.mov");
        s_dv = s_directory->filePath("dv.mov");
        s_dvTurned = s_directory->filePath("dv-turned.mov");
        s_narrow = s_directory->filePath("narrow.mov");
        s_hdv = s_directory->filePath("hdv.mov");
        const auto quarters = [](const char* size, const char* pixelAspect) {
            return QStringLiteral("color=c=red:s=%1:r=10:d=1,drawbox=x=iw/2:y=0:w=iw/2:h=ih/2:color=lime:t=fill,"
                                  "drawbox=x=0:y=ih/2:w=iw/2:h=ih/2:color=blue:t=fill,"
                                  "drawbox=x=iw/2:y=ih/2:w=iw/2:h=ih/2:color=white:t=fill,setsar=%2")
                .arg(QLatin1String(size), QLatin1String(pixelAspect));
        };
        const auto encode = [](const QString& picture, const QString& movie, std::string* log) {
            return testsupport::runFfmpeg({"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-qp", "0"}, movie, log);
        };
        std::string log;
        s_ready = encode(quarters("64x48", "1"), s_plain, &log)
            && testsupport::runFfmpeg({"-i", s_plain, "-c", "copy", "-metadata:s:v:0", "rotate=-90"}, s_turned, &log)
            && encode(quarters("54x48", "32/27"), s_dv, &log)
            && testsupport::runFfmpeg({"-i", s_dv, "-c", "copy", "-metadata:s:v:0", "rotate=-90"}, s_dvTurned, &log)
            && encode(quarters("72x48", "8/9"), s_narrow, &log) && encode(quarters("48x36", "4/3"), s_hdv, &log);
        s_log = log;
    }
    static void TearDownTestSuite()
    {
        delete s_directory;
        s_directory = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_ready) << "ffmpeg could not make the test movies: " << s_log; }

    static QString probe(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("ffprobe"), QStringList{"-v", "error"} + arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The first picture of `movie` as the ffmpeg tool shows it (turned by its display matrix),
    // scaled to `size` when one is given.
    static QImage ffmpegFrame(const QString& movie, const QSize& size = QSize())
    {
        const QString output = s_directory->filePath(platform::newUuidString() + ".png");
        QStringList arguments{"-i", movie, "-frames:v", "1", "-fps_mode", "passthrough"};
        if (size.isValid())
            arguments << "-vf" << QStringLiteral("scale=%1:%2:flags=bilinear").arg(size.width()).arg(size.height());
        std::string log;
        EXPECT_TRUE(testsupport::runFfmpeg(arguments, output, &log)) << log;
        return QImage(output);
    }

    // Names a working copy of the movie as the canvas video and gives the canvas its own size
    // afterwards, as the canvas pane does; without a size, chooses it as Choose Video… does, which
    // sizes the canvas to the video.
    static void chooseVideo(CompositionDocument& document, const QString& movie, const std::optional<QSizeF>& canvasSize)
    {
        const QString identifier = platform::newUuidString() + ".mov";
        const QString path = s_directory->filePath(identifier);
        ASSERT_TRUE(QFile::copy(movie, path));
        document.m_project->videoManager()->addAsset(std::make_shared<Asset>(identifier, path, platform::MediaAsset::open(path)));
        const std::shared_ptr<ZLCanvasElement> canvas = document.m_project->canvas();
        canvas->setBackgroundColor(std::nullopt);
        if (!canvasSize) {
            canvas->chooseVideo(identifier);
            return;
        }
        canvas->setVideoIdentifier(identifier);
        canvas->setSize(*canvasSize);
    }

    static inline QTemporaryDir* s_directory = nullptr;
    static inline QString s_plain;
    static inline QString s_turned;
    static inline QString s_dv;
    static inline QString s_dvTurned;
    static inline QString s_narrow;
    static inline QString s_hdv;
    static inline std::string s_log;
    static inline bool s_ready = false;
};

} // namespace

TEST_F(CanvasVideoPlacementTest, EveryViewShowsTheVideoTurnedAndStretchedOverTheCanvas)
{
    ASSERT_EQ(probe({"-show_entries", "stream_side_data=rotation", "-of", "csv=p=0", s_turned}), QStringLiteral("-90"));
    ASSERT_EQ(probe({"-show_entries", "stream=sample_aspect_ratio", "-of", "csv=p=0", s_dv}), QStringLiteral("32:27"));
    const struct {
        const char* name;
        QString movie;
        QSize canvas;
        bool canvasGivenByVideo; // the canvas left at the size Choose Video… gives it
    } cases[] = {
        {"a video on a canvas of another size", s_plain, QSize(100, 60), false},
        {"a turned video on its own canvas", s_turned, QSize(48, 64), true},
        {"a turned video on a canvas of another size", s_turned, QSize(90, 50), false},
        {"pixels of 32:27 on their own canvas", s_dv, QSize(64, 48), true},
        {"pixels of 32:27 turned, on their own canvas", s_dvTurned, QSize(48, 64), true},
        {"pixels of 8:9 on their own canvas", s_narrow, QSize(64, 48), true},
        {"pixels of 4:3 on their own canvas", s_hdv, QSize(64, 36), true},
        {"pixels of 32:27 on a canvas of another size", s_dv, QSize(90, 50), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = ffmpegFrame(c.movie, c.canvas);
        ASSERT_EQ(expected.size(), c.canvas);
        const auto document = CompositionDocument::make(std::make_shared<platform::ManualHostClock>());
        chooseVideo(*document, c.movie, c.canvasGivenByVideo ? std::nullopt : std::optional<QSizeF>(c.canvas));
        const std::shared_ptr<ZLCanvasElement> canvas = document->m_project->canvas();
        ASSERT_EQ(canvas->size(), QSizeF(c.canvas)) << "the canvas size";
        auto animation = ZLAnimation::create();
        animation->setName(QStringLiteral("Clip"));
        document->m_project->animationsManager()->addAnimation(animation);

        std::vector<std::pair<const char*, QImage>> views;
        // The editor: the canvas layer laid out and drawn as the editor view does, after a tick.
        const std::shared_ptr<ZLCanvasLayer> canvasLayer = canvas->canvasLayer();
        canvasLayer->layoutIfNeeded();
        testsupport::tickUntilTheExactPictureShows(*canvasLayer);
        views.emplace_back("editor", canvasLayer->renderToImage());

        // The export sheet's preview, at the canvas's size.
        const auto composition = std::make_shared<CoreQFAVComposition>(document->m_project);
        const auto preview = QFAVCompositionPlayerLayer::create(std::make_shared<platform::ManualHostClock>());
        preview->setComposition(composition);
        views.emplace_back("preview", preview->renderFrame(c.canvas));

        // The movie and the PNG sequence, made from the composition the preview plays.
        PrivateTemporaryFolder temporary;
        const auto exporter = ZaltroExporter::create(canvas, animation, composition);
        const auto movie = runExport(exporter, ExportOptions::video());
        ASSERT_TRUE(movie.last().isCompleted()) << movie.last().failureReason().toStdString();
        views.emplace_back("movie", ffmpegFrame(movie.last().result().toLocalFile()));
        const auto frames = runExport(exporter, ExportOptions::imageSequence(ImageSequenceExportOptions{10}));
        ASSERT_TRUE(frames.last().isCompleted()) << frames.last().failureReason().toStdString();
        views.emplace_back("png sequence", QImage(QDir(frames.last().result().toLocalFile()).filePath("Clip 1.png")));

        // Each view as ffmpeg shows the video on the canvas, the movie within its codec's loss; the
        // views drawn by our own engine (all but the movie) alike to the pixel but for rounding.
        for (const auto& [view, picture] : views) {
            ASSERT_EQ(picture.size(), c.canvas) << view;
            const Apart distance = apart(picture, expected);
            EXPECT_LE(distance.meanChannel, 5.0) << view;
            EXPECT_LE(distance.farShare, 0.05) << view;
            if (std::string(view) != "movie") {
                EXPECT_LE(apart(picture, views.front().second).meanChannel, 1.0) << view << " against the editor";
            }
        }
        ZaltroExporter::removeResult(movie.last().result());
        ZaltroExporter::removeResult(frames.last().result());
    }
}
