// A real level's steady frames allocate nothing on the heap, headless and
// drawn: level_01 is played with the bot's gold holds and every frame after
// its first second is counted (operator new and Bullet's allocator are
// replaced in this binary). On failure the call stacks of the first
// allocations are printed.
#include <gtest/gtest.h>

#include <cstdio>

#include "bench/alloc_counter.h"
#include "bench/level_frames.h"

namespace rf::bench {
namespace {

TEST(SteadyFrameAllocations, ALevelPlayedHeadlessAndDrawnAllocatesNothingAfterItsFirstSecond) {
    struct Case {
        const char* name;
        FrameDrawing drawing;
    };
    for (const Case c : {Case{"headless", FrameDrawing::Headless}, Case{"drawn offscreen", FrameDrawing::Offscreen}}) {
        SCOPED_TRACE(c.name);
        LevelFramePlay play;
        play.holds = Level01Holds();
        play.drawing = c.drawing;
        play.trace = true;
        const LevelFrameAllocations counted = CountLevelFrameAllocations(play);
        ASSERT_EQ(counted.error, "");
        EXPECT_TRUE(counted.finished) << "the attempt should end within its frames";
        EXPECT_GT(counted.perFrame.size(), 60u);
        EXPECT_EQ(counted.total, 0) << counted.mean() << " allocations a frame; the largest frame (" << counted.largestFrame
                                    << " after the load) made " << counted.largest;
        if (counted.total != 0) PrintTracedAllocations(stderr);
    }
}

}  // namespace
}  // namespace rf::bench
