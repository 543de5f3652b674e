#include "shop/everyday_reward.h"

#include <algorithm>

#include "game/game_controller.h"
#include "platform/animator/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"

namespace rf {

// ---- creation ---------------------------------------------------------------------

void EverydayRewardController::OnCreate() {
    instance = this;
    // Cloning the day panels finishes a build of their own, which can run
    // this component's enable hook before this hook is done: the load below
    // must come first.
    creating_ = true;
    BuildPanels();
    if (SceneObject* window = everydayRewardPanel.Get()) window->SetActive(false);
    Load();
    creating_ = false;
    // A load that stopped early set nothing up: the enable hook's day 0.
    if (!inited && isActiveAndEnabled()) Init(0, false, false);
}

void EverydayRewardController::BuildPanels() {
    rewardPanels.clear();
    canvasGroups.clear();
    SceneObject* container = everydayRewardContainer.Get();
    if (!container) {
        if (!dayRewards.empty()) Log::Warning("EverydayReward: no container for the day panels; none are shown");
        return;
    }
    const std::vector<Transform*>& children = container->transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) Destroy(&(*it)->object());

    EverydayRewardPanel* templ = everydayRewardPanelPrefab.Get();
    for (size_t i = 0; i < dayRewards.size(); ++i) {
        SceneObject* copy = templ ? Clone(templ->object(), &container->transform()) : nullptr;
        EverydayRewardPanel* panel = copy ? copy->GetComponent<EverydayRewardPanel>() : nullptr;
        if (!panel) {
            Log::Warning("EverydayReward: no day panel template; the days are not shown");
            return;
        }
        copy->SetActive(true);  // the template waits hidden
        copy->SetName("Day" + std::to_string(i + 1));
        if (Text* t = panel->dayText.Get()) t->text = DayCaption(static_cast<int>(i) + 1);
        if (Text* t = panel->coinsText.Get()) t->text = std::to_string(dayRewards[i]);
        rewardPanels.emplace_back(panel);
        canvasGroups.emplace_back(copy->GetComponentInChildren<CanvasGroup>(true));
    }
}

void EverydayRewardController::OnEnable() {
    if (!inited && !creating_) Init(0, false, false);
}

void EverydayRewardController::OnFocusChanged(bool hasFocus) {
    if (!hasFocus) Save();
}

void EverydayRewardController::OnQuit() { Save(); }

void EverydayRewardController::OnDestroyed() {
    if (instance == this) instance = nullptr;
}

// ---- the streak -------------------------------------------------------------------

void EverydayRewardController::Load() {
    const LocalDateTime now = LocalClock::Now();
    const std::string lastText = KeyValueStore::GetString(kLastDayKey, now.ToText());
    const std::optional<LocalDateTime> last = LocalDateTime::FromText(lastText);
    if (!last) {
        // Nothing else is read: the controller comes up as day 0 when it is
        // enabled, and the next save writes today and a day count of 0. The
        // coin balance is not touched.
        Log::Warning("EverydayReward: the stored \"lastDay\" \"" + lastText +
                     "\" is not a date (YYYY-MM-DDTHH:MM:SS); the streak starts again");
        return;
    }
    nowDay = now;
    rewardGetted = KeyValueStore::GetInt(kRewardGettedKey, 0) == 1;
    needToReset = KeyValueStore::GetInt(kNeedToResetKey, 0) == 1;
    currentDayEveryday = std::max(0, KeyValueStore::GetInt(kRewardDayCountKey, 0));
    const std::optional<LocalDateTime> rewardDay =
        LocalDateTime::FromText(KeyValueStore::GetString(kRewardDayKey, ""));

    if (!needToReset) {
        const long lastDay = last->DayNumber(), today = now.DayNumber();
        if (lastDay == today - 1) {
            ++currentDayEveryday;  // the last save was yesterday
        } else if (lastDay != today) {
            // The last save was on another day: the streak breaks, unless a
            // reward was still pending, which stays collectable.
            if (rewardGetted || currentDayEveryday == 0)
                currentDayEveryday = 0;
            else
                needToReset = true;
        }
    }

    if (isDebug) {
        currentDayEveryday = debugDay;
        Init(debugDay, true, false);
        return;
    }
    const bool canGetReward = currentDayEveryday >= 1 && (!rewardDay || !rewardDay->SameDate(now));
    Init(currentDayEveryday, canGetReward, false);
    Log::Info("EverydayReward: Current everyday day = " + std::to_string(currentDayEveryday));
}

