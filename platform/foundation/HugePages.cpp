#include "platform/foundation/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace platform {

void* mapHugePages(std::size_t size)
{
    // Mapped with a huge page to spare, so that a start aligned to a huge page fits; the rest is
    // given back at once.
    void* mapped = mmap(nullptr, size + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + size + kHugePageSize - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmapHugePages(void* start, std::size_t size) noexcept { munmap(start, size); }

void populatePages(const void* start, std::size_t size) noexcept
{
    constexpr std::uintptr_t kSmallPage = 4096;
    const auto first = reinterpret_cast<std::uintptr_t>(start) & ~(kSmallPage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + size;
    // A huge page at a time: a hole (memory given back meanwhile) stops only its own call.
    for (std::uintptr_t from = first; from < end;) {
        const std::uintptr_t to = std::min(end, (from + kHugePageSize) & ~(kHugePageSize - 1));
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        from = to;
    }
}

void touchPages(void* start, std::size_t size) noexcept
{
    constexpr std::size_t kSmallPage = 4096;
    auto* bytes = static_cast<volatile char*>(start);
    for (std::size_t offset = 0; offset < size; offset += kSmallPage)
        bytes[offset] = 0;
}

} // namespace platform
