// Reading session scripts: every step's forms, comments and blank lines,
// and a bad line named by file and line number with what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/session/session_script.h"

namespace rf {
namespace {

using K = SessionStep::Kind;

TEST(SessionScriptTest, ReadsEveryStep) {
    const std::string text =
        "# the road\n"
        "wait-scene level_01\n"
        "\n"
        "wait-scene Map 4.5   # with a timeout\n"
        "wait 2.5\n"
        "tap StartButton\n"
        "press 10 20\n"
        "release\n"
        "hold 1.25\n"
        "hold 0.5 at 100 200\n"
        "focus lost\n"
        "focus back\n"
        "holds 0.4:1.9 2.4:3.9\n"
        "expect CollectedCoins 215\n"
        "quit";  // no newline at the end
    SessionScript s;
    std::string error;
    ASSERT_TRUE(ParseSessionScript(text, "road.txt", s, &error)) << error;
    ASSERT_EQ(s.steps.size(), 13u);
    EXPECT_EQ(s.steps[0].kind, K::WaitScene);
    EXPECT_EQ(s.steps[0].name, "level_01");
    EXPECT_EQ(s.steps[0].seconds, 30) << "the default timeout";
    EXPECT_EQ(s.steps[0].line, 2);
    // The timeout is read as 4.5 although a comment follows it on the same line.
    EXPECT_EQ(s.steps[1].seconds, 4.5);
    EXPECT_EQ(s.steps[1].line, 4);
    EXPECT_EQ(s.steps[2].kind, K::Wait);
    EXPECT_EQ(s.steps[3].kind, K::Tap);
    EXPECT_EQ(s.steps[3].name, "StartButton");
    EXPECT_EQ(s.steps[4].kind, K::Press);
    EXPECT_EQ(s.steps[4].point, glm::vec2(10, 20));
    EXPECT_EQ(s.steps[5].kind, K::Release);
    EXPECT_EQ(s.steps[6].kind, K::Hold);
    // Without "at X Y" a hold carries no point; hasPoint tells that apart from a hold given at 0
    // 0.
    EXPECT_FALSE(s.steps[6].hasPoint);
    EXPECT_TRUE(s.steps[7].hasPoint);
    EXPECT_EQ(s.steps[7].point, glm::vec2(100, 200));
    EXPECT_EQ(s.steps[8].kind, K::FocusLost);
    EXPECT_EQ(s.steps[9].kind, K::FocusBack);
    EXPECT_EQ(s.steps[10].kind, K::Holds);
    // Compared exactly, which works because 0.4 in the script and 0.4 in the code give the same
    // double.
    EXPECT_EQ(s.steps[10].windows, (std::vector<std::pair<double, double>>{{0.4, 1.9}, {2.4, 3.9}}));
    EXPECT_EQ(s.steps[11].kind, K::Expect);
    EXPECT_EQ(s.steps[11].name, "CollectedCoins");
    // The expected value stays text in the step, not a number.
    EXPECT_EQ(s.steps[11].value, "215");
    EXPECT_EQ(s.steps[12].kind, K::Quit);
    // The last step is kept although no newline ends it, and its line is the 15th of the text, not
    // the 13th step.
    EXPECT_EQ(s.steps[12].line, 15);
}

// Puts one bad line at a time into an otherwise good script and checks both where the error points
// and what it says.
TEST(SessionScriptTest, ABadLineIsNamedWithWhatIsWrong) {
    struct Case {
        const char* line;
        const char* says;
    };
    // The second text is only a part of the message, so wording around it may change. Among the
    // numbers, "nan" compares false with both ends of a range and 1e400 is too large for a double,
    // so each needs refusing in its own right; 100000 is a proper number but above 86400. Among
    // the windows, 2:1 ends before it starts, and in "1:2 1.5:3" the second opens at 1.5 while the
    // first runs until 2.
    const Case cases[] = {
        {"jump", "unknown step \"jump\""},
        {"wait", "wait takes a number of seconds"},
        {"wait soon", "\"soon\" is not a number of seconds"},
        {"wait -1", "\"-1\" is not a number of seconds"},
        {"wait nan", "\"nan\" is not a number of seconds"},
        {"wait 1e400", "\"1e400\" is not a number of seconds"},
        {"wait 100000", "is not a number of seconds from 0 to 86400"},
        {"wait-scene", "wait-scene takes a scene name"},
        {"tap", "tap takes the name"},
        {"tap A B", "tap takes the name"},
        {"press 10", "press takes a screen point"},
        {"press 10 -5", "\"10 -5\" is not a screen point"},
        {"press x 5", "is not a screen point"},
        {"release now", "release takes nothing"},
        {"hold 1 over 2 3", "hold takes seconds and an optional 'at X Y'"},
        {"hold 1 at 2", "hold takes seconds"},
        {"focus sideways", "focus takes 'lost' or 'back'"},
        {"quit now", "quit takes nothing"},
        {"holds", "holds takes windows"},
        {"wait-for", "wait-for takes a control's object name"},
        {"holds 2:1", "\"2:1\" is not a window"},
        {"holds 1.5", "\"1.5\" is not a window"},
        {"holds 1:2 1.5:3", "\"1.5:3\" starts before the window ahead of it ends"},
        {"clock tomorrow", "\"tomorrow\" is not a date and time"},
        {"picture", "picture takes the PNG file"},
        {"expect CollectedCoins", "expect takes a store key and the value it must hold"},
    };
    for (const Case& c : cases) {
        SessionScript s;
        std::string error;
        const std::string text = "wait 1\n# fine so far\n" + std::string(c.line) + "\nquit\n";
        EXPECT_FALSE(ParseSessionScript(text, "s.txt", s, &error)) << c.line;
        // rfind with position 0 can only match at the very start, so this checks that the message
        // begins with the file and line.
        EXPECT_EQ(error.rfind("s.txt:3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.line << " -> " << error;
    }
}

}  // namespace
}  // namespace rf
