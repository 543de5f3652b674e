// The sub-commands of the rodeoflip executable.
#pragma once

#include <string>
#include <vector>

namespace rf::app {

struct PlayOptions {
    bool headless = false;
};

struct SimOptions {
    std::string level;
    std::vector<std::string> holds;  // "START:END" in seconds after the start tap
    double maxSeconds = 60;
    bool json = false;
    bool sounds = false;       // list the sounds heard, with their moments
    double afterSeconds = 0;   // play on after the outcome
};

int RunPlay(const PlayOptions& options);
int RunSim(const SimOptions& options);

}  // namespace rf::app
