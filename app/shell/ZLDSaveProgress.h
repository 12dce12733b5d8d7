#pragma once
// Runs a document's package write on a thread of its own while the main thread keeps painting
// its windows. User input waits until the save has ended (nothing can be edited while the tree
// is written), so does a termination signal, and a save that takes longer than a second shows
// a progress panel counting the files written.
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
