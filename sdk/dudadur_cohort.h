// Remote variables and A/B cohorts. The publisher's web service answers a GET
// of CohortUrl + "/" + bundle id + "?active_only=1" with the cohorts in force
// for the install; each names one variable and gives it a value until its
// end time. The game keeps them in "DudadurCohort.json" in the data
// directory, drops the expired ones at the next launch, and writes each value
// through the allow-list of tunable fields (sdk/tunable_fields.h): a cohort
// reaches only a registered field, and its text must convert to that field's
// type within the field's limits.
//
// Files, in the folder of the store (none are kept while the store lives in
// memory), each written atomically (a temporary file, flushed, renamed) and
// read back strictly (an unknown member, a member of the wrong type, a file
// too large or nested too deep is refused):
//   "DudadurCohort.json"     {"data": [{"id", "name", "param_name", "param_value",
//                             "startTs", "endTs", "app_id"}, ...]}, all strings
//   "DudadurVariables.json"  {"data": [{"varId", "varType", "varName", "varValue",
//                             "varScriptName", "varUpdatedTs", "overlayText",
//                             "overlayTextOpti"}, ...]}; the two labels are written
//                             as {} and skipped on reading
//   "DudadurRealtime.json"   reserved; nothing reads or writes it
// A malformed file or answer is logged with the file (or request), where in
// it and why, and changes nothing: the game plays on with what it had.
//
// The request carries "Authorization" ("Basic " + Base64 of "v1:" + the Unix
// time) and "x-device-id" (bundle id + ":" + the install's analytics id) on
// the request itself; the client's default headers, which every other
// request shares, are left alone. Neither header is ever logged.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "sdk/dudadur_variable_cohort.h"
#include "sdk/vuvavev_azi.h"

namespace rf {

class HttpClient;
class Text;

// "DudadurVariables.json": {"data": [variable, ...]}.
struct DudadurVariableData {
    std::vector<DudadurVariable> data;
};

// Reserved for realtime variables; nothing reads or writes it.
struct DudadurVariableRealtime {
    int realtimeId = 0;
    int realtimeVarName = 0;
    std::string realtimeVarValue;
    std::string realtimeVarType;
};

// A variable as the debug overlay shows it.
struct RealtimeVariable {
    std::string varName;        // also the store key of its value
    std::string varScriptName;  // the class whose field it tunes
    std::string varType;        // "int", "float" or "string"
    std::string varDefaultVal;
    std::string varOptiVal;  // the remote value, "" when none
    // Where the value in force came from: "default", "cohort <id>", "stored".
    std::string source = "default";
    Weak<Text> overlayText, overlayTextOpti, overlaySource;

    RealtimeVariable() = default;
    RealtimeVariable(std::string name, std::string type, std::string defaultValue, std::string scriptName)
        : varName(std::move(name)), varScriptName(std::move(scriptName)), varType(std::move(type)),
          varDefaultVal(std::move(defaultValue)) {}
    const std::string& GetValue() const { return varOptiVal.empty() ? varDefaultVal : varOptiVal; }
};

class DudadurCohort {
public:
    // The cohorts in force: none until Initialize found a file or a fetch answered.
    static inline std::optional<std::vector<DudadurVariableCohort>> currentDudadurVariableCohort;
    static inline bool cohortDeleted = false;
    // The base URL of the publisher's web service + "/v1/abtests" ("": no fetch).
    static inline std::string CohortUrl;

    // Reads the stored cohorts, drops the expired ones (saving the rest when
    // one went) and applies them. None when no file is stored.
    static const std::optional<std::vector<DudadurVariableCohort>>& Initialize();
    // Starts the fetch; its answer is merged in, saved and applied on the
    // main thread. A failed fetch changes nothing.
    static void GetAbTest();
    static std::string EncodeTo64(std::string_view text);
    static std::vector<DudadurVariableCohort> CheckLocalCohort(std::vector<DudadurVariableCohort> cohorts);
    // The current second is strictly before `endTime`. A time that does not
    // read as a date and time with an offset counts as ended.
    static bool ValidationDateCohort(std::string_view endTime);
    static void UpdateCohort(const DudadurVariableCohort& cohort);
    static void ParseResponse(std::string_view text);
    static void updateGameVariableCohort(const std::vector<DudadurVariableCohort>& cohorts);
    static void OnGameStarted() {}
    static void OnGameFinished() {}

