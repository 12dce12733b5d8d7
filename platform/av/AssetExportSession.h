#pragma once
// Writes an asset (its first video track through an optional video composition, and its sound
// tracks mixed through an optional audio mix) to a movie file, asynchronously. Frames are drawn side
// by side on a pool of threads and encoded in order as they come back; the sound is mixed as it
// goes. The file is written under a temporary name next to the output path and moved there only
// when complete: a cancelled or failed export leaves no file behind (and whatever lay at the output
// path untouched). Partial files left by an export that was killed are removed by the next export
// into the same folder.
#include "platform/av/AudioMix.h"
#include "platform/av/MediaComposition.h"
#include "platform/av/TrackedAsset.h"
#include "platform/av/VideoComposition.h"
#include "platform/foundation/Dispatch.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// The quality presets that sessions accept.
inline const QString kAssetExportPresetHighestQuality = QStringLiteral("HighestQuality");
inline const QString kAssetExportPresetMediumQuality = QStringLiteral("MediumQuality");
inline const QString kAssetExportPresetLowQuality = QStringLiteral("LowQuality");

inline const QString kMetadataKeySpaceCommon = QStringLiteral("comn");
inline const QString kMetadataIdentifierCreationDate = QStringLiteral("quicktime/creationdate");

struct MetadataItem {
    QString keySpace;
    // Empty: an item without an identifier.
    QString identifier;
    QDateTime dateValue;
};

enum class AssetExportFileType { QuickTimeMovie, MPEG4 };

enum class AssetExportStatus { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };

class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
public:
    // Null for a missing asset or a preset this platform does not know.
    static std::shared_ptr<AssetExportSession> create(std::shared_ptr<const TrackedAsset> asset, const QString& preset);

    AssetExportSession(const AssetExportSession&) = delete;
    AssetExportSession& operator=(const AssetExportSession&) = delete;

    std::shared_ptr<const TrackedAsset> asset() const { return m_asset; }
    QString presetName() const { return m_preset; }

    // Set these before exportAsynchronously().
    void setOutputPath(const QString& path) { m_outputPath = path; }
    QString outputPath() const { return m_outputPath; }
    void setOutputFileType(AssetExportFileType type) { m_fileType = type; }
    AssetExportFileType outputFileType() const { return m_fileType; }
    void setVideoComposition(std::optional<VideoComposition> composition) { m_videoComposition = std::move(composition); }
    const std::optional<VideoComposition>& videoComposition() const { return m_videoComposition; }
    void setAudioMix(std::shared_ptr<const AudioMix> mix) { m_audioMix = std::move(mix); }
    std::shared_ptr<const AudioMix> audioMix() const { return m_audioMix; }
    void setMetadata(std::vector<MetadataItem> items) { m_metadata = std::move(items); }
    const std::vector<MetadataItem>& metadata() const { return m_metadata; }
    // None: the whole asset.
    void setTimeRange(std::optional<MediaTimeRange> range) { m_timeRange = range; }
    std::optional<MediaTimeRange> timeRange() const { return m_timeRange; }
    void setShouldOptimizeForNetworkUse(bool optimize) { m_optimizeForNetworkUse = optimize; }
    bool shouldOptimizeForNetworkUse() const { return m_optimizeForNetworkUse; }

    // Starts the export on a pool thread and returns; `completion` runs on that thread once the
    // export has ended (completed, failed or cancelled). A second call does nothing.
    void exportAsynchronously(std::function<void()> completion);
    // Stops a running export (it then ends as cancelled): no frame is begun after it, and the
    // frames being drawn stop between layers; an export not yet started ends as cancelled at
    // once. Callable from any thread.
    void cancelExport();

    // Safe to read from any thread.
    AssetExportStatus status() const { return m_status.load(); }
    // A fraction from 0 to 1.
    float progress() const { return m_progress.load(); }
    // Why a failed export failed; empty otherwise.
    QString errorText() const;

    // The hidden name, beside `outputName`, under which this process writes a movie.
    static QString partialFileName(const QString& outputName);
    // Removes the partial files in `folder` that no running export writes any more (their process
    // has ended, or it is this one and it no longer writes them).
    static void removeStalePartialFiles(const QString& folder);

private:
    AssetExportSession(std::shared_ptr<const TrackedAsset> asset, QString preset);
    void run();
    void writeMovie(const QString& temporaryPath);
    void end(AssetExportStatus status, const QString& error = QString());
    // Whether the export was cancelled, or the work running it asked to stop.
    bool stopped() const;

    std::shared_ptr<const TrackedAsset> m_asset;
    QString m_preset;
    QString m_outputPath;
    AssetExportFileType m_fileType = AssetExportFileType::QuickTimeMovie;
    std::optional<VideoComposition> m_videoComposition;
    std::shared_ptr<const AudioMix> m_audioMix;
    std::vector<MetadataItem> m_metadata;
    std::optional<MediaTimeRange> m_timeRange;
    bool m_optimizeForNetworkUse = false;

    std::function<void()> m_completion;
    std::atomic<AssetExportStatus> m_status{AssetExportStatus::Unknown};
    std::atomic<float> m_progress{0.0f};
    // Requested by a cancel; the frames being drawn stop with it too, between layers.
    dispatch::JobStop m_cancel;
    std::atomic<bool> m_started{false};
    mutable std::mutex m_errorMutex;
    QString m_error;
};

} // namespace platform
