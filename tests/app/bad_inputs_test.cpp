// The corpus of bad inputs, each run through the built executable: level
// files, the catalogue and its worlds, the publisher settings, command lines
// and output paths. Every one must end in a clear error that names the file
// (and the JSON path, for a content file) or the option, with a failing exit
// status where the command could not do its job; none may crash, hang or
// lose a stored value. The cases are made from a few real content files by
// spoiling one value at a time, so every numeric field of a level and of the
// catalogue is tried.
//
// The executable of this build is used (with the sanitizers, in the debug
// build); when RODEOFLIP_RELEASE_BINARY names another (./run-tests sets it to
// the release build), every case is run through that one too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/store/data_dir_lock.h"
#include "platform/store/key_value_store.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path kContent = RF_CONTENT_DIR;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Json ReadJson(const fs::path& file) { return Json::parse(ReadAll(file)); }

// One bad input: files put into a fresh copy of the content folder (or a
// work folder), the command run, and what must come of it.
struct BadInput {
    std::string name;
    std::map<std::string, std::string> content;  // content-relative file -> its text
    std::map<std::string, std::string> work;     // work-folder file -> its text
    std::string args;                            // after --data-dir; {work} and {content} are replaced
    int exitCode = 1;                            // expected status; -2: any failing status
    std::vector<std::string> says;               // each appears in what the command printed; {work} replaced
    std::function<void(const fs::path& work)> prepare;  // special files
    std::function<void(const fs::path& content)> prepareContent;
    bool smallDisk = false;  // files may grow to 512 bytes only (a full disk)
    std::function<std::string(const fs::path& work)> after;  // "" when the work folder is as it should be
    // The data folder after the seeded store is in it; what it returns is
    // kept until the command has ended (another program holding a lock).
    std::function<std::shared_ptr<void>(const fs::path& data)> prepareData;
    std::function<std::string(const fs::path& data)> afterData;  // "" when the data folder is as it should be
    std::set<std::string> spoiledKeys;  // seeded keys the case spoils on purpose, not checked after
    bool storeReplaced = false;         // the case puts another file in the store's place
};

struct Outcome {
    int status = -1;  // exit status; 128 + signal when killed
    std::string output;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

Outcome RunCommand(const std::string& command) {
    const test::CommandRun run = test::RunCommand(command);
    Outcome o;
    o.status = run.exitCode;
    o.output = run.output;
    return o;
}

// The values stored before every run, which must all be there after it.
const std::map<std::string, int> kStored = {{"CollectedCoins", 25}, {"LevelIndex", 3}, {"finishAllLevels", 1}};

class BadInputCorpus : public ::testing::Test {
protected:
    static std::vector<std::string> Binaries() {
        std::vector<std::string> out = {RF_BINARY_DIR "/rodeoflip"};
        if (const char* release = std::getenv("RODEOFLIP_RELEASE_BINARY"); release && *release) out.push_back(release);
        return out;
    }

    // Runs every case through every binary, a few at a time, and reports each
    // one that crashed, hung, exited wrongly, said too little or lost a value.
    void RunAll(const std::vector<BadInput>& cases) {
        for (const std::string& binary : Binaries()) ASSERT_TRUE(fs::exists(binary)) << binary;
        struct Job {
            const BadInput* input;
            std::string binary;
        };
        std::vector<Job> jobs;
        for (const std::string& binary : Binaries())
            for (const BadInput& c : cases) jobs.push_back({&c, binary});
        std::atomic<size_t> next{0};
        std::mutex lock;
        std::vector<std::string> failures;
        auto worker = [&] {
            for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
                std::string problem = RunOne(*jobs[i].input, jobs[i].binary);
                if (!problem.empty()) {
                    std::lock_guard<std::mutex> g(lock);
                    failures.push_back(jobs[i].input->name + " (" + jobs[i].binary + "): " + problem);
                }
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) threads.emplace_back(worker);
        for (std::thread& t : threads) t.join();
        for (const std::string& f : failures) ADD_FAILURE() << f;
        std::printf("[ corpus   ] %zu bad inputs, %zu runs, %zu failed\n", cases.size(), jobs.size(), failures.size());
    }

