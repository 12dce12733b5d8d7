// The block pool: blocks that do not overlap and keep their bytes, empty chunks kept for reuse up
// to a limit that follows the chunks in use and given back with the process's freed memory, the
// next chunk of a growing pool prepared ahead (and room for a copy of every block, and the chunks
// a burst took, once it is over), blocks freed on other threads, and shared objects made through
// the pool allocator that outlive their owners through weak references.
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/AllocatorTuning.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct PoolCase {
    const char* name;
    std::size_t blockSize;
    std::size_t blocks;
};

// Fills each block with its own byte pattern, frees them in a shuffled order (some in the middle
// of the run, then taken again) and checks the patterns and the chunks held.
TEST(ZLBlockPoolTest, BlocksKeepTheirBytesAndEmptyChunksGoBack)
{
    const std::vector<PoolCase> cases{
        {"tiny blocks, one chunk", 8, 1000},
        {"odd size, several chunks", 200, 30000},
        {"large blocks, many chunks", ZLBlockPool::largestBlock, 100},
    };
    for (const PoolCase& c : cases) {
        ZLBlockPool::releaseSpareChunksOfAllPools(0); // the spares of the process's other pools count too
        ZLBlockPool pool(c.blockSize);
        ASSERT_GE(pool.blockSize(), c.blockSize) << c.name;
        std::vector<unsigned char*> blocks;
        for (std::size_t i = 0; i < c.blocks; ++i) {
            auto* block = static_cast<unsigned char*>(pool.allocate());
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % ZLBlockPool::blockAlignment, 0u) << c.name;
            std::memset(block, int(i % 251), pool.blockSize());
            blocks.push_back(block);
        }
        const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool.blockSize();
        EXPECT_EQ(pool.chunkCount(), (c.blocks + perChunk - 1) / perChunk) << c.name;

        std::vector<std::size_t> order(blocks.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        // Half freed and taken again: the pool hands the freed blocks out before fresh ones.
        const std::size_t half = order.size() / 2;
        for (std::size_t k = 0; k < half; ++k)
            ZLBlockPool::deallocate(blocks[order[k]]);
        const std::size_t chunksBefore = pool.chunkCount();
        for (std::size_t k = 0; k < half; ++k) {
            blocks[order[k]] = static_cast<unsigned char*>(pool.allocate());
            std::memset(blocks[order[k]], int(order[k] % 251), pool.blockSize());
        }
        EXPECT_EQ(pool.chunkCount(), chunksBefore) << c.name << ": freed blocks are reused";

        for (std::size_t k = 0; k < order.size(); ++k) {
            unsigned char* block = blocks[order[k]];
            const auto expected = static_cast<unsigned char>(order[k] % 251);
            ASSERT_TRUE(std::all_of(block, block + pool.blockSize(), [&](unsigned char b) { return b == expected; }))
                << c.name << ": block " << order[k];
            ZLBlockPool::deallocate(block);
        }
        const std::size_t used = (c.blocks + perChunk - 1) / perChunk;
        EXPECT_EQ(pool.chunkCount(), std::min(used, ZLBlockPool::minimumKeptSpareChunks)) << c.name << ": the empty chunks are kept";
        // Made again, the blocks take the kept chunks: no fresh memory.
        for (std::size_t i = 0; i < c.blocks; ++i)
            blocks[i] = static_cast<unsigned char*>(pool.allocate());
        EXPECT_EQ(pool.chunkCount(), used) << c.name;
        for (unsigned char* block : blocks)
            ZLBlockPool::deallocate(block);
        platform::releaseFreedMemory(); // what the process does a moment after a document closes
        EXPECT_EQ(pool.chunkCount(), 1u) << c.name << ": only one spare is left";
        ZLBlockPool::deallocate(pool.allocate());
        EXPECT_EQ(pool.chunkCount(), 1u) << c.name << ": the spare serves again";
    }
}

