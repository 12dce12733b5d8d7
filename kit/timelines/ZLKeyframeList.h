#pragma once
// The time-ordered keyframes of a timeline, held in blocks of a few hundred. Inserting anywhere
// moves at most one block's entries; the index where each block starts comes from a Fenwick
// tree over the block sizes, so an insertion or a lookup by index costs O(log n) besides that
// block (a split, every hundred-odd insertions, rebuilds the tree): a timeline of a million
// keyframes written in random order stays fast. Each entry keeps its keyframe's time beside
// it, and each block's first time is kept in one array, so a lookup by time is two binary
// searches over contiguous integers that never touch the keyframes. The owner keeps the stored
// times equal to the keyframes' times (updateTime) and decides the order: it inserts at the
// index a search gave.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZLPropertyKeyframe;

class ZLKeyframeList {
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

    // A keyframe's place: block and offset inside it.
    struct Position {
        int64_t block = -1;
        int64_t offset = 0;
        bool isValid() const { return block >= 0; }
    };

    // Counts the changes of every list of the process (and of what holds the lists, through
    // noteChange): what was worked out from keyframes stays right while the count stays the same.
    static uint64_t changeCount() { return s_changes.load(std::memory_order_acquire); }
    static void noteChange() { s_changes.fetch_add(1, std::memory_order_acq_rel); }

    bool empty() const { return m_size == 0; }
    int64_t size() const { return m_size; }
    void clear();

    const KeyframePtr& at(int64_t index) const { return at(positionOfIndex(index)); }
    const KeyframePtr& at(Position position) const { return entryAt(position).keyframe; }
    int32_t timeAt(Position position) const { return entryAt(position).time; }
    int32_t timeAt(int64_t index) const { return timeAt(positionOfIndex(index)); }
    const KeyframePtr& front() const { return m_blocks.front().front().keyframe; }
    const KeyframePtr& back() const { return m_blocks.back().back().keyframe; }
    int32_t backTime() const { return m_blocks.back().back().time; }

    // First index whose time is >= (>) the time; size() when there is none.
    int64_t lowerBound(int32_t timeInMS) const;
    int64_t upperBound(int32_t timeInMS) const;
    // The last entry with time <= the time; invalid when every entry is later.
    Position lastAtOrBefore(int32_t timeInMS) const;
    Position next(Position position) const;
    bool contains(Position position) const;
    int64_t indexOf(Position position) const;
    Position positionOfIndex(int64_t index) const;

    void insert(int64_t index, KeyframePtr keyframe, int32_t timeInMS);
    void erase(int64_t index);
    // Changes the stored time of the entry at the index (the list is not re-sorted).
    void updateTime(int64_t index, int32_t timeInMS);
    // Replaces the contents, kept in the given order, with the keyframes' current times. The
    // second form takes the keyframes and leaves the vector empty.
    void assign(const std::vector<KeyframePtr>& keyframes);
    void assign(std::vector<KeyframePtr>&& keyframes);
    std::vector<KeyframePtr> toVector() const;

    template <class Function>
    void forEach(Function&& function) const
    {
        for (const auto& block : m_blocks) {
            for (const auto& entry : block)
                function(entry.keyframe);
        }
    }

private:
    static inline std::atomic<uint64_t> s_changes{0};

    struct Entry {
        int32_t time;
        KeyframePtr keyframe;
    };
    using Block = std::vector<Entry>;
    static constexpr size_t MaxBlockSize = 256;

    const Entry& entryAt(Position position) const { return m_blocks[size_t(position.block)][size_t(position.offset)]; }
    // The index of the block's first entry.
    int64_t startOf(size_t block) const;
    void addToBlockSize(size_t block, int64_t delta);
    // Builds the Fenwick tree anew after blocks came or went.
    void rebuildBlockSizes();

    std::vector<Block> m_blocks;        // never holds an empty block
    std::vector<int64_t> m_sizeTree;    // Fenwick tree of the block sizes, 1-based
    std::vector<int32_t> m_firstTimes;  // time of each block's first entry
    int64_t m_size = 0;
};
