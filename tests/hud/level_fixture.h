// A small level world for the HUD, shop, SDK and UI tests: a fresh store and
// content folder in temporary directories, a catalogue written there, an
// engine whose build list is "Start", "Map" and the catalogue's level
// scenes, and the first level loaded.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "sdk/vuvavev_azi.h"
#include "shop/shop_item.h"
#include "tests/support/temp_dir.h"

namespace rf::test {

// One medal condition as the catalogue file writes it.
struct Medal {
    int flips = 0;
    bool needForWin = false;
    int bonusGem = 0;
};

struct LevelDef {
    std::string name;
    Medal bronze, silver, gold;
};

// A fresh store for the test's lifetime.
class StoreScope {
public:
    StoreScope() { KeyValueStore::Open(dir_.Path()); }
    ~StoreScope() { KeyValueStore::Close(); }
    StoreScope(const StoreScope&) = delete;
    StoreScope& operator=(const StoreScope&) = delete;
    const std::filesystem::path& Path() const { return dir_.Path(); }

private:
    TempDir dir_;
};

// A content folder the game reads while the scope lives.
class ContentScope {
public:
    ContentScope() {
        SetContentDir(dir_.Path());
        LevelsInfo::ForgetLoaded();
        ShopItemScriptable::ForgetLoaded();
    }
    ~ContentScope() {
        LevelsInfo::ForgetLoaded();
        ShopItemScriptable::ForgetLoaded();
        SetContentDir({});
    }
    ContentScope(const ContentScope&) = delete;
    ContentScope& operator=(const ContentScope&) = delete;

    const std::filesystem::path& Path() const { return dir_.Path(); }
    void Write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path file = dir_.Path() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // LevelsInfo.json with one world per list of levels.
    void WriteCatalogue(const std::vector<std::vector<LevelDef>>& worlds,
                        const std::vector<std::string>& compliments = {}) const {
        nlohmann::json root;
        root["complimentList"] = compliments;
        root["worlds"] = nlohmann::json::array();
        for (size_t w = 0; w < worlds.size(); ++w) {
            const std::string id = "world" + std::to_string(w + 1);
            root["worlds"].push_back(id);
            nlohmann::json world;
            world["scenes"] = nlohmann::json::array();
            for (const LevelDef& level : worlds[w]) {
                auto medal = [](const Medal& m) {
                    return nlohmann::json{{"flipCount", m.flips}, {"needForWin", m.needForWin},
                                          {"bonusGem", m.bonusGem}};
                };
                world["scenes"].push_back({{"sceneName", level.name},
                                           {"levelConditions",
                                            {{"flipCountBronze", medal(level.bronze)},
                                             {"flipCountSerebro", medal(level.silver)},
                                             {"flipCountGold", medal(level.gold)}}}});
            }
            Write("worlds/" + id + ".json", world.dump(2));
        }
        Write("LevelsInfo.json", root.dump(2));
        LevelsInfo::ForgetLoaded();
    }

private:
    TempDir dir_;
};

// Store, content, engine and runner, in the order they must be torn down.
class LevelWorld {
public:
    explicit LevelWorld(std::vector<std::string> levelScenes = {"Level1", "Level2"}) {
        VuvavevAzi::ResetForNewRun();
        std::vector<SceneDef> list{{"Start", nullptr}, {"Map", nullptr}};
        for (std::string& name : levelScenes) list.push_back({std::move(name), nullptr});
        engine.scenes().SetBuildList(std::move(list));
    }
    ~LevelWorld() { VuvavevAzi::ResetForNewRun(); }

    // Loads a scene of the build list now.
    void Load(const std::string& scene) {
        engine.scenes().LoadScene(scene);
        engine.scenes().ApplyPendingLoad();
    }
    void RunSeconds(double seconds) { runner.RunFrames(static_cast<int>(seconds * 60.0 + 0.5)); }

    StoreScope store;
    ContentScope content;
    Engine engine;
    HeadlessRunner runner{engine};
};

}  // namespace rf::test
