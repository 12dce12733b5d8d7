#pragma once
// Runs a document's package write on a thread of its own while the main thread keeps painting
// its windows. Nothing else reaches the documents until the save has ended: user input, window
// closings, timers, calls queued to the main thread and termination signals wait (the tree is
// being written). A save that takes longer than a second shows a panel counting the files
// written; each file written tells the termination watchdog that the save gets on.
#include "platform/foundation/Document.h"

#include <functional>

class ZLDSaveProgress {
public:
    // Makes every document save run through run().
    static void install();
    // Runs `write` on a job thread and waits for it on the main thread's event loop; throws what
    // it threw. Off the main thread, or without an application, runs it at once.
    static void run(const std::function<void(const platform::PackageWriter::ProgressHandler&)>& write);

    static constexpr int progressDelayMs = 1000;
};
