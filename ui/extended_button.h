// ExtendedButton: a button that tints every graphic on it and below with its
// state colour, not only its target graphic, and that can be frozen in its
// turned-off look (a switch that is off keeps the disabled colour whatever
// the pointer does, yet still takes the tap that turns it back on).
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/selectable.h"

namespace rf {

class ExtendedButton : public Button {
public:
    std::vector<Weak<Graphic>> allGraphic;  // tinted besides the target graphic
    bool doTransition = true;               // state transitions are applied

    // allGraphic := every graphic on the object and its children but the
    // target graphic. Runs on creation; call again after adding children.
    void OverrideGraphic();
    void DoStateTransition(SelectionState state, bool instant) override;
    // Cross-fades every graphic of allGraphic to `targetColor` (alpha
    // included) over the fade duration, on the unscaled clock, or at once.
    void DoGraphicTransition(glm::vec4 targetColor, bool instant);
    void SetTurnedOffColor();
    void SetNormalColor();

    void OnCreate() override;
    void CopyFrom(const SceneComponent& original) override;
};

}  // namespace rf
