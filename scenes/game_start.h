// The game as a player starts it: the data directory is claimed for this
// copy (one game per data directory), the saved progress is opened and the
// first scene is loaded. When another copy plays on the directory, the
// store stays closed and the first scene asks the player instead: quit, or
// play without saving (the store read-only, never written). With
// `readOnly` the choice is made up front.
#pragma once

#include <filesystem>
#include <string>

namespace rf {

class Engine;

struct GameStartOptions {
    bool readOnly = false;  // play without saving if the directory is in use
};

// False with `error` when the game cannot start at all (no catalogue).
bool StartPlayerGame(Engine& engine, const std::filesystem::path& dataDir, const GameStartOptions& options,
                     std::string* error);

// The log line (and the headless commands' message) of a data directory in
// use, naming it and the other copy's process id.
std::string DataDirInUseLine(const std::filesystem::path& dataDir);

// True while the first scene asks the player what to do about a data
// directory in use (the store is closed meanwhile).
bool AskingAboutDataDirInUse();

// The player's answers on that screen.
void PlayWithoutSaving();

}  // namespace rf