    static std::string RunOne(const BadInput& c, const std::string& binary) {
        test::TempDir content, data, work;
        fs::copy(kContent, content.Path(), fs::copy_options::recursive);
        for (const auto& [file, text] : c.content) {
            fs::create_directories((content / file).parent_path());
            std::ofstream(content / file, std::ios::binary | std::ios::trunc) << text;
        }
        for (const auto& [file, text] : c.work) std::ofstream(work / file, std::ios::binary) << text;
        if (c.prepare) c.prepare(work.Path());
        if (c.prepareContent) c.prepareContent(content.Path());
        SeedStore(data.Path());
        std::shared_ptr<void> held = c.prepareData ? c.prepareData(data.Path()) : nullptr;
        const std::string args = Replace(Replace(c.args, "{work}", work.Path().string()), "{content}",
                                         content.Path().string());
        // A hang is a failure too: the command is stopped after a minute.
        // The content folder is given by the variable (--content-dir has a test of its own).
        const std::string disk = c.smallDisk ? "trap '' XFSZ; ulimit -f 1; " : "";
        const std::string command = "cd '" + work.Path().string() + "' && (export RODEOFLIP_CONTENT_DIR='" +
                                    content.Path().string() + "'; " + disk + "exec timeout 60 '" + binary +
                                    "' --data-dir '" + data.Path().string() + "' " + args + ") 2>&1";
        const Outcome o = RunCommand(command);
        held.reset();
        const std::string shown = "\n--- " + args + "\n" + o.output.substr(0, 1500);
        if (o.status == 124) return "hung" + shown;
        if (o.status >= 128) return "crashed (signal " + std::to_string(o.status - 128) + ")" + shown;
        if (o.output.find("AddressSanitizer") != std::string::npos ||
            o.output.find("runtime error") != std::string::npos)
            return "sanitizer report" + shown;
        if (o.output.find("terminate called") != std::string::npos) return "uncaught exception" + shown;
        if (c.exitCode == -2 ? o.status == 0 : o.status != c.exitCode)
            return "exit status " + std::to_string(o.status) + ", expected " + std::to_string(c.exitCode) + shown;
        for (const std::string& s : c.says) {
            const std::string expected = Replace(Replace(s, "{work}", work.Path().string()), "{content}",
                                                 content.Path().string());
            if (o.output.find(expected) == std::string::npos) return "does not say \"" + expected + "\"" + shown;
        }
        if (c.after)
            if (std::string wrong = c.after(work.Path()); !wrong.empty()) return wrong + shown;
        if (c.afterData)
            if (std::string wrong = c.afterData(data.Path()); !wrong.empty()) return wrong + shown;
        if (c.storeReplaced) return "";
        if (std::string lost = StoreProblem(data.Path(), c.spoiledKeys); !lost.empty()) return lost + shown;
        return "";
    }

