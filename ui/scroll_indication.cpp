/*
 * Builds page dots from a template and marks the current page by changing only the highlighted
 * dot's place among its siblings.
 */
#include "ui/scroll_indication.h"

#include "platform/core/scene.h"

namespace rf {

void ScrollIndication::OnFirstFrame() {
    if (SceneObject* t = disableNode.Get()) t->SetActive(false);
}

void ScrollIndication::Init(int pNumberPage) {
    numberPage = pNumberPage;
    SceneObject* templ = disableNode.Get();
    if (!templ) return;
    // Four pages need three clones, since the highlighted dot is the fourth.
    for (int i = 0; i < pNumberPage - 1; ++i)
        if (SceneObject* dot = Clone(*templ, &transform())) dot->SetActive(true);
}

void ScrollIndication::SetActivePage(int index) {
    if (SceneObject* dot = activeNode.Get()) dot->transform().SetSiblingIndex(index);
}

}  // namespace rf
