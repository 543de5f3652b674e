// Progress survives SIGKILL at any moment. Scripted sessions (`rodeoflip
// run --script`) play the game on one data directory over and over: they
// answer the privacy dialog on a fresh install, buy the cheapest item the
// coins pay for, win the level the player stands on with the bot's holds and
// go on to the next. Each is killed with SIGKILL at a random moment of its
// length on this machine (the first plays to its end to measure it; a few
// more end by themselves first). After every kill the store must open as it is,
// with nothing moved aside; no key may be lost or change its type; the level
// index, medals, bought items and counters only go up; the coins go down only
// by the price of what was bought; every stored best run still reads.
//
// RODEOFLIP_KILL_CYCLES sets the number of cycles (default 30; tools/kill_loop.sh
// runs 1,000), RODEOFLIP_KILL_SEED the random moments (default: a new seed,
// printed) and RODEOFLIP_KILL_VERBOSE=1 prints a line for every cycle. The game played is RODEOFLIP_RELEASE_BINARY when set, else the
// build's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/ghost_run.h"
#include "game/level_catalogue.h"
#include "platform/store/key_value_store.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace rf {
namespace {

namespace fs = std::filesystem;

struct Stored {
    int type = 0;
    std::string value;
    bool operator==(const Stored&) const = default;
};
using Snapshot = std::map<std::string, Stored>;

int IntOf(const Snapshot& s, const std::string& key, int fallback = 0) {
    auto it = s.find(key);
    return it == s.end() ? fallback : std::atoi(it->second.value.c_str());
}

// Every row of the store's file as the next launch finds it (an open replays
// the write-ahead log, as the game's own open does). Empty when nothing was
// ever committed. False, with the reason, for a file that does not open or
// fails SQLite's integrity check.
bool ReadStore(const fs::path& dir, Snapshot& out, std::string& why) {
    out.clear();
    const fs::path file = dir / KeyValueStore::kFileName;
    if (!fs::exists(file)) return true;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        why = std::string("cannot open: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    bool ok = true;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_step(st) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) != "ok") {
        why = std::string("integrity check failed: ") + sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_finalize(st);
    st = nullptr;
    if (ok && sqlite3_prepare_v2(db, "SELECT key, type, value FROM entries", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = {sqlite3_column_int(st, 1),
                                                                              text ? text : ""};
        }
    } else if (ok) {
        // A file made but never given its table (killed during the first open) holds nothing yet.
        const std::string error = sqlite3_errmsg(db);
        if (error.find("no such table") == std::string::npos) {
            why = "cannot read the entries: " + error;
            ok = false;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

// The shop's items as its pages list them: the default first, then by
// rarity and price (the order of ItemsPanel::CreateItems), the files in name order.
struct ShopEntry {
    std::string name;
    int page = 0;
    int slot = 0;  // place on its page, row by row, three to a row
    int cost = 0;
};
std::vector<ShopEntry> ShopEntries() {
    struct Item {
        std::string name;
        bool isDefault;
        int rarity, cost;
    };
    std::map<int, std::vector<Item>> pages;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(RF_CONTENT_DIR) / "shop")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f);
        const nlohmann::json j = nlohmann::json::parse(in);
        const std::string type = j.at("scinType");
        const int page = type == "scin" ? 0 : type == "hat" ? 1 : 2;
        pages[page].push_back({f.stem().string(), j.value("isDefault", false), j.value("rarity", 0), j.value("cost", 0)});
    }
    std::vector<ShopEntry> out;
    for (auto& [page, items] : pages) {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.isDefault != b.isDefault) return a.isDefault;
            if (a.rarity != b.rarity) return a.rarity < b.rarity;
            return a.cost < b.cost;
        });
        for (size_t i = 0; i < items.size(); ++i)
            out.push_back({items[i].name, page, static_cast<int>(i), items[i].cost});
    }
    return out;
}

std::string OpenedKey(const ShopEntry& e) { return "Merch" + std::to_string(e.page) + "IsItemOpened" + e.name; }

std::map<std::string, std::string> HoldsTable() {
    std::map<std::string, std::string> holds;
    std::ifstream in(fs::path(RF_CONTENT_DIR).parent_path() / "tests" / "app" / "kill_loop_holds.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        holds[line.substr(0, space)] = line.substr(space + 1);
    }
    return holds;
}

// The holds moved by `frames` sixtieths of a second: a level whose holds
// miss in a session by a frame is won on a later try.
std::string Shifted(const std::string& holds, int frames) {
    std::istringstream in(holds);
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(3);
    for (std::string w; in >> w;) {
        const size_t colon = w.find(':');
        const double shift = frames / 60.0;
        out << std::max(0.0, std::stod(w.substr(0, colon)) + shift) << ":" << std::stod(w.substr(colon + 1)) + shift
            << " ";
    }
    return out.str();
}