void EverydayRewardController::Init(int dayCount, bool canGetReward, bool force) {
    if (inited && !force) return;
    const int days = static_cast<int>(dayRewards.size());
    // Every day beyond the table pays the day-1 amount; the table does not cycle.
    currentPrize = dayCount - 1;
    if (currentPrize >= days) currentPrize = 0;
    if (currentPrize < 0 || days == 0) currentPrize = -1;

    for (size_t i = 0; i < rewardPanels.size(); ++i)
        if (EverydayRewardPanel* p = rewardPanels[i].Get()) {
            if (static_cast<int>(i) < currentPrize)
                p->Get();
            else
                p->NotGet();
        }
    offering_ = false;
    if (currentPrize >= 0) {
        EverydayRewardPanel* current = PanelAt(currentPrize);
        if (canGetReward) {
            if (SceneObject* window = everydayRewardPanel.Get()) window->SetActive(true);
            if (current) current->Activate();
            rewardGetted = false;
            offering_ = true;
        } else {
            if (current) {
                current->Disactivate();
                current->Get();
            }
            rewardGetted = true;
        }
    }
    if (Button* b = getRewardButton.Get()) b->interactable = offering_;
    inited = true;
}

void EverydayRewardController::GetReward() {
    // Only a reward on offer is paid, and only once: a second press, or a
    // press once the window is closing, pays nothing.
    if (!offering_ || currentPrize < 0 || currentPrize >= static_cast<int>(dayRewards.size()) || !nowDay) {
        Log::Warning("EverydayReward: no reward is on offer; nothing is paid");
        return;
    }
    GameController* controller = GameController::instance.Get();
    if (!controller) {
        Log::Error("EverydayReward: no level controller to pay the reward to; it stays on offer");
        return;
    }
    Log::Info("EverydayReward: Give Reward");
    KeyValueStore::SetString(kRewardDayKey, nowDay->ToText());
    if (EverydayRewardPanel* p = PanelAt(currentPrize)) p->Get();
    controller->AddCoins(dayRewards[static_cast<size_t>(currentPrize)], true);
    DisableCanvasGroups();
    StartTask(HidePanel());
    int dayCount = currentDayEveryday;
    if (needToReset) {
        needToReset = false;
        currentDayEveryday = 0;
        dayCount = 0;
    }
    rewardGetted = true;
    Init(dayCount, false, true);
    if (Button* b = getRewardButton.Get()) b->interactable = false;
    // The collection is stored with the coins it paid, at once: waiting for
    // the next focus loss would let a crash keep the coins' record of today
    // ("rewardDay") but lose the streak that goes with it.
    Save();
}

FrameTask EverydayRewardController::HidePanel() {
    co_await WaitSeconds{closeTimer};
    if (Animator* anim = panelAnimator.Get()) {
        anim->SetTrigger("Hide");
    } else if (SceneObject* window = everydayRewardPanel.Get()) {
        window->SetActive(false);  // no closing animation to end it
    }
}

void EverydayRewardController::Save() {
    // The date the streak state belongs to: the day of the load that worked
    // it out. A session that runs past midnight thus still counts the day
    // after it as the next day. Before any load read a date, today.
    KeyValueStore::SetString(kLastDayKey, (nowDay ? *nowDay : LocalClock::Now()).ToText());
    if (GameController* controller = GameController::instance.Get())
        KeyValueStore::SetInt("CollectedCoins", controller->Coins());
    KeyValueStore::SetInt(kRewardDayCountKey, currentDayEveryday);
    KeyValueStore::SetInt(kNeedToResetKey, needToReset ? 1 : 0);
    KeyValueStore::SetInt(kRewardGettedKey, rewardGetted ? 1 : 0);
}

void EverydayRewardController::EnableCanvasGroups() {
    for (const Weak<CanvasGroup>& g : canvasGroups)
        if (CanvasGroup* group = g.Get()) group->SetEnabled(true);
}

void EverydayRewardController::DisableCanvasGroups() {
    for (const Weak<CanvasGroup>& g : canvasGroups)
        if (CanvasGroup* group = g.Get()) group->SetEnabled(false);
}

// ---- read-outs ----------------------------------------------------------------------

EverydayRewardState EverydayRewardController::state() const {
    if (currentPrize < 0) return EverydayRewardState::Idle;
    return offering_ ? EverydayRewardState::Offer : EverydayRewardState::Collected;
}

int EverydayRewardController::CurrentPrizeCoins() const {
    if (currentPrize < 0 || currentPrize >= static_cast<int>(dayRewards.size())) return 0;
    return dayRewards[static_cast<size_t>(currentPrize)];
}

std::string EverydayRewardController::DayCaption(int dayNumber) const {
    std::string text = dayFormat;
    const std::string number = std::to_string(dayNumber);
    for (size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + number.size()))
        text.replace(at, 3, number);
    return text;
}

EverydayRewardPanel* EverydayRewardController::PanelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(rewardPanels.size())) return nullptr;
    return rewardPanels[static_cast<size_t>(index)].Get();
}

void EverydayRewardAnimator::TurnOff() { object().SetActive(false); }

}  // namespace rf
