// The daily reward: coins for playing on consecutive calendar days.
//
// EverydayRewardController keeps the streak in the store and, at each level
// load, decides whether a reward is due: then it opens the reward window with
// the due day's panel raised, and its collect button pays the day's coins
// through the level controller. EverydayRewardPanel is one day's panel of the
// window; EverydayRewardAnimator serves the window's animation events.
//
// Store keys: "lastDay" (the date the streak state was last saved for, as
// text), "rewardDay" (the date of the load at which the last reward was
// collected, as text), "rewardDayCount", "needToResetReward" and
// "everyDayRewardGetted"; the coin balance "CollectedCoins" is written too.
// Dates are written in the fixed text form of LocalDateTime and read back
// strictly; days are compared as whole calendar dates of the local clock.
//
// Per load the controller is in one state (EverydayRewardState):
//   Idle       streak day 0: nothing is offered and no panel is current;
//   Offer      a reward is due: the window is shown, the button works;
//   Collected  the day's reward was taken or is not due: the button is off.
// Collecting moves Offer to Collected; the window closes `closeTimer`
// seconds later ("Hide" on its animator, whose closing clip ends in TurnOff).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/event_list.h"
#include "platform/core/local_clock.h"
#include "platform/core/object.h"

namespace rf {

class Animator;
class Button;
class CanvasGroup;
class Text;

enum class EverydayRewardState { Idle, Offer, Collected };

// One day of the window. Each operation raises the event of its name; the
// scene binds the looks to them.
class EverydayRewardPanel : public SceneComponent {
public:
    Weak<Text> coinsText;  // the day's coin amount
    Weak<Text> dayText;    // the day caption
    EventList<> onActivate;     // this day's reward is offered now
    EventList<> onDisactivate;  // this day is current but not on offer
    EventList<> onGet;          // shown as collected
    EventList<> onNotGet;       // shown as not collected

    void Activate() { onActivate.Invoke(); }
    void Disactivate() { onDisactivate.Invoke(); }
    void Get() { onGet.Invoke(); }
    void NotGet() { onNotGet.Invoke(); }
};

class EverydayRewardController : public SceneComponent {
public:
    static constexpr const char* kLastDayKey = "lastDay";
    static constexpr const char* kRewardDayKey = "rewardDay";
    static constexpr const char* kRewardDayCountKey = "rewardDayCount";
    static constexpr const char* kNeedToResetKey = "needToResetReward";
    static constexpr const char* kRewardGettedKey = "everyDayRewardGetted";

    static inline Weak<EverydayRewardController> instance;

    Weak<SceneObject> everydayRewardPanel;      // the reward window; hidden on creation, shown with an offer
    Weak<SceneObject> everydayRewardContainer;  // parent of the day panels
    std::vector<int> dayRewards;                // coins for streak day 1, 2, ... (entry 0 is day 1)
    std::vector<Weak<EverydayRewardPanel>> rewardPanels;  // built on creation, one per entry of dayRewards
    std::vector<Weak<CanvasGroup>> canvasGroups;          // the first canvas group of each day panel
    std::string dayFormat = "{0} day";                    // a day panel's caption; {0} is the day number
    Weak<EverydayRewardPanel> everydayRewardPanelPrefab;  // template of one day panel
    Weak<Button> getRewardButton;                         // the collect button
    int currentDayEveryday = 0;                           // the streak day count
    bool needToReset = false;  // the streak restarts once the pending reward is collected
    std::optional<LocalDateTime> nowDay;  // the local time read during load; unset until a load read it
    bool isDebug = false;                 // test mode: always offer the reward of debugDay
    int debugDay = 3;                     // streak day used in test mode
    int currentPrize = 0;                 // index into dayRewards of the reward now due or last due; -1 for none
    bool inited = false;                  // the panels have been set up
    bool rewardGetted = false;            // the reward of the current streak day has been collected
    float closeTimer = 1.0f;              // seconds (game time) between collecting and "Hide"
    Weak<Animator> panelAnimator;         // the reward window's animator

    void Load();
    void Init(int dayCount, bool canGetReward, bool force);
    void Save();
    // The collect button's action: pays the reward on offer, once.
    void GetReward();
    void EnableCanvasGroups();
    void DisableCanvasGroups();
    // Waits closeTimer seconds of game time, then sets "Hide" on the window's animator.
    FrameTask HidePanel();

    EverydayRewardState state() const;
    // The coins of the day on offer or last due; 0 when none.
    int CurrentPrizeCoins() const;
    // Formats dayFormat with the day number.
    std::string DayCaption(int dayNumber) const;

    void OnCreate() override;
    void OnEnable() override;
    void OnFocusChanged(bool hasFocus) override;
    void OnQuit() override;
    void OnDestroyed() override;

private:
    EverydayRewardPanel* PanelAt(int index) const;
    void BuildPanels();
    bool offering_ = false;  // Init offered the reward of currentPrize and it is not collected yet
    bool creating_ = false;  // inside OnCreate
};

// On the reward window: its closing animation ends by calling TurnOff.
class EverydayRewardAnimator : public SceneComponent {
public:
    // Hides its own object.
    void TurnOff();
    // Kept for the window's animation events; they do nothing.
    void EnableCanvasGroups() {}
    void DisableCanvasGroups() {}
};

}  // namespace rf
