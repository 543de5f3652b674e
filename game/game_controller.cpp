/*
 * Runs a level from first frame to the next scene. OnFirstFrame calls Init, which re-reads the
 * shared rider and generator and hooks the rider's events; BeginGame then kicks the rider off the
 * start pad. A loss goes through Defeated and a delayed task to onDefead, where loseLevel reports
 * it, while a win enters at LevelFinish and ends in a delayed VictoryTask. Restart swaps in a new
 * rider and must publish it before it calls Init again. Coins, the next level and the count of
 * full passes travel between scenes through KeyValueStore.
 */
#include "game/game_controller.h"

#include <cstdio>

#include "game/bouncer.h"
#include "game/coin_sum.h"
#include "game/horse.h"
#include "game/level_catalogue.h"
#include "game/level_generator.h"
#include "game/player_controller.h"
#include "game/scenery.h"
#include "game/level_screens.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/services/device.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/vuvavev_azi.h"
#include "ui/audio_manager.h"
#include "ui/formatted_text.h"

namespace rf {
namespace {
Scene& ActiveScene() { return Engine::Current().scenes().activeScene(); }

// With no audio manager in the scene, vibration counts as off.
bool VibrationOn() {
    const AudioManager* audio = AudioManager::instance.Get();
    return audio && audio->isVibrationOn;
}
}  // namespace

// Gives a replayed level a new number by adding sceneCount - 1 for each full pass of the game.
// With 42 scenes and two passes done, build index 5 becomes 5 + 41 * 2 = 87.
int GameController::LevelNumber(int buildIndex, int sceneCount, int finishAll) {
    return buildIndex + (sceneCount - 1) * finishAll;
}

// Four digits is a minimum width: 87 gives "level_0087" and 12345 gives "level_12345". The buffer
// holds the prefix and the longest int.
std::string GameController::LevelNameFor(int levelNumber) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "level_%04d", levelNumber);
    return buffer;
}

std::string GameController::LevelName() const {
    return LevelNameFor(LevelNumber(ActiveScene().buildIndex(), Engine::Current().scenes().sceneCount(),
                                    finishAllLevels));
}

int GameController::GetCurrentLevelIndex() const { return ActiveScene().buildIndex(); }

