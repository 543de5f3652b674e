// The level catalogue: catalogue indices across worlds, lookups by name,
// medal conditions, compliments, the stored level index, scene loading, and
// reading the catalogue from content files.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

using WinCondition = WorldScriptable::LevelCondition::WinCondition;

// Builds a world whose id and name are the same text and whose scenes keep their default
// conditions. Both parameters are taken by value, so the moves empty only local copies and a
// caller's vector stays usable.
WorldScriptable World(std::string id, std::vector<std::string> sceneNames) {
    WorldScriptable w;
    w.id = w.name = std::move(id);
    for (std::string& n : sceneNames) {
        WorldScriptable::Scene s;
        s.sceneName = std::move(n);
        w.scenes.push_back(std::move(s));
    }
    return w;
}

// Two worlds of 3 and 4 scenes.
LevelsInfo TwoWorlds() {
    // Catalogue indices run 0 to 2 for a0 to a2 and 3 to 6 for b0 to b3. The tests below lean on 3
    // as the first index of the second world and on 7 as the first one that wraps.
    LevelsInfo info;
    info.worlds.push_back(World("world_1", {"a0", "a1", "a2"}));
    info.worlds.push_back(World("world_2", {"b0", "b1", "b2", "b3"}));
    return info;
}

TEST(LevelCatalogue, CatalogueIndexRunsThroughTheWorldsInOrder) {
    LevelsInfo info = TwoWorlds();
    std::vector<std::string> names;
    for (const auto& s : info.AllScenes()) names.push_back(s.sceneName);
    EXPECT_EQ(names, (std::vector<std::string>{"a0", "a1", "a2", "b0", "b1", "b2", "b3"}));
    EXPECT_EQ(info.SceneCount(), 7);

    ASSERT_NE(info.GetScene(3), nullptr);
    EXPECT_EQ(info.GetScene(3)->sceneName, "b0");
    // Compares addresses: GetScene hands out the scene inside the catalogue, not a copy, so edits
    // made through the pointer change the catalogue itself.
    EXPECT_EQ(info.GetScene(3), &info.worlds[1].scenes[0]);
    // With seven scenes, 7 % 7 = 0 and 8 % 7 = 1, so indices past the end start again at the first
    // world.
    EXPECT_EQ(info.GetSceneRightIndex(7), 0);
    ASSERT_NE(info.GetScene(8), nullptr);
    EXPECT_EQ(info.GetScene(8), &info.worlds[0].scenes[1]);
    EXPECT_EQ(info.GetSceneIndex("b0"), 3);
    EXPECT_EQ(info.GetSceneIndex("b3"), 6);
}

// The wrapped value is the plain C++ remainder index % sceneCount, which takes the sign of the
// index.
struct WrapCase {
    int sceneCount;
    int index;
    int wrapped;
};

class LevelCatalogueWrap : public ::testing::TestWithParam<WrapCase> {};

// Negative indices are not folded into the valid range: -6 % 5 is -1, not 4. Only an exact
// negative multiple such as -5 lands on a usable index, 0. Callers therefore have to expect a
// negative result and refuse it, as GetScene does.
TEST_P(LevelCatalogueWrap, RemainderTruncatesTowardZero) {
    const WrapCase c = GetParam();
    LevelsInfo info;
    std::vector<std::string> names;
    for (int i = 0; i < c.sceneCount; ++i) names.push_back("s" + std::to_string(i));
    info.worlds.push_back(World("w", names));
    EXPECT_EQ(info.GetSceneRightIndex(c.index), c.wrapped);
}

INSTANTIATE_TEST_SUITE_P(Indices, LevelCatalogueWrap,
                         ::testing::Values(WrapCase{5, 7, 2}, WrapCase{5, -1, -1}, WrapCase{5, -6, -1},
                                           WrapCase{5, -5, 0}, WrapCase{5, 4, 4}, WrapCase{7, 7, 0},
                                           WrapCase{7, 8, 1}, WrapCase{7, 13, 6}, WrapCase{1, 12, 0}));

