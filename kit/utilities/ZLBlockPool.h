#pragma once
// Blocks of one size for the objects made by the thousand with the elements of a canvas (live
// layers and their sublayers, timelines). They are carved from 2 MiB chunks that the kernel may
// back with huge pages, so that reading a large canvas takes neither one allocation per object
// nor one page fault per 4 KiB of fresh objects, and the objects of one element lie together.
// A chunk whose blocks are all free again is kept as a spare, so that objects freed and made again
// by the thousand (the selection borders of a Select All after a deselection, the copy of a large
// canvas's layers made anew for its preview) take memory the system need not clear again. The
// spares of all the pools of the process together are bounded by the chunks in use (at least
// minimumKeptSpareChunks): a large document may keep as much again for its next copy, a small one
// keeps little. The spares beyond one per pool go back with the process's freed memory
// (platform::releaseFreedMemory: after a document closes).
//
// Once turned on (prepareChunksAhead, at the start of main()), a pool that grows past its first
// chunk has its next chunks mapped and their pages touched on a worker while the current one fills
// (one ahead, more for a large pool):
// a batch that makes objects by the thousand (a duplicate or paste of a whole canvas) then finds
// cleared memory ready instead of waiting on the main thread while the kernel clears it. Such a
// prepared chunk is one of the pool's spares, within their bound. A burst outruns that worker (a
// chunk is filled faster than one is cleared), so once the main thread has paused in taking chunks
// (a command and the preview's copy after it are over), each pool has as many spares prepared
// again as it took since, and those it keeps ahead, though no more than it has chunks in use and
// within the same bound: the next burst of that size (a Paste after a Duplicate, a Redo, the
// preview's copy of the new layers) finds them all ready.
//
// Thread-safe: a block may be freed on any thread. ZLPoolAllocator<T> gives std::allocate_shared
// single objects from the process-wide pool of their size; arrays and large objects come from
// operator new.
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

class ZLBlockPool {
public:
    static constexpr std::size_t chunkSize = std::size_t(2) << 20;
    static constexpr std::size_t blockAlignment = 16;
    // Objects larger than this come from operator new.
    static constexpr std::size_t largestBlock = chunkSize / 16;
    // Empty chunks that all the pools of the process together may keep however few are in use
    // (128 MiB); beyond it they keep no more spares than chunks in use.
    static constexpr std::size_t minimumKeptSpareChunks = 64;

    // A pool of blocks of `blockSize` bytes (rounded up to the alignment).
    explicit ZLBlockPool(std::size_t blockSize);
    // Gives back every chunk; the blocks must all have been freed.
    ~ZLBlockPool();
    ZLBlockPool(const ZLBlockPool&) = delete;
    ZLBlockPool& operator=(const ZLBlockPool&) = delete;

    std::size_t blockSize() const { return m_blockSize; }
    // A block of blockSize() bytes, aligned to blockAlignment. Throws std::bad_alloc.
    void* allocate();
    // Returns a block of any pool to the pool that gave it.
    static void deallocate(void* block) noexcept;
    // The chunks held, the spares included.
    std::size_t chunkCount() const;
    // The empty chunks held for the next allocations.
    std::size_t spareChunkCount() const;
    // Gives back the spare chunks of this pool beyond `kept`, and forgets the spares asked beyond it.
    void releaseSpareChunks(std::size_t kept = 1);
    // releaseSpareChunks(kept) of every pool; safe on any thread.
    static void releaseSpareChunksOfAllPools(std::size_t kept = 1);
    // The spare chunks of all pools together.
    static std::size_t spareChunkCountOfAllPools();
    // The chunks of all pools together, the spares included.
    static std::size_t chunkCountOfAllPools();
    // Whether pools that grow have their next chunk prepared on a worker, and the chunks a burst
    // took prepared again after it (off at first).
    static void prepareChunksAhead(bool prepare);
    // Waits until every chunk being prepared has reached its pool (or was dropped with it).
    static void waitForPreparedChunks();
    // Has empty chunks for `blocks` more blocks prepared on the worker as spares (within the
    // spares' bound), for a burst of objects expected later (a first Select All of a large canvas),
    // so that the burst finds cleared memory instead of waiting on the kernel. Returns at once.
    void prepareRoomFor(std::size_t blocks);
    // The same in every pool that fills chunks of its own, for as many blocks again as it holds:
    // a copy of everything (a duplicate or a paste of a whole large canvas) then finds cleared
    // memory for its elements and their layers. Within the spares' bound (as much again as in use).
    static void prepareRoomForACopyOfAll();
    // How many spare chunks all pools together may keep while `chunksInUse` hold live blocks.
    static std::size_t keptSpareChunksFor(std::size_t chunksInUse)
    {
        return chunksInUse > minimumKeptSpareChunks ? chunksInUse : minimumKeptSpareChunks;
    }

