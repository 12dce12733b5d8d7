#include "kit/utilities/ZLBlockPool.h"

#include "platform/foundation/AllocatorTuning.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/HugePages.h"

#include <QCoreApplication>
#include <QTimer>

#include <sanitizer/asan_interface.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The head of each chunk; the blocks follow it. A free block holds the next free block of its
// chunk in its first bytes.
struct ZLBlockPool::Chunk {
    ZLBlockPool* pool = nullptr;
    Chunk* previous = nullptr; // in the pool's list of chunks with a free block
    Chunk* next = nullptr;
    bool listed = false;
    void* freeBlocks = nullptr;
    char* untouched = nullptr; // the blocks from here on were never handed out
    std::size_t live = 0;
};

namespace {

constexpr std::size_t kChunkHeadSize = 64;

// The spare chunks of all pools, and all their chunks: the bound of the spares holds for the
// process, not for each pool.
std::atomic<std::size_t> g_spareChunksOfAllPools{0};
std::atomic<std::size_t> g_chunksOfAllPools{0};
std::atomic<bool> g_prepareChunksAhead{false};
// The spares a burst took are prepared again once the main thread has gone this long without
// any pool taking a chunk: a burst's steps (a command, then the preview's copy of what it made, in
// turns of the event loop) follow one another much closer than that.
constexpr int kPauseAfterBurstMs = 100;
std::atomic<bool> g_pauseAwaited{false};      // the main thread waits for a pause in taking chunks
std::atomic<bool> g_chunkTakenSinceLook{false}; // a chunk was taken since it last looked
// A pool prepares its next chunks once it holds this many: one ahead, and one more for every
// eight it holds, up to eight ahead, so that a pool filled fast (a copy of every layer) still
// finds them ready.
constexpr std::size_t kChunksBeforePreparing = 2;
constexpr std::size_t kChunksPerPreparedChunk = 8;
constexpr std::size_t kMostPreparedChunks = 8;
static_assert(kChunkHeadSize % ZLBlockPool::blockAlignment == 0);

void* nextFreeBlock(void* block)
{
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(void*));
    void* next = *static_cast<void**>(block);
    ASAN_POISON_MEMORY_REGION(block, sizeof(void*));
    return next;
}

} // namespace

// Every pool alive, for the release of their spares.
struct ZLBlockPool::Registry {
    std::mutex mutex;
    std::vector<ZLBlockPool*> pools;

    static Registry& shared()
    {
        static Registry* const registry = [] {
            auto* made = new Registry(); // never destroyed: pools outlive static destruction
            platform::alsoReleaseWithFreedMemory(+[] { ZLBlockPool::releaseSpareChunksOfAllPools(); });
            return made;
        }();
        return *registry;
    }
};

// The pools waiting for a prepared chunk, served one chunk at a time, in turn, by one thread
// beside the thread that fills a pool. It runs at normal priority: at the lowest, a busy processor
// starved it for seconds while it held the allocator's locks that the window's thread waits for,
// and a process killed then could not end until it got the processor again.
struct ZLBlockPool::Preparations {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<ZLBlockPool*> waiting;
    bool preparing = false; // the thread is preparing a chunk now
    bool started = false;

    static Preparations& shared()
    {
        static Preparations* const preparations = new Preparations(); // never destroyed, like the pools
        return *preparations;
    }
    // False when no thread could be started for it.
    bool request(ZLBlockPool* pool)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!started) {
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error&) {
                return false;
            }
            started = true;
        }
        waiting.push_back(pool);
        wake.notify_one();
        return true;
    }
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !waiting.empty(); });
            ZLBlockPool* const pool = waiting.front();
            waiting.pop_front();
            preparing = true;
            lock.unlock();
            const bool more = prepareChunkFor(pool);
            lock.lock();
            preparing = false;
            if (more)
                waiting.push_back(pool);
            if (waiting.empty())
                ended.notify_all();
        }
    }
};

ZLBlockPool::ZLBlockPool(std::size_t blockSize)
    : m_blockSize((std::max(blockSize, sizeof(void*)) + blockAlignment - 1) / blockAlignment * blockAlignment)
{
    static_assert(sizeof(Chunk) <= kChunkHeadSize);
    Registry& registry = Registry::shared();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.pools.push_back(this);
}

ZLBlockPool::~ZLBlockPool()
{
    {
        Registry& registry = Registry::shared();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        std::erase(registry.pools, this);
    }
    while (m_available) {
        Chunk* chunk = m_available;
        unlist(chunk);
        freeChunk(chunk);
    }
    releaseSpareChunks(0);
}

