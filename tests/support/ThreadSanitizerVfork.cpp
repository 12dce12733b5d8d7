// Linked into the test programs and the session fuzzer; does something only in builds with
// ThreadSanitizer (scripts/tsan). QProcess starts a program by clone() with CLONE_VM | CLONE_VFORK:
// the child runs in the parent's memory, on the starting thread's stack and thread-local storage,
// until it executes the program. The runtime's clone() takes every clone for a fork and does the
// child's half of its fork bookkeeping there, on the starting thread's own state, which the parent's
// half then undoes a second time. From then on that thread is left with its interceptors off (its
// locks unseen, so each access it makes under a lock is reported) or with its own accesses and
// synchronisation ignored. A clone that shares the parent's memory is handed straight to the C
// library here, so the runtime keeps the parent's state, which it is; the dynamic linker finds this
// definition in the program before the runtime's.
#if defined(__SANITIZE_THREAD__)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int __clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) __THROW;

extern "C" __attribute__((visibility("default"))) int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) __THROW
{
    // The C library's clone() reads the three optional arguments whatever the flags; so does this.
    va_list optional;
    va_start(optional, arg);
    pid_t* parentTid = va_arg(optional, pid_t*);
    void* tls = va_arg(optional, void*);
    pid_t* childTid = va_arg(optional, pid_t*);
    va_end(optional);
    if (flags & CLONE_VM)
        return __clone(fn, stack, flags, arg, parentTid, tls, childTid);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto runtimeClone = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return runtimeClone(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif
