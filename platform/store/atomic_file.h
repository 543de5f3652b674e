// Whole-file reads and crash-safe whole-file writes for the game's files in
// the data directory (cohorts, variable dumps).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rf {

// Writes `contents` to a temporary file beside `path`, flushes and syncs it,
// then renames it over `path`: readers see the old file or the new one,
// never a mix. On failure the old file is untouched, the temporary file is
// removed and false is returned with the reason in *error; with no `error`
// given, the reason is logged as an error instead.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view contents,
                     std::string* error = nullptr);

// The whole file, or nullopt with the reason in *error (missing file, not a
// regular file, read failure). Never logs: a missing file is often expected.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace rf