// The bound of the kept chunks holds for the process: two pools that empty more chunks than it
// together, with nothing else in use, keep no more than it between them.
TEST(ZLBlockPoolTest, NoMoreThanTheKeptNumberOfEmptyChunksStaysInAllPools)
{
    ZLBlockPool::releaseSpareChunksOfAllPools(0);
    ASSERT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), 0u);
    ZLBlockPool first(ZLBlockPool::largestBlock);
    ZLBlockPool second(ZLBlockPool::largestBlock - 16);
    const std::size_t chunksEach = ZLBlockPool::minimumKeptSpareChunks / 2 + 6;
    std::vector<void*> blocks;
    for (ZLBlockPool* pool : {&first, &second}) {
        const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool->blockSize();
        for (std::size_t i = 0; i < chunksEach * perChunk; ++i)
            blocks.push_back(pool->allocate());
        EXPECT_EQ(pool->chunkCount(), chunksEach);
    }
    for (void* block : blocks)
        ZLBlockPool::deallocate(block);
    EXPECT_EQ(first.chunkCount() + second.chunkCount(), ZLBlockPool::minimumKeptSpareChunks);
    EXPECT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), ZLBlockPool::minimumKeptSpareChunks);
    // A pool's spares taken into use again leave room for another pool's.
    const std::size_t firstKept = first.chunkCount();
    std::vector<void*> again;
    for (std::size_t i = 0; i < (ZLBlockPool::chunkSize - 64) / first.blockSize(); ++i)
        again.push_back(first.allocate());
    EXPECT_EQ(first.chunkCount(), firstKept) << "a spare served";
    EXPECT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), ZLBlockPool::minimumKeptSpareChunks - 1);
    for (void* block : again)
        ZLBlockPool::deallocate(block);
    first.releaseSpareChunks(0);
    second.releaseSpareChunks(0);
    EXPECT_EQ(first.chunkCount() + second.chunkCount(), 0u);
    EXPECT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), 0u);
}

// A large document's copy made anew and freed again after each change (the preview of a large
// canvas): while the document is in use the whole copy's chunks are kept, so the next copy takes no
// fresh chunk; as the document's chunks empty, the spares shrink with them, and they go back when
// the document closes.
TEST(ZLBlockPoolTest, SparesFollowTheChunksInUse)
{
    ZLBlockPool::releaseSpareChunksOfAllPools(0);
    ZLBlockPool pool(ZLBlockPool::largestBlock);
    const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool.blockSize();
    const auto allocateChunks = [&](std::size_t chunks) {
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < chunks * perChunk; ++i)
            blocks.push_back(pool.allocate());
        return blocks;
    };
    const auto inUseOfAllPools = [] {
        return ZLBlockPool::chunkCountOfAllPools() - ZLBlockPool::spareChunkCountOfAllPools();
    };
    // More than the spares kept however few chunks are in use.
    const std::size_t documentChunks = ZLBlockPool::minimumKeptSpareChunks + 6;
    std::vector<void*> document = allocateChunks(documentChunks);
    std::vector<void*> copy = allocateChunks(documentChunks);
    const std::size_t withCopy = pool.chunkCount();
    ASSERT_EQ(withCopy, 2 * documentChunks);
    for (int change = 0; change < 3; ++change) {
        for (void* block : std::exchange(copy, {}))
            ZLBlockPool::deallocate(block);
        EXPECT_EQ(pool.chunkCount(), withCopy) << "change " << change << ": the freed copy's chunks are all kept";
        EXPECT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), documentChunks) << "change " << change;
        copy = allocateChunks(documentChunks);
        EXPECT_EQ(pool.chunkCount(), withCopy) << "change " << change << ": the next copy takes no fresh chunk";
        EXPECT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), 0u) << "change " << change;
    }

    for (void* block : std::exchange(copy, {}))
        ZLBlockPool::deallocate(block);
    // The document's chunks empty one by one: never more spares than the bound for what is in use.
    for (std::size_t i = 0; i < document.size(); ++i) {
        ZLBlockPool::deallocate(document[i]);
        if ((i + 1) % perChunk == 0) {
            ASSERT_LE(ZLBlockPool::spareChunkCountOfAllPools(), ZLBlockPool::keptSpareChunksFor(inUseOfAllPools()))
                << "after " << (i + 1) / perChunk << " chunks of the document";
        }
    }
    EXPECT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), ZLBlockPool::keptSpareChunksFor(inUseOfAllPools()));
    EXPECT_LE(pool.chunkCount(), ZLBlockPool::minimumKeptSpareChunks) << "what a small process keeps";
    platform::releaseFreedMemory(); // a moment after the document closes
    EXPECT_EQ(pool.chunkCount(), 1u);
}

