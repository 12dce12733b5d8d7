#pragma once
// Counts the heap allocations (malloc, operator new) made on the calling thread while one of
// these lives. Only where the sanitizer's allocator reports each allocation (the test build):
// elsewhere counting() is false and a test that needs the count skips.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own entry (g++ ships no header for it): hooks called on each allocation
// and release; answers non-zero when installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace testsupport {

class HeapAllocations {
public:
    HeapAllocations()
    {
        installHook();
        t_count = &m_count;
    }
    ~HeapAllocations() { t_count = nullptr; }
    HeapAllocations(const HeapAllocations&) = delete;
    HeapAllocations& operator=(const HeapAllocations&) = delete;

    // Whether allocations are counted in this build.
    static bool counting()
    {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }
    std::size_t count() const { return m_count; }

private:
    static void installHook()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                          [](const volatile void*, std::size_t) {
                                              if (t_count)
                                                  ++*t_count;
                                          },
                                          [](const volatile void*) {})
            != 0;
        (void)installed;
#endif
    }

    std::size_t m_count = 0;
    static inline thread_local std::size_t* t_count = nullptr;
};

} // namespace testsupport
