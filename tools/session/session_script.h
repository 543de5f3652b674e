// Session scripts: a whole game played from a text file of timed inputs,
// one step a line. The format (also printed by `rodeoflip run --help`):
//
//   # a comment; blank lines are skipped
//   wait-scene level_01 [TIMEOUT]  wait until that scene is the active one
//                                  (at most TIMEOUT game seconds, default 30)
//   wait 2.5                       let 2.5 game seconds pass
//   wait-for Accept [TIMEOUT]      wait until that control is shown and takes a
//                                  tap (at most TIMEOUT seconds, default 30)
//   tap StartButton                press and release the control of that object
//                                  name where it shows on screen
//   press 270 480                  put the finger down at a screen point
//   release                        lift it
//   hold 1.2 [at 270 480]          hold 1.2 game seconds (at the last point)
//   holds 0.4:1.9 2.4:3.9 ...      hold over these windows of game seconds after
//                                  the last tap (its frame is 0), as sim takes them
//   focus lost | focus back        the game loses or gets back the focus
//   clock 2026-12-31T23:59:00      the local date and time now; it runs on
//                                  with the game's unscaled clock
//   picture shot.png               draw the next frame offscreen into a PNG
//   expect CollectedCoins 215      the store key holds that value now (an
//                                  int, float or text key alike), else an error
//   quit                           the game quits; the session ends
//
// Screen points are pixels from the top-left corner of a 540 x 960 screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/local_clock.h"

namespace rf {

struct SessionStep {
    enum class Kind { WaitScene, Wait, WaitFor, Tap, Press, Release, Hold, FocusLost, FocusBack, Clock, Picture, Holds, Expect, Quit };
    Kind kind = Kind::Wait;
    int line = 0;               // 1-based line of the script
    std::string name;           // the scene, the control, the picture's file, or the store key
    std::string value;          // expect: the value the key must hold
    double seconds = 0;         // wait, hold, or the wait-scene timeout
    bool hasPoint = false;
    glm::vec2 point{270, 480};  // pixels from the top-left
    LocalDateTime moment;       // clock
    std::vector<std::pair<double, double>> windows;  // holds: seconds after the last tap
};

struct SessionScript {
    std::string file;  // named in every error
    std::vector<SessionStep> steps;
};

// Reads a script. False with "FILE:LINE: why" in `error` on the first bad line.
bool ParseSessionScript(std::string_view text, const std::string& file, SessionScript& out, std::string* error);

// The format, as the command's help shows it.
const char* SessionScriptFormat();

}  // namespace rf
