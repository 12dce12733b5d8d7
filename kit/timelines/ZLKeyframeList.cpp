/*
 * Keeps time-ordered entries in bounded blocks and finds them by time or by index. Two side
 * structures shadow the blocks: the array of first times picks the block for a time, and the
 * Fenwick tree of sizes converts between an index and a block with an offset. Each edit must leave
 * both in step: a change inside one block adjusts them in place, while a block that appears or
 * vanishes forces a rebuild of the tree. The searches rely on ascending times, which the caller
 * upholds.
 */
#include "kit/timelines/ZLKeyframeList.h"

#include "kit/timelines/ZLPropertyKeyframe.h"

#include <algorithm>

namespace {

// The first element for which `isBefore` is false (isBefore holds for a prefix). Without
// data-dependent branches: a random lookup costs no mispredictions.
template <class T, class IsBefore>
size_t partitionPoint(const T* data, size_t count, IsBefore isBefore)
{
    if (count == 0)
        return 0;
    const T* base = data;
    // The answer stays within base to base + count. With five elements of which the first three
    // pass, base moves to 2 and stays there while count falls through 3, 2 and 1; the last test
    // then adds one to give 3.
    while (count > 1) {
        const size_t half = count / 2;
        base = isBefore(base[half]) ? base + half : base;
        count -= half;
    }
    return size_t(base - data) + (isBefore(*base) ? 1 : 0);
}

} // namespace

void ZLKeyframeList::clear()
{
    noteChange();
    m_blocks.clear();
    m_sizeTree.clear();
    m_firstTimes.clear();
    m_size = 0;
}

// Dropping the lowest set bit walks the nodes that together cover the blocks before this one. For
// block 6 it adds node 6 (blocks 4 and 5) and node 4 (blocks 0 to 3).
int64_t ZLKeyframeList::startOf(size_t block) const
{
    int64_t start = 0;
    for (size_t i = block; i > 0; i &= i - 1)
        start += m_sizeTree[i];
    return start;
}

void ZLKeyframeList::addToBlockSize(size_t block, int64_t delta)
{
    // i & (~i + 1) isolates the lowest set bit; adding it reaches the next node whose range
    // includes the block. With eight blocks, a change to block 4 touches nodes 5, 6 and 8.
    for (size_t i = block + 1; i < m_sizeTree.size(); i += i & (~i + 1))
        m_sizeTree[i] += delta;
}

void ZLKeyframeList::rebuildBlockSizes()
{
    m_sizeTree.assign(m_blocks.size() + 1, 0);
    // One pass is enough: a node's children have smaller numbers, so its sum is complete when it
    // is passed up.
    for (size_t i = 1; i < m_sizeTree.size(); ++i) {
        m_sizeTree[i] += int64_t(m_blocks[i - 1].size());
        const size_t parent = i + (i & (~i + 1));
        if (parent < m_sizeTree.size())
            m_sizeTree[parent] += m_sizeTree[i];
    }
}

ZLKeyframeList::Position ZLKeyframeList::positionOfIndex(int64_t index) const
{
    // Down the Fenwick tree: the last block that starts at or before the index.
    size_t block = 0;
    int64_t start = 0;
    size_t step = 1;
    while (step * 2 < m_sizeTree.size())
        step *= 2;
    // Block sizes 3, 2 and 4 give nodes 3, 5 and 4. For index 6 the step of 2 is taken (5 <= 6)
    // and the step of 1 is not (9 > 6): block 2, offset 1.
    for (; step > 0; step /= 2) {
        const size_t next = block + step;
        if (next < m_sizeTree.size() && start + m_sizeTree[next] <= index) {
            block = next;
            start += m_sizeTree[next];
        }
    }
    // `block` blocks lie wholly before the index; an index past the end stays in the last.
    if (block >= m_blocks.size() && !m_blocks.empty()) {
        block = m_blocks.size() - 1;
        start = startOf(block);
    }
    return Position { int64_t(block), index - start };
}

int64_t ZLKeyframeList::lowerBound(int32_t timeInMS) const
{
    // Only the last block that starts before the time can hold both earlier and later entries.
    const size_t blocks = partitionPoint(m_firstTimes.data(), m_firstTimes.size(),
        [timeInMS](int32_t first) { return first < timeInMS; });
    if (blocks == 0)
        return 0;
    const size_t b = blocks - 1;
    const Block& block = m_blocks[b];
    // If the whole block is earlier, inBlock is its size and the sum is the start of the next
    // block, or size() after the last.
    const size_t inBlock = partitionPoint(block.data(), block.size(), [timeInMS](const Entry& e) { return e.time < timeInMS; });
    return startOf(b) + int64_t(inBlock);
}

// The <= in both searches carries the result past entries that share the time, even across blocks.
// With blocks starting at 0, 100 and 200, time 200 searches the third block here but the second in
// lowerBound.
int64_t ZLKeyframeList::upperBound(int32_t timeInMS) const
{
    const size_t blocks = partitionPoint(m_firstTimes.data(), m_firstTimes.size(),
        [timeInMS](int32_t first) { return first <= timeInMS; });
    if (blocks == 0)
        return 0;
    const size_t b = blocks - 1;
    const Block& block = m_blocks[b];
    const size_t inBlock = partitionPoint(block.data(), block.size(), [timeInMS](const Entry& e) { return e.time <= timeInMS; });
    return startOf(b) + int64_t(inBlock);
}

