// ScrollIndication: the page dots of a pager. `Init(n)` makes the dots (the
// highlighted one plus n - 1 plain clones of a hidden template) and
// `SetActivePage` moves the highlighted dot among them.
#pragma once

#include "platform/core/object.h"

namespace rf {

class ScrollIndication : public SceneComponent {
public:
    int numberPage = 0;
    int currentPage = 1;  // kept for the scene's settings; nothing reads it
    Weak<SceneObject> activeNode;   // the highlighted dot
    Weak<SceneObject> disableNode;  // template of a plain dot, hidden

    void Init(int pNumberPage);
    // The pager passes its page number + 1 (the template stays the first child).
    void SetActivePage(int index);

    void OnFirstFrame() override;
};

}  // namespace rf
