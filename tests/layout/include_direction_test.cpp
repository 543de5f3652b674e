// Which folder may include which. Dependencies run one way,
//   app -> tools -> scenes -> {hud, shop, progression} -> game -> {sdk, ui} -> platform
// and inside platform/ its modules build on each other from core/ up. This
// test reads every #include "..." line of the source folders and fails on an
// edge the table below does not allow; the libraries in CMakeLists.txt link
// in the same order, so a back edge that slips past here fails to link.
//
// A new folder or platform module needs a row here before it builds.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

// A folder (for platform/, a module "platform/<name>") and what it may include besides itself.
const std::map<std::string, std::set<std::string>>& AllowedEdges() {
    static const std::set<std::string> platform = {"platform"};
    static const std::set<std::string> game = {"game", "sdk", "ui", "platform"};
    static const std::set<std::string> screens = {"game", "sdk", "ui", "platform"};
    static const std::set<std::string> scenes = {"hud", "shop", "progression", "game", "sdk", "ui", "platform"};
    static const std::set<std::string> tools = {"scenes", "hud", "shop", "progression", "game", "sdk", "ui", "platform"};
    static const std::set<std::string> app = {"tools", "scenes", "hud", "shop", "progression", "game", "sdk", "ui", "platform"};
    static const std::map<std::string, std::set<std::string>> table = {
        {"app", app},
        {"tools", tools},
        {"scenes", scenes},
        {"hud", screens},
        {"shop", screens},
        {"progression", screens},
        {"game", game},
        {"sdk", platform},
        {"ui", platform},
        // The engine layer, bottom first.
        {"platform/core", {}},
        {"platform/store", {"platform/core"}},
        {"platform/assets", {"platform/core"}},
        {"platform/physics", {"platform/core"}},
        {"platform/puppet", {"platform/core", "platform/physics"}},
        {"platform/animator", {"platform/core", "platform/puppet"}},
        {"platform/render", {"platform/core"}},
        {"platform/ui", {"platform/core", "platform/render"}},
        {"platform/audio", {"platform/core"}},
        {"platform/services", {"platform/core", "platform/render", "platform/store", "platform/ui"}},
        {"platform/ads", {"platform/core", "platform/assets", "platform/render", "platform/store", "platform/ui"}},
        {"platform/http", {"platform/core"}},
        {"platform/analytics", {"platform/core", "platform/store", "platform/http"}},
        // Video files: decoding, the player (its film comes over http), encoding.
        {"platform/video", {"platform/core", "platform/render", "platform/ui", "platform/http"}},
        {"platform/headless", {"platform/core"}},
        // Which collider the pointer is on: a camera ray into the physics world.
        {"platform/picking", {"platform/core", "platform/render", "platform/physics"}},
        {"platform/sdl", {"platform/core", "platform/render", "platform/audio", "platform/services"}},
    };
    return table;
}

// "game/bouncer.h" -> "game"; "platform/core/engine.h" -> "platform/core";
// empty for a path outside the source folders (a file beside the includer).
std::string RoomOf(const std::string& path) {
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return {};
    const std::string top = path.substr(0, slash);
    if (top != "platform") return top;
    const size_t second = path.find('/', slash + 1);
    return second == std::string::npos ? top : path.substr(0, second);
}

bool Allowed(const std::string& from, const std::string& to) {
    if (from == to) return true;
    const auto& table = AllowedEdges();
    const auto row = table.find(from);
    if (row == table.end()) return false;
    // "platform" in a game folder's row stands for every platform module.
    if (to.rfind("platform/", 0) == 0 && row->second.count("platform")) return true;
    return row->second.count(to) > 0;
}

// Every include line of the tree under `root` that the table does not allow,
// as "<file>:<line>: <from> may not include <to> (\"<path>\")", and every
// source folder the table has no row for.
std::vector<std::string> CheckIncludes(const fs::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const char* const folders[] = {"app", "tools", "scenes", "hud", "shop", "progression", "game", "sdk", "ui", "platform"};
    std::vector<std::string> problems;
    for (const char* folder : folders) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& file = entry.path();
            if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cpp")) continue;
            const std::string relative = fs::relative(file, root).generic_string();
            const std::string from = RoomOf(relative);
            if (!AllowedEdges().count(from)) {
                problems.push_back(relative + ": the folder " + from + " has no row in the include table");
                continue;
            }
            std::ifstream in(file);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string to = RoomOf(m[1]);
                if (to.empty() || Allowed(from, to)) continue;
                problems.push_back(relative + ":" + std::to_string(number) + ": " + from + " may not include " + to +
                                   " (\"" + m[1].str() + "\")");
            }
        }
    }
    return problems;
}

TEST(IncludeDirection, EveryIncludeOfTheTreeRunsDownTheTable) {
    const std::vector<std::string> problems = CheckIncludes(RF_SOURCE_DIR);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

// The check itself, on a small tree: the edges it must refuse and the ones it must let through.
TEST(IncludeDirection, TheCheckRefusesBackEdgesAndUnknownFolders) {
    struct Case {
        const char* file;
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        {"game/rider.cpp", "#include \"hud/progress_bar.h\"\n", true},        // level play reaching up
        {"hud/bar.cpp", "#include \"shop/shop_panel.h\"\n", true},             // screens side by side
        {"ui/toggle.cpp", "  #  include \"game/horse.h\"\n", true},           // spacing does not hide it
        {"platform/core/engine.cpp", "#include \"platform/store/key_value_store.h\"\n", true},
        {"platform/render/gl.cpp", "#include \"game/layers.h\"\n", true},    // the engine includes no game folder
        {"newroom/thing.cpp", "#include \"platform/core/log.h\"\n", true},      // not in the table
        {"hud/bar2.cpp", "#include \"game/game_controller.h\"\n#include \"platform/ui/graphic.h\"\n", false},
        {"scenes/art/clips.cpp", "#include \"scenes/prefabs.h\"\n#include <vector>\n#include \"local.h\"\n", false},
        {"platform/ui/canvas.cpp", "#include \"platform/render/camera.h\"\n", false},
        {"app/main.cpp", "// #include \"nothing/here.h\" is a comment\n#include \"tools/level/bot.h\"\n", false},
    };
    for (const Case& c : cases) {
        test::TempDir tree;
        const fs::path file = tree / c.file;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << c.text;
        // A folder the scan does not know is reported only when it is a source folder it walks.
        const bool scanned = std::string(c.file).rfind("newroom/", 0) != 0;
        const std::vector<std::string> problems = CheckIncludes(tree.Path());
        if (!scanned) {
            EXPECT_TRUE(problems.empty()) << c.file << ": only the source folders are read";
            EXPECT_FALSE(AllowedEdges().count("newroom"));
            continue;
        }
        EXPECT_EQ(!problems.empty(), c.refused) << c.file << (problems.empty() ? "" : ": " + problems.front());
        if (c.refused && !problems.empty()) {
            EXPECT_NE(problems.front().find(std::string(c.file) + ":"), std::string::npos) << problems.front();
        }
    }
}

}  // namespace
}  // namespace rf