ZLKeyframeList::Position ZLKeyframeList::lastAtOrBefore(int32_t timeInMS) const
{
    const size_t blocks = partitionPoint(m_firstTimes.data(), m_firstTimes.size(),
        [timeInMS](int32_t first) { return first <= timeInMS; });
    if (blocks == 0)
        return Position {};
    const size_t b = blocks - 1;
    const Block& block = m_blocks[b];
    const size_t inBlock = partitionPoint(block.data(), block.size(), [timeInMS](const Entry& e) { return e.time <= timeInMS; });
    // The block's first entry is at or before the time, so inBlock is at least 1 and the offset
    // cannot be negative.
    return Position { int64_t(b), int64_t(inBlock) - 1 };
}

ZLKeyframeList::Position ZLKeyframeList::next(Position position) const
{
    if (!contains(position))
        return Position {};
    const Block& block = m_blocks[size_t(position.block)];
    if (size_t(position.offset + 1) < block.size())
        return Position { position.block, position.offset + 1 };
    if (size_t(position.block + 1) < m_blocks.size())
        return Position { position.block + 1, 0 };
    return Position {};
}

// Checks the range, not the identity: after an insertion or erasure an old position may pass and
// name a different entry.
bool ZLKeyframeList::contains(Position position) const
{
    return position.block >= 0 && size_t(position.block) < m_blocks.size() && position.offset >= 0
        && size_t(position.offset) < m_blocks[size_t(position.block)].size();
}

int64_t ZLKeyframeList::indexOf(Position position) const
{
    return startOf(size_t(position.block)) + position.offset;
}

void ZLKeyframeList::insert(int64_t index, KeyframePtr keyframe, int32_t timeInMS)
{
    noteChange();
    index = std::clamp<int64_t>(index, 0, m_size);
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(MaxBlockSize);
        m_blocks.back().push_back(Entry { timeInMS, std::move(keyframe) });
        m_firstTimes.assign(1, timeInMS);
        m_size = 1;
        rebuildBlockSizes();
        return;
    }
    // An index at the very end goes into the last block; any other into the block that holds
    // the entry now at that index.
    const Position position = index == m_size
        ? Position { int64_t(m_blocks.size()) - 1, int64_t(m_blocks.back().size()) }
        : positionOfIndex(index);
    const size_t b = size_t(position.block);
    Block& block = m_blocks[b];
    block.insert(block.begin() + position.offset, Entry { timeInMS, std::move(keyframe) });
    ++m_size;
    m_firstTimes[b] = block.front().time;
    if (block.size() <= MaxBlockSize) {
        addToBlockSize(b, 1);
        return;
    }
    // At 257 entries the lower block keeps 128 and the new one gets 129.
    const auto half = int64_t(block.size() / 2);
    Block upper;
    upper.reserve(MaxBlockSize);
    std::move(block.begin() + half, block.end(), std::back_inserter(upper));
    block.erase(block.begin() + half, block.end());
    // Read before upper is moved away. The insertion into m_blocks may also relocate the blocks,
    // so `block` must not be used after it.
    const int32_t upperFirstTime = upper.front().time;
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b + 1), std::move(upper));
    m_firstTimes.insert(m_firstTimes.begin() + std::ptrdiff_t(b + 1), upperFirstTime);
    rebuildBlockSizes();
}

void ZLKeyframeList::erase(int64_t index)
{
    noteChange();
    if (index < 0 || index >= m_size)
        return;
    const Position position = positionOfIndex(index);
    const size_t b = size_t(position.block);
    Block& block = m_blocks[b];
    block.erase(block.begin() + position.offset);
    --m_size;
    if (!block.empty()) {
        m_firstTimes[b] = block.front().time;
        addToBlockSize(b, -1);
        return;
    }
    // An empty block would break back() and leave a first time with no entry behind it. Later
    // blocks shift down by one, so the tree is rebuilt instead of patched.
    m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
    m_firstTimes.erase(m_firstTimes.begin() + std::ptrdiff_t(b));
    rebuildBlockSizes();
}

void ZLKeyframeList::updateTime(int64_t index, int32_t timeInMS)
{
    noteChange();
    if (index < 0 || index >= m_size)
        return;
    const Position position = positionOfIndex(index);
    m_blocks[size_t(position.block)][size_t(position.offset)].time = timeInMS;
    // Searches choose the block from m_firstTimes, so a leading entry's new time must be copied
    // there too.
    if (position.offset == 0)
        m_firstTimes[size_t(position.block)] = timeInMS;
}

void ZLKeyframeList::assign(const std::vector<KeyframePtr>& keyframes) { assign(std::vector<KeyframePtr>(keyframes)); }

void ZLKeyframeList::assign(std::vector<KeyframePtr>&& keyframes)
{
    noteChange();
    clear();
    // Blocks start half full, so early insertions do not split at once. Each holds only what
    // it is given: a project read holds thousands of short timelines, and later insertions
    // grow a block as a vector grows.
    const size_t fill = MaxBlockSize / 2;
    // 300 keyframes become blocks of 128, 128 and 44. The pointers must not be null, as each time
    // is read through them.
    for (size_t start = 0; start < keyframes.size(); start += fill) {
        const size_t end = std::min(keyframes.size(), start + fill);
        Block block;
        block.reserve(end - start);
        for (size_t i = start; i < end; ++i) {
            const int32_t time = keyframes[i]->timeInMS();
            block.push_back(Entry { time, std::move(keyframes[i]) });
        }
        m_firstTimes.push_back(block.front().time);
        m_blocks.push_back(std::move(block));
    }
    m_size = int64_t(keyframes.size());
    keyframes.clear();
    rebuildBlockSizes();
}

std::vector<ZLKeyframeList::KeyframePtr> ZLKeyframeList::toVector() const
{
    std::vector<KeyframePtr> result;
    result.reserve(size_t(m_size));
    forEach([&result](const KeyframePtr& keyframe) { result.push_back(keyframe); });
    return result;
}