TEST(LevelCatalogue, GetSceneByIndexLogsTheCountAndRefusesNegativeIndices) {
    LevelsInfo info = TwoWorlds();
    // The scene count is logged at Info, so the threshold is lowered before the capture starts.
    // The level is a global setting, which is why the last line puts it back to Warning for the
    // tests that follow.
    Log::SetMinimumLevel(LogLevel::Info);
    LogCapture log;
    EXPECT_NE(info.GetScene(2), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "scenes count = 7"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // -1 % 7 stays -1, so the lookup returns null and logs one error. The earlier valid lookup
    // logged none, which makes the count of 1 belong to this call.
    EXPECT_EQ(info.GetScene(-1), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(info.GetScene(-7), &info.worlds[0].scenes[0]);  // -7 wraps to 0
    Log::SetMinimumLevel(LogLevel::Warning);
}

// A remainder by a scene count of zero would be undefined behaviour. The index function returns -1
// instead, and GetScene then refuses that like other negative indices, with a logged error.
TEST(LevelCatalogue, AnEmptyCatalogueGivesNoSceneInsteadOfDividingByZero) {
    LevelsInfo info;
    LogCapture log;
    EXPECT_EQ(info.GetSceneRightIndex(3), -1);
    EXPECT_EQ(info.GetScene(0), nullptr);
    EXPECT_GE(log.Count(LogLevel::Error), 1u);
}

TEST(LevelCatalogue, LookupsByNameFindTheFirstExactMatch) {
    LevelsInfo info = TwoWorlds();
    // Puts "a1" at catalogue indices 1 and 5. The different gold counts, 3 and 9, show which of
    // the two scenes the condition lookup reached.
    info.worlds[1].scenes[2].sceneName = "a1";  // the same name again in the second world
    info.worlds[0].scenes[1].levelConditions.flipCountGold.flipCount = 3;
    info.worlds[1].scenes[2].levelConditions.flipCountGold.flipCount = 9;

    EXPECT_EQ(info.GetScene("a1"), &info.worlds[0].scenes[1]);
    EXPECT_EQ(info.GetSceneIndex("a1"), 1);
    ASSERT_NE(info.GetLevelConditions("a1"), nullptr);
    EXPECT_EQ(info.GetLevelConditions("a1")->flipCountGold.flipCount, 3);

    // Names are compared whole and with case: another case, a prefix, a trailing space and an
    // empty name all miss. A miss is null for the pointer lookups and -1 for the index.
    for (const char* missing : {"A1", "a", "a1 ", ""}) {
        EXPECT_EQ(info.GetScene(missing), nullptr) << missing;
        EXPECT_EQ(info.GetSceneIndex(missing), -1) << missing;
        EXPECT_EQ(info.GetLevelConditions(missing), nullptr) << missing;
    }
}

TEST(LevelCatalogue, WorldOfACatalogueIndex) {
    const LevelsInfo info = TwoWorlds();
    // The pairs sit on both sides of the boundary between the worlds, 2 and 3. Index 7 wraps to 0
    // and so belongs to world 0; -1 also reports world 0, although GetScene gives no scene for it.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {2, 0}, {3, 1}, {6, 1}, {7, 0}, {-1, 0}};
    for (auto [index, world] : cases) EXPECT_EQ(info.WorldOfCatalogueIndex(index), world) << index;
    EXPECT_EQ(info.FirstIndexOfWorld(0), 0);
    EXPECT_EQ(info.FirstIndexOfWorld(1), 3);
    // There are only worlds 0 and 1, so a world number past the end gives -1 rather than the scene
    // count.
    EXPECT_EQ(info.FirstIndexOfWorld(2), -1);
}

// A scene counts as a placeholder by its empty name alone. Such entries still take up a catalogue
// index.
TEST(LevelCatalogue, PlaceholderSceneIsNull) {
    WorldScriptable::Scene s;
    EXPECT_TRUE(s.IsNull());
    s.sceneName = "level_01";
    EXPECT_FALSE(s.IsNull());
}

// ---- medal conditions ----------------------------------------------------------

constexpr int kUntouched = 99;

// Each authored medal is written as flip count, needForWin, bonusGem. The reward starts at 99, a
// value SetAutoGem does not write in these cases, so a 99 afterwards means that reward was left
// alone.
struct AutoGemCase {
    const char* name;
    WinCondition bronze, silver, gold;  // as authored
    int bronzeGem, silverGem, goldGem;  // after SetAutoGem
};

class LevelCatalogueAutoGem : public ::testing::TestWithParam<AutoGemCase> {};

TEST_P(LevelCatalogueAutoGem, WritesOnlyTheRewardsItNames) {
    const AutoGemCase c = GetParam();
    // Aggregate initialisation depends on the fields being declared in the order bronze, silver,
    // gold; reordering them would silently mix up the medals here.
    WorldScriptable::LevelCondition cond{c.bronze, c.silver, c.gold};
    cond.SetAutoGem();
    EXPECT_EQ(cond.flipCountBronze.bonusGem, c.bronzeGem);
    EXPECT_EQ(cond.flipCountSerebro.bonusGem, c.silverGem);
    EXPECT_EQ(cond.flipCountGold.bonusGem, c.goldGem);
}

// A flip count of 0 or less means the medal does not exist. A required gold pays 30 and nothing
// else is written. An optional gold pays 20, with 5 on silver if silver is required, otherwise on
// bronze. Without gold, a required silver pays 5; an optional silver pays 10 with 5 on bronze; and
// with no silver either, bronze pays 5.
INSTANTIATE_TEST_SUITE_P(
    Rewards, LevelCatalogueAutoGem,
    ::testing::Values(
        AutoGemCase{"GoldOptionalSilverRequired", {1, true, kUntouched}, {2, true, kUntouched},
                    {3, false, kUntouched}, kUntouched, 5, 20},
        AutoGemCase{"GoldOptionalSilverOptional", {1, true, kUntouched}, {2, false, kUntouched},
                    {3, false, kUntouched}, 5, kUntouched, 20},
        AutoGemCase{"GoldRequired", {1, true, kUntouched}, {2, true, kUntouched}, {3, true, kUntouched},
                    kUntouched, kUntouched, 30},
        AutoGemCase{"NoGoldSilverOptional", {1, false, kUntouched}, {2, false, kUntouched},
                    {0, false, kUntouched}, 5, 10, kUntouched},
        AutoGemCase{"NoGoldSilverRequired", {1, true, kUntouched}, {2, true, kUntouched},
                    {0, false, kUntouched}, kUntouched, 5, kUntouched},
        AutoGemCase{"NoGoldNoSilver", {1, false, kUntouched}, {0, false, kUntouched}, {-1, false, kUntouched}, 5,
                    kUntouched, kUntouched}),
    [](const auto& info) { return std::string(info.param.name); });

// The want fields are the needForWin flags after Validate has changed the condition in place.
struct ValidateCase {
    bool bronze, silver, gold;  // needForWin as authored
    bool wantBronze, wantSilver, wantGold;
};

class LevelCatalogueValidate : public ::testing::TestWithParam<ValidateCase> {};

// The requirement spreads downwards only. A required gold sets all three flags, a required silver
// sets bronze but leaves gold optional, and a required bronze changes nothing else.
TEST_P(LevelCatalogueValidate, ARequiredMedalMakesTheLowerOnesRequired) {
    const ValidateCase c = GetParam();
    WorldScriptable::LevelCondition cond;
    cond.flipCountBronze.needForWin = c.bronze;
    cond.flipCountSerebro.needForWin = c.silver;
    cond.flipCountGold.needForWin = c.gold;
    cond.Validate();
    EXPECT_EQ(cond.flipCountBronze.needForWin, c.wantBronze);
    EXPECT_EQ(cond.flipCountSerebro.needForWin, c.wantSilver);
    EXPECT_EQ(cond.flipCountGold.needForWin, c.wantGold);
}

INSTANTIATE_TEST_SUITE_P(Rules, LevelCatalogueValidate,
                         ::testing::Values(ValidateCase{false, false, true, true, true, true},
                                           ValidateCase{false, true, false, true, true, false},
                                           ValidateCase{true, false, false, true, false, false},
                                           ValidateCase{false, false, false, false, false, false}));

// Distinct counts reveal the order of the array. Code that reads it by position, such as the
// shipped catalogue test at the end, relies on 0 being bronze and 2 being gold.
TEST(LevelCatalogue, WinConditionsAreBronzeSilverGold) {
    WorldScriptable::LevelCondition cond;
    cond.flipCountBronze.flipCount = 1;
    cond.flipCountSerebro.flipCount = 2;
    cond.flipCountGold.flipCount = 3;
    const auto all = cond.WinConditions();
    EXPECT_EQ(all[0].flipCount, 1);
    EXPECT_EQ(all[1].flipCount, 2);
    EXPECT_EQ(all[2].flipCount, 3);
}

// ---- compliments ---------------------------------------------------------------

TEST(LevelCatalogue, ComplimentsArePickedFromTheList) {
    LevelsInfo info;
    // An empty list yields an empty compliment; there is no entry to pick.
    EXPECT_EQ(info.GetCompliment(), "");

    info.complimentList = {"Cool!", "Wow!", "Great!"};
    // The fixed seed makes the draws the same on each run. Comparing the whole set after 200 draws
    // checks two things: every entry can come up, including the first and last, and nothing
    // outside the list does.
    Random::Seed(7);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) seen.insert(info.GetCompliment());
    EXPECT_EQ(seen, (std::set<std::string>{"Cool!", "Wow!", "Great!"}));
}

// ---- the stored level and scene loading ------------------------------------------

TEST(LevelCatalogue, CurrentSceneIndexIsTheWrappedStoredLevelIndex) {
    test::TempDir dir;
    ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
    const LevelsInfo info = TwoWorlds();
    EXPECT_EQ(info.GetCurrentSceneIndex(), 0);  // nothing stored yet
    KeyValueStore::SetInt("LevelIndex", 4);
    EXPECT_EQ(info.GetCurrentSceneIndex(), 4);
    // The stored index may run past the catalogue; it is wrapped on reading, 9 % 7 = 2.
    KeyValueStore::SetInt("LevelIndex", 9);
    EXPECT_EQ(info.GetCurrentSceneIndex(), 2);
    // The store is reached through static calls and outlives this test, so it is closed before its
    // directory object goes out of scope.
    KeyValueStore::Close();
}

TEST(LevelCatalogue, LoadSceneByIndexLoadsTheWrappedSceneByName) {
    Engine engine;
    // Two scenes ahead of the levels shift each build index by two from the catalogue index.
    // Loading must therefore go by name: catalogue index 8 wraps to 1, which is "a1" at build
    // index 3, while build index 1 would be "Map".
    std::vector<SceneDef> build = {{"Start", nullptr}, {"Map", nullptr}};
    for (const char* n : {"a0", "a1", "a2", "b0", "b1", "b2", "b3"}) build.push_back({n, nullptr});
    engine.scenes().SetBuildList(build);
    LevelsInfo info = TwoWorlds();

    ASSERT_TRUE(info.LoadSceneByIndex(8));
    // LoadSceneByIndex only requests the load. The active scene changes when the pending load is
    // applied, so checking the name before this call would see the previous scene.
    engine.scenes().ApplyPendingLoad();
    EXPECT_EQ(engine.scenes().activeScene().name(), "a1");
    EXPECT_EQ(engine.scenes().activeScene().buildIndex(), 3);

    ASSERT_TRUE(info.LoadSceneByIndex(3));
    engine.scenes().ApplyPendingLoad();
    EXPECT_EQ(engine.scenes().activeScene().name(), "b0");
}

TEST(LevelCatalogue, LoadSceneByIndexRefusesWhatCannotBeLoaded) {
    Engine engine;
    engine.scenes().SetBuildList({{"Start", nullptr}, {"a0", nullptr}});
    LevelsInfo info;
    // Three entries for three kinds of refusal. With three scenes -1 % 3 is still -1, index 1 has
    // no name, and "not_built" is in the catalogue but not in the build list. Each refusal returns
    // false and logs one error.
    info.worlds.push_back(World("w", {"a0", "", "not_built"}));
    LogCapture log;
    EXPECT_FALSE(info.LoadSceneByIndex(-1));  // negative wrapped index
    EXPECT_FALSE(info.LoadSceneByIndex(1));   // a placeholder
    EXPECT_FALSE(info.LoadSceneByIndex(2));   // not in the build
    EXPECT_EQ(log.Count(LogLevel::Error), 3u);
    // Applying pending loads shows that a refused request left nothing queued; the build index of
    // -1 is that of an engine with no scene loaded.
    engine.scenes().ApplyPendingLoad();
    EXPECT_EQ(engine.scenes().activeScene().buildIndex(), -1);  // nothing was loaded
}

// ---- content files -----------------------------------------------------------------

class LevelCatalogueFiles : public ::testing::Test {
protected:
    // The worlds folder has to exist first, because opening an output stream does not create
    // directories. Forgetting the loaded catalogue keeps one cached by an earlier test from being
    // returned in place of the files written here.
    void SetUp() override {
        std::filesystem::create_directories(dir / "worlds");
        SetContentDir(dir.Path());
        LevelsInfo::ForgetLoaded();
    }
    // Both the cached catalogue and the content folder are global. Without this, later tests would
    // see a catalogue read from this test's temporary files.
    void TearDown() override {
        LevelsInfo::ForgetLoaded();
        SetContentDir({});
    }
    // The name may carry a subfolder, as in "worlds/w1". The stream is a temporary, so it is
    // flushed and closed at the end of the statement, before a loader opens the file. An existing
    // file of that name is overwritten.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }
    // The good files leave things out on purpose to exercise defaults. The first world gives no
    // scenery pieces and the second no name, l1 requires silver without saying so for bronze, and
    // the unnamed scene has no conditions, which is allowed for a placeholder only.
    void WriteGood() {
        Write("LevelsInfo", R"({"complimentList": ["Cool!"], "worlds": ["w1", "w2"]})");
        Write("worlds/w1", R"({"name": "Prairie", "scenes": [
            {"sceneName": "l1", "levelConditions": {
                "flipCountBronze": {"flipCount": 1}, "flipCountSerebro": {"flipCount": 2, "needForWin": true},
                "flipCountGold": {"flipCount": 3, "bonusGem": 7}}},
            {"sceneName": ""}]})");
        Write("worlds/w2", R"({"sceneryColors": [[1, 0.5, 0]], "sceneryPieces": "canyon", "scenes": [
            {"sceneName": "l2", "levelConditions": {
                "flipCountBronze": {"flipCount": 1}, "flipCountSerebro": {"flipCount": 0},
                "flipCountGold": {"flipCount": 0}}}]})");
    }
    test::TempDir dir;
};

