/*
 * Loads the level catalogue from its content files and answers lookups by scene name, catalogue
 * index and world. Load reads the main file first, then one file per world it names, and gives up
 * at the first failure, so callers get a whole catalogue or null. GetLevelsInfo keeps one result
 * for the process, and the non-const lookups return pointers into that copy, so edits through them
 * are seen by all its users. Index lookups walk the worlds in order with a running offset, and
 * those that fetch a scene first wrap the index by the scene count.
 */
#include "game/level_catalogue.h"

#include <utility>

#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"

namespace rf {

// ---- medal conditions ------------------------------------------------------------

void WorldScriptable::LevelCondition::Validate() {
    // Walks from gold down to bronze, carrying the requirement along. A required silver makes
    // bronze required and leaves gold as it was.
    bool required = false;
    for (WinCondition* c : {&flipCountGold, &flipCountSerebro, &flipCountBronze}) {
        if (required) c->needForWin = true;
        if (c->needForWin) required = true;
    }
}

// The highest offered medal picks the branch. An optional gold pays 20 and adds 5 to one lower
// medal: silver if that is required, otherwise bronze. A required gold pays 30 and the lower
// rewards keep whatever values they had. With neither gold nor silver offered, bronze gets 5
// without a check that it is offered.
void WorldScriptable::LevelCondition::SetAutoGem() {
    WinCondition& bronze = flipCountBronze;
    WinCondition& silver = flipCountSerebro;
    WinCondition& gold = flipCountGold;
    if (gold.flipCount > 0) {
        if (gold.needForWin) {
            gold.bonusGem = 30;
        } else {
            gold.bonusGem = 20;
            if (silver.needForWin)
                silver.bonusGem = 5;
            else
                bronze.bonusGem = 5;
        }
    } else if (silver.flipCount > 0) {
        if (silver.needForWin) {
            silver.bonusGem = 5;
        } else {
            silver.bonusGem = 10;
            bronze.bonusGem = 5;
        }
    } else {
        bronze.bonusGem = 5;
    }
}

// ---- reading the content ---------------------------------------------------------

namespace {

// World names become file names under content/worlds/.
bool IsPlainName(const std::string& name) {
    // Refusing a leading dot, and any slash below, rules out names such as "../x" that would lead
    // out of the worlds folder.
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        // Explicit ranges accept ASCII letters and digits only, independent of the locale.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Ranges of the catalogue's numbers and lists.
constexpr Limits kFlips{.min = -1000, .max = 1000};  // flips a medal asks; 0 or less: not offered
constexpr Limits kCoins = limits::kCount;             // coins a medal pays
constexpr Limits kColours{.min = 0, .max = 1, .maxItems = 64};
constexpr Limits kWorlds{.maxItems = 1000};
constexpr Limits kCompliments{.maxItems = 1000};
constexpr size_t kMaxScenesPerWorld = 1000;

void ReadWinCondition(JsonReader& r, WorldScriptable::LevelCondition::WinCondition& out) {
    r.Required("flipCount", out.flipCount, kFlips);
    r.Optional("needForWin", out.needForWin);
    r.Optional("bonusGem", out.bonusGem, kCoins);
    r.Finish();
}

// Validation waits until all three medals are read, because it compares them. A file that marks
// only gold as needed therefore loads with all three required.
void ReadLevelCondition(JsonReader& r, WorldScriptable::LevelCondition& out) {
    r.Object("flipCountBronze", [&](JsonReader& c) { ReadWinCondition(c, out.flipCountBronze); });
    r.Object("flipCountSerebro", [&](JsonReader& c) { ReadWinCondition(c, out.flipCountSerebro); });
    r.Object("flipCountGold", [&](JsonReader& c) { ReadWinCondition(c, out.flipCountGold); });
    r.Finish();
    // The same rule the level designer's tools apply when a condition is edited.
    out.Validate();
}

}  // namespace

void WorldScriptable::Read(JsonReader& r, WorldScriptable& out) {
    r.Optional("name", out.name);
    r.Objects(
        "scenes",
        [&](JsonReader& s, size_t) {
            WorldScriptable::Scene scene;
            // The name has to be read before the conditions, because IsNull looks at it to decide
            // whether they may be left out.
            s.Required("sceneName", scene.sceneName);
            // A placeholder entry may leave its conditions out.
            s.Object("levelConditions", [&](JsonReader& c) { ReadLevelCondition(c, scene.levelConditions); },
                     !scene.IsNull());
            s.Finish();
            out.scenes.push_back(std::move(scene));
        },
        false, kMaxScenesPerWorld);
    r.Optional("sceneryColors", out.sceneryColors, kColours);
    r.Optional("sceneryPieces", out.sceneryPieces);
    // Checked after the optional read, so the test covers the default as well; a changed default
    // must stay among these three names.
    if (out.sceneryPieces != "meadow" && out.sceneryPieces != "canyon" && out.sceneryPieces != "mesa")
        r.Fail("sceneryPieces", "must be \"meadow\", \"canyon\" or \"mesa\"");
    r.Finish();
}

// Collects only the world names; Load opens the world files afterwards, in this order, which fixes
// the catalogue indices.
void LevelsInfo::Read(JsonReader& r, LevelsInfo& out, std::vector<std::string>& worldNames) {
    r.Optional("complimentList", out.complimentList, kCompliments);
    r.Optional("worlds", worldNames, kWorlds);
    for (size_t i = 0; i < worldNames.size(); ++i)
        if (!IsPlainName(worldNames[i]))
            r.Fail("worlds/" + std::to_string(i),
                   "\"" + worldNames[i] + "\" is not a world file name (letters, digits, '_', '-', '.')");
    r.Finish();
}

namespace {

// The one shared slot, created on first use. It is returned by reference so that GetLevelsInfo can
// fill it and ForgetLoaded can empty it.
std::shared_ptr<LevelsInfo>& Shared() {
    static std::shared_ptr<LevelsInfo> shared;
    return shared;
}

}  // namespace

// Builds a fresh catalogue without touching the shared slot. Everything read so far is dropped if
// a later world fails.
std::shared_ptr<LevelsInfo> LevelsInfo::Load(std::string* error) {
    auto info = std::make_shared<LevelsInfo>();
    std::vector<std::string> worldNames;
    const bool ok = LoadDataAsset(kAssetName, [&](JsonReader& r) { Read(r, *info, worldNames); }, error);
    if (!ok) return nullptr;

    for (const std::string& worldName : worldNames) {
        WorldScriptable world;
        world.id = worldName;
        // The file name stands in as the shown name and is replaced when the world file gives its
        // own.
        world.name = worldName;
        if (!LoadDataAsset("worlds/" + worldName, [&](JsonReader& r) { WorldScriptable::Read(r, world); }, error))
            return nullptr;
        info->worlds.push_back(std::move(world));
    }

    // A single world may have an empty scene list; only a catalogue with no scenes at all is
    // refused.
    if (info->SceneCount() == 0) {
        const std::string text = DataAssetPath(kAssetName).string() + ": /worlds: the catalogue holds no level scene";
        Log::Error(text);
        if (error) *error = text;
        return nullptr;
    }
    return info;
}

std::shared_ptr<LevelsInfo> LevelsInfo::GetLevelsInfo() {
    std::shared_ptr<LevelsInfo>& shared = Shared();
    // A failed load leaves the slot null, so the next call reads the files again.
    if (!shared) shared = Load();
    return shared;
}

// Releases only the slot's own reference. Code still holding the shared pointer keeps the old
// copy, which is then separate from the one loaded next.
void LevelsInfo::ForgetLoaded() { Shared().reset(); }

// ---- lookups -----------------------------------------------------------------

std::vector<WorldScriptable::Scene> LevelsInfo::AllScenes() const {
    // The scenes are copies, so changing them does not change the catalogue.
    std::vector<WorldScriptable::Scene> all;
    all.reserve(static_cast<size_t>(SceneCount()));
    for (const WorldScriptable& w : worlds) all.insert(all.end(), w.scenes.begin(), w.scenes.end());
    return all;
}

int LevelsInfo::SceneCount() const {
    size_t n = 0;
    for (const WorldScriptable& w : worlds) n += w.scenes.size();
    return static_cast<int>(n);
}

// Names are compared exactly, and the first match in world order wins. An empty name finds the
// first placeholder, if there is one.
const WorldScriptable::Scene* LevelsInfo::GetScene(std::string_view sceneName) const {
    for (const WorldScriptable& w : worlds)
        for (const WorldScriptable::Scene& s : w.scenes)
            if (s.sceneName == sceneName) return &s;
    return nullptr;
}

WorldScriptable::Scene* LevelsInfo::GetScene(std::string_view sceneName) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is valid because this object is not const here.
    return const_cast<WorldScriptable::Scene*>(std::as_const(*this).GetScene(sceneName));
}

// Placeholders are counted too, which keeps these indices in step with the offsets used by the
// other lookups.
int LevelsInfo::GetSceneIndex(std::string_view sceneName) const {
    int index = 0;
    for (const WorldScriptable& w : worlds)
        for (const WorldScriptable::Scene& s : w.scenes) {
            if (s.sceneName == sceneName) return index;
            ++index;
        }
    return -1;
}

int LevelsInfo::GetSceneRightIndex(int index) const {
    const int count = SceneCount();
    // Guards the remainder below against division by zero. The -1 matches what a negative index
    // can give, so callers treat any negative result as no level.
    if (count == 0) {
        Log::Error("the level catalogue holds no scene; catalogue index " + std::to_string(index) + " has no level");
        return -1;
    }
    return index % count;  // C++ remainder truncates toward zero
}

// Wraps the index, then finds the world that covers it. With worlds of 3 and 4 scenes, index 12
// wraps to 5; the first world ends at 3, so the result is scene 2 of the second world, counting
// from 0.
const WorldScriptable::Scene* LevelsInfo::GetScene(int index) const {
    const int count = SceneCount();
    Log::Info("scenes count = " + std::to_string(count));
    const int wrapped = GetSceneRightIndex(index);
    if (wrapped < 0) {
        // An empty catalogue has already been logged by GetSceneRightIndex, so only a negative
        // index is reported here.
        if (count > 0)
            Log::Error("no level at catalogue index " + std::to_string(index) + " (wraps to " +
                       std::to_string(wrapped) + " of " + std::to_string(count) + " scenes)");
        return nullptr;
    }
    int offset = 0;
    for (const WorldScriptable& w : worlds) {
        const int n = static_cast<int>(w.scenes.size());
        if (wrapped < offset + n) return &w.scenes[static_cast<size_t>(wrapped - offset)];
        offset += n;
    }
    return nullptr;
}

WorldScriptable::Scene* LevelsInfo::GetScene(int index) {
    return const_cast<WorldScriptable::Scene*>(std::as_const(*this).GetScene(index));
}

// The stored number may run past the last level, as wrapping brings it back: a stored 7 among 5
// scenes gives 2. A negative result is possible and has to be checked by the caller.
int LevelsInfo::GetCurrentSceneIndex() const { return GetSceneRightIndex(KeyValueStore::GetInt(kLevelIndexKey, 0)); }

// The pointer leads into the catalogue's own scene, so it lasts only as long as that catalogue and
// its scene lists stay unchanged.
const WorldScriptable::LevelCondition* LevelsInfo::GetLevelConditions(std::string_view sceneName) const {
    const WorldScriptable::Scene* s = GetScene(sceneName);
    return s ? &s->levelConditions : nullptr;
}

WorldScriptable::LevelCondition* LevelsInfo::GetLevelConditions(std::string_view sceneName) {
    WorldScriptable::Scene* s = GetScene(sceneName);
    return s ? &s->levelConditions : nullptr;
}

// The index is wrapped by GetScene, so one past the end loads an early level again. Placeholders
// occupy an index but cannot be loaded, and are refused before the engine is asked.
bool LevelsInfo::LoadSceneByIndex(int index) const {
    const WorldScriptable::Scene* scene = GetScene(index);
    if (!scene) return false;
    if (scene->IsNull()) {
        Log::Error("catalogue index " + std::to_string(index) + " is a placeholder with no scene to load");
        return false;
    }
    if (!Engine::Exists()) {
        Log::Error("cannot load scene \"" + scene->sceneName + "\": no engine is running");
        return false;
    }
    return Engine::Current().scenes().LoadScene(scene->sceneName);
}

std::string LevelsInfo::GetCompliment() const {
    // Without this check an empty list would be indexed. The pick below relies on Range leaving
    // out its upper bound: 5 compliments give 0 to 4.
    if (complimentList.empty()) return "";
    return complimentList[static_cast<size_t>(Random::Range(0, static_cast<int>(complimentList.size())))];
}

// Does not wrap: a negative index or one past the end yields 0, the same answer as for a level in
// the first world. Wrap the index first where that matters.
int LevelsInfo::WorldOfCatalogueIndex(int index) const {
    int offset = 0;
    for (size_t w = 0; w < worlds.size(); ++w) {
        const int n = static_cast<int>(worlds[w].scenes.size());
        if (index >= offset && index < offset + n) return static_cast<int>(w);
        offset += n;
    }
    return 0;
}

// With worlds of 3 and 4 scenes, world 1 starts at index 3. A world without scenes gets the index
// where the next one starts, so the result need not be a scene of that world.
int LevelsInfo::FirstIndexOfWorld(int world) const {
    if (world < 0 || world >= static_cast<int>(worlds.size())) return -1;
    int offset = 0;
    for (int w = 0; w < world; ++w) offset += static_cast<int>(worlds[static_cast<size_t>(w)].scenes.size());
    return offset;
}

}  // namespace rf
