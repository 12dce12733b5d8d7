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
    m_blocks.clear();
    m_starts.clear();
    m_firstTimes.clear();
    m_size = 0;
}

ZLKeyframeList::Position ZLKeyframeList::positionOfIndex(int64_t index) const
{
    // The last block that starts at or before the index.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    const int64_t block = int64_t(it - m_starts.begin()) - 1;
    return Position { block, index - m_starts[size_t(block)] };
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
    const size_t inBlock = partitionPoint(block.data(), block.size(), [timeInMS](const Entry& e) { return e.time < timeInMS; });
    return m_starts[b] + int64_t(inBlock);
}

int64_t ZLKeyframeList::upperBound(int32_t timeInMS) const
{
    const size_t blocks = partitionPoint(m_firstTimes.data(), m_firstTimes.size(),
        [timeInMS](int32_t first) { return first <= timeInMS; });
    if (blocks == 0)
        return 0;
    const size_t b = blocks - 1;
    const Block& block = m_blocks[b];
    const size_t inBlock = partitionPoint(block.data(), block.size(), [timeInMS](const Entry& e) { return e.time <= timeInMS; });
    return m_starts[b] + int64_t(inBlock);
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

bool ZLKeyframeList::contains(Position position) const
{
    return position.block >= 0 && size_t(position.block) < m_blocks.size() && position.offset >= 0
        && size_t(position.offset) < m_blocks[size_t(position.block)].size();
}

int64_t ZLKeyframeList::indexOf(Position position) const
{
    return m_starts[size_t(position.block)] + position.offset;
}

void ZLKeyframeList::insert(int64_t index, KeyframePtr keyframe, int32_t timeInMS)
{
    index = std::clamp<int64_t>(index, 0, m_size);
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(MaxBlockSize);
        m_blocks.back().push_back(Entry { timeInMS, std::move(keyframe) });
        m_starts.assign(1, 0);
        m_firstTimes.assign(1, timeInMS);
        m_size = 1;
        return;
    }
    // An index at the very end goes into the last block; any other into the block that holds
    // the entry now at that index.
    const Position position = index == m_size
        ? Position { int64_t(m_blocks.size()) - 1, int64_t(m_blocks.back().size()) }
        : positionOfIndex(index);
    Block& block = m_blocks[size_t(position.block)];
    block.insert(block.begin() + position.offset, Entry { timeInMS, std::move(keyframe) });
    ++m_size;
    if (block.size() > MaxBlockSize) {
        const auto half = int64_t(block.size() / 2);
        Block upper;
        upper.reserve(MaxBlockSize);
        std::move(block.begin() + half, block.end(), std::back_inserter(upper));
        block.erase(block.begin() + half, block.end());
        m_blocks.insert(m_blocks.begin() + position.block + 1, std::move(upper));
        m_starts.insert(m_starts.begin() + position.block + 1, 0);
        m_firstTimes.insert(m_firstTimes.begin() + position.block + 1, 0);
    }
    refreshFrom(size_t(position.block));
}

void ZLKeyframeList::erase(int64_t index)
{
    if (index < 0 || index >= m_size)
        return;
    const Position position = positionOfIndex(index);
    Block& block = m_blocks[size_t(position.block)];
    block.erase(block.begin() + position.offset);
    --m_size;
    if (block.empty()) {
        m_blocks.erase(m_blocks.begin() + position.block);
        m_starts.erase(m_starts.begin() + position.block);
        m_firstTimes.erase(m_firstTimes.begin() + position.block);
    }
    refreshFrom(size_t(position.block));
}

void ZLKeyframeList::updateTime(int64_t index, int32_t timeInMS)
{
    if (index < 0 || index >= m_size)
        return;
    const Position position = positionOfIndex(index);
    m_blocks[size_t(position.block)][size_t(position.offset)].time = timeInMS;
    if (position.offset == 0)
        m_firstTimes[size_t(position.block)] = timeInMS;
}

// Recomputes the first times from `block` and the start indices after it.
void ZLKeyframeList::refreshFrom(size_t block)
{
    for (size_t b = block; b < m_blocks.size(); ++b) {
        m_firstTimes[b] = m_blocks[b].front().time;
        m_starts[b] = b == 0 ? 0 : m_starts[b - 1] + int64_t(m_blocks[b - 1].size());
    }
}

void ZLKeyframeList::assign(const std::vector<KeyframePtr>& keyframes) { assign(std::vector<KeyframePtr>(keyframes)); }

void ZLKeyframeList::assign(std::vector<KeyframePtr>&& keyframes)
{
    clear();
    // Blocks start half full, so early insertions do not split at once. Each holds only what
    // it is given: a project read holds thousands of short timelines, and later insertions
    // grow a block as a vector grows.
    const size_t fill = MaxBlockSize / 2;
    for (size_t start = 0; start < keyframes.size(); start += fill) {
        const size_t end = std::min(keyframes.size(), start + fill);
        Block block;
        block.reserve(end - start);
        for (size_t i = start; i < end; ++i) {
            const int32_t time = keyframes[i]->timeInMS();
            block.push_back(Entry { time, std::move(keyframes[i]) });
        }
        m_starts.push_back(int64_t(start));
        m_firstTimes.push_back(block.front().time);
        m_blocks.push_back(std::move(block));
    }
    m_size = int64_t(keyframes.size());
    keyframes.clear();
}

std::vector<ZLKeyframeList::KeyframePtr> ZLKeyframeList::toVector() const
{
    std::vector<KeyframePtr> result;
    result.reserve(size_t(m_size));
    forEach([&result](const KeyframePtr& keyframe) { result.push_back(keyframe); });
    return result;
}
