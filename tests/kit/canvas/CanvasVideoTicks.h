#pragma once
// The display's ticks of a canvas video as the editor gives them: a tick waits at most a frame for
// a picture still being decoded and shows the nearest one held meanwhile, so a test that checks
// the picture of a time ticks until the decoded one is shown.
#include "kit/canvas/ZLCanvasLayer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace testsupport {

inline void tickUntilTheExactPictureShows(ZLCanvasLayer& canvasLayer)
{
    EXPECT_TRUE(pumpEventsUntil(
        [&canvasLayer] {
            canvasLayer.displayLinkTick();
            return canvasLayer.playerLayer()->showsExactPicture();
        },
        120000))
        << "the canvas video's picture was never decoded";
}

} // namespace testsupport
