#pragma once
// How the process's memory allocator keeps memory it was given back.

namespace platform {

// Keeps up to 256 MiB of freed memory at the top of the heap, and serves blocks up to 32 MiB from
// the heap, instead of giving them back to the system at once. Large documents copy and free their
// layer trees again and again (the preview taken after each change copies every layer): with the
// allocator's defaults every copy paid a page fault per 4 KiB and a sweep of the freed blocks
// again. Call once at the start of main(), before other threads run.
void keepFreedMemoryForReuse();

} // namespace platform