// A pool that grows past its first chunk finds its next chunk prepared by a worker: each time it
// takes one, another is made ready, so the thread that fills the pool never maps fresh memory
// itself. A pool that stays in one chunk prepares none, and a pool gone before its chunk is ready
// leaves no spare behind.
TEST(ZLBlockPoolTest, GrowingPoolsFindTheirNextChunkPrepared)
{
    ZLBlockPool::releaseSpareChunksOfAllPools(0);
    ZLBlockPool::prepareChunksAhead(true);
    struct Off {
        ~Off()
        {
            ZLBlockPool::prepareChunksAhead(false);
            ZLBlockPool::waitForPreparedChunks();
        }
    } const off;

    ZLBlockPool pool(ZLBlockPool::largestBlock);
    const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool.blockSize();
    std::vector<void*> blocks;
    const auto fillChunk = [&] {
        for (std::size_t i = 0; i < perChunk; ++i)
            blocks.push_back(pool.allocate());
    };
    fillChunk();
    ZLBlockPool::waitForPreparedChunks();
    EXPECT_EQ(pool.chunkCount(), 1u) << "a pool of one chunk prepares none";
    for (std::size_t filled = 2; filled <= 4; ++filled) {
        fillChunk();
        ZLBlockPool::waitForPreparedChunks();
        EXPECT_EQ(pool.spareChunkCount(), 1u) << filled << " chunks filled: the next one is ready";
        EXPECT_EQ(pool.chunkCount(), filled + 1) << filled << " chunks filled";
    }
    // With no more made ahead, the next chunk the pool takes is the prepared one.
    ZLBlockPool::prepareChunksAhead(false);
    blocks.push_back(pool.allocate());
    EXPECT_EQ(pool.chunkCount(), 5u);
    EXPECT_EQ(pool.spareChunkCount(), 0u);
    // A larger pool, filled faster than one chunk at a time can be cleared, keeps more ready.
    ZLBlockPool::prepareChunksAhead(true);
    while (blocks.size() < 16 * perChunk)
        blocks.push_back(pool.allocate());
    ZLBlockPool::waitForPreparedChunks();
    EXPECT_EQ(pool.spareChunkCount(), 2u) << "sixteen chunks in use";
    ZLBlockPool::prepareChunksAhead(false);
    for (void* block : std::exchange(blocks, {}))
        ZLBlockPool::deallocate(block);
    pool.releaseSpareChunks(0);
    EXPECT_EQ(pool.chunkCount(), 0u);

    ZLBlockPool::prepareChunksAhead(true);
    const std::size_t sparesBefore = ZLBlockPool::spareChunkCountOfAllPools();
    {
        auto gone = std::make_unique<ZLBlockPool>(ZLBlockPool::largestBlock - 16);
        std::vector<void*> made;
        for (std::size_t i = 0; i < 2 * perChunk; ++i)
            made.push_back(gone->allocate());
        for (void* block : made)
            ZLBlockPool::deallocate(block);
        gone.reset(); // most likely before its next chunk is ready
    }
    ZLBlockPool::waitForPreparedChunks();
    EXPECT_EQ(ZLBlockPool::spareChunkCountOfAllPools(), sparesBefore);
}

// Room asked ahead for a burst of blocks: the worker prepares as many spare chunks as the blocks
// need beyond the room left in the chunks in use, the burst then takes only those, and once it
// took them nothing more is prepared for it.
TEST(ZLBlockPoolTest, RoomAskedAheadIsPreparedAndTakenByTheBurst)
{
    ZLBlockPool::releaseSpareChunksOfAllPools(0);
    ZLBlockPool::prepareChunksAhead(false);
    ZLBlockPool pool(ZLBlockPool::largestBlock / 2);
    const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool.blockSize();
    std::vector<void*> blocks;
    blocks.push_back(pool.allocate()); // one chunk in use, nearly empty

    struct Case {
        const char* name;
        std::size_t blocks;
        std::size_t spares; // prepared for them
    };
    const Case cases[] = {
        {"within the chunk in use", perChunk - 1, 0},
        {"one block beyond it", perChunk, 1},
        {"three chunks and a bit beyond it", 4 * perChunk - 1 + 5, 4},
    };
    for (const Case& c : cases) {
        pool.prepareRoomFor(c.blocks);
        ZLBlockPool::waitForPreparedChunks();
        EXPECT_EQ(pool.spareChunkCount(), c.spares) << c.name;
        EXPECT_EQ(pool.chunkCount(), 1 + c.spares) << c.name;
    }
    const std::size_t chunksReady = pool.chunkCount();
    for (std::size_t i = 0; i < 4 * perChunk - 1 + 5; ++i)
        blocks.push_back(pool.allocate());
    ZLBlockPool::waitForPreparedChunks();
    EXPECT_EQ(pool.chunkCount(), chunksReady) << "the burst made no chunk of its own";
    EXPECT_EQ(pool.spareChunkCount(), 0u) << "nothing prepared once the burst took its room";

    for (void* block : blocks)
        ZLBlockPool::deallocate(block);
    pool.releaseSpareChunks(0);
    EXPECT_EQ(pool.chunkCount(), 0u);
}