    // "2026-01-01T00:00:00+02:00" (also "Z", "+0200", fractions of a second)
    // as whole Unix seconds; none when it does not read.
    static std::optional<long long> ParseTimestamp(std::string_view text);
    // Whole Unix seconds now, or the moment tests hold.
    static long long UnixNow();
    static inline std::optional<long long> heldUnixTime;
    // The client the fetch goes through (null: the shared client).
    static void SetClient(HttpClient* client) { client_ = client; }
    // Called after every answer has been applied (the overlay refreshes).
    static inline std::function<void()> onApplied;
    // Fetches sent and answered so far this run (tests wait on them).
    static int fetchesAnswered() { return answered_; }
    static void ResetForNewRun();

private:
    static inline HttpClient* client_ = nullptr;
    static inline int answered_ = 0;
};

class DudadurUpdateManager {
public:
    static inline std::shared_ptr<const DudadurSettings> dudadurSettings;
    static inline std::vector<DudadurVariable> adVariables;      // the four ad-tuning variables
    static inline std::vector<DudadurVariable> dudadurVariable;  // the settings' list, then those four

    static void Initialize(std::shared_ptr<const DudadurSettings> settings);
    static void updateGameVariable(std::string_view fieldName, std::string_view fieldValue);
    static void updateGameVariables(const std::vector<DudadurVariable>& variables);
    static void ResetForNewRun();
};

class DudadurLoadManager {
public:
    static std::optional<std::vector<DudadurVariableCohort>> LoadDudadurVariablesCohort();
    static std::vector<DudadurVariable> LoadDudadurVariables(const DudadurSettings& settings);
    static void LoadDefaultValues(const std::vector<DudadurVariable>& variables);
    static void Initialize() {}
    static void LoadOptiValues() {}
    static void LoadOptiValue() {}
    static void LoadDefaultValue() {}

    // The file's text parsed strictly; none (with the reason logged) when it
    // is missing, too large or malformed.
    static std::optional<std::vector<DudadurVariableCohort>> ReadCohortFile(const std::string& text,
                                                                            const std::string& file);
    static std::optional<std::vector<DudadurVariable>> ReadVariableFile(const std::string& text,
                                                                       const std::string& file);
};

class DudadurSaveManager {
public:
    static void SaveCohort(const std::vector<DudadurVariableCohort>& cohorts);
    static std::vector<DudadurVariable> InitDudadurVariablesDump(const DudadurSettings& settings);
    // Writes the text atomically to the data directory + "/" + `dataPath`;
    // false (logged) when no directory is open or the write fails.
    static bool SaveGameData(std::string_view dataAsJson, std::string_view dataPath);
    static void ResetSaveLocal();  // deletes "DudadurCohort.json"
    static void Init() {}
    static void DefaultRealTimeVariableValue() {}
    static void LocalSave() {}
    static void LocalLoad() {}

    // The folder the files live in: the store's, empty while none is open.
    static std::filesystem::path Folder();
    static std::string CohortJson(const std::vector<DudadurVariableCohort>& cohorts);
    static std::string VariablesJson(const std::vector<DudadurVariable>& variables);
};

// Checks, once per enabling and at most every 1.5 s of game time, that the
// four ad-tuning variables name a registered field their value converts to;
// it logs what does not and sets nothing.
class DudadurCheckRealtimeVar : public SceneComponent {
public:
    static inline std::shared_ptr<const DudadurSettings> dudadurSettings;
    static inline std::vector<DudadurVariable> dudadurAdsVariables;
    static inline DudadurVariable refRealVariable;

    float elapseTime = 0;  // seconds

    void OnFrame() override;
    void CopyFrom(const SceneComponent& original) override;
};

}  // namespace rf
