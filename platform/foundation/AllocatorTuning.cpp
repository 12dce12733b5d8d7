#include "platform/foundation/AllocatorTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    constexpr int kKeptAtTop = 256 << 20;
    constexpr int kLargestFromHeap = 32 << 20; // the allocator's own ceiling for this threshold
    mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
#endif
}

} // namespace platform
