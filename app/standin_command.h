// `rodeoflip standin`: the publisher's stand-in web service on this machine.
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace rf::app {

// Adds the sub-command; the returned function runs it when it was given
// (its exit code) and returns -1 otherwise.
std::function<int()> AddStandInCommand(CLI::App& app);

}  // namespace rf::app