const char* AttemptStateName(AttemptState state) {
    switch (state) {
        case AttemptState::Waiting: return "waiting";
        case AttemptState::Flying: return "flying";
        case AttemptState::Falling: return "falling";
        case AttemptState::Dead: return "dead";
        case AttemptState::OnHorse: return "on the horse";
        case AttemptState::Finished: return "finished";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new state lacks a name.
    return "?";
}

// Replaces the balance rather than adding to it. Init passes the stored value through here, and
// the comparison then spares a needless write.
void GameController::SetCoins(int count, bool playAnim) {
    coins = count;
    // The balance is stored at once so that no restart can undo it.
    if (KeyValueStore::GetInt("CollectedCoins", 0) != count) KeyValueStore::SetInt("CollectedCoins", count);
    if (CoinCounter* panel = collectedCoinsPanel.Get()) panel->UpdateText(count, playAnim);
}

// A negative count takes coins away. The sum saturates, so a balance 5 below INT_MAX that gains 10
// stops at INT_MAX instead of turning negative.
void GameController::AddCoins(int count, bool playAnim) {
    coins = AddCoinsSaturating(coins, count);
    KeyValueStore::SetInt("CollectedCoins", coins);
    if (CoinCounter* panel = collectedCoinsPanel.Get()) panel->UpdateText(coins, playAnim);
}

void GameController::OnCreate() {
    Time::SetTargetFrameRate(60);
    instance = this;
}

void GameController::OnDestroyed() {
    // Another controller may have taken over `instance` by now; clearing it without this test
    // would drop the live one.
    if (instance == this) instance = nullptr;
}

void GameController::OnFirstFrame() {
    Time::SetTimeScale(VuvavevAzi::timeScale);
    // SlowMo sets the time scale again on every frame, so it needs the same normal scale or it
    // would overwrite the one set above.
    if (SlowMo* slow = Engine::Current().FindObjectOfType<SlowMo>()) slow->normalTimeScale = VuvavevAzi::timeScale;
    if (Canvas* canvas = object().GetComponentInParent<Canvas>()) {
        canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
        canvas->worldCamera = Camera::main();
        canvas->planeDistance = 1;
    }
    // Without a stored key the member keeps the value it already has, instead of being forced to
    // 0.
    if (KeyValueStore::HasKey("finishAllLevels")) finishAllLevels = KeyValueStore::GetInt("finishAllLevels", 0);
    Init();
    if (FormattedText* label = levelText.Get(); label && !label->values.empty()) {
        // The label runs one behind the build index: build index 5 shows "4".
        label->values[0] = std::to_string(ActiveScene().buildIndex() - 1);
        label->UpdateText();
    }
    onGameStart.Invoke();
}

// Puts the attempt back to Waiting and binds to whatever rider and generator the static instances
// name now. It runs on the first frame and in each Restart, because the old rider's events went
// away with that rider. restartCount is left alone, since it has to survive restarts.
void GameController::Init() {
    SetCoins(KeyValueStore::GetInt("CollectedCoins", 0), false);
    defeat = false;
    flipCount = 0;
    state_ = AttemptState::Waiting;
    generator = LevelGenerator::instance.Get();
    playerController = PlayerController::instance.Get();
    PlayerController* rider = playerController.Get();
    if (CameraFollow* cam = CameraFollow::instance.Get()) {
        if (rider && rider->baseRigidbody) cam->target = &rider->baseRigidbody->object();
        cam->updateY = true;
    }
    isGameStarted = false;
    if (rider) {
        rider->onFlip360.AddListener(this, [this] { PlayerFlip(); });
        rider->onJump.AddListener(this, [this] { OnJump(); });
        rider->onDead.AddListener(this, [this] { OnDead(); });
        rider->onFall.AddListener(this, [this] { OnFall(); });
    }
    // Closes the loop with DefeatTask, which fires this event once the delay is over.
    onDefead.AddListener(this, [this] { loseLevel(); });
}

void GameController::OnJump() { onPlayerJump.Invoke(); }

// Starts the flight by kicking the rider from the start pad's first bounce. Without a start pad or
// a rider it returns before the state changes, so the attempt stays Waiting.
void GameController::BeginGame() {
    defeat = false;
    VuvavevAzi::OnGameStarted(LevelName());
    LevelGenerator* gen = generator.Get();
    Bouncer* start = gen ? gen->startBouncer.Get() : nullptr;
    PlayerController* rider = playerController.Get();
    if (!start || !rider) return;
    MarkStarted();
    // The base body must be dynamic before the kick, as a kinematic body does not respond to
    // forces.
    if (Rigidbody* base = rider->baseRigidbody.Get()) base->SetKinematic(false);
    start->bounceIndex = 0;
    const glm::vec3 dir = start->bounces.empty() ? glm::vec3(0) : start->bounces[0].GetAngleVector();
    // The contact lies behind the rider along the throw, at a distance of height * startKickForce:
    // a height of 2 and a force of 1 put it 2 units back. A pad without bounces gives a zero
    // direction, so the contact is the rider's own position.
    const glm::vec3 contact = rider->transform().position() - dir * rider->height * startKickForce;
    start->Kick(*rider, contact);
    // Fired after the kick, so listeners find the attempt already in state Flying.
    onGameBegin.Invoke();
}

void GameController::MarkStarted() {
    isGameStarted = true;
    state_ = AttemptState::Flying;
}

void GameController::PlayerFlip() {
    if (FlipProgress* bar = progressBar.Get()) bar->OnFlip();
    ++flipCount;
    onFlip.Invoke();
    if (FlipCompliments* c = congratulationsUI.Get()) c->Show(flipCount);
}

void GameController::OnDead() {
    // A rider that dies on the horse or after the win does not undo it.
    if (state_ != AttemptState::Finished) state_ = AttemptState::Dead;
    // Runs whatever the state, so the delayed defeat event follows even when the state stays
    // Finished.
    Defeated();
}

void GameController::OnFall() {
    // Death outranks a fall: a rider already Dead is not moved back to Falling.
    if (state_ != AttemptState::Finished && state_ != AttemptState::Dead) state_ = AttemptState::Falling;
    Defeated();
}

void GameController::Defeated() {
    StartTask(DefeatTask());
    if (VibrationOn()) Haptics::PlayLightImpact();
}

FrameTask GameController::DefeatTask() {
    const ResultsScreen* panel = victoryPanel.Get();
    // Waits as long as the results screen takes to appear, or 0 seconds when there is none.
    co_await WaitSeconds{panel ? panel->appearDelay : 0.0f};
    onDefead.Invoke();
}

void GameController::loseLevel() {
    // A fall followed by a death starts two DefeatTasks. The flag lets the first one report the
    // loss and turns the second away.
    if (defeat) return;
    defeat = true;
    VuvavevAzi::OnGameFinished(false, LevelName(), flipCount);
}

void GameController::LevelFinish() {
    defeat = false;
    state_ = AttemptState::OnHorse;
    const std::shared_ptr<LevelsInfo> info = LevelsInfo::GetLevelsInfo();
    // A scene outside the catalogue stops here: the state stays OnHorse, and no win is reported or
    // shown.
    if (!info || !info->GetScene(ActiveScene().name())) return;
    VuvavevAzi::OnGameFinished(true, LevelName(), flipCount);
    if (VibrationOn()) Haptics::PlayLightImpact();
    const int index = ActiveScene().buildIndex();
    // Asks for a rating at build indices 15, 30, 45 and so on; 0 is also divisible by 15 and is
    // ruled out by hand.
    if (index != 0 && index % 15 == 0) RatePopup::ForceShow();
    restartCount = 0;
    state_ = AttemptState::Finished;
    StartTask(VictoryTask());
    if (ResultsScreen* panel = victoryPanel.Get()) panel->SetInfoAboutCondition(LevelGenerator::instance.Get());
}

FrameTask GameController::VictoryTask() {
    const ResultsScreen* delayFrom = victoryPanel.Get();
    co_await WaitSeconds{delayFrom ? delayFrom->appearDelay : 0.0f};
    onLevelFinish.Invoke();
    // Looked up again after the wait and the event, since the panel may have been destroyed in the
    // meantime.
    if (ResultsScreen* panel = victoryPanel.Get()) {
        panel->object().SetActive(true);
        panel->Victory(LevelGenerator::instance.Get(), this);
    }
}

void GameController::Restart() {
    defeat = false;
    // Fired while the old rider and the old state still exist, so listeners can stop following
    // them before they are replaced.
    onGameStart.Invoke();
    if (PlayerController* old = playerController.Get()) {
        // The hat is destroyed by its own call, separately from the rider's object.
        if (SceneObject* h = old->hat.Get()) Destroy(h);
        Destroy(&old->object());
    }
    PlayerController* templ = playerPrefab.Get();
    LevelGenerator* gen = LevelGenerator::instance.Get();
    Bouncer* start = gen ? gen->startBouncer.Get() : nullptr;
    if (templ) {
        SceneObject* clone = Clone(templ->object());
        if (clone) {
            if (start) clone->transform().SetPosition(start->transform().position());
            clone->transform().SetEulerAngles({0, 90, 0});
            clone->SetActive(true);
            if (auto* rider = clone->GetComponent<PlayerController>()) {
                playerController = rider;
                // Must be set before Init below, which reads the rider back from this instance and
                // hooks its events.
                PlayerController::instance = rider;
            }
        }
    } else {
        Log::Error("GameController: no rider template to restart with");
    }
    if (HorseScript* horse = HorseScript::instance.Get()) horse->Restart();
    if (LevelShop* shop = LevelShop::current.Get()) {
        shop->Save();
        shop->UpdateEvents();
        shop->Load();
        shop->ResetMerch();
    }
    Init();
    if (LevelGenerator* generator = LevelGenerator::instance.Get()) generator->RestartBounces();
    if (RepeaterManager* repeaters = RepeaterManager::instance.Get()) repeaters->Restart();
    ++restartCount;
    // With the default of 3 the skip offer comes on the second restart (2 >= 3 - 1) and again on
    // each later one, until a win resets the count.
    if (restartCount >= skipLevelRestartCount - 1) onSkipLevelAvaliable.Invoke();
    Log::Info("Restart count = " + std::to_string(restartCount));
    onRestart.Invoke();
    // Drops a DefeatTask still waiting from the lost attempt; otherwise it would fire onDefead and
    // mark the new attempt as lost.
    StopAllTasks();
    VuvavevAzi::CheckIfInterstitial();
}

void GameController::OnSkipButton() {
    // The reward may come after this controller is gone (a scene change).
    Weak<GameController> self(this);
    VuvavevAzi::ShowRewarded([self] {
        if (GameController* c = self.Get()) c->SkipLevel();
    });
    VuvavevAzi::DesignEvent("Rewarded:SkipLevel:Clik", ActiveScene().buildIndex());
}

// Called once the rewarded video has paid out; moves on without going through LevelFinish, so no
// win is reported.
void GameController::SkipLevel() {
    VuvavevAzi::DesignEvent("Rewarded:SkipLevel:End", ActiveScene().buildIndex());
    NextScene();
}

// Stores the coins and the next level's index before any load, then either loads that level or,
// when it belongs to another world, opens the map. Without a catalogue it logs an error and stays
// in this scene.
void GameController::NextScene() {
    defeat = false;
    Log::Info("Load next scene");
    KeyValueStore::SetInt("CollectedCoins", coins);
    const std::shared_ptr<LevelsInfo> info = levelsInfo ? levelsInfo : LevelsInfo::GetLevelsInfo();
    if (!info) {
        Log::Error("GameController: no level catalogue, cannot choose the next level");
        return;
    }
    const int current = info->GetSceneRightIndex(info->GetSceneIndex(ActiveScene().name()));
    const int next = info->GetSceneRightIndex(current + 1);
    KeyValueStore::SetInt("LevelIndex", next);
    // Index 0 as the next level means the catalogue has wrapped round, so one more full pass is
    // stored. The member is not touched; the next controller reads the key in OnFirstFrame and
    // LevelNumber counts on from there.
    if (next == 0) KeyValueStore::SetInt("finishAllLevels", KeyValueStore::GetInt("finishAllLevels", 0) + 1);
    onNextScene.Invoke();
    const int worldCurrent = info->WorldOfCatalogueIndex(current);
    const int worldNext = info->WorldOfCatalogueIndex(next);
    if (worldCurrent == worldNext) {
        // The generator's own catalogue is preferred for loading when it has one, although `next`
        // was worked out with `info`.
        const std::shared_ptr<LevelsInfo> loadFrom = generator && generator->levelsInfo ? generator->levelsInfo : info;
        loadFrom->LoadSceneByIndex(next);
    } else {
        KeyValueStore::SetInt("NewWorldOpened", 1);
        LoadMap();
    }
    VuvavevAzi::CheckIfInterstitial();
}

void GameController::LoadMap() {
    // Has to be stored before the load, while the scene being left is still the active one.
    KeyValueStore::SetString("GoFrom", ActiveScene().name());
    if (SceneSwitcher* loader = SceneSwitcher::current.Get())
        loader->LoadScene("Map");
    else
        Engine::Current().scenes().LoadScene("Map");
}

void SlowMo::OnFrame() {
    // Either source is enough, but a source counts only while its watch flag is set.
    const bool held = (watchSpace && Input::GetKey(Key::Space)) || (watchPointer && Input::GetPointer());
    Time::SetTimeScale(held ? slowMoTimeScale : normalTimeScale);
}

}  // namespace rf