TEST_F(LevelCatalogueFiles, ReadsWorldsInOrder) {
    WriteGood();
    const std::shared_ptr<LevelsInfo> info = LevelsInfo::GetLevelsInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->complimentList, std::vector<std::string>{"Cool!"});
    ASSERT_EQ(info->worlds.size(), 2u);
    EXPECT_EQ(info->worlds[0].id, "w1");
    EXPECT_EQ(info->worlds[0].name, "Prairie");
    EXPECT_EQ(info->worlds[1].name, "w2");  // no name given: the file name
    EXPECT_EQ(info->worlds[1].sceneryColors, std::vector<glm::vec3>{glm::vec3(1, 0.5f, 0)});
    EXPECT_EQ(info->worlds[0].sceneryPieces, "meadow");  // not given: the meadow's
    EXPECT_EQ(info->worlds[1].sceneryPieces, "canyon");
    // The placeholder is counted, so the three indices are l1, the placeholder and l2, and l2 is
    // found at 2.
    EXPECT_EQ(info->SceneCount(), 3);
    EXPECT_TRUE(info->GetScene(1)->IsNull());
    EXPECT_EQ(info->GetSceneIndex("l2"), 2);

    const auto* c = info->GetLevelConditions("l1");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flipCountGold.bonusGem, 7);
    EXPECT_FALSE(c->flipCountGold.needForWin);
    EXPECT_TRUE(c->flipCountSerebro.needForWin);
    EXPECT_TRUE(c->flipCountBronze.needForWin);  // a required silver makes bronze required
}

