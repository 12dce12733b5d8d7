#include "fuzz/session/SessionVideos.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace sessionfuzz {
namespace {

// Runs the ffmpeg tool; answers its messages when it fails, or nothing.
QString runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList {"-v", "error", "-nostdin", "-y"} + arguments);
    if (ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0)
        return {};
    const QString said = QString::fromLocal8Bit(ffmpeg.readAll()).trimmed();
    return said.isEmpty() ? ffmpeg.errorString() : said;
}

// The arguments of one generated video: its picture source (testsrc2 makes even sides only; none
// for sound alone), its pixel format, whether it has sound and the shape of its pixels (none for
// square ones).
struct GeneratedVideo {
    const char* name;
    const char* picture;
    const char* pixelFormat;
    bool sound;
    const char* sampleAspect;
};

constexpr GeneratedVideo kGenerated[] = {
    {"phone-1080x1920.mov", "testsrc2=s=1080x1920:r=30:d=0.5", "yuv420p", true, nullptr},
    {"phone-1004x564.mov", "testsrc2=s=1004x564:r=30:d=0.5", "yuv420p", true, nullptr},
    {"screen-854x480.mp4", "testsrc2=s=854x480:r=10:d=1", "yuv420p", false, nullptr},
    {"odd-17x9.mov", "testsrc=s=17x9:r=10:d=1", "yuv444p", false, nullptr},
    {"turned-upright.mov", "testsrc2=s=320x240:r=10:d=1", "yuv420p", true, nullptr},
    // Widescreen DV and DVD footage: 720 x 480 stored, shown 853 x 480 (16:9).
    {"dv-720x480.mov", "testsrc2=s=720x480:r=30:d=0.5", "yuv420p", true, "32/27"},
    // Sound alone, which Choose Video… refuses.
    {"sound-only.m4a", nullptr, nullptr, true, nullptr},
};

} // namespace

SessionVideos::SessionVideos(const QString& samples)
    : m_folder(QDir::tempPath() + QStringLiteral("/zaltro-session-videos-XXXXXX"))
{
    if (!m_folder.isValid())
        m_error = QStringLiteral("no folder for the videos: %1").arg(m_folder.errorString());
    else
        make(samples);
}

void SessionVideos::make(const QString& samples)
{
    if (!QFile::copy(samples + QStringLiteral("/Hello Text.mov"), m_folder.filePath(QStringLiteral("sample-1000x500.mov")))) {
        m_error = QStringLiteral("cannot copy the 1000 x 500 sample video");
        return;
    }
    QStringList arguments {"-f", "lavfi", "-i", "sine=f=440:d=1"};
    for (const GeneratedVideo& video : kGenerated)
        if (video.picture)
            arguments << "-f" << "lavfi" << "-i" << QLatin1String(video.picture);
    int input = 1;
    for (const GeneratedVideo& video : kGenerated) {
        const QString name = QLatin1String(video.name);
        // The turned one is written plain first and given its matrix below.
        const QString output = m_folder.filePath(name == u"turned-upright.mov" ? QStringLiteral("plain.mov") : name);
        if (video.picture)
            arguments << "-map" << QStringLiteral("%1:v").arg(input++);
        if (video.sound)
            arguments << "-map" << "0:a" << "-c:a" << "aac";
        if (video.sampleAspect)
            arguments << "-vf" << QStringLiteral("setsar=%1").arg(QLatin1String(video.sampleAspect));
        if (video.picture)
            arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-crf" << "40" << "-pix_fmt"
                      << QLatin1String(video.pixelFormat);
        arguments << output;
    }
    m_error = runFfmpeg(arguments);
    // A phone held upright records its picture turned, with a display matrix of -90 degrees.
    if (m_error.isEmpty())
        m_error = runFfmpeg({"-i", m_folder.filePath(QStringLiteral("plain.mov")), "-c", "copy", "-metadata:s:v:0", "rotate=-90",
                             m_folder.filePath(QStringLiteral("turned-upright.mov"))});
    QFile::remove(m_folder.filePath(QStringLiteral("plain.mov")));
}

void SessionVideos::copyInto(const QString& folder) const
{
    for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files))
        QFile::copy(m_folder.filePath(name), folder + u'/' + name);
}

} // namespace sessionfuzz
