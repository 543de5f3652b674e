// `rodeoflip standin`: the publisher's stand-in web service on this machine.
// It runs as an executable of its own, rodeoflip-standin beside the game
// (app/standin/standin_main.cpp), so that the game does not link the HTTP
// server library and the TLS and compression libraries it pulls in; the
// sub-command hands its arguments over to it unchanged.
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace rf::app {

inline constexpr const char* kStandInAbout = "Run the publisher's stand-in web service on 127.0.0.1";
inline constexpr const char* kStandInExecutable = "rodeoflip-standin";

// Adds the sub-command; the returned function runs it when it was given
// (its exit code) and returns -1 otherwise.
std::function<int()> AddStandInCommand(CLI::App& app);

}  // namespace rf::app
