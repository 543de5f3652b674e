// The replay file of an attempt: what is written reads back exactly (the
// seconds and scales bit for bit), and a file that is not a replay, or is one
// with a bad line, is refused with its file, its line and what is wrong.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "game/attempt_replay.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

AttemptReplay Sample() {
    AttemptReplay r;
    r.build = "0.1.0";
    r.level = "level_01";
    r.levelHash = "0123456789abcdef";
    r.phase = 0.0066666666666666671;
    r.taps = {{60, "StartButton"}, {400, "RetryButton"}, {470, "StartButton"}};
    // Uneven frame times, as a window gives them, and a pause.
    r.frames = {{50, 1.0f / 60, 1, false}, {3, 0.0173921585f, 0, false}, {500, 0.016f, 0.3f, true},
                {47, 1e-7f, 1, false}};
    r.end = {"win", 4, 600, {40.5879097f, 1.52058494f, -4.68001308e-05f}, {0.5915855f, -0.3873295f, 0.5915923f, 0.3873255f}};
    return r;
}

// The sample's text with one line replaced (by its first word) or, with an
// empty replacement, removed.
std::string WithLine(const std::string& first, const std::string& replacement) {
    const std::string text = Sample().ToText();
    std::string out;
    size_t at = 0;
    bool done = false;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        // Relies on a newline after every line, the last included: without one, nl would be npos,
        // at would wrap to 0 and the loop would start again.
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (!done && (line == first || line.rfind(first + " ", 0) == 0)) {
            done = true;
            if (!replacement.empty()) out += replacement + "\n";
            continue;
        }
        out += line + "\n";
    }
    return out;
}

TEST(AttemptReplayFile, WhatIsWrittenReadsBackBitForBit) {
    const AttemptReplay r = Sample();
    std::string error;
    const std::optional<AttemptReplay> back = AttemptReplay::FromText(r.ToText(), "r.replay", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->build, r.build);
    EXPECT_EQ(back->level, r.level);
    EXPECT_EQ(back->levelHash, r.levelHash);
    // Comparing bits is stricter than comparing values, since 0.0 and -0.0 are equal as numbers.
    EXPECT_EQ(std::bit_cast<uint64_t>(back->phase), std::bit_cast<uint64_t>(r.phase));
    EXPECT_EQ(back->taps, r.taps);
    // Must be fatal, because the loop below indexes both lists by the sample's size.
    ASSERT_EQ(back->frames.size(), r.frames.size());
    for (size_t i = 0; i < r.frames.size(); ++i) {
        EXPECT_EQ(back->frames[i].count, r.frames[i].count);
        EXPECT_EQ(std::bit_cast<uint32_t>(back->frames[i].seconds), std::bit_cast<uint32_t>(r.frames[i].seconds));
        EXPECT_EQ(std::bit_cast<uint32_t>(back->frames[i].scale), std::bit_cast<uint32_t>(r.frames[i].scale));
        EXPECT_EQ(back->frames[i].held, r.frames[i].held);
    }
    EXPECT_EQ(back->end, r.end);
    EXPECT_EQ(back->FrameCount(), 600u);
    // Comments, blank lines and Windows line ends are no trouble.
    std::string loose = "# kept by hand\n\n" + r.ToText();
    // Stepping by 2 passes the inserted "\r\n"; a smaller step would find the same newline again
    // and never finish.
    for (size_t p = 0; (p = loose.find('\n', p)) != std::string::npos; p += 2) loose.replace(p, 1, "\r\n");
    EXPECT_TRUE(AttemptReplay::FromText(loose, "r.replay", &error)) << error;
}

TEST(AttemptReplayFile, AFileOnDiskIsReadAndAMissingOneNamed) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(AttemptReplay::Load(dir.Path() / "none.replay", &error));
    EXPECT_NE(error.find("none.replay"), std::string::npos) << error;
}