    // The pool of blocks of `Size` bytes shared by the whole process; never destroyed, so that
    // objects freed during the program's exit still find it.
    template <std::size_t Size>
    static ZLBlockPool& shared()
    {
        static ZLBlockPool* const pool = new ZLBlockPool(Size);
        return *pool;
    }

private:
    struct Chunk;
    struct Registry;
    struct Preparations;
    Chunk* newChunk();
    Chunk* chunkIn(void* memory);
    // A spare if there is one, else a fresh chunk.
    Chunk* takeChunk();
    // The spares a growing pool keeps prepared ahead (caller holds the lock).
    std::size_t chunksPreparedAhead() const noexcept;
    // Whether the pool should have another chunk prepared (caller holds the lock).
    bool needsChunkPrepared() const noexcept;
    // Has chunks mapped and touched on the preparing thread and handed to this pool as spares, as
    // many as it needs.
    void prepareChunk();
    // prepareRoomFor in whole chunks: `chunks` spares asked for (at most the kept bound).
    void prepareSpareChunks(std::size_t chunks);
    // Has the main thread wait for a pause in the taking of chunks (once for a burst), then
    // prepareSparesTakenOfAllPools.
    static void noteChunkTaken();
    // On the main thread: looks again a moment later, until no chunk was taken meanwhile.
    static void awaitPauseInTakingChunks();
    // Each pool that took chunks since asks for as many spares again.
    static void prepareSparesTakenOfAllPools();
    // Asks for as many spares as the pool took chunks since the last time (keeping a larger ask).
    void prepareSparesTaken();
    // On the preparing thread: one chunk for `pool` if it still exists; answers whether it wants another.
    static bool prepareChunkFor(ZLBlockPool* pool);
    // Takes a prepared chunk (none when it could not be made); answers whether to prepare another.
    bool acceptPreparedChunk(void* memory) noexcept;
    void release(Chunk* chunk, void* block) noexcept;
    // Gives back this pool's spares while the process keeps more than keptSpareChunksFor allows.
    void releaseSparesBeyondTheBound() noexcept;
    void list(Chunk* chunk) noexcept;
    void unlist(Chunk* chunk) noexcept;
    char* firstBlock(Chunk* chunk) const noexcept;
    bool isFull(const Chunk* chunk) const noexcept;
    static void freeChunk(Chunk* chunk) noexcept;

    const std::size_t m_blockSize;
    mutable std::mutex m_mutex;
    Chunk* m_available = nullptr; // chunks with a free block, most recently freed into first
    Chunk* m_spares = nullptr;    // empty chunks kept for the next allocations, linked by `next`
    std::size_t m_spareCount = 0;
    std::size_t m_chunkCount = 0;
    bool m_preparing = false; // a chunk for this pool is being prepared
    std::size_t m_sparesAsked = 0; // spares prepareRoomFor asked for, less those taken since
    std::size_t m_chunksTaken = 0; // chunks taken (spare or fresh) since their spares were asked again
};

// Whether objects of T come from a pool, and the block size of that pool.
template <class T>
inline constexpr bool zlIsPooled = sizeof(T) <= ZLBlockPool::largestBlock && alignof(T) <= ZLBlockPool::blockAlignment;
template <class T>
inline constexpr std::size_t zlPooledSize =
    (sizeof(T) + ZLBlockPool::blockAlignment - 1) / ZLBlockPool::blockAlignment * ZLBlockPool::blockAlignment;

template <class T>
class ZLPoolAllocator {
public:
    using value_type = T;

    ZLPoolAllocator() noexcept = default;
    template <class U>
    ZLPoolAllocator(const ZLPoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (zlIsPooled<T> && count == 1)
            return static_cast<T*>(ZLBlockPool::shared<zlPooledSize<T>>().allocate());
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* object, std::size_t count) noexcept
    {
        if (zlIsPooled<T> && count == 1)
            ZLBlockPool::deallocate(object);
        else
            std::allocator<T>().deallocate(object, count);
    }

    template <class U>
    bool operator==(const ZLPoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

// std::make_shared with the object and its count in one block of the pool of their size.
template <class T, class... Arguments>
std::shared_ptr<T> makePooledShared(Arguments&&... arguments)
{
    return std::allocate_shared<T>(ZLPoolAllocator<T>(), std::forward<Arguments>(arguments)...);
}

// The pool makePooledShared<T> takes its blocks from: each block holds the object and its count.
template <class T>
ZLBlockPool& poolOfPooledShared()
{
#if defined(__GLIBCXX__)
    using Block = std::_Sp_counted_ptr_inplace<T, ZLPoolAllocator<T>, __gnu_cxx::__default_lock_policy>;
#else
    struct Block {
        void* counts[2];
        T object;
    };
#endif
    static_assert(zlIsPooled<Block>);
    return ZLBlockPool::shared<zlPooledSize<Block>>();
}

// The same for a class whose constructors only its own members may call: `construct` places the
// object in the block it is given (`new (block) T(...)`); the count takes a block of its own.
template <class T, class Construct>
std::shared_ptr<T> makePooledSharedWith(Construct&& construct)
{
    static_assert(zlIsPooled<T>);
    void* block = ZLBlockPool::shared<zlPooledSize<T>>().allocate();
    T* object = nullptr;
    try {
        object = std::forward<Construct>(construct)(block);
    } catch (...) {
        ZLBlockPool::deallocate(block);
        throw;
    }
    const auto destroy = [](T* made) {
        made->~T();
        ZLBlockPool::deallocate(made);
    };
    return std::shared_ptr<T>(object, destroy, ZLPoolAllocator<T>());
}
