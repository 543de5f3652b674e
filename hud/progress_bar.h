// The flip progress bar of a level: a horizontal fill with one marker per
// medal condition of the level (bronze, silver, gold). Each marker sits along
// the bar at its flip target over the largest target; every flip fills the
// bar smoothly toward the next count, and the fill shows the check mark of
// every marker it passes. A restart empties the bar and hides the marks.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_catalogue.h"
#include "game/level_screens.h"
#include "platform/core/object.h"

namespace rf {

class Image;

// One marker of the bar; the bar clones it once per used condition.
class TargetToggle : public SceneComponent {
public:
    using WinCondition = WorldScriptable::LevelCondition::WinCondition;

    Weak<SceneObject> mark;       // check mark, shown once the fill reaches the marker
    Weak<Image> plank;            // background; its sprite shows the medal colour
    Weak<SceneObject> needToWin;  // shown on the marker of the medal needed to win
    Weak<SceneObject> gem;        // bonus-coin icon
    WinCondition condition;
    // Anchors along the bar, 0 (left) to 1 (right), and across it.
    glm::vec2 anchorMin{0, 0.5f};
    glm::vec2 anchorMax{0, 0.5f};

    void ShowMark();
    void CopyFrom(const SceneComponent& original) override;
};

class ProgressBar : public FlipProgress {
public:
    using WinCondition = WorldScriptable::LevelCondition::WinCondition;

    Weak<TargetToggle> toggle;  // template marker; destroyed after set-up
    Weak<Image> progress;       // the bar; its fill amount shows the progress
    std::array<WinCondition, 3> conditions{};  // bronze, silver, gold of this level
    std::vector<Weak<TargetToggle>> toggles;   // markers of the used conditions, bronze first
    std::string bronze = "medal_bronze";       // names of the marker background sprites
    std::string silver = "medal_silver";
    std::string gold = "medal_gold";
    float needSizeMult = 1.2f;  // scale of the marker of the medal needed to win
    int maxFlipCount = 0;       // largest flip target among the used conditions
    float fillTime = 0.5f;      // seconds of each fill animation

    // A flip was made; called before the controller counts it.
    void OnFlip() override;
    // Back to empty with every mark hidden (on the controller's restart).
    void Reset();

    bool isFilling() const { return filling_; }
    float fill() const;

    void OnFirstFrame() override;

private:
    void UpdateProgress();
    FrameTask FillProgress(float from, float to, float time);
    void SetFill(float amount);
    void ShowReachedMarks(float amount);
    bool filling_ = false;
};

}  // namespace rf
