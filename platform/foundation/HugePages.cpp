#include "platform/foundation/HugePages.h"

#include "platform/foundation/AllocatorTuning.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Reserve {
    std::mutex mutex;
    std::vector<void*> pages;
};

Reserve& reserve()
{
    static Reserve* const shared = new Reserve; // never destroyed: pages may be taken during exit
    return *shared;
}

void* mappedHugePages(std::size_t size);

void* takeReservedPage()
{
    Reserve& pages = reserve();
    const std::lock_guard lock(pages.mutex);
    if (pages.pages.empty())
        return nullptr;
    void* page = pages.pages.back();
    pages.pages.pop_back();
    return page;
}

} // namespace

void* mapHugePages(std::size_t size)
{
    if (size == kHugePageSize) {
        if (void* page = takeReservedPage())
            return page;
    }
    return mappedHugePages(size);
}

void reserveHugePages(std::size_t count)
{
    static std::once_flag registered;
    std::call_once(registered, [] { alsoReleaseWithFreedMemory(&releaseReservedHugePages); });
    const std::size_t pageSize = std::size_t(sysconf(_SC_PAGESIZE));
    while (reservedHugePageCount() < count) {
        void* page = mappedHugePages(kHugePageSize);
        // Written once per small page, so that every page is faulted in (and cleared) here
        // whether or not the kernel backs it with a huge page.
        auto* bytes = static_cast<volatile char*>(page);
        for (std::size_t offset = 0; offset < kHugePageSize; offset += pageSize)
            bytes[offset] = 0;
        Reserve& pages = reserve();
        const std::lock_guard lock(pages.mutex);
        pages.pages.push_back(page);
    }
}

std::size_t reservedHugePageCount()
{
    Reserve& pages = reserve();
    const std::lock_guard lock(pages.mutex);
    return pages.pages.size();
}

void releaseReservedHugePages() noexcept
{
    std::vector<void*> released;
    {
        Reserve& pages = reserve();
        const std::lock_guard lock(pages.mutex);
        released.swap(pages.pages);
    }
    for (void* page : released)
        munmap(page, kHugePageSize);
}

namespace {

void* mappedHugePages(std::size_t size)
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

} // namespace

void unmapHugePages(void* start, std::size_t size) noexcept { munmap(start, size); }

} // namespace platform