// One session's script for where the player stands.
std::string ScriptFor(const Snapshot& s, const std::string& level, const std::string& holds,
                      const std::vector<ShopEntry>& shop) {
    std::ostringstream out;
    out << "wait-scene " << level << " 20\n";
    if (IntOf(s, "AdConsentAnswered") != 1) out << "wait-for Accept 10\ntap Accept\n";
    out << "wait 3.5\n";
    // The cheapest item not yet bought that the coins pay for, among the two rows shown.
    const ShopEntry* buy = nullptr;
    for (const ShopEntry& e : shop)
        if (e.slot < 6 && e.cost > 0 && e.cost <= IntOf(s, "CollectedCoins") && IntOf(s, OpenedKey(e)) == 0 &&
            (!buy || e.cost < buy->cost))
            buy = &e;
    if (buy) {
        static const char* const kTabs[] = {"RIDERS", "HATS", "HORSES"};
        const int x = 95 + 171 * (buy->slot % 3), y = 650 + 185 * (buy->slot / 3);
        out << "tap ShopButton\nwait 0.5\ntap " << kTabs[buy->page] << "\nwait 0.5\n"
            << "press " << x << " " << y << "\nwait 0.1\nrelease\nwait 0.5\n"
            << "tap BuyButton\nwait 0.5\n"
            // What was bought is worn; the page's default (its first entry) goes back on,
            // since the bot's holds were found with the default rider, hat and horse.
            << "press 95 650\nwait 0.1\nrelease\nwait 0.5\ntap CloseButton\nwait 0.5\n";
    }
    out << "tap StartButton\n";
    if (!holds.empty()) out << "holds " << holds << "\n";
    out << "wait-for NextLevelButton 25\ntap NextLevelButton\nwait 3\nquit\n";
    return out.str();
}

struct Played {
    bool killed = false;
    double seconds = 0;
};

