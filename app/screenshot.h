// `rodeoflip screenshot`: one frame of a level drawn offscreen into a PNG.
// The level runs headless on the fixed clock with a throwaway store, so a
// screenshot is the same every time and never touches the player's progress.
#pragma once

#include <string>
#include <vector>

namespace rf::app {

struct ScreenshotOptions {
    std::string level;      // level scene name, e.g. "level_01"
    int frame = 30;         // frames run before the picture (the picture is of this frame), >= 1
    std::string out;        // PNG path
    int width = 540;        // pixels
    int height = 960;       // pixels
    int startTapFrame = 0;  // frame at which the start control is pressed; 0 = never
    // Holds of the screen, "START:END" in seconds after the start tap (as `sim --hold`).
    std::vector<std::string> holds;
    int optionsTapFrame = 0;  // frame at which the options gear is pressed; 0 = never
    std::string ad;           // advert put up over the level: "interstitial", "rewarded", "banner", "consent"
    int adFrame = 150;        // frame at which it goes up (the ads load about 2 s after the start)
};

// 0 when the PNG was written; otherwise prints why on stderr and returns 1.
int RunScreenshot(const ScreenshotOptions& options);

}  // namespace rf::app
