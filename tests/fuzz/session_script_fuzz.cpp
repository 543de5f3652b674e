// The scripted-session format (`rodeoflip run --script FILE`).
#include "tests/fuzz/fuzz_support.h"
#include "tools/session/session_script.h"

// Feeds arbitrary text to the session script parser: a refusal must start with the file's name,
// and an accepted script may hold only finite, non-negative step times.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rf::SessionScript script;
    std::string error;
    if (!rf::ParseSessionScript(rf::fuzz::Text(data, size), "fuzz.txt", script, &error)) {
        if (error.rfind("fuzz.txt:", 0) != 0) rf::fuzz::Broken("the error names no file and line", error);
        return 0;
    }
    // NaN fails every comparison, so the negated test catches it; infinity needs isfinite.
    for (const rf::SessionStep& step : script.steps)
        if (!(step.seconds >= 0) || !std::isfinite(step.seconds))
            rf::fuzz::Broken("a step with a negative or endless time was accepted", std::to_string(step.seconds));
    return 0;
}