// Callers receive the same shared object, so a reward written by one is seen by the others until
// the cache is dropped.
TEST_F(LevelCatalogueFiles, TheLoadedCatalogueIsSharedSoRewardChangesLast) {
    WriteGood();
    std::shared_ptr<LevelsInfo> first = LevelsInfo::GetLevelsInfo();
    ASSERT_NE(first, nullptr);
    first->GetLevelConditions("l2")->SetAutoGem();  // no gold, optional silver of 0 flips: bronze 5
    EXPECT_EQ(LevelsInfo::GetLevelsInfo(), first);
    EXPECT_EQ(LevelsInfo::GetLevelsInfo()->GetLevelConditions("l2")->flipCountBronze.bonusGem, 5);

    // Dropping the cache forces a fresh read of the files, which name no reward for l2, so the 5
    // written above is gone and the value is 0 again.
    LevelsInfo::ForgetLoaded();
    EXPECT_EQ(LevelsInfo::GetLevelsInfo()->GetLevelConditions("l2")->flipCountBronze.bonusGem, 0);
}

// One broken catalogue and the three pieces its error message must contain: the file, the JSON
// path inside it and the reason. The path lists fields and zero-based array positions, so
// /sceneryColors/0/1 is the second component of the first colour.
struct BadCatalogueCase {
    const char* name;
    const char* levelsInfo;
    const char* world;  // written as worlds/w1.json
    const char* file;   // the file named in the error
    const char* where;  // the JSON path
    const char* reason;
};

