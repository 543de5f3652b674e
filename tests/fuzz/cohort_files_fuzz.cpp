// The stored files of the remote variables: the input is read as each in
// turn, the cohorts in force ("DudadurCohort.json") and the variables
// ("DudadurVariables.json"). A refused file is logged as one line with the
// file, the JSON path and the reason; a read one is written again as the game
// saves it and must read back the same. The cohorts read are then sifted as
// at a launch: those whose end time has passed (or does not read) go, and
// every one kept ends after the moment the launch holds.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "sdk/dudadur_cohort.h"
#include "sdk/vuvavev_azi.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

namespace {

// The refusal's line: the one error that starts with the file's name.
void ExpectRefusal(const char* file, const rf::LogCapture& log) {
    for (const rf::LogLine& line : log.Lines())
        if (line.level == rf::LogLevel::Error && line.text.rfind(std::string(file) + ":", 0) == 0) {
            rf::fuzz::ExpectFileError(file, line.text);
            return;
        }
    rf::fuzz::Broken("a refused file logged no error naming it", file);
}

bool SameVariables(const std::vector<rf::DudadurVariable>& a, const std::vector<rf::DudadurVariable>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].varId != b[i].varId || a[i].varType != b[i].varType || a[i].varName != b[i].varName ||
            a[i].varValue != b[i].varValue || a[i].varScriptName != b[i].varScriptName ||
            a[i].varUpdatedTs != b[i].varUpdatedTs)
            return false;
    return true;
}

void CohortFile(const std::string& text) {
    static const char* const kFile = "DudadurCohort.json";
    rf::LogCapture log;
    const auto cohorts = rf::DudadurLoadManager::ReadCohortFile(text, kFile);
    if (!cohorts) return ExpectRefusal(kFile, log);
    const std::string saved = rf::DudadurSaveManager::CohortJson(*cohorts);
    const auto back = rf::DudadurLoadManager::ReadCohortFile(saved, kFile);
    if (!back || *back != *cohorts) rf::fuzz::Broken("the saved cohorts do not read back the same", saved);

    // 2026-06-01T00:00:00Z, as a test holds it.
    constexpr long long kNow = 1780272000;
    rf::DudadurCohort::heldUnixTime = kNow;
    const std::vector<rf::DudadurVariableCohort> kept = rf::DudadurCohort::CheckLocalCohort(*cohorts);
    for (const rf::DudadurVariableCohort& c : kept) {
        const std::optional<long long> end = rf::DudadurCohort::ParseTimestamp(c.endTs);
        if (!end || *end <= kNow) rf::fuzz::Broken("a cohort kept at launch has ended", c.endTs);
    }
    if (kept.size() > cohorts->size()) rf::fuzz::Broken("sifting the cohorts added one", "");
    rf::DudadurCohort::heldUnixTime.reset();
    rf::DudadurCohort::ResetForNewRun();
    rf::VuvavevAzi::ClearSent();
}

void VariableFile(const std::string& text) {
    static const char* const kFile = "DudadurVariables.json";
    rf::LogCapture log;
    const auto variables = rf::DudadurLoadManager::ReadVariableFile(text, kFile);
    if (!variables) return ExpectRefusal(kFile, log);
    const std::string saved = rf::DudadurSaveManager::VariablesJson(*variables);
    const auto back = rf::DudadurLoadManager::ReadVariableFile(saved, kFile);
    if (!back || !SameVariables(*back, *variables))
        rf::fuzz::Broken("the saved variables do not read back the same", saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(rf::fuzz::Text(data, size));
    CohortFile(text);
    VariableFile(text);
    return 0;
}
