#pragma once
// The key pictures of a video stream in a file that carries no index of its own (transport and
// program streams): where each one's packet lies in the file and the times the demuxer gives it
// when the file is read in order. Filled by whoever reads the stream's packets, and by a scan of
// the packets (no decoding) on a thread of its own from the file's start, so that a seek can go
// by byte to the key picture before a time. One index per file and stream, shared by its readers;
// safe to use from any thread.
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct AVPacket;

namespace platform {

struct KeyPicture {
    int64_t position = -1;     // where its packet was read (-1: the demuxer could not say)
    int64_t seekPosition = -1; // where a byte seek reaches it: the packet of the stream before it, else its own
    int64_t pts = 0;           // its times as read in order (AV_NOPTS_VALUE when not given)
    int64_t dts = 0;
    int size = 0;              // of its packet: tells it again after a byte seek
    int64_t ordinal = -1;      // its packet's place among the stream's packets, where they are kept
    // Its presentation time, else its decode time (never later than its presentation).
    int64_t time() const;
};

// Follows one stream's packets as they are read in order: makes a KeyPicture of each key packet,
// reached by byte from the last packet of the stream before it that has a position, else from its
// own.
class KeyPacketTracker {
public:
    std::optional<KeyPicture> note(const AVPacket* packet);
    void restart() { m_lastPosition = -1; }

private:
    int64_t m_lastPosition = -1;
};

// The times and size of one packet of the stream as read in order.
struct PacketStamp {
    int64_t pts = 0;
    int64_t dts = 0;
    int size = 0;
};

class KeyPictureIndex {
public:
    // The index of `stream` of the file at `path`, shared while any reader holds it; a new one
    // starts its scan at once. `keepPacketTimes`: the scan also keeps the times of every packet
    // of the stream (a program stream, whose packets read from a byte seek come out with other
    // times than read in order until a stamped one), and only the scan fills the index.
    static std::shared_ptr<KeyPictureIndex> of(const QString& path, int stream, bool keepPacketTimes);
    ~KeyPictureIndex();
    KeyPictureIndex(const KeyPictureIndex&) = delete;
    KeyPictureIndex& operator=(const KeyPictureIndex&) = delete;

    void add(const KeyPicture& key);
    // The last key picture known whose time is at or before `time`, and the first known after it.
    std::optional<KeyPicture> lastAtOrBefore(int64_t time) const;
    std::optional<KeyPicture> firstAfter(int64_t time) const;
    // Whether every key picture up to the first one after `time` is known: the scan has passed
    // that one, or the whole file.
    bool knowsAllUpTo(int64_t time) const;
    bool scanFinished() const { return m_scanFinished.load(); }
    // The times of the stream's packet at `ordinal` as read in order, where the scan kept them.
    std::optional<PacketStamp> packetStamp(int64_t ordinal) const;
    // Key pictures known (for tests).
    size_t size() const;

private:
    KeyPictureIndex() = default;
    void scan(const QString& path, int stream, bool keepPacketTimes);

    mutable std::mutex m_mutex;
    std::map<int64_t, KeyPicture> m_byTime; // by time(): keys rise with their times in these streams
    int64_t m_scannedToTime = INT64_MIN;    // the time of the last key the scan passed
    std::vector<PacketStamp> m_stamps;      // every packet's, in order, where kept
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_scanFinished{false};
    std::thread m_scanner;
};

} // namespace platform