class LevelCatalogueBadFiles : public LevelCatalogueFiles,
                               public ::testing::WithParamInterface<BadCatalogueCase> {};

TEST_P(LevelCatalogueBadFiles, AreReportedWithFilePathAndReason) {
    const BadCatalogueCase c = GetParam();
    Write("LevelsInfo", c.levelsInfo);
    // Cases whose fault lies in LevelsInfo.json, or in a world file that does not exist, give no
    // world text, and then no world file is written.
    if (*c.world) Write("worlds/w1", c.world);
    LogCapture log;
    EXPECT_EQ(LevelsInfo::GetLevelsInfo(), nullptr);
    // Exactly one error is allowed: a fault must not be followed by further messages caused by it.
    // Stopping here on a mismatch also guards the call to back() below, which needs at least one
    // line.
    ASSERT_EQ(log.Count(LogLevel::Error), 1u);
    const std::string line = log.Lines().back().text;
    EXPECT_NE(line.find(c.file), std::string::npos) << line;
    EXPECT_NE(line.find(c.where), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;

    // Load passes its message to the caller through the out parameter, and GetLevelsInfo logs that
    // same text, so both routes have to stay worded alike.
    std::string error;
    EXPECT_EQ(LevelsInfo::Load(&error), nullptr);
    EXPECT_EQ(error, line);
}

constexpr const char* kOneWorld = R"({"worlds": ["w1"]})";
constexpr const char* kGoodScene =
    R"("levelConditions": {"flipCountBronze": {"flipCount": 1}, "flipCountSerebro": {"flipCount": 2},
       "flipCountGold": {"flipCount": 3}})";

