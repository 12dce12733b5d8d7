#include "platform/foundation/HugePages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <vector>

using namespace platform;

namespace {

constexpr std::size_t kSmallPage = 4096;

// How many small pages of [start, start + size) the process has in memory.
std::size_t residentPages(const void* start, std::size_t size)
{
    std::vector<unsigned char> pages((size + kSmallPage - 1) / kSmallPage);
    if (mincore(const_cast<void*>(start), size, pages.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (const unsigned char page : pages)
        resident += page & 1;
    return resident;
}

} // namespace

TEST(HugePages, PopulatedMemoryIsInPlaceWithWhatItHeld)
{
    // Each case: where the range starts in the mapping and how long it is (in small pages, a
    // part of one included), and whether some of the mapping was written before.
    struct Case {
        const char* what;
        std::size_t startByte;
        std::size_t bytes;
        bool written;
    };
    const std::vector<Case> cases = {
        {"a whole huge page, untouched", 0, kHugePageSize, false},
        {"across two huge pages, from the middle of a small page", kHugePageSize - 3 * kSmallPage + 100, 7 * kSmallPage, false},
        {"a range partly written before", 0, 2 * kHugePageSize, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* memory = static_cast<unsigned char*>(mapHugePages(2 * kHugePageSize));
        if (c.written)
            std::memset(memory + kSmallPage, 0xAB, 3 * kSmallPage);
        populatePages(memory + c.startByte, c.bytes);
        const std::size_t first = c.startByte / kSmallPage * kSmallPage;
        const std::size_t end = (c.startByte + c.bytes + kSmallPage - 1) / kSmallPage * kSmallPage;
        EXPECT_EQ(residentPages(memory + first, end - first), (end - first) / kSmallPage);
        if (c.written) {
            for (std::size_t i = kSmallPage; i < 4 * kSmallPage; ++i) {
                ASSERT_EQ(memory[i], 0xAB) << "at " << i;
            }
        }
        EXPECT_EQ(memory[c.startByte], 0) << "memory not written before reads as cleared";
        unmapHugePages(memory, 2 * kHugePageSize);
    }
}

TEST(HugePages, PopulatingPassesOverMemoryGivenBack)
{
    // The middle huge page of three given back meanwhile (a list that grew elsewhere): the pages
    // on either side are still given, and nothing fails.
    auto* memory = static_cast<unsigned char*>(mapHugePages(3 * kHugePageSize));
    munmap(memory + kHugePageSize, kHugePageSize);
    populatePages(memory, 3 * kHugePageSize);
    EXPECT_EQ(residentPages(memory, kHugePageSize), kHugePageSize / kSmallPage);
    EXPECT_EQ(residentPages(memory + 2 * kHugePageSize, kHugePageSize), kHugePageSize / kSmallPage);
    munmap(memory, kHugePageSize);
    munmap(memory + 2 * kHugePageSize, kHugePageSize);
}
