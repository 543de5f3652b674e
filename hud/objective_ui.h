// ObjectiveUI: one objective row of the victory panel: the flip target, the
// reached tick, and the bonus coins with their particle burst.
#pragma once

#include "platform/core/object.h"

namespace rf {

class Text;
class ParticleSystem;

class ObjectiveUI : public SceneComponent {
public:
    Weak<SceneObject> mark;  // the reached tick
    Weak<Text> conditionText;
    Weak<SceneObject> gem;   // the bonus icon
    Weak<Text> gemText;
    Weak<ParticleSystem> gemParticles;  // played when the bonus is paid

    // Shows or hides every direct child of the row; the row itself stays.
    void SetActive(bool mode);
    void Init() {}
};

}  // namespace rf
