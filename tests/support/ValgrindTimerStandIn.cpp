// Linked into the programs that run under valgrind. The processor valgrind presents to a program
// claims the RDTSCP instruction even on hosts without it, and then cannot run it; libhwy (which
// libavcodec loads through libjxl) times itself with it as it loads, before main. Its timer
// resolution is asked through the dynamic linker, which finds this definition in the program
// first, so the library loads under valgrind on every host. Nothing here calls it.
#include <cstdint>

namespace hwy::platform {

__attribute__((visibility("default"))) std::uint64_t TimerResolution()
{
    return 1;
}

} // namespace hwy::platform
