// The level catalogue: which level scenes exist, in which order, grouped into
// which worlds, and what each level asks for its three medals. It also holds
// the compliments that the flip feedback picks from.
//
// Content: content/LevelsInfo.json names the worlds in play order, and each
// world lives in content/worlds/<name>.json with its scenes and their medal
// conditions (format in content/README.md). The catalogue index of a level is
// its position in all worlds' scene lists put end to end.
//
// The catalogue is read-only at run time, with one exception: the automatic
// medal rewards (SetAutoGem) change the loaded copy in memory. GetLevelsInfo()
// therefore hands out one shared copy per process.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

class JsonReader;

class WorldScriptable {
public:
    struct LevelCondition {
        struct WinCondition {
            int flipCount = 0;        // flips needed in one attempt; 0 or less: the medal is not offered
            bool needForWin = false;  // the medal is required to pass the level
            int bonusGem = 0;         // coins paid when the medal is earned
        };

        WinCondition flipCountBronze;
        WinCondition flipCountSerebro;  // silver
        WinCondition flipCountGold;

        // A new array: bronze, silver, gold.
        std::array<WinCondition, 3> WinConditions() const {
            return {flipCountBronze, flipCountSerebro, flipCountGold};
        }
        // A required higher medal makes the lower medals required too.
        void Validate();
        // Fills in the coins paid for the medals from which medals are offered
        // and required; only the rewards it names are written.
        void SetAutoGem();
    };

    struct Scene {
        std::string sceneName;  // empty: a placeholder entry
        LevelCondition levelConditions;

        bool IsNull() const { return sceneName.empty(); }
    };

    std::string id;    // the world's file name under content/worlds/
    std::string name;  // shown on the map
    std::vector<Scene> scenes;
    std::vector<glm::vec3> sceneryColors;  // optional scenery tints, RGB in [0, 1]
    std::string sceneryPieces = "meadow";  // what stands in the scenery: "meadow", "canyon" or "mesa"

    // Reads one world file (content/worlds/<name>.json) into `out`.
    static void Read(JsonReader& r, WorldScriptable& out);
};

class LevelsInfo {
public:
    static constexpr const char* kAssetName = "LevelsInfo";
    static constexpr const char* kLevelIndexKey = "LevelIndex";

    std::vector<std::string> complimentList;
    std::vector<WorldScriptable> worlds;

    // The catalogue of this run: loaded from content on first use and kept,
    // so changes made to it (SetAutoGem) last for the run, and pointers into
    // it stay valid until ForgetLoaded. Null, with the error logged, when the
    // content is bad; a later call tries again.
    static std::shared_ptr<LevelsInfo> GetLevelsInfo();
    // Reads the catalogue from the content folder without touching the
    // shared copy. Null on a bad file; `error` gets the logged line.
    static std::shared_ptr<LevelsInfo> Load(std::string* error = nullptr);
    // Drops the shared copy; the next GetLevelsInfo() reads the content again.
    static void ForgetLoaded();
    // Reads content/LevelsInfo.json into `out`: its compliments, and the
    // world file names in play order into `worldNames`.
    static void Read(JsonReader& r, LevelsInfo& out, std::vector<std::string>& worldNames);

    // Every world's scenes, appended in world order (a new list).
    std::vector<WorldScriptable::Scene> AllScenes() const;
    int SceneCount() const;

    // The first scene with this exact name, or null.
    WorldScriptable::Scene* GetScene(std::string_view sceneName);
    const WorldScriptable::Scene* GetScene(std::string_view sceneName) const;
    // Catalogue index of the first scene with this name, or -1.
    int GetSceneIndex(std::string_view sceneName) const;
    // `index` modulo the scene count, truncating toward zero like integer
    // division: 7 of 5 gives 2, -1 gives -1, -6 gives -1.
    int GetSceneRightIndex(int index) const;
    // Logs "scenes count = N" and returns the scene at the wrapped index; a
    // negative wrapped index is logged as an error and gives null.
    WorldScriptable::Scene* GetScene(int index);
    const WorldScriptable::Scene* GetScene(int index) const;
    // The wrapped catalogue index stored under "LevelIndex" (default 0).
    int GetCurrentSceneIndex() const;
    WorldScriptable::LevelCondition* GetLevelConditions(std::string_view sceneName);
    const WorldScriptable::LevelCondition* GetLevelConditions(std::string_view sceneName) const;
    // Loads the scene at this catalogue index by name through the engine's
    // scene manager. False, with an error line, when there is nothing to load.
    bool LoadSceneByIndex(int index) const;
    // A random compliment, or "" when there are none.
    std::string GetCompliment() const;

    // The world holding this catalogue index, or 0 when none holds it.
    int WorldOfCatalogueIndex(int index) const;
    // Catalogue index of a world's first scene (the scene count of the worlds
    // before it); -1 for a world that does not exist.
    int FirstIndexOfWorld(int world) const;
};

}  // namespace rf