// Faults in a world file are reported against that file, not against the catalogue that lists it.
// A world name with a path in it, "../w1", is refused at its place in the list, so the error names
// LevelsInfo.json and not a world file.
INSTANTIATE_TEST_SUITE_P(
    Files, LevelCatalogueBadFiles,
    ::testing::Values(
        BadCatalogueCase{"UnknownCatalogueField", R"({"worlds": ["w1"], "colour": 1})", "", "LevelsInfo.json",
                         "/colour", "unknown field"},
        BadCatalogueCase{"WorldsNotAList", R"({"worlds": "w1"})", "", "LevelsInfo.json", "/worlds",
                         "expected an array"},
        BadCatalogueCase{"WorldNameLeavesTheFolder", R"({"worlds": ["../w1"]})", "", "LevelsInfo.json",
                         "/worlds/0", "not a world file name"},
        BadCatalogueCase{"MissingWorldFile", R"({"worlds": ["w9"]})", "", "w9.json", "", "cannot open the file"},
        BadCatalogueCase{"NoScenes", R"({"worlds": []})", "", "LevelsInfo.json", "/worlds",
                         "holds no level scene"},
        BadCatalogueCase{"SceneWithoutName", kOneWorld, R"({"scenes": [{"levelConditions": {}}]})", "w1.json",
                         "/scenes/0/sceneName", "missing required field"},
        BadCatalogueCase{"SceneWithoutConditions", kOneWorld, R"({"scenes": [{"sceneName": "l1"}]})", "w1.json",
                         "/scenes/0/levelConditions", "missing required field"},
        BadCatalogueCase{"UnknownConditionField", kOneWorld,
                         R"({"scenes": [{"sceneName": "l1", "levelConditions": {"flipCountBronze": {"flipCount": 1},
                             "flipCountSerebro": {"flipCount": 2}, "flipCountGold": {"flipCount": 3, "coins": 4}}}]})",
                         "w1.json", "/scenes/0/levelConditions/flipCountGold/coins", "unknown field"},
        BadCatalogueCase{"FlipCountNotAnInteger", kOneWorld,
                         R"({"scenes": [{"sceneName": "l1", "levelConditions": {"flipCountBronze": {"flipCount": 1.5},
                             "flipCountSerebro": {"flipCount": 2}, "flipCountGold": {"flipCount": 3}}}]})",
                         "w1.json", "/scenes/0/levelConditions/flipCountBronze/flipCount", "expected an integer"},
        BadCatalogueCase{"SilverMissing", kOneWorld,
                         R"({"scenes": [{"sceneName": "l1", "levelConditions": {"flipCountBronze": {"flipCount": 1},
                             "flipCountGold": {"flipCount": 3}}}]})",
                         "w1.json", "/scenes/0/levelConditions/flipCountSerebro", "missing required field"},
        BadCatalogueCase{"ColourOutOfRange", kOneWorld, R"({"sceneryColors": [[0, 2, 0]], "scenes": []})",
                         "w1.json", "/sceneryColors/0/1", "[0, 1]"},
        BadCatalogueCase{"UnknownSceneryPieces", kOneWorld, R"({"sceneryPieces": "jungle", "scenes": []})",
                         "w1.json", "/sceneryPieces", "\"meadow\", \"canyon\" or \"mesa\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a successful load is cached. A failed one leaves the cache empty, so the next request reads
// the files again and picks up the corrected catalogue without a call to ForgetLoaded.
TEST_F(LevelCatalogueFiles, ABadFileIsRetriedOnTheNextRequest) {
    Write("LevelsInfo", "{ not json");
    {
        LogCapture log;
        EXPECT_EQ(LevelsInfo::GetLevelsInfo(), nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "LevelsInfo.json"));
    }
    WriteGood();
    EXPECT_NE(LevelsInfo::GetLevelsInfo(), nullptr);
}