// Runs the game on the script and kills it after `killAfter` seconds, unless it ended before.
// What it printed goes to `output`.
Played PlayAndKill(const std::string& binary, const fs::path& dataDir, const fs::path& script, double killAfter,
                   const fs::path& output) {
    const std::string dir = dataDir.string(), file = script.string(), log = output.string();
    std::vector<char*> argv = {const_cast<char*>(binary.c_str()), const_cast<char*>("--data-dir"),
                               const_cast<char*>(dir.c_str()),    const_cast<char*>("run"),
                               const_cast<char*>("--script"),     const_cast<char*>(file.c_str()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    Played played;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << binary;
        return played;
    }
    int status = 0;
    for (;;) {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waitpid(pid, &status, WNOHANG) == pid) {
            played.seconds = now;
            return played;
        }
        if (now >= killAfter) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            played.killed = true;
            played.seconds = now;
            return played;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The first session's kill moment: past any session's end (each ends by
// itself within its script's waits), a guard only against a game that hangs.
constexpr double kNeverKilled = 600;

bool IsMonotone(const std::string& key) {
    return key == "LevelIndex" || key == "finishAllLevels" || key == "AdConsentAnswered" ||
           key == "DudaduRdk_GameCount" || key.find("IsItemOpened") != std::string::npos ||
           (key.rfind("Stage", 0) == 0 && key.size() > 10 && key.compare(key.size() - 5, 5, "place") == 0);
}

// A store file the game moved aside as broken, or "" when there is none (or
// no data folder yet).
std::string MovedAside(const fs::path& dataDir) {
    std::error_code ec;
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(".corrupt-") != std::string::npos) return it->path().string();
    return "";
}

TEST(KillLoopTest, NoSavedKeyIsLostLoweredOrCorruptedBySigkillAtAnyMoment) {
    const char* cyclesText = std::getenv("RODEOFLIP_KILL_CYCLES");
    const int cycles = cyclesText && *cyclesText ? std::atoi(cyclesText) : 30;
    const char* seedText = std::getenv("RODEOFLIP_KILL_SEED");
    const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                                : std::random_device{}();
    const char* release = std::getenv("RODEOFLIP_RELEASE_BINARY");
    const std::string binary = release && *release ? release : RF_BINARY_DIR "/rodeoflip";
    const char* verboseText = std::getenv("RODEOFLIP_KILL_VERBOSE");
    const bool verbose = verboseText && std::string(verboseText) == "1";
    std::cout << "kill loop: " << cycles << " cycles of " << binary << ", RODEOFLIP_KILL_SEED=" << seed << "\n";

    const std::shared_ptr<LevelsInfo> catalogue = LevelsInfo::Load();
    ASSERT_TRUE(catalogue);
    const std::vector<WorldScriptable::Scene> scenes = catalogue->AllScenes();
    const std::vector<ShopEntry> shop = ShopEntries();
    const std::map<std::string, std::string> holds = HoldsTable();

    test::TempDir work;
    const fs::path dataDir = work / "data";
    const fs::path script = work / "session.txt";
    const fs::path output = work / "session.log";
    std::mt19937 random(seed);
    // Kills land anywhere in a session: up to a little past the length of a
    // session on this machine, so some run to their end. The first session
    // is never killed: how long it takes to its end (slower under load or
    // with a sanitizer build) sets the window, and every later session that
    // ends by itself keeps it up to date (one cut short stretches it a little).
    double typical = 0;
    Snapshot before;
    std::map<std::string, int> tries;  // sessions that ended by themselves in each level, unwon
    int killed = 0, ended = 0, levelsWon = 0, bought = 0, mostCoins = 0;
    size_t keysChecked = 0;
    for (int cycle = 0; cycle < cycles && !HasFailure(); ++cycle) {
        const int index = catalogue->GetSceneRightIndex(IntOf(before, "LevelIndex"));
        const std::string level = scenes.at(static_cast<size_t>(std::max(index, 0))).sceneName;
        static const int kShifts[] = {0, -1, 1, -2, 2, -3, 3};
        const std::string levelHolds = holds.count(level) ? Shifted(holds.at(level), kShifts[tries[level] % 7]) : "";
        std::ofstream(script) << ScriptFor(before, level, levelHolds, shop);

        const double killAfter = ended == 0 && killed == 0
                                     ? kNeverKilled
                                     : std::uniform_real_distribution<double>(0, typical * 1.3)(random);
        const Played played = PlayAndKill(binary, dataDir, script, killAfter, output);
        if (verbose) {
            std::ifstream in(output);
            std::string line, last;
            while (std::getline(in, line))
                if (line.rfind("[warning] Scenery", 0) != 0) last = line;
            std::cout << "cycle " << cycle << " " << level << ": " << (played.killed ? "killed" : "ended") << " after "
                      << played.seconds << " s; " << last << "\n";
        }
        if (played.killed) {
            ++killed;
            typical = (typical > 0 ? typical : played.seconds) * 1.05;
        } else {
            typical = ended++ == 0 ? played.seconds : 0.7 * typical + 0.3 * played.seconds;
        }

        SCOPED_TRACE("cycle " + std::to_string(cycle) + " in " + level + ", killed after " +
                     std::to_string(played.seconds) + " s");
        Snapshot after;
        std::string why;
        ASSERT_TRUE(ReadStore(dataDir, after, why)) << why;
        // A game killed before it made its data folder leaves none.
        ASSERT_EQ(MovedAside(dataDir), "") << "the store was moved aside";
        ASSERT_TRUE(KeyValueStore::Open(dataDir)) << "the store does not open";
        EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", 0), IntOf(after, "LevelIndex"));
        EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", 0), IntOf(after, "CollectedCoins"));
        KeyValueStore::Close();
        ASSERT_EQ(MovedAside(dataDir), "") << "the game's open moved the store aside";

        // Nothing lost, no type changed, counters and progress only up.
        const bool wrapped = IntOf(after, "finishAllLevels") > IntOf(before, "finishAllLevels");
        int spent = 0;
        for (const auto& [key, was] : before) {
            ++keysChecked;
            auto it = after.find(key);
            ASSERT_NE(it, after.end()) << "\"" << key << "\" was lost (it held " << was.value << ")";
            const Stored& now = it->second;
            EXPECT_EQ(now.type, was.type) << "\"" << key << "\" changed its type";
            if (IsMonotone(key) && !(key == "LevelIndex" && wrapped)) {
                EXPECT_GE(std::atoi(now.value.c_str()), std::atoi(was.value.c_str())) << "\"" << key << "\" went down";
            }
        }
        for (const ShopEntry& e : shop)
            if (IntOf(after, OpenedKey(e)) == 1 && IntOf(before, OpenedKey(e)) == 0 && before.count(OpenedKey(e))) {
                spent += e.cost;
                ++bought;
            }
        EXPECT_GE(IntOf(after, "CollectedCoins") + spent, IntOf(before, "CollectedCoins"))
            << "coins were lost (" << spent << " spent in the shop)";
        for (const auto& [key, now] : after)
            if (key.rfind("GhostRun_", 0) == 0) {
                std::string error;
                EXPECT_TRUE(GhostRun::FromJson(now.value, &error)) << "\"" << key << "\" no longer reads: " << error;
            }
        if (IntOf(after, "LevelIndex") != IntOf(before, "LevelIndex") || wrapped)
            ++levelsWon;
        else if (!played.killed)
            ++tries[level];
        mostCoins = std::max(mostCoins, IntOf(after, "CollectedCoins"));
        before = std::move(after);
    }
    std::cout << "kill loop: " << cycles << " cycles, " << killed << " killed, " << ended << " ended by themselves; "
              << levelsWon << " levels won, " << bought << " items bought, at most " << mostCoins << " coins; "
              << keysChecked << " stored keys checked after the cycles, "
              << (HasFailure() ? "SOME LOST OR LOWERED" : "none lost, lowered or corrupted") << "\n";
    // The sessions did what they are for: progress to lose.
    EXPECT_GT(killed, 0);
    if (cycles >= 20) {
        EXPECT_GT(levelsWon, 0) << "no session won a level";
        EXPECT_FALSE(before.empty()) << "nothing was ever stored";
    }
}

}  // namespace
}  // namespace rf
