#include "platform/av/KeyPictureIndex.h"

#include "platform/av/MediaError.h"
#include "platform/av/MediaFileInput.h"

#include <QDateTime>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform {

int64_t KeyPicture::time() const { return pts != AV_NOPTS_VALUE ? pts : dts; }

std::optional<KeyPicture> KeyPacketTracker::note(const AVPacket* packet)
{
    std::optional<KeyPicture> key;
    if ((packet->flags & AV_PKT_FLAG_KEY) && (packet->pts != AV_NOPTS_VALUE || packet->dts != AV_NOPTS_VALUE)) {
        // From the packet before, the demuxer is in step when the key's own packet comes, and
        // gives it the times it gives in order.
        const int64_t seekPosition = m_lastPosition >= 0 ? m_lastPosition : packet->pos;
        if (seekPosition >= 0)
            key = KeyPicture{packet->pos, seekPosition, packet->pts, packet->dts, packet->size};
    }
    if (packet->pos >= 0)
        m_lastPosition = packet->pos;
    return key;
}

namespace {

struct IndexRegistry {
    std::mutex mutex;
    std::map<QString, std::weak_ptr<KeyPictureIndex>> indexes;
};

IndexRegistry& registry()
{
    static IndexRegistry* shared = new IndexRegistry; // left to the process's end: scans may outlive statics
    return *shared;
}

// The same path, stream, size and change time: the same file as far as its key pictures go.
QString identity(const QString& path, int stream)
{
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3|%4")
        .arg(info.absoluteFilePath())
        .arg(stream)
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

} // namespace

std::shared_ptr<KeyPictureIndex> KeyPictureIndex::of(const QString& path, int stream, bool keepPacketTimes)
{
    IndexRegistry& shared = registry();
    const QString key = identity(path, stream);
    std::lock_guard lock(shared.mutex);
    if (std::shared_ptr<KeyPictureIndex> known = shared.indexes[key].lock())
        return known;
    for (auto it = shared.indexes.begin(); it != shared.indexes.end();)
        it = it->second.expired() ? shared.indexes.erase(it) : std::next(it);
    std::shared_ptr<KeyPictureIndex> index(new KeyPictureIndex);
    index->m_scanner = std::thread([raw = index.get(), path, stream, keepPacketTimes] { raw->scan(path, stream, keepPacketTimes); });
    shared.indexes[key] = index;
    return index;
}

KeyPictureIndex::~KeyPictureIndex()
{
    m_stopping.store(true);
    if (m_scanner.joinable())
        m_scanner.join();
}

void KeyPictureIndex::scan(const QString& path, int stream, bool keepPacketTimes)
{
    // Background work: the readers and the window go first.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    try {
        // A stop ends the read it comes in: one read may pass a long stretch of other streams'
        // packets, on a slow disk for seconds, and the reader's close waits for the scan.
        OpenMediaInput input = openOwnedMediaStreams(path, path, &m_stopping);
        if (stream >= int(input->nb_streams))
            return;
        // Only the video's packets are wanted: the others are dropped before they are parsed.
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        if (!packet)
            return;
        KeyPacketTracker tracker;
        while (!m_stopping.load() && av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream) {
                std::optional<KeyPicture> key = tracker.note(packet.get());
                std::lock_guard lock(m_mutex);
                if (keepPacketTimes) {
                    if (key)
                        key->ordinal = int64_t(m_stamps.size());
                    m_stamps.push_back(PacketStamp{packet->pts, packet->dts, packet->size});
                }
                if (key) {
                    m_byTime.insert_or_assign(key->time(), *key);
                    m_scannedToTime = std::max(m_scannedToTime, key->time());
                }
            }
            av_packet_unref(packet.get());
        }
        if (!m_stopping.load())
            m_scanFinished.store(true);
    } catch (const MediaError&) {
        // A file the scan cannot read is sought without it, by the readers' own ways.
    }
}

void KeyPictureIndex::add(const KeyPicture& key)
{
    std::lock_guard lock(m_mutex);
    m_byTime.insert_or_assign(key.time(), key);
}

std::optional<KeyPicture> KeyPictureIndex::lastAtOrBefore(int64_t time) const
{
    std::lock_guard lock(m_mutex);
    auto after = m_byTime.upper_bound(time);
    if (after == m_byTime.begin())
        return std::nullopt;
    return std::prev(after)->second;
}

std::optional<KeyPicture> KeyPictureIndex::firstAfter(int64_t time) const
{
    std::lock_guard lock(m_mutex);
    auto after = m_byTime.upper_bound(time);
    if (after == m_byTime.end())
        return std::nullopt;
    return after->second;
}

std::optional<PacketStamp> KeyPictureIndex::packetStamp(int64_t ordinal) const
{
    std::lock_guard lock(m_mutex);
    if (ordinal < 0 || ordinal >= int64_t(m_stamps.size()))
        return std::nullopt;
    return m_stamps[size_t(ordinal)];
}

bool KeyPictureIndex::knowsAllUpTo(int64_t time) const
{
    if (m_scanFinished.load())
        return true;
    std::lock_guard lock(m_mutex);
    return m_scannedToTime > time;
}

size_t KeyPictureIndex::size() const
{
    std::lock_guard lock(m_mutex);
    return m_byTime.size();
}

} // namespace platform