// ---- the shipped catalogue -----------------------------------------------------------

TEST(LevelCatalogueContent, ShippedCatalogueLoadsWithTheThirdLevelInTheSecondWorld) {
    // An empty path selects the default content folder instead of a test's temporary one. Load is
    // called directly so that the files are read here whatever the cache holds.
    SetContentDir({});
    std::string error;
    const std::shared_ptr<LevelsInfo> info = LevelsInfo::Load(&error);
    ASSERT_NE(info, nullptr) << error;
    ASSERT_EQ(info->worlds.size(), 3u);
    EXPECT_EQ(info->GetSceneIndex("level_01"), 0);
    EXPECT_EQ(info->GetSceneIndex("level_02"), 1);
    // Ten levels a world; level_03 opens the second.
    EXPECT_EQ(info->GetSceneIndex("level_03"), 10);
    // Index 9 is the last of the first world's ten levels and 10 the first of the second, so these
    // two lines pin the boundary from both sides.
    EXPECT_EQ(info->WorldOfCatalogueIndex(9), 0);
    EXPECT_EQ(info->WorldOfCatalogueIndex(10), 1);
    EXPECT_FALSE(info->complimentList.empty());
    // The counts must rise strictly from a bronze above zero. That also keeps silver and gold
    // above zero, the value at which SetAutoGem treats a medal as absent.
    for (const auto& scene : info->AllScenes()) {
        const auto medals = scene.levelConditions.WinConditions();
        EXPECT_GT(medals[0].flipCount, 0) << scene.sceneName;
        EXPECT_LT(medals[0].flipCount, medals[1].flipCount) << scene.sceneName;
        EXPECT_LT(medals[1].flipCount, medals[2].flipCount) << scene.sceneName;
    }
}

}  // namespace
}  // namespace rf