    // The store file is written once and copied: the store is one per process.
    static void SeedStore(const fs::path& dir) {
        static std::once_flag once;
        static test::TempDir seeded;
        std::call_once(once, [] {
            KeyValueStore::Open(seeded.Path());
            for (const auto& [key, value] : kStored) KeyValueStore::SetInt(key, value);
            KeyValueStore::Save();
            KeyValueStore::Close();
        });
        fs::copy(seeded.Path(), dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    // Read back with the sqlite3 shell would need a package; the store's
    // own reader runs in this process, one folder at a time.
    static std::string StoreProblem(const fs::path& dir, const std::set<std::string>& spoiled = {}) {
        static std::mutex storeLock;
        std::lock_guard<std::mutex> g(storeLock);
        KeyValueStore::Open(dir);
        std::string problem;
        for (const auto& [key, value] : kStored)
            if (!spoiled.contains(key) && KeyValueStore::GetInt(key, -1) != value)
                problem += "stored " + key + " is " + std::to_string(KeyValueStore::GetInt(key, -1)) + ", was " +
                           std::to_string(value) + "; ";
        KeyValueStore::Close();
        return problem;
    }
};

// ---- spoiling content files one value at a time ------------------------------------

struct Spoil {
    const char* label;
    std::string json;  // the value put in
    bool parseFails;   // the file is no longer JSON (the path is where the parser stopped)
};

const std::vector<Spoil>& NumberSpoils() {
    static const std::vector<Spoil> spoils = {
        {"beyond-double", "1e400", true},  {"minus-beyond-double", "-1e400", true},
        {"huge", "1e30", false},           {"minus-huge", "-1e30", false},
        {"beyond-float", "3.5e38", false}, {"text", "\"12\"", false},
        {"null", "null", false},           {"list", "[1]", false},
    };
    return spoils;
}

// Every number in the JSON (each array element and object field), first
// occurrence of each field path with the array indices dropped, so a level's
// forty pads give one pad's fields.
void NumberLeaves(const Json& j, const std::string& pointer, const std::string& shape, std::vector<std::string>& out,
                  std::set<std::string>& shapes) {
    if (j.is_number()) {
        if (shapes.insert(shape).second) out.push_back(pointer);
        return;
    }
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it)
            NumberLeaves(*it, pointer + "/" + it.key(), shape + "/" + it.key(), out, shapes);
    if (j.is_array())
        for (size_t i = 0; i < j.size(); ++i)
            NumberLeaves(j[i], pointer + "/" + std::to_string(i), shape + (j[i].is_number() ? "/#" + std::to_string(i) : "/*"),
                         out, shapes);
}

// The file's text with the value at `pointer` replaced by `value` (raw JSON text).
std::string WithValue(Json j, const std::string& pointer, const std::string& value) {
    const std::string marker = "\"@@SPOILED@@\"";
    j[Json::json_pointer(pointer)] = "@@SPOILED@@";
    return Replace(j.dump(1), marker, value);
}

std::vector<BadInput> SpoiledFileCases(const std::string& file, const std::string& args,
                                       const std::string& fileShown) {
    const Json original = ReadJson(kContent / file);
    std::vector<std::string> leaves;
    std::set<std::string> shapes;
    NumberLeaves(original, "", "", leaves, shapes);
    std::vector<BadInput> cases;
    for (const std::string& leaf : leaves)
        for (const Spoil& s : NumberSpoils()) {
            BadInput c;
            c.name = file + leaf + " = " + s.label;
            c.content[file] = WithValue(original, leaf, s.json);
            c.args = args;
            c.says = {fileShown + ": " + leaf};
            cases.push_back(std::move(c));
        }
    return cases;
}

// Whole-file troubles, the same for every content file.
std::vector<BadInput> BrokenFileCases(const std::string& file, const std::string& args, const std::string& fileShown,
                                      int exitCode = 1) {
    const std::string original = ReadAll(kContent / file);
    struct Shape {
        const char* label;
        std::string text;
        const char* says;
    };
    const std::vector<Shape> shapes = {
        {"empty", "", "not valid JSON"},
        {"cut in half", original.substr(0, original.size() / 2), "not valid JSON"},
        {"not an object", "[1, 2, 3]", "expected an object"},
        {"a number", "42", "expected an object"},
        {"deep", std::string(5000, '[') + std::string(5000, ']'), "nested deeper"},
        {"nul bytes", std::string("{\0\0}", 4), "not valid JSON"},
        {"unknown field", [&] {
             Json j = Json::parse(original);
             j["surprise"] = 1;
             return j.dump();
         }(),
         "/surprise: unknown field"},
        {"huge", original + std::string(5 << 20, ' '), "more than"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10), "not valid JSON"},
    };
    std::vector<BadInput> cases;
    for (const Shape& s : shapes) {
        BadInput c;
        c.name = file + " " + s.label;
        c.content[file] = s.text;
        c.args = args;
        c.exitCode = exitCode;
        c.says = {fileShown, s.says};
        cases.push_back(std::move(c));
    }
    // A folder, a FIFO and nothing at all where the file should be.
    for (const char* kind : {"folder", "fifo", "missing"}) {
        BadInput c;
        c.name = file + " " + kind;
        c.args = args;
        c.exitCode = exitCode;
        c.says = {fileShown, "cannot open the file"};
        c.prepareContent = [file, how = std::string(kind)](const fs::path& content) {
            fs::remove(content / file);
            if (how == "folder") fs::create_directory(content / file);
            if (how == "fifo") ::mkfifo((content / file).c_str(), 0644);
        };
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST_F(BadInputCorpus, LevelFilesAreRefusedWithTheirFileAndPath) {
    std::vector<BadInput> cases;
    // level_27 has pads, a ramp, catapults and boxes; level_07 deadly boxes.
    for (const char* level : {"level_27", "level_07"}) {
        const std::string file = std::string("levels/") + level + ".json";
        for (BadInput& c : SpoiledFileCases(file, "check-level {content}/" + file, "{content}/" + file))
            cases.push_back(std::move(c));
    }
    const std::string file = "levels/level_27.json";
    for (BadInput& c : BrokenFileCases(file, "check-level {content}/" + file, "{content}/" + file))
        cases.push_back(std::move(c));
    // The same file through the other tools that read a level.
    for (const char* tool : {"solve-level {content}/levels/level_27.json",
                             "render-level {content}/levels/level_27.json --out {work}/x.png",
                             "sim --level level_27", "bot level_27 --jobs 1"}) {
        BadInput c;
        c.name = std::string("position beyond double through ") + tool;
        c.content[file] = WithValue(ReadJson(kContent / file), "/pads/2/position/1", "1e400");
        c.args = tool;
        c.says = {"level_27.json: /pads/2/position/1: not valid JSON"};
        c.after = [](const fs::path& work) {
            return fs::exists(work / "x.png") ? std::string("a picture was written") : std::string();
        };
        cases.push_back(std::move(c));
    }
    RunAll(cases);
}

TEST_F(BadInputCorpus, TheCatalogueAndItsWorldsAreRefusedWithTheirFileAndPath) {
    std::vector<BadInput> cases;
    for (const char* file : {"worlds/world_1.json", "LevelsInfo.json"}) {
        for (BadInput& c : SpoiledFileCases(file, "check-level", std::string("{content}/") + file))
            cases.push_back(std::move(c));
        for (BadInput& c : BrokenFileCases(file, "check-level", std::string("{content}/") + file))
            cases.push_back(std::move(c));
    }
    // The game itself cannot start without its catalogue: it says which file and why.
    for (BadInput& c : BrokenFileCases("worlds/world_2.json", "play --headless --seconds 1",
                                       "{content}/worlds/world_2.json"))
        cases.push_back(std::move(c));
    RunAll(cases);
}

TEST_F(BadInputCorpus, BadSettingsAreNamedAndTheGamePlaysOn) {
    std::vector<BadInput> cases;
    const std::string file = "DudadurSettings.json";
    struct Setting {
        const char* label;
        std::string text;
        std::string path;
    };
    const std::vector<Setting> settings = {
        {"delay beyond double", R"({"AppRaterDelayAfterLaunchInSeconds": 1e400})", "/AppRaterDelayAfterLaunchInSeconds"},
        {"delay huge", R"({"AppRaterDelayAfterLaunchInSeconds": 1e300})", "/AppRaterDelayAfterLaunchInSeconds"},
        {"games huge", R"({"AppRaterMinimumNumberOfGamesPlayed": 1e30})", "/AppRaterMinimumNumberOfGamesPlayed"},
        {"games beyond int", R"({"MaxGamesBetweenApiCall": 99999999999})", "/MaxGamesBetweenApiCall"},
        {"ads not a flag", R"({"EnableAds": "yes"})", "/EnableAds"},
        {"unknown", R"({"EnableAdz": true})", "/EnableAdz"},
        {"key too long", R"({"DudadurApiKey": ")" + std::string(10000, 'k') + "\"}", "/DudadurApiKey"},
    };
    for (const Setting& s : settings) {
        BadInput c;
        c.name = file + " " + s.label;
        c.content[file] = s.text;
        c.args = "play --headless --seconds 1";
        c.exitCode = 0;  // the game plays on with the settings' defaults
        c.says = {"{content}/" + file + ": " + s.path, "in level_05"};
        cases.push_back(std::move(c));
    }
    for (BadInput& c : BrokenFileCases(file, "play --headless --seconds 1", "{content}/" + file, 0)) {
        c.says.push_back("in level_05");
        cases.push_back(std::move(c));
    }
    RunAll(cases);
}

TEST_F(BadInputCorpus, BadCommandLinesNameTheOption) {
    std::vector<BadInput> cases;
    struct Option {
        std::string args;  // with VALUE for the bad value
        std::string option;
    };
    const std::vector<Option> options = {
        {"sim --level level_01 --max-seconds VALUE", "--max-seconds"},
        {"sim --level level_01 --after-seconds VALUE", "--after-seconds"},
        {"play --headless --seconds VALUE", "--seconds"},
        {"render-level level_01 --out {work}/x.png --scale VALUE", "--scale"},
        {"render-level level_01 --out {work}/x.png --period VALUE", "--period"},
        {"make-level --out {work}/m.json --distance VALUE", "--distance"},
        {"make-level --out {work}/m.json --height VALUE", "--height"},
        {"make-level --out {work}/m.json --rise VALUE", "--rise"},
        {"make-level --out {work}/m.json --angle VALUE", "--angle"},
        {"make-level --out {work}/m.json --horse-distance VALUE", "--horse-distance"},
        {"make-level --out {work}/m.json --horse-height VALUE", "--horse-height"},
        {"make-level --out {work}/m.json --pads VALUE", "--pads"},
        {"screenshot --level level_01 --out {work}/x.png --frame VALUE", "--frame"},
        {"screenshot --level level_01 --out {work}/x.png --width VALUE", "--width"},
        {"validate --jobs VALUE", "--jobs"},
    };
    for (const Option& o : options)
        for (const char* value : {"nan", "inf", "-inf", "1e300", "-1e300", "abc"}) {
            BadInput c;
            c.name = Replace(o.args, "VALUE", value);
            c.args = c.name;
            c.exitCode = -2;
            c.says = {o.option};
            c.after = [](const fs::path& work) {
                return fs::exists(work / "x.png") || fs::exists(work / "m.json") ? std::string("a file was written")
                                                                                 : std::string();
            };
            cases.push_back(std::move(c));
        }
    for (const char* hold : {"nan:1", "1:inf", "2:1", "-1:2", "1e300:1e301", "1", "a:b", ":", "1:2:3", "0:7200"}) {
        BadInput c;
        c.name = std::string("sim --hold ") + hold;
        c.args = "sim --level level_01 --hold " + std::string(hold);
        c.exitCode = -2;
        c.says = {"hold"};
        cases.push_back(std::move(c));
    }
    for (const char* level : {"level_99", "../LevelsInfo", "/etc/passwd", "", "level_01/..", "$(echo x)"}) {
        BadInput c;
        c.name = std::string("sim --level ") + level;
        c.args = "sim --level '" + std::string(level) + "'";
        c.exitCode = -2;
        c.says = {"level"};
        cases.push_back(std::move(c));
    }
    for (const char* point : {"nan,1", "1,inf", "1e30,2", "1;2", "1,", ",", "1,2,3"}) {
        BadInput c;
        c.name = std::string("make-level --point ") + point;
        c.args = "make-level --out {work}/m.json --point 0,3 --point '" + std::string(point) + "'";
        c.exitCode = -2;
        c.says = {"--point"};
        c.after = [](const fs::path& work) {
            return fs::exists(work / "m.json") ? std::string("a level was written") : std::string();
        };
        cases.push_back(std::move(c));
    }
    RunAll(cases);
}

TEST_F(BadInputCorpus, OutputPathsThatAreNoRegularFileAreLeftAlone) {
    std::vector<BadInput> cases;
    test::TempDir probe;  // whether this user may make a device node
    const std::vector<std::string> writers = {
        "render-level level_01 --out OUT",
        "make-level --out OUT",
        "screenshot --level level_01 --frame 2 --out OUT",
    };
    struct Target {
        const char* label;
        const char* path;
        const char* says;
    };
    const std::vector<Target> targets = {
        {"folder", "{work}/folder", "a directory"},
        {"fifo", "{work}/fifo", "a FIFO"},
        {"symlink", "{work}/link", "a symbolic link"},
        // A null device of the test's own, never the system's: a writer that
        // got it wrong would replace the node it was given.
        {"device", "{work}/null", "a device"},
        {"missing folder", "{work}/no/such/file", "No such file or directory"},
        {"the work folder", "{work}", "a directory"},
    };
    const bool ownDevice = ::mknod((probe / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const auto prepare = [](const fs::path& work) {
        ::mknod((work / "null").c_str(), S_IFCHR | 0666, makedev(1, 3));
        fs::create_directory(work / "folder");
        ::mkfifo((work / "fifo").c_str(), 0644);
        std::ofstream(work / "kept") << "kept";
        fs::create_symlink(work / "kept", work / "link");
    };
    const auto after = [](const fs::path& work) -> std::string {
        if (!fs::is_directory(work / "folder") || !fs::is_empty(work / "folder")) return "the folder changed";
        if (!fs::is_fifo(work / "fifo")) return "the FIFO was replaced";
        if (fs::exists(work / "null") && !fs::is_character_file(work / "null")) return "the device was replaced";
        if (!fs::is_symlink(work / "link") || ReadAll(work / "kept") != "kept") return "the link or its file changed";
        for (const auto& e : fs::directory_iterator(work))
            if (e.path().filename().string().rfind(".", 0) == 0) return "a temporary file was left";
        return "";
    };
    for (const std::string& w : writers)
        for (const Target& t : targets) {
            if (std::string(t.label) == "device" && !ownDevice) continue;  // making a device node needs the right
            BadInput c;
            c.name = Replace(w, "OUT", t.label);
            c.args = Replace(w, "OUT", std::string("'") + t.path + "'");
            c.says = {t.says, t.path};
            c.prepare = prepare;
            c.after = after;
            cases.push_back(std::move(c));
        }
    // solve-level --write over a level file that is a symbolic link.
    {
        BadInput c;
        c.name = "solve-level --write through a link";
        c.args = "solve-level --write {work}/link.json";
        c.prepare = [](const fs::path& work) {
            fs::copy(kContent / "levels" / "level_01.json", work / "real.json");
            fs::create_symlink(work / "real.json", work / "link.json");
        };
        c.says = {"a symbolic link"};
        c.after = [](const fs::path& work) {
            return ReadAll(work / "real.json") == ReadAll(kContent / "levels" / "level_01.json")
                       ? std::string()
                       : std::string("the linked file changed");
        };
        cases.push_back(std::move(c));
    }
    // A disk that takes no more than a few bytes: the write fails, is said to, and nothing is left.
    for (const std::string& w : writers) {
        BadInput c;
        c.name = Replace(w, "OUT", "a full disk");
        c.args = Replace(w, "OUT", "{work}/out.file");
        c.says = {"File too large"};
        c.smallDisk = true;
        c.after = [](const fs::path& work) {
            return fs::exists(work / "out.file") ? std::string("a cut-off file was left") : std::string();
        };
        cases.push_back(std::move(c));
    }
    RunAll(cases);
}

// ---- the store and its data folder -------------------------------------------------

// Runs SQL on a file of the data folder through a connection of its own.
std::string ExecOn(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) error = "cannot open " + file.string();
    char* message = nullptr;
    if (error.empty() && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        error = sql + ": " + (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

// Another copy of the game holding the data folder for as long as the guard lives.
std::shared_ptr<void> HoldDataDir(const fs::path& data) {
    const int fd = ::open((data / DataDirLock::kFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot hold " << data;
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, "77777\n", 6, 0);
    return std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
}

// Another program holding the store file even against readers while the guard lives.
std::shared_ptr<void> HoldStoreFile(const fs::path& data) {
    sqlite3* db = nullptr;
    sqlite3_open((data / KeyValueStore::kFileName).c_str(), &db);
    if (sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot lock the store in " << data;
    return std::shared_ptr<void>(nullptr, [db](void*) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
}

TEST_F(BadInputCorpus, StoreTroubleIsSaidAndNothingStoredIsLost) {
    std::vector<BadInput> cases;
    const std::string play = "play --headless --seconds 2";
    const std::string inUse = "is in use by another copy of the game (process 77777)";
    // Another copy of the game on the data folder: the headless game says
    // so and stops; a session chooses on the screen, or up front.
    {
        BadInput c;
        c.name = "data folder in use, headless game";
        c.args = play;
        c.exitCode = 4;
        c.says = {inUse};
        c.prepareData = HoldDataDir;
        cases.push_back(std::move(c));
    }
    const struct {
        const char* name;
        const char* script;
        const char* flags;
    } sessions[] = {
        {"data folder in use, the player quits", "wait-for QuitButton\ntap QuitButton\n", ""},
        {"data folder in use, the player plays without saving",
         "wait-for PlayWithoutSaving\ntap PlayWithoutSaving\nwait-scene level_05\nwait 2\nquit\n", ""},
        {"data folder in use, read-only up front", "wait-scene level_05\nwait 2\nquit\n", " --read-only"},
    };
    for (const auto& session : sessions) {
        BadInput c;
        c.name = session.name;
        c.work["s.txt"] = session.script;
        c.args = std::string("run --script {work}/s.txt") + session.flags;
        c.exitCode = 0;
        c.says = {inUse};
        c.prepareData = HoldDataDir;
        cases.push_back(std::move(c));
    }
    // Another program holding the store file: the stored level is played, and said not to be saved.
    {
        BadInput c;
        c.name = "store file held by another program";
        c.args = play;
        c.exitCode = 0;
        c.says = {"progress cannot be saved right now", "in level_05"};
        c.prepareData = HoldStoreFile;
        cases.push_back(std::move(c));
    }
    // A full disk: the store is read, the commits fail and are retried.
    {
        BadInput c;
        c.name = "store on a full disk";
        c.args = play;
        c.exitCode = 0;
        c.smallDisk = true;
        c.says = {"in level_05"};
        cases.push_back(std::move(c));
    }
    // Stored values of the wrong type: named with the default played on.
    const struct {
        const char* name;
        const char* sql;
        const char* key;
        const char* says;
    } values[] = {
        {"coins stored as text", "UPDATE entries SET type = 2, value = 'lots' WHERE key = 'CollectedCoins'",
         "CollectedCoins", "Store key \"CollectedCoins\" holds a string, not an int; the default 0 is used"},
        {"coins stored as a float", "UPDATE entries SET type = 1, value = 2.5 WHERE key = 'CollectedCoins'",
         "CollectedCoins", "Store key \"CollectedCoins\" holds a float, not an int; the default 0 is used"},
        {"coins beyond an int", "UPDATE entries SET value = 99999999999 WHERE key = 'CollectedCoins'",
         "CollectedCoins", "Store key \"CollectedCoins\" skipped: stored type 0 with an integer value"},
        {"level index as a blob", "UPDATE entries SET value = x'00ff' WHERE key = 'LevelIndex'", "LevelIndex",
         "Store key \"LevelIndex\" could not be read as an int; the default 0 is used"},
        {"level index of an unknown type", "UPDATE entries SET type = 9 WHERE key = 'LevelIndex'", "LevelIndex",
         "\"LevelIndex\" skipped"},
    };
    for (const auto& v : values) {
        BadInput c;
        c.name = v.name;
        c.args = play;
        c.exitCode = 0;
        c.says = {v.says};
        c.spoiledKeys = {v.key};
        c.prepareData = [sql = std::string(v.sql)](const fs::path& data) {
            if (std::string e = ExecOn(data / KeyValueStore::kFileName, sql); !e.empty()) ADD_FAILURE() << e;
            return std::shared_ptr<void>();
        };
        cases.push_back(std::move(c));
    }
    // Files that are not the game's at the store's path: moved aside exactly as found.
    const struct {
        const char* name;
        const char* sql;
        const char* says;
    } foreign[] = {
        {"another program's database", "CREATE TABLE scores (player TEXT, points INTEGER)", "a table \"scores\""},
        {"another program's marked database", "PRAGMA application_id = 42; CREATE TABLE entries (key, type, value)",
         "application id 0x0000002a"},
        {"an empty database", "PRAGMA user_version = 3", "an empty one"},
    };
    for (const auto& f : foreign) {
        BadInput c;
        c.name = f.name;
        c.args = play;
        c.exitCode = 0;
        c.says = {"another program's database", f.says, "in level_01"};
        c.storeReplaced = true;
        c.prepareData = [sql = std::string(f.sql)](const fs::path& data) {
            const fs::path file = data / KeyValueStore::kFileName;
            fs::remove(file);
            if (std::string e = ExecOn(file, sql); !e.empty()) ADD_FAILURE() << e;
            fs::copy_file(file, data / "foreign.copy");
            return std::shared_ptr<void>();
        };
        c.afterData = [](const fs::path& data) -> std::string {
            for (const auto& e : fs::directory_iterator(data)) {
                const std::string name = e.path().filename().string();
                if (name.starts_with("store.sqlite3.foreign-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
                    return ReadAll(e.path()) == ReadAll(data / "foreign.copy") ? "" : "the foreign file was changed";
            }
            return "the foreign file was not moved aside";
        };
        cases.push_back(std::move(c));
    }
    // Whatever is not a database of ours: moved aside too, the game plays on.
    for (const auto& [label, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a text file", "CollectedCoins=25\n"}, {"a cut-off header", std::string("SQLite format 3\0", 16)}}) {
        BadInput c;
        c.name = "store file is " + label;
        c.args = play;
        c.exitCode = 0;
        c.says = {"is not a valid database", "in level_01"};
        c.storeReplaced = true;
        c.prepareData = [bytes](const fs::path& data) {
            std::ofstream(data / KeyValueStore::kFileName, std::ios::binary | std::ios::trunc) << bytes;
            return std::shared_ptr<void>();
        };
        cases.push_back(std::move(c));
    }
    RunAll(cases);
}

}  // namespace
}  // namespace rf
