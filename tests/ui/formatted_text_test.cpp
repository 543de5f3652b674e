// FormattedText: the label whose text fills numbered placeholders from its values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/ui/widgets.h"
#include "tests/hud/level_fixture.h"
#include "ui/formatted_text.h"

namespace rf {
namespace {

// One formatting case. The flag decides how the last field is read: in full against the output, or
// as a part of the error message.
struct FormatCase {
    const char* format;
    std::vector<std::string> values;
    bool ok;
    const char* result;  // the text, or a fragment of the error
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, FillsPlaceholders) {
    const FormatCase& c = GetParam();
    std::string out, error;
    // An ASSERT, because the branch below looks at either the output or the error depending on
    // this very result.
    ASSERT_EQ(FormattedText::Format(c.format, c.values, out, error), c.ok) << error;
    if (c.ok)
        EXPECT_EQ(out, c.result);
    else
        EXPECT_NE(error.find(c.result), std::string::npos) << error;
}

// In {{{0}}} the doubled braces become single ones around the value, giving {x}. A width of 3 pads
// "a" on the left and -3 pads it on the right. The values are strings, so a specifier such as N2
// is accepted and changes nothing. An index with no value is reported by its placeholder, while a
// stray, unclosed or non-numeric brace is malformed.
INSTANTIATE_TEST_SUITE_P(Cases, FormatTest,
                         ::testing::Values(FormatCase{"{0}", {"7"}, true, "7"},
                                           FormatCase{"Level {0} of {1}", {"3", "10"}, true, "Level 3 of 10"},
                                           FormatCase{"{1}{0}{1}", {"a", "b"}, true, "bab"},
                                           FormatCase{"{{{0}}}", {"x"}, true, "{x}"},
                                           FormatCase{"[{0,3}|{0,-3}]", {"a"}, true, "[  a|a  ]"},
                                           FormatCase{"{0:N2} coins", {"5"}, true, "5 coins"},
                                           FormatCase{"no placeholders", {}, true, "no placeholders"},
                                           FormatCase{"{1}", {"7"}, false, "placeholder {1}"},
                                           FormatCase{"{0}", {}, false, "placeholder {0}"},
                                           FormatCase{"oops }", {}, false, "malformed"},
                                           FormatCase{"{0", {"7"}, false, "malformed"},
                                           FormatCase{"{x}", {"7"}, false, "malformed"}));

// These tests run the label inside a scene, where the frame loop, not the caller, refreshes the
// text.
class FormattedTextTest : public ::testing::Test {
protected:
    test::LevelWorld world;
};

TEST_F(FormattedTextTest, FormattedTextShowsNewValuesOnTheNextFrame) {
    world.Load("Level1");
    SceneObject* label = CreateObject("Label");
    Text* text = label->AddComponent<Text>();
    FormattedText* formatted = label->AddComponent<FormattedText>();
    formatted->format = "Level {0}";
    formatted->values = {"1"};
    world.runner.RunFrame();
    // Nobody assigned the target: the component found the Text on its own object.
    EXPECT_EQ(formatted->text.Get(), text);
    EXPECT_EQ(text->text, "Level 1");
    // An element is changed in place, with no call to tell the label. The next frame has to notice
    // it by itself.
    formatted->values[0] = "2";
    world.runner.RunFrame();
    EXPECT_EQ(text->text, "Level 2");
}

TEST_F(FormattedTextTest, FormatErrorIsLoggedOnceAndKeepsTheText) {
    world.Load("Level1");
    SceneObject* label = CreateObject("Label");
    Text* text = label->AddComponent<Text>();
    FormattedText* formatted = label->AddComponent<FormattedText>();
    // The format is left at its default, which shows the first value alone.
    formatted->values = {"7"};
    ASSERT_TRUE(formatted->UpdateText());
    EXPECT_EQ(text->text, "7");
    formatted->format = "{0} of {1}";
    LogCapture log;
    EXPECT_FALSE(formatted->UpdateText());
    // The format stays wrong for the direct call and five more frames, yet only one error is
    // logged. Without that limit a bad label would fill the log at one line a frame.
    world.runner.RunFrames(5);
    EXPECT_EQ(text->text, "7");
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Label"));
    // The second value makes the format valid again, and the label recovers on the next frame
    // without being reset.
    formatted->values.push_back("9");
    world.runner.RunFrame();
    EXPECT_EQ(text->text, "7 of 9");
}

}  // namespace
}  // namespace rf
