// GetFreeSpaceInPanel: every frame, sizes its rectangle to the width that
// its siblings leave free in the parent (or less, when its content needs
// less), and shrinks its text to fit when the free width is short.
#pragma once

#include "platform/core/object.h"

namespace rf {

class Text;

class GetFreeSpaceInPanel : public SceneComponent {
public:
    bool sizeToParent = true;       // the height is the parent's
    bool useBestFit = true;         // a text that does not fit takes its best-fit size
    bool forceGetAllSpace = false;  // always take the whole free width
    int textSize = 30;              // font size set before measuring
    bool adaptFontSize = true;      // measure the content and handle the text
    Weak<Text> text;                // the label on the same object, found on creation

    void GetFreeSpace();

    void OnCreate() override;
    void OnFrame() override { GetFreeSpace(); }
    void CopyFrom(const SceneComponent& original) override;
};

}  // namespace rf