void ZLBlockPool::releaseSpareChunks(std::size_t kept)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Nor are more asked for again: what a burst took or a document asked for is past.
    m_sparesAsked = std::min(m_sparesAsked, kept);
    m_chunksTaken = 0;
    while (m_spareCount > kept) {
        Chunk* chunk = std::exchange(m_spares, m_spares->next);
        --m_spareCount;
        g_spareChunksOfAllPools.fetch_sub(1, std::memory_order_relaxed);
        freeChunk(chunk);
    }
}

std::size_t ZLBlockPool::spareChunkCountOfAllPools() { return g_spareChunksOfAllPools.load(std::memory_order_relaxed); }

std::size_t ZLBlockPool::chunkCountOfAllPools() { return g_chunksOfAllPools.load(std::memory_order_relaxed); }

void ZLBlockPool::releaseSpareChunksOfAllPools(std::size_t kept)
{
    Registry& registry = Registry::shared();
    // Held throughout, so that no pool is destroyed meanwhile; a pool's own lock is taken inside.
    const std::lock_guard<std::mutex> lock(registry.mutex);
    for (ZLBlockPool* pool : registry.pools)
        pool->releaseSpareChunks(kept);
}

std::size_t ZLBlockPool::chunkCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_chunkCount;
}

std::size_t ZLBlockPool::spareChunkCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_spareCount;
}

void ZLBlockPool::prepareChunksAhead(bool prepare) { g_prepareChunksAhead.store(prepare, std::memory_order_relaxed); }

void ZLBlockPool::waitForPreparedChunks()
{
    Preparations& preparations = Preparations::shared();
    std::unique_lock<std::mutex> lock(preparations.mutex);
    preparations.ended.wait(lock, [&] { return preparations.waiting.empty() && !preparations.preparing; });
}

char* ZLBlockPool::firstBlock(Chunk* chunk) const noexcept { return reinterpret_cast<char*>(chunk) + kChunkHeadSize; }

bool ZLBlockPool::isFull(const Chunk* chunk) const noexcept
{
    return !chunk->freeBlocks && chunk->untouched + m_blockSize > reinterpret_cast<const char*>(chunk) + chunkSize;
}

ZLBlockPool::Chunk* ZLBlockPool::newChunk()
{
    static_assert(chunkSize == platform::kHugePageSize);
    return chunkIn(platform::mapHugePages(chunkSize));
}

ZLBlockPool::Chunk* ZLBlockPool::chunkIn(void* memory)
{
    auto* chunk = new (memory) Chunk();
    chunk->pool = this;
    chunk->untouched = firstBlock(chunk);
    ASAN_POISON_MEMORY_REGION(chunk->untouched, chunkSize - kChunkHeadSize);
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker looks for references to heap blocks in the pooled objects too.
    __lsan_register_root_region(chunk, chunkSize);
#endif
    ++m_chunkCount;
    g_chunksOfAllPools.fetch_add(1, std::memory_order_relaxed);
    return chunk;
}

void ZLBlockPool::freeChunk(Chunk* chunk) noexcept
{
    ASAN_UNPOISON_MEMORY_REGION(chunk, chunkSize);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(chunk, chunkSize);
#endif
    --chunk->pool->m_chunkCount;
    g_chunksOfAllPools.fetch_sub(1, std::memory_order_relaxed);
    platform::unmapHugePages(chunk, chunkSize);
}

void ZLBlockPool::list(Chunk* chunk) noexcept
{
    chunk->previous = nullptr;
    chunk->next = m_available;
    if (m_available)
        m_available->previous = chunk;
    m_available = chunk;
    chunk->listed = true;
}

void ZLBlockPool::unlist(Chunk* chunk) noexcept
{
    if (chunk->previous)
        chunk->previous->next = chunk->next;
    else
        m_available = chunk->next;
    if (chunk->next)
        chunk->next->previous = chunk->previous;
    chunk->previous = chunk->next = nullptr;
    chunk->listed = false;
}

ZLBlockPool::Chunk* ZLBlockPool::takeChunk()
{
    if (!m_spares)
        return newChunk();
    Chunk* chunk = std::exchange(m_spares, m_spares->next);
    --m_spareCount;
    g_spareChunksOfAllPools.fetch_sub(1, std::memory_order_relaxed);
    if (m_sparesAsked > 0)
        --m_sparesAsked;
    return chunk;
}

