/*
 * Sizes one element to the width its active siblings leave over in their shared parent. Sibling
 * widths, the free width and the final size are all expressed in the parent's rectangle, so they
 * can be subtracted directly. With adaptFontSize on, the font must be reset before the content is
 * measured, and the size set last.
 */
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
    // The parent's rectangle is found once (a walk up to the canvas); the
    // siblings' and this element's own follow from it.
    const RectF parentRect = parent->rect();
    // A parent 400 wide with active siblings of 100 and 80 leaves 220; gaps between elements are
    // not counted.
    float freeWidth = parentRect.size.x;
    for (Transform* child : parent->transform().children()) {
        // Hidden siblings take no room; siblings wider than the parent leave none.
        if (&child->object() == &object() || !child->object().activeSelf()) continue;
        if (UiRect* r = child->object().GetComponent<UiRect>()) freeWidth -= r->RectWithin(parentRect).size.x;
    }
    freeWidth = std::max(freeWidth, 0.0f);
    if (adaptFontSize) {
        Text* label = text.Get();
        // Undoes the best-fit size written last frame; otherwise the preferred width would be
        // measured from the already shrunken font.
        if (label) label->fontSize = textSize;
        const float preferred = LayoutUtility::GetPreferredWidth(self);
        const float height = sizeToParent ? parentRect.size.y : LayoutUtility::GetPreferredHeight(self);
        // With 220 free, content that prefers 150 gets 150, or 220 under forceGetAllSpace; content
        // that prefers 300 gets 220.
        const float width = freeWidth < preferred || forceGetAllSpace ? freeWidth : preferred;
        self.SetSizeWithin(parentRect, {width, height});
        if (freeWidth < preferred && label && useBestFit) label->fontSize = label->fontSizeUsedForBestFit();
    } else {
        self.SetSizeWithin(parentRect, {freeWidth, sizeToParent ? parentRect.size.y : self.RectWithin(parentRect).size.y});
    }
}

}  // namespace rf