// A burst of blocks takes chunks faster than the worker prepares them ahead: once the main thread
// has paused in taking chunks, the pool has as many spares prepared again as the burst took
// (whether they came from spares asked ahead or were made fresh), so that the next burst of that
// size takes no chunk of its own. Spares given back (a document closed) are not asked for again.
TEST(ZLBlockPoolTest, SparesTakenByABurstArePreparedAgainAfterIt)
{
    struct Case {
        const char* name;
        std::size_t chunksInUse; // before the burst
        std::size_t burstChunks;
        bool roomAskedFirst; // the burst takes spares asked with prepareRoomFor
        bool givenBack;      // the spares are given back before the next chunk is taken
    };
    const Case cases[] = {
        {"fresh chunks", 2, 6, false, false},
        {"spares asked ahead", 3, 5, true, false},
        {"a pool that grows from one chunk", 1, 4, false, false},
        {"spares given back", 2, 6, false, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ZLBlockPool::releaseSpareChunksOfAllPools(0);
        ZLBlockPool pool(ZLBlockPool::largestBlock - 16 * (i + 1));
        const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool.blockSize();
        std::vector<void*> blocks;
        const auto allocateChunks = [&](std::size_t chunks) {
            for (std::size_t k = 0; k < chunks * perChunk; ++k)
                blocks.push_back(pool.allocate());
        };
        allocateChunks(c.chunksInUse);
        if (c.roomAskedFirst) {
            pool.prepareRoomFor(c.burstChunks * perChunk);
            ZLBlockPool::waitForPreparedChunks();
            ASSERT_EQ(pool.spareChunkCount(), c.burstChunks) << c.name;
        }
        ZLBlockPool::prepareChunksAhead(true);
        allocateChunks(c.burstChunks);
        const bool ready = testsupport::pumpEventsUntil([&] {
            ZLBlockPool::waitForPreparedChunks();
            return pool.spareChunkCount() >= c.burstChunks;
        });
        EXPECT_TRUE(ready) << c.name << ": " << pool.spareChunkCount() << " spares after a burst of " << c.burstChunks;
        ZLBlockPool::prepareChunksAhead(false);
        ZLBlockPool::waitForPreparedChunks();
        if (c.givenBack) {
            ZLBlockPool::releaseSpareChunksOfAllPools(0);
            allocateChunks(1);
            ZLBlockPool::waitForPreparedChunks();
            EXPECT_EQ(pool.spareChunkCount(), 0u) << c.name << ": none prepared again";
        } else {
            // The next burst of the same size, with nothing prepared meanwhile, takes only those.
            const std::size_t chunksReady = pool.chunkCount();
            allocateChunks(c.burstChunks);
            EXPECT_EQ(pool.chunkCount(), chunksReady) << c.name << ": the second burst made no chunk of its own";
        }

        for (void* block : blocks)
            ZLBlockPool::deallocate(block);
        pool.releaseSpareChunks(0);
        EXPECT_EQ(pool.chunkCount(), 0u) << c.name;
    }
}

// Room for a copy of everything: each pool that fills chunks of its own has as many spares
// prepared as it has chunks in use, a copy of all its blocks then takes only those; a pool of a
// single chunk prepares none.
TEST(ZLBlockPoolTest, RoomForACopyOfAllIsAsManyChunksAgain)
{
    ZLBlockPool::releaseSpareChunksOfAllPools(0);
    ZLBlockPool::prepareChunksAhead(false);
    struct Case {
        const char* name;
        std::size_t chunksFilled;
        std::size_t spares; // prepared for the copy
    };
    const Case cases[] = {{"one chunk", 1, 0}, {"two chunks", 2, 2}, {"three chunks", 3, 3}};
    std::vector<std::unique_ptr<ZLBlockPool>> pools;
    std::vector<std::vector<void*>> blocks(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        pools.push_back(std::make_unique<ZLBlockPool>(ZLBlockPool::largestBlock - 16 * (i + 1)));
        const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pools[i]->blockSize();
        while (blocks[i].size() < cases[i].chunksFilled * perChunk)
            blocks[i].push_back(pools[i]->allocate());
    }
    ZLBlockPool::prepareRoomForACopyOfAll();
    ZLBlockPool::waitForPreparedChunks();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(pools[i]->spareChunkCount(), cases[i].spares) << cases[i].name;
        const std::size_t chunksReady = pools[i]->chunkCount();
        for (std::size_t copied = blocks[i].size(), k = 0; k < copied; ++k)
            blocks[i].push_back(pools[i]->allocate());
        if (cases[i].spares > 0) {
            EXPECT_EQ(pools[i]->chunkCount(), chunksReady) << cases[i].name << ": the copy made no chunk of its own";
        }
        for (void* block : blocks[i])
            ZLBlockPool::deallocate(block);
        pools[i]->releaseSpareChunks(0);
        EXPECT_EQ(pools[i]->chunkCount(), 0u) << cases[i].name;
    }
    ZLBlockPool::releaseSpareChunksOfAllPools(0);
}