std::size_t ZLBlockPool::chunksPreparedAhead() const noexcept
{
    return std::clamp<std::size_t>(m_chunkCount / kChunksPerPreparedChunk, 1, kMostPreparedChunks);
}

bool ZLBlockPool::needsChunkPrepared() const noexcept
{
    if (m_spareCount < m_sparesAsked)
        return true;
    return m_spareCount < chunksPreparedAhead() && m_chunkCount >= kChunksBeforePreparing && g_prepareChunksAhead.load(std::memory_order_relaxed);
}

void ZLBlockPool::prepareRoomFor(std::size_t blocks)
{
    std::size_t needed = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t perChunk = (chunkSize - kChunkHeadSize) / m_blockSize;
        // The room left in the chunks in use counts too; the rest comes in whole chunks.
        std::size_t room = 0;
        for (const Chunk* chunk = m_available; chunk; chunk = chunk->next)
            room += perChunk - chunk->live;
        needed = blocks > room ? (blocks - room + perChunk - 1) / perChunk : 0;
    }
    prepareSpareChunks(needed);
}

void ZLBlockPool::prepareSpareChunks(std::size_t chunks)
{
    bool prepare = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sparesAsked = std::min(chunks, keptSpareChunksFor(0));
        prepare = !m_preparing && needsChunkPrepared();
        m_preparing = m_preparing || prepare;
    }
    if (prepare)
        prepareChunk();
}

void ZLBlockPool::prepareRoomForACopyOfAll()
{
    Registry& registry = Registry::shared();
    // Held throughout, so that no pool is destroyed meanwhile; a pool's own lock is taken inside.
    const std::lock_guard<std::mutex> lock(registry.mutex);
    for (ZLBlockPool* pool : registry.pools) {
        std::size_t inUse = 0;
        {
            const std::lock_guard<std::mutex> poolLock(pool->m_mutex);
            inUse = pool->m_chunkCount - pool->m_spareCount;
        }
        // A pool of a chunk or two makes its next one in a moment when it needs it.
        if (inUse >= kChunksBeforePreparing)
            pool->prepareSpareChunks(inUse);
    }
}

void ZLBlockPool::noteChunkTaken()
{
    g_chunkTakenSinceLook.store(true, std::memory_order_relaxed);
    if (g_pauseAwaited.exchange(true, std::memory_order_acq_rel))
        return;
    if (!QCoreApplication::instance()) { // no event loop to wait on
        g_pauseAwaited.store(false, std::memory_order_release);
        return;
    }
    platform::dispatch::mainAsync(&ZLBlockPool::awaitPauseInTakingChunks);
}

void ZLBlockPool::awaitPauseInTakingChunks()
{
    g_chunkTakenSinceLook.store(false, std::memory_order_relaxed);
    QTimer::singleShot(kPauseAfterBurstMs, [] {
        if (g_chunkTakenSinceLook.load(std::memory_order_relaxed)) {
            awaitPauseInTakingChunks(); // the burst goes on (the preview's copy after a command)
            return;
        }
        // Cleared first: a chunk taken from here on starts another wait.
        g_pauseAwaited.store(false, std::memory_order_release);
        prepareSparesTakenOfAllPools();
    });
}

void ZLBlockPool::prepareSparesTakenOfAllPools()
{
    Registry& registry = Registry::shared();
    // Held throughout, so that no pool is destroyed meanwhile; a pool's own lock is taken inside.
    const std::lock_guard<std::mutex> lock(registry.mutex);
    for (ZLBlockPool* pool : registry.pools)
        pool->prepareSparesTaken();
}

void ZLBlockPool::prepareSparesTaken()
{
    bool prepare = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t taken = std::exchange(m_chunksTaken, 0);
        // Like the chunks prepared ahead, only for a pool past its first chunk.
        if (taken == 0 || m_chunkCount < kChunksBeforePreparing || !g_prepareChunksAhead.load(std::memory_order_relaxed))
            return;
        // As many as taken and those it keeps ahead besides, for a next burst a little larger
        // (the prepared-ahead chunks cannot keep up with one); no more than a copy of all it holds
        // (what a large document's opening took, its passing copies included, it needs no more).
        const std::size_t inUse = m_chunkCount - m_spareCount;
        const std::size_t asked = std::min({taken + chunksPreparedAhead(), inUse, keptSpareChunksFor(0)});
        m_sparesAsked = std::max(m_sparesAsked, asked);
        prepare = !m_preparing && needsChunkPrepared();
        m_preparing = m_preparing || prepare;
    }
    if (prepare)
        prepareChunk();
}

