#pragma once
// Points in the frame writers of a PNG-sequence export where tests can hold them, so that the
// order of a cancel and the writers' work can be set by the test instead of left to timing.
// Empty hooks (the default) cost one check.
#include <QString>
#include <functional>

struct FrameWriterHooks {
    // Called on a writer thread before a frame file is written, with the file's path.
    std::function<void(const QString& path)> beforeWrite;
    // Called on the job's thread when an export that did not complete begins to wait for its
    // writers to stop.
    std::function<void()> stopping;

    // Installs `hooks` for the process (none: pass an empty FrameWriterHooks).
    static void install(FrameWriterHooks hooks);
};
