// FormattedText: a text widget whose content is a format string with numbered
// placeholders ("{0}", "{1}" ...) filled from a list of string values. Other
// HUD pieces replace entries of `values` and the text shows the change on the
// next frame, or at once through UpdateText().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace rf {

class Text;

class FormattedText : public SceneComponent {
public:
    Weak<Text> text;               // where the result goes; the object's own text when unset
    std::string localizationKey;   // set in the scene; not read by the game
    std::string format = "{0}";
    std::vector<std::string> values;

    // Renders `format` with `values` into the text. A format error (a
    // placeholder without a value, a stray brace) is logged and the text
    // keeps what it showed. True when the text was written.
    bool UpdateText();

    // The formatting itself: "{n}" becomes values[n], "{n,w}" pads it to w
    // characters (right-aligned, left-aligned when w is negative), "{n:...}"
    // ignores the format part, "{{" and "}}" stand for one brace. Writes the
    // result into `out` and returns true; on an error returns false and
    // describes it in `error`.
    static bool Format(std::string_view format, const std::vector<std::string>& values, std::string& out,
                       std::string& error);

    void OnFirstFrame() override { UpdateText(); }
    void OnFrame() override { UpdateText(); }

private:
    std::string buffer_;
    std::string lastError_;  // logged once until the error changes or goes away
};

}  // namespace rf