void ZLBlockPool::prepareChunk()
{
    if (!Preparations::shared().request(this)) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_preparing = false; // the pool makes its chunks itself
    }
}

bool ZLBlockPool::prepareChunkFor(ZLBlockPool* pool)
{
    void* memory = nullptr;
    try {
        memory = platform::mapHugePages(chunkSize);
        // The kernel clears the pages here rather than on the thread that fills the chunk (all at
        // the first write where it gives a huge page).
        platform::touchPages(memory, chunkSize);
    } catch (const std::bad_alloc&) {
        memory = nullptr; // the pool makes its chunk itself when it needs one
    }
    // The pool is only looked at through the registry: it may be gone by now.
    Registry& registry = Registry::shared();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    if (std::find(registry.pools.begin(), registry.pools.end(), pool) != registry.pools.end())
        return pool->acceptPreparedChunk(memory);
    if (memory)
        platform::unmapHugePages(memory, chunkSize);
    return false;
}

bool ZLBlockPool::acceptPreparedChunk(void* memory) noexcept
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t sparesBefore = m_spareCount;
    if (memory) {
        Chunk* chunk = chunkIn(memory);
        chunk->next = m_spares;
        m_spares = chunk;
        ++m_spareCount;
        g_spareChunksOfAllPools.fetch_add(1, std::memory_order_relaxed);
        releaseSparesBeyondTheBound();
    }
    // No more once a chunk could not be made or the spares' bound gave it back at once.
    m_preparing = m_spareCount > sparesBefore && needsChunkPrepared();
    return m_preparing;
}

void* ZLBlockPool::allocate()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Chunk* chunk = m_available;
    bool prepare = false;
    bool tookChunk = false;
    if (!chunk) {
        chunk = takeChunk();
        list(chunk);
        if (g_prepareChunksAhead.load(std::memory_order_relaxed)) {
            ++m_chunksTaken;
            tookChunk = m_chunkCount >= kChunksBeforePreparing;
        }
        prepare = !m_preparing && needsChunkPrepared();
        m_preparing = m_preparing || prepare;
    }
    void* block = chunk->freeBlocks;
    if (block) {
        chunk->freeBlocks = nextFreeBlock(block);
    } else {
        block = chunk->untouched;
        chunk->untouched += m_blockSize;
    }
    ++chunk->live;
    if (isFull(chunk))
        unlist(chunk);
    ASAN_UNPOISON_MEMORY_REGION(block, m_blockSize);
    lock.unlock();
    if (prepare)
        prepareChunk();
    if (tookChunk)
        noteChunkTaken();
    return block;
}

void ZLBlockPool::deallocate(void* block) noexcept
{
    if (!block)
        return;
    auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(chunkSize - 1));
    chunk->pool->release(chunk, block);
}

void ZLBlockPool::release(Chunk* chunk, void* block) noexcept
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    *static_cast<void**>(block) = chunk->freeBlocks;
    ASAN_POISON_MEMORY_REGION(block, m_blockSize);
    chunk->freeBlocks = block;
    if (!chunk->listed)
        list(chunk);
    if (--chunk->live > 0)
        return;
    // Empty: kept as a spare, then as many spares given back as the pools of the process keep
    // beyond their bound (this one among them when it is over).
    unlist(chunk);
    chunk->freeBlocks = nullptr;
    chunk->untouched = firstBlock(chunk);
    chunk->next = m_spares;
    m_spares = chunk;
    ++m_spareCount;
    g_spareChunksOfAllPools.fetch_add(1, std::memory_order_relaxed);
    releaseSparesBeyondTheBound();
}

void ZLBlockPool::releaseSparesBeyondTheBound() noexcept
{
    while (m_spares) {
        const std::size_t spares = g_spareChunksOfAllPools.load(std::memory_order_relaxed);
        const std::size_t chunks = g_chunksOfAllPools.load(std::memory_order_relaxed);
        if (spares <= keptSpareChunksFor(chunks > spares ? chunks - spares : 0))
            return;
        Chunk* spare = std::exchange(m_spares, m_spares->next);
        --m_spareCount;
        g_spareChunksOfAllPools.fetch_sub(1, std::memory_order_relaxed);
        freeChunk(spare);
    }
}
