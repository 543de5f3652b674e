// DataDir: where the persistent data directory is, in order of precedence,
// and creating it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/data_dir.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullopt, unsets) an environment variable for one scope and
// puts back what was there before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before the change, because a later setenv or
        // unsetenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            // Unset and empty are different cases: nullopt ends here, while an empty string goes
            // through setenv and leaves the variable defined with no text.
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object. String literals and
    // DataDir::kEnvVar do.
    const char* name_;
    // Stays nullopt when the variable did not exist, so the destructor removes it again instead of
    // leaving it empty.
    std::optional<std::string> old_;
};

// One row of inputs and the path they must give. In the optional fields nullopt means not given at
// all, and "" means given but empty.
struct ResolveCase {
    const char* name;
    std::optional<std::string> cli;
    std::optional<std::string> dataDirEnv;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    fs::path expected;
};

TEST(DataDirTest, ResolvesInOrderOfPrecedence) {
    // Expected paths for relative input depend on where the test runs: from /work, "saves" must
    // give /work/saves. Paths compare element by element, so "./env/saves" matches only once its
    // "." is gone.
    const fs::path cwd = fs::current_path();
    const std::vector<ResolveCase> cases = {
        {"command line first", "/saves/cli", "/saves/env", "/xdg", "/home/rider", "/saves/cli"},
        {"then the environment variable", std::nullopt, "/saves/env", "/xdg", "/home/rider", "/saves/env"},
        {"empty command line ignored", "", "/saves/env", "/xdg", "/home/rider", "/saves/env"},
        {"then XDG_DATA_HOME", std::nullopt, std::nullopt, "/xdg", "/home/rider", "/xdg/rodeoflip"},
        {"empty variable ignored", std::nullopt, "", "/xdg/", "/home/rider", "/xdg/rodeoflip"},
        {"then HOME", std::nullopt, std::nullopt, std::nullopt, "/home/rider",
         "/home/rider/.local/share/rodeoflip"},
        {"empty XDG_DATA_HOME ignored", std::nullopt, std::nullopt, "", "/home/rider",
         "/home/rider/.local/share/rodeoflip"},
        {"relative XDG_DATA_HOME ignored", std::nullopt, std::nullopt, "data", "/home/rider",
         "/home/rider/.local/share/rodeoflip"},
        {"relative command line made absolute", "saves", std::nullopt, std::nullopt, "/home/rider", cwd / "saves"},
        {"relative environment made absolute", std::nullopt, "./env/saves", std::nullopt, "/home/rider",
         cwd / "env" / "saves"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All three variables are set or unset for each row, so values from the machine running
        // the test cannot leak in. The guards restore them at the end of each pass.
        ScopedEnv dataDir(DataDir::kEnvVar, c.dataDirEnv);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DataDir::Resolve(c.cli), c.expected);
    }
}

TEST(DataDirTest, GetReturnsWhatWasSet) {
    test::TempDir tmp;
    DataDir::Set(tmp / "saves");
    EXPECT_EQ(DataDir::Get(), tmp / "saves");
}

TEST(DataDirTest, EnsureCreatesTheDirectoryAndItsParents) {
    test::TempDir tmp;
    DataDir::Set(tmp / "a" / "b" / "rodeoflip");
    LogCapture log;
    EXPECT_TRUE(DataDir::Ensure());
    EXPECT_TRUE(fs::is_directory(tmp / "a" / "b" / "rodeoflip"));
    EXPECT_TRUE(DataDir::Ensure());  // already there
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST(DataDirTest, EnsureReportsWhenAFileIsInTheWay) {
    test::TempDir tmp;
    std::ofstream(tmp / "taken") << "a file, not a folder";
    // The file blocks creation in two ways: as the directory itself, and as a parent of it.
    for (const fs::path& dir : {tmp / "taken", tmp / "taken" / "rodeoflip"}) {
        SCOPED_TRACE(dir.string());
        DataDir::Set(dir);
        // A new capture for each path keeps the count of one error from including the previous
        // pass.
        LogCapture log;
        EXPECT_FALSE(DataDir::Ensure());
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.Contains(LogLevel::Error, dir.string()));
    }
}

}  // namespace
}  // namespace rf