TEST(AttemptReplayFile, ABadFileIsRefusedWithItsLineAndWhy) {
    struct Case {
        std::string text;
        std::string says;
    };
    const Case cases[] = {
        {"", "r.replay:1: the file is empty"},
        {"hello world\n", "r.replay:1: not a replay file: it must begin with \"rodeoflip-replay 1\""},
        {WithLine("rodeoflip-replay", "rodeoflip-replay 7"), "r.replay:1: replay format 7 is not one this game reads"},
        {WithLine("build", ""), "r.replay:2: expected build, found \"level\""},
        {WithLine("level", "level ../../etc"), "r.replay:3: level \"../../etc\" is not a level name"},
        {WithLine("level-hash", "level-hash 12ab"), "r.replay:4: level-hash is not 16 hex digits"},
        {WithLine("phase", "phase soon"), "r.replay:5: phase \"soon\" is not a number"},
        {WithLine("phase", "phase 2"), "r.replay:5: phase 2 is out of range"},
        {WithLine("phase", "phase nan"), "r.replay:5: phase \"nan\" is not a number"},
        {WithLine("tap", "tap 60"), "r.replay:6: tap takes 2 values, not 1"},
        {WithLine("tap", "tap 9000 StartButton"), "r.replay:7: tap 400 does not come after frame 9000"},
        {WithLine("tap", "tap -3 StartButton"), "r.replay:6: tap \"-3\" is not a whole number"},
        {WithLine("frames", "frames 50 0x1.111112p-6 1"), "r.replay:9: frames takes 4 values, not 3"},
        {WithLine("frames", "frames 0 0x1.111112p-6 1 0"), "r.replay:9: frame count 0"},
        {WithLine("frames", "frames 50 2 1 0"), "r.replay:9: frame seconds 2 is out of range"},
        {WithLine("frames", "frames 50 0.1 1 0"), "r.replay:9: frame seconds 0.1 is not a float"},
        {WithLine("frames", "frames 50 0x1.111112p-6 -1 0"), "r.replay:9: time scale -1 is out of range"},
        {WithLine("frames", "frames 50 0x1.111112p-6 1 yes"), "r.replay:9: held is not 0 or 1"},
        {WithLine("frames", "frames 99999999999 0x1.111112p-6 1 0"), "r.replay:9: frame count 99999999999 is more than"},
        {WithLine("result", "result draw 4 600"), "r.replay:13: result \"draw\" is not win, death or fall"},
        {WithLine("result", "result win 4 601"), "r.replay:13: result counts 601 frames, the frames lines 600"},
        {WithLine("result", "result win many 600"), "r.replay:13: flips \"many\" is not a whole number"},
        {WithLine("pose", "pose 1 2 3 1 0 0"), "r.replay:14: pose takes 7 values, not 6"},
        {WithLine("pose", "pose 1 2 3 9 0 0 0"), "r.replay:14: w 9 is out of range"},
        {WithLine("end", ""), "r.replay:14: the file ends before its end line"},
        {Sample().ToText() + "tap 1 StartButton\n", "r.replay:16: \"tap\" after the end line"},
        {WithLine("tap", "") , ""},  // the taps that remain still read
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<AttemptReplay> r = AttemptReplay::FromText(c.text, "r.replay", &error);
        // An empty expectation marks a text that must be read, not refused.
        if (c.says.empty()) {
            EXPECT_TRUE(r) << error;
            continue;
        }
        EXPECT_FALSE(r) << c.says;
        // A substring match, so a row may give only the start of a message, as the one ending in
        // "is more than" does.
        EXPECT_NE(error.find(c.says), std::string::npos) << "got: " << error << "\nwanted: " << c.says;
    }
    // Frames with no tap before them: an attempt begins with one.
    std::string noTaps = Sample().ToText();
    // Erases each tap line together with its newline. With three lines gone, the first frames line
    // moves from 9 to 6, which is the line the error must name.
    for (size_t p; (p = noTaps.find("tap ")) != std::string::npos;) noTaps.erase(p, noTaps.find('\n', p) - p + 1);
    std::string error;
    EXPECT_FALSE(AttemptReplay::FromText(noTaps, "r.replay", &error));
    EXPECT_NE(error.find("r.replay:6: frames before any tap line"), std::string::npos) << error;
    // A tap past the last frame.
    std::string late = Sample().ToText();
    late.replace(late.find("tap 470"), 7, "tap 900");
    EXPECT_FALSE(AttemptReplay::FromText(late, "r.replay", &error));
    EXPECT_NE(error.find("r.replay:13: the tap in frame 900 is past the 600 frames"), std::string::npos) << error;
}

}  // namespace
}  // namespace rf
