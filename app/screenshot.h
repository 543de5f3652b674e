// `rodeoflip screenshot`: one frame of a level (or of a named scene) drawn
// offscreen into a PNG.
// The level runs headless on the fixed clock with a throwaway store, so a
// screenshot is the same every time and never touches the player's progress.
#pragma once

#include <string>
#include <vector>

namespace rf::app {

struct ScreenshotOptions {
    std::string level;      // level scene name, e.g. "level_01"
    std::string scene;      // a scene of the build list by name, e.g. "Map" (instead of a level)
    // Store entries written before the scene starts, "KEY=VALUE": an integer
    // value is stored as an int, anything else as a string.
    std::vector<std::string> sets;
    int frame = 30;         // frames run before the picture (the picture is of this frame), >= 1
    std::string out;        // PNG path
    int width = 540;        // pixels
    int height = 960;       // pixels
    int startTapFrame = 0;  // frame at which the start control is pressed; 0 = never
    // Holds of the screen, "START:END" in seconds after the start tap (as `sim --hold`).
    std::vector<std::string> holds;
    int optionsTapFrame = 0;  // frame at which the options gear is pressed; 0 = never
    // The level as a first-time player meets it, with the lesson of the first
    // levels: the store says they are on this level and have never finished
    // the catalogue. Without it the level is built as the level tools build it.
    bool tutorial = false;
    // The local date and time of the picture, "YYYY-MM-DDTHH:MM:SS"; "" = the
    // device's clock. With it the throwaway store holds a visit the day
    // before, so the daily reward's first day is due and its window open.
    std::string now;
    int shopFrame = 0;        // frame at which the shop control is pressed; 0 = never
    int shopPage = 0;         // the shop's page then shown (0 riders, 1 hats, 2 horses)
    std::string shopItem;     // an entry of that page then tapped (previewed), by item name
    std::string ad;           // advert put up over the level: "interstitial", "rewarded", "banner", "consent"
    int adFrame = 150;        // frame at which it goes up (the ads load about 2 s after the start)
};

// 0 when the PNG was written; otherwise prints why on stderr and returns 1.
int RunScreenshot(const ScreenshotOptions& options);

}  // namespace rf::app
