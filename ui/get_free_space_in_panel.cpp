#include "ui/get_free_space_in_panel.h"

#include <algorithm>

#include "platform/ui/layout.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_rect.h"

namespace rf {

void GetFreeSpaceInPanel::OnCreate() { text = object().GetComponent<Text>(); }

void GetFreeSpaceInPanel::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const GetFreeSpaceInPanel&>(original);
    sizeToParent = o.sizeToParent;
    useBestFit = o.useBestFit;
    forceGetAllSpace = o.forceGetAllSpace;
    textSize = o.textSize;
    adaptFontSize = o.adaptFontSize;
}

void GetFreeSpaceInPanel::GetFreeSpace() {
    UiRect& self = RectOf(object());
    UiRect* parent = self.parentRect();
    if (!parent) return;
    float freeWidth = parent->size().x;
    for (Transform* child : parent->transform().children()) {
        // Hidden siblings take no room; siblings wider than the parent leave none.
        if (&child->object() == &object() || !child->object().activeSelf()) continue;
        if (UiRect* r = child->object().GetComponent<UiRect>()) freeWidth -= r->size().x;
    }
    freeWidth = std::max(freeWidth, 0.0f);
    if (adaptFontSize) {
        Text* label = text.Get();
        if (label) label->fontSize = textSize;
        const float preferred = LayoutUtility::GetPreferredWidth(self);
        const float height = sizeToParent ? parent->size().y : LayoutUtility::GetPreferredHeight(self);
        const float width = freeWidth < preferred || forceGetAllSpace ? freeWidth : preferred;
        self.SetSize({width, height});
        if (freeWidth < preferred && label && useBestFit) label->fontSize = label->fontSizeUsedForBestFit();
    } else {
        self.SetSize({freeWidth, sizeToParent ? parent->size().y : self.size().y});
    }
}

}  // namespace rf
