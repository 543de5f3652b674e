// A real level's steady frames allocate nothing on the heap, headless and
// drawn: level_01 is played with the bot's gold holds and every frame of the
// flight after the level's first second is counted (operator new is replaced
// in this binary). The level is played once before, as a player's first try:
// what is made once per process (a sprite painted when first shown, the
// first frames of the task pool) is made then, and the try after allocates
// nothing at all. On failure the call stacks of the first allocations are
// printed. Bullet's own allocator is counted apart and only reported: its
// pools grow to the most a flight needs in the process's first attempt.
#include <gtest/gtest.h>

#include <cstdio>

#include "bench/alloc_counter.h"
#include "bench/level_frames.h"

namespace rf::bench {
namespace {

TEST(SteadyFrameAllocations, ALevelPlayedAgainHeadlessAndDrawnAllocatesNothingAfterItsFirstSecond) {
    struct Case {
        const char* name;
        FrameDrawing drawing;
    };
    for (const Case c : {Case{"headless", FrameDrawing::Headless}, Case{"drawn offscreen", FrameDrawing::Offscreen}}) {
        SCOPED_TRACE(c.name);
        LevelFramePlay play;
        play.holds = Level01Holds();
        play.drawing = c.drawing;
        const LevelFrameAllocations first = CountLevelFrameAllocations(play);
        ASSERT_EQ(first.error, "");
        std::printf("%s, the first try: %.3f allocations a frame, %lld at most\n", c.name, first.mean(), first.largest);
        play.trace = true;
        const LevelFrameAllocations counted = CountLevelFrameAllocations(play);
        ASSERT_EQ(counted.error, "");
        EXPECT_TRUE(counted.finished) << "the attempt should end within its frames";
        EXPECT_GT(counted.perFrame.size(), 60u);
        EXPECT_EQ(counted.total, 0) << counted.mean() << " allocations a frame; the largest frame (" << counted.largestFrame
                                    << " after the load) made " << counted.largest;
        std::printf("%s: %lld of Bullet's own allocations in %zu frames\n", c.name, counted.bulletTotal,
                    counted.perFrame.size());
        if (counted.total != 0) PrintTracedAllocations(stderr);
    }
}

}  // namespace
}  // namespace rf::bench
