#pragma once
// How the process's memory allocator keeps memory it was given back.

namespace platform {

// Keeps up to 256 MiB of freed memory at the top of the heap, and serves blocks up to 32 MiB from
// the heap, instead of giving them back to the system at once. Large documents copy and free their
// layer trees again and again (the preview taken after each change copies every layer): with the
// allocator's defaults every copy paid a page fault per 4 KiB and a sweep of the freed blocks
// again. The allowance holds per heap arena, so the threads share two arenas (not eight per
// core): what the process keeps stays within the 256 MiB and one worker heap of at most 64 MiB,
// besides freed blocks between live ones, which releaseFreedMemory() gives back. Call once at the
// start of main(), before other threads run.
void keepFreedMemoryForReuse();

// Gives the freed memory of every arena back to the system now, and runs the releases of the
// allocators registered below. Takes a few milliseconds per hundred megabytes freed; call it off
// the main thread.
void releaseFreedMemory();

// Registers `release`, which gives back what another allocator keeps for reuse, to run with
// every releaseFreedMemory(). It must be safe to call on any thread.
void alsoReleaseWithFreedMemory(void (*release)());

// Releases freed memory once, on a worker, a moment after the first call of a burst of calls: for
// the end of large work, once what it used is freed (an export ended, a document closed).
void releaseFreedMemorySoon();

} // namespace platform
