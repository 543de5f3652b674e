// Resolution and creation of the persistent data directory.
#include "platform/store/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/core/log.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

// Picks the data directory from the command line, the environment or the user's home, and
// remembers it for the process. Resolve only computes a path; Get calls it when nothing has been
// set and stores the result, so later environment changes have no effect. Ensure creates whatever
// Get returns.
std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// If the path cannot be made absolute, it comes back unchanged rather than failing.
fs::path Absolute(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

fs::path HomeDir() {
    if (auto home = Env("HOME")) return *home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    Log::Warning("Neither HOME nor a home directory for this user is known; saving under " +
                 (ec ? std::string("/tmp") : temp.string()));
    return ec ? fs::path("/tmp") : temp;
}

// The flag is separate from the path, so even an empty path given to Set counts as chosen.
struct Current {
    bool set = false;
    fs::path path;
};

Current& TheCurrent() {
    static Current current;
    return current;
}

}  // namespace

fs::path DataDir::Resolve(std::optional<std::string> cliOverride) {
    // An override is the directory itself, without kFolderName added: "saves" given in /work
    // becomes /work/saves.
    if (cliOverride && !cliOverride->empty()) return Absolute(*cliOverride);
    if (auto fromEnv = Env(kEnvVar)) return Absolute(*fromEnv);
    if (auto xdg = Env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return (fs::path(*xdg) / kFolderName).lexically_normal();
    }
    return (HomeDir() / ".local" / "share" / kFolderName).lexically_normal();
}

void DataDir::Set(fs::path path) {
    Current& current = TheCurrent();
    current.path = std::move(path);
    current.set = true;
}

// The reference is to the shared path, so a later Set changes what its holder sees.
const fs::path& DataDir::Get() {
    Current& current = TheCurrent();
    if (!current.set) Set(Resolve(std::nullopt));
    return current.path;
}

bool DataDir::Ensure() {
    const fs::path& dir = Get();
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Success also requires a directory at the path; is_directory follows links, so a link to a
    // directory passes.
    if (!ec && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        Log::Error("Data directory \"" + dir.string() + "\" cannot be created: " + ec.message());
        return false;
    }
    return true;
}

}  // namespace rf
