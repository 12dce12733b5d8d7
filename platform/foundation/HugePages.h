#pragma once
// Memory in whole 2 MiB pages that the kernel may back with huge pages: one page fault (and one
// page to clear) per 2 MiB instead of one per 4 KiB. For large buffers that are filled at once,
// such as a frame's working lists of a large layer tree, where small-page faults cost more than
// the work itself.
#include <cstddef>
#include <memory>
#include <new>

namespace platform {

constexpr std::size_t kHugePageSize = std::size_t(2) << 20;

// `size` bytes (a multiple of kHugePageSize) aligned to kHugePageSize. Throws std::bad_alloc.
void* mapHugePages(std::size_t size);
void unmapHugePages(void* start, std::size_t size) noexcept;
// Writes once to each small page of [start, start + size): the kernel clears (or maps) them on the
// calling thread, a worker preparing memory, rather than on the thread that fills them later.
void touchPages(void* start, std::size_t size) noexcept;
// Has the kernel give [start, start + size) its pages on the calling thread without writing to
// them, so that it may run while another thread fills the same memory (whose writes there then
// find their pages ready). Parts no longer mapped are passed over.
void populatePages(const void* start, std::size_t size) noexcept;

// An allocator for containers that grow large: blocks of half a huge page or more are mapped in
// huge pages, smaller ones come from operator new.
template <class T>
class HugePageAllocator {
public:
    using value_type = T;

    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePageSize / 2)
            return std::allocator<T>().allocate(count);
        return static_cast<T*>(mapHugePages(roundedUp(bytes)));
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePageSize / 2)
            std::allocator<T>().deallocate(block, count);
        else
            unmapHugePages(block, roundedUp(bytes));
    }

    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) noexcept { return true; }

private:
    static std::size_t roundedUp(std::size_t bytes) { return (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize; }
};

} // namespace platform
