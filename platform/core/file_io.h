// Whole-file reads and crash-safe whole-file writes: the game's files in the
// data directory (cohorts, variable dumps), content files read within a size
// limit, and every file a tool or the screenshot command writes. Here in core
// so that the asset reader and the PNG writer below the store can use them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rf {

// Writes `contents` to a temporary file beside `path`, flushes and syncs it,
// then renames it over `path`: readers see the old file or the new one,
// never a mix. Only a missing path or a regular file is replaced: a path that
// names a directory, device, FIFO, socket or symbolic link is an error. On failure the old file is untouched, the temporary file is
// removed and false is returned with the reason in *error; with no `error`
// given, the reason is logged as an error instead.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view contents,
                     std::string* error = nullptr);

// The whole file, or nullopt with the reason in *error (missing file, not a
// regular file, larger than `maxBytes`, read failure). Never logs: a missing
// file is often expected. A FIFO or device is refused without reading from it.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path, std::string* error = nullptr,
                                        size_t maxBytes = SIZE_MAX);

}  // namespace rf
