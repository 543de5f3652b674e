// The replay file of a level attempt. A refused file gives one line
// "<file>:<line>: <reason>"; a read one is written again and must read back
// to the same text (the seconds and scales bit for bit).
#include <string>

#include "game/attempt_replay.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

namespace {

constexpr const char* kFile = "attempt.replay";

void ExpectLineError(const std::string& error) {
    const std::string prefix = std::string(kFile) + ":";
    if (error.rfind(prefix, 0) != 0) rf::fuzz::Broken("the error does not start with the file", error);
    size_t at = prefix.size();
    const size_t digits = at;
    while (at < error.size() && error[at] >= '0' && error[at] <= '9') ++at;
    if (at == digits || error[digits] == '0') rf::fuzz::Broken("the error gives no line number", error);
    if (error.compare(at, 2, ": ") != 0 || at + 2 >= error.size()) rf::fuzz::Broken("the error gives no reason", error);
    if (error.find('\n') != std::string::npos) rf::fuzz::Broken("the error is more than one line", error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = rf::fuzz::Text(data, size);
    std::string error;
    const std::optional<rf::AttemptReplay> replay = rf::AttemptReplay::FromText(text, kFile, &error);
    if (!replay) {
        ExpectLineError(error);
        return 0;
    }
    const std::string written = replay->ToText();
    std::string again;
    const std::optional<rf::AttemptReplay> back = rf::AttemptReplay::FromText(written, kFile, &again);
    if (!back) rf::fuzz::Broken("a written replay does not read back", again);
    if (back->ToText() != written) rf::fuzz::Broken("a written replay reads back otherwise", written);
    if (back->FrameCount() != replay->FrameCount()) rf::fuzz::Broken("the frame count changed on the way", written);
    return 0;
}
