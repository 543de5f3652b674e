// GameController: the hub of one level attempt. It owns the level state
// (coins held, flips of this attempt, started, defeated, restarts), reacts to
// the rider's events, writes the progression keys the map and the loader
// read, and restarts the level with a fresh rider.
#pragma once

#include <memory>
#include <string>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class PlayerController;
class LevelGenerator;
class LevelsInfo;
class FormattedText;
class ToggleSpriteSwap;
class Button;
class FlipProgress;
class FlipCompliments;
class CoinCounter;
class ResultsScreen;

// The flow states of one attempt, in one place. The controller stores the
// state and moves it at each step of the attempt:
//   Waiting --BeginGame--> Flying --rider dies--> Dead
//                                 --rider falls into a pad--> Falling
//                                 --rider lands on the horse--> OnHorse --in the catalogue--> Finished
// and every Init (the first frame, each restart) goes back to Waiting.
enum class AttemptState { Waiting, Flying, Falling, Dead, OnHorse, Finished };

// Dead or Falling: the attempt is lost.
inline bool IsDefeat(AttemptState state) { return state == AttemptState::Dead || state == AttemptState::Falling; }
const char* AttemptStateName(AttemptState state);

class GameController : public SceneComponent {
public:
    static inline Weak<GameController> instance;

    Weak<PlayerController> playerPrefab;      // template of the rider, cloned on every restart
    Weak<PlayerController> playerController;  // the live rider
    Weak<LevelGenerator> generator;
    EventList<> onGameBegin;
    std::shared_ptr<LevelsInfo> levelsInfo;  // shared with the catalogue cache, so it outlives a reload
    Weak<FormattedText> levelText;
    Weak<ToggleSpriteSwap> changeSexButtonMan, changeSexButtonWoman;
    Weak<FlipProgress> progressBar;
    Weak<Button> startJumpButton;
    Weak<FlipCompliments> congratulationsUI;
    Weak<CoinCounter> collectedCoinsPanel;
    int coins = 0;
    bool isGameStarted = false;
    int finishAllLevels = 0;
    bool defeat = false;
    EventList<> onGameStart;
    EventList<> onLevelFinish;
    EventList<> onDefead;
    EventList<> onPlayerJump;
    int flipCount = 0;
    EventList<> onFlip;
    float startKickForce = 1;  // scales the offset that sets the first kick's spin
    int restartCount = 0;
    int skipLevelRestartCount = 3;
    EventList<> onSkipLevelAvaliable;
    EventList<> onRestart;
    EventList<> onNextScene;
    Weak<ResultsScreen> victoryPanel;
    Weak<Button> buttonSkipLevel;

    int Coins() const { return coins; }
    void SetCoins(int count, bool playAnim);
    void AddCoins(int count, bool playAnim);
    bool IsGameStarted() const { return isGameStarted; }
    int GetCurrentLevelIndex() const;

    void Init();
    void BeginGame();
    // The attempt is under way (isGameStarted, state Flying): the part of
    // BeginGame that does not kick, for rigs that throw the rider themselves.
    void MarkStarted();
    void Restart();
    void OnSkipButton();
    void SkipLevel();
    void NextScene();
    void LoadMap();
    void loseLevel();
    void LevelFinish();

    void PlayerFlip();
    void OnJump();
    void OnDead();
    void OnFall();

    // "level_" and the level number padded to four digits.
    std::string LevelName() const;
    static int LevelNumber(int buildIndex, int sceneCount, int finishAllLevels);
    static std::string LevelNameFor(int levelNumber);
    AttemptState state() const { return state_; }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    FrameTask DefeatTask();
    FrameTask VictoryTask();
    void Defeated();
    AttemptState state_ = AttemptState::Waiting;
};

// Sets the global time scale every frame: slow motion while a watched key or
// mouse button is held, else the normal scale.
class SlowMo : public SceneComponent {
public:
    float slowMoTimeScale = 0.3f;
    float normalTimeScale = 1;
    bool watchPointer = false;  // the primary pointer slows time too
    bool watchSpace = true;     // the space key slows time

    void OnFrame() override;
};

}  // namespace rf
