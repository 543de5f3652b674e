// The persistent data directory: where the store and the game's other files
// (cohorts, variable dumps) live. Chosen once at start-up:
//   --data-dir <path>, else $RODEOFLIP_DATA_DIR, else $XDG_DATA_HOME/rodeoflip,
//   else $HOME/.local/share/rodeoflip.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace rf {

class DataDir {
public:
    static constexpr const char* kEnvVar = "RODEOFLIP_DATA_DIR";
    static constexpr const char* kFolderName = "rodeoflip";

    // Empty values count as not given; an XDG_DATA_HOME that is not an
    // absolute path is ignored. Overrides are made absolute against the
    // current directory.
    static std::filesystem::path Resolve(std::optional<std::string> cliOverride);

    static void Set(std::filesystem::path path);
    // The directory given to Set, or Resolve(std::nullopt) if none was.
    static const std::filesystem::path& Get();
    // Creates Get() and its parents; logs an error and returns false if it
    // cannot (or if a non-directory is in the way).
    static bool Ensure();
};

}  // namespace rf
