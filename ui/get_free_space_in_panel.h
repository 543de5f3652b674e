// GetFreeSpaceInPanel: every frame, sizes its rectangle to the width that
// its siblings leave free in the parent (or less, when its content needs
// less), and shrinks its text to fit when the free width is short. Measuring
// the text is the costly part, so a frame whose free width, parent height,
// text and sizes are those of the last measure keeps its result.
#pragma once

#include <string>

#include <glm/glm.hpp>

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

private:
    // What the last measure saw and what it set.
    struct Measure {
        bool valid = false;
        float freeWidth = 0, parentHeight = 0;
        std::string text;
        int textSize = 0;
        bool forceGetAllSpace = false, useBestFit = false;
        glm::vec2 size{0, 0};
        int fontSize = 0;
    };
    Measure last_;
};

}  // namespace rf
