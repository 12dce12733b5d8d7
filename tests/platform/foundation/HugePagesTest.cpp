// Pages cleared ahead: single pages come from the reserve while it holds one, larger mappings
// never do, and what the reserve holds goes back with the freed memory.
#include "platform/foundation/AllocatorTuning.h"
#include "platform/foundation/HugePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

TEST(HugePages, SinglePagesComeFromTheReserveUntilItIsEmpty)
{
    using namespace platform;
    releaseReservedHugePages();
    reserveHugePages(3);
    EXPECT_EQ(reservedHugePageCount(), 3u);
    reserveHugePages(2);
    EXPECT_EQ(reservedHugePageCount(), 3u) << "a reserve holding enough takes no more";

    // Two pages at once are mapped anew; each single page is taken from the reserve.
    void* pair = mapHugePages(2 * kHugePageSize);
    EXPECT_EQ(reservedHugePageCount(), 3u);
    std::vector<void*> singles;
    for (int i = 0; i < 4; ++i) {
        singles.push_back(mapHugePages(kHugePageSize));
        EXPECT_EQ(reservedHugePageCount(), std::size_t(std::max(0, 2 - i)));
    }
    for (void* page : singles) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(page) % kHugePageSize, 0u);
        // Cleared, and writable throughout.
        const auto* bytes = static_cast<const unsigned char*>(page);
        EXPECT_TRUE(std::all_of(bytes, bytes + kHugePageSize, [](unsigned char b) { return b == 0; }));
        static_cast<char*>(page)[kHugePageSize - 1] = 1;
    }
    for (void* page : singles)
        unmapHugePages(page, kHugePageSize);
    unmapHugePages(pair, 2 * kHugePageSize);

    reserveHugePages(2);
    releaseFreedMemory();
    EXPECT_EQ(reservedHugePageCount(), 0u);
}
