// Level files as the tools read and write them: a level named on the command
// line (a catalogue name or a file), and level files written back in the
// house style.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/level_data.h"

namespace rf {

// A level named on the command line: a file when it looks like one (it has a
// '/' or ends in ".json"), else a catalogue scene name.
std::optional<LevelData> LoadNamedLevel(const std::string& what, std::string* error = nullptr);

// Every field the level file format has, speeds rounded to 1/1000.
nlohmann::ordered_json LevelToJson(const LevelData& level);
// The house layout: one field per line at the top, short arrays and objects
// (positions, a pad, a bounce) kept on one line.
std::string FormatLevelJson(const nlohmann::ordered_json& json);
// Writes the level file (atomically); false with the reason.
bool WriteLevelFile(const LevelData& level, const std::filesystem::path& file, std::string* error = nullptr);
// Puts the launch speeds of `level` (as SolveLevelSpeeds left them) into the
// level file `file`, keeping every other field as written, and rewrites it in
// the house layout. False with the reason.
bool WriteSpeedsIntoFile(const LevelData& level, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace rf
