/*
 * Checks that captures nest: a line printed from whichever thread goes to the innermost live
 * capture alone, and the outer one collects again once the inner ends.
 */
#include "platform/foundation/Console.h"

#include <gtest/gtest.h>
#include <thread>

using platform::console::Capture;

TEST(Console, CaptureCollectsLinesFromAnyThreadAndNests)
{
    Capture outer;
    platform::console::print("Saving project");
    {
        Capture inner;
        std::thread worker([] { platform::console::print("WARNING: from worker"); });
        worker.join();
        EXPECT_EQ(inner.lines(), QStringList{"WARNING: from worker"});
    }
    platform::console::print("done");
    EXPECT_EQ(outer.lines(), (QStringList{"Saving project", "done"}));
}