// The pool named for the objects makePooledShared makes is the one it takes their blocks from.
TEST(ZLBlockPoolTest, ThePoolOfPooledSharedObjectsIsTheOneTheyComeFrom)
{
    struct Odd {
        char bytes[4000 - 8];
    };
    struct Aligned {
        alignas(16) double values[11];
    };
    const auto check = [](auto made, ZLBlockPool& pool, const char* name) {
        pool.releaseSpareChunks(0);
        const std::size_t liveBefore = pool.chunkCount();
        std::vector<decltype(made())> objects;
        const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool.blockSize();
        while (objects.size() < perChunk + 1)
            objects.push_back(made());
        EXPECT_GT(pool.chunkCount(), liveBefore) << name << ": its chunks hold the objects";
    };
    check([] { return makePooledShared<Odd>(); }, poolOfPooledShared<Odd>(), "an odd size");
    check([] { return makePooledShared<Aligned>(); }, poolOfPooledShared<Aligned>(), "an aligned object");
}

TEST(ZLBlockPoolTest, BlocksFreedOnOtherThreadsReturnToTheirPool)
{
    ZLBlockPool pool(48);
    constexpr int kThreads = 4;
    constexpr int kBlocks = 20000;
    std::vector<std::vector<void*>> made(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kBlocks; ++i)
            made[t].push_back(pool.allocate());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &made, t] {
            // Each thread frees another thread's blocks while making and freeing its own.
            for (int i = 0; i < kBlocks; ++i) {
                ZLBlockPool::deallocate(made[(t + 1) % kThreads][std::size_t(i)]);
                ZLBlockPool::deallocate(pool.allocate());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::size_t perChunk = (ZLBlockPool::chunkSize - 64) / pool.blockSize();
    EXPECT_LE(pool.chunkCount(), (kThreads * kBlocks + perChunk - 1) / perChunk + 1) << "every chunk empty, kept";
    pool.releaseSpareChunks();
    EXPECT_EQ(pool.chunkCount(), 1u);
}

struct Tracked : std::enable_shared_from_this<Tracked> {
    explicit Tracked(int& alive, int value)
        : alive(alive)
        , value(value)
    {
        ++alive;
    }
    ~Tracked() { --alive; }
    int& alive;
    int value;
    char payload[100] = {};
};

TEST(ZLBlockPoolTest, PooledSharedObjectsBehaveAsMadeShared)
{
    int alive = 0;
    std::vector<std::shared_ptr<Tracked>> objects;
    for (int i = 0; i < 5000; ++i)
        objects.push_back(makePooledShared<Tracked>(alive, i));
    EXPECT_EQ(alive, 5000);
    EXPECT_EQ(objects[42]->shared_from_this(), objects[42]);
    EXPECT_EQ(objects[42]->value, 42);

    const std::weak_ptr<Tracked> watcher = objects[7];
    objects.clear();
    EXPECT_EQ(alive, 0) << "destroyed with the last owner";
    EXPECT_TRUE(watcher.expired()) << "the count outlives the object while a weak reference holds it";
}

} // namespace
