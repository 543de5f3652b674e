/*
 * Overrides tunable game values with A/B-test cohorts, each naming one parameter and its value. At
 * start DudadurCohort::Initialize loads the stored list, drops ended cohorts and applies the rest;
 * GetAbTest later fetches a list that ParseResponse merges by id, saves and applies. Applying goes
 * through DudadurUpdateManager, which turns a name into a TunableFields write, so its Initialize
 * must run before cohorts with plain names can take effect. The load and save managers keep
 * cohorts and variables as JSON files in the key-value store's folder, and
 * currentDudadurVariableCohort is the in-memory list the cohort steps share.
 */
#include "sdk/dudadur_cohort.h"

#include <cctype>
#include <ctime>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/assets/data_asset.h"
#include "platform/core/base64.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/http/http_client.h"
#include "platform/store/atomic_file.h"
#include "platform/store/key_value_store.h"
#include "sdk/dudadur_user.h"
#include "sdk/tunable_fields.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// A stored file larger than this is refused unread.
constexpr size_t kMaxFileBytes = 1u << 20;
// Cohorts in one file or answer, at most.
constexpr size_t kMaxCohorts = 200;
// Of a logged answer, the first bytes.
constexpr size_t kLoggedBodyBytes = 512;

void DebugLine(const std::string& text) {
    if (VuvavevAzi::DebugOn()) Log::Info(text);
}

// ---- reading and writing the records ----------------------------------------

const char* const kCohortMembers[] = {"id", "name", "param_name", "param_value", "startTs", "endTs", "app_id"};

// The order must match kCohortMembers, since ReadCohort and CohortObject pair name and member by
// index; a new member has to be added at the same place in both. The index is not checked, and the
// pointer lives only as long as `c`.
std::string* CohortMember(DudadurVariableCohort& c, size_t i) {
    std::string* members[] = {&c.id, &c.name, &c.param_name, &c.param_value, &c.startTs, &c.endTs, &c.app_id};
    return members[i];
}

// `strict`: every member is one of the record's (the stored file); the
// service's answer may carry others, which are ignored.
DudadurVariableCohort ReadCohort(JsonReader& r, bool strict) {
    DudadurVariableCohort c;
    for (size_t i = 0; i < std::size(kCohortMembers); ++i) r.Optional(kCohortMembers[i], *CohortMember(c, i));
    if (strict) r.Finish();
    return c;
}

ordered CohortObject(const DudadurVariableCohort& c) {
    ordered o = ordered::object();
    // CohortMember needs a mutable record, hence the copy.
    DudadurVariableCohort copy = c;
    for (size_t i = 0; i < std::size(kCohortMembers); ++i) o[kCohortMembers[i]] = *CohortMember(copy, i);
    return o;
}

// The two overlay members are written as empty objects whatever the variable holds.
ordered VariableObject(const DudadurVariable& v) {
    return ordered{{"varId", v.varId},          {"varType", v.varType},
                   {"varName", v.varName},      {"varValue", v.varValue},
                   {"varScriptName", v.varScriptName}, {"varUpdatedTs", v.varUpdatedTs},
                   {"overlayText", ordered::object()}, {"overlayTextOpti", ordered::object()}};
}

// Gives nothing when no folder is open, no file exists or the read fails; only the failed read is
// logged as an error. `path` is set as soon as there is a folder, so callers can name the file in
// their own messages.
std::optional<std::string> ReadStoredFile(const char* name, fs::path* path) {
    const fs::path folder = DudadurSaveManager::Folder();
    if (folder.empty()) return std::nullopt;
    *path = folder / name;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone counts as present and
    // goes on to the read instead of passing as "none stored".
    if (!fs::exists(fs::symlink_status(*path, ec))) return std::nullopt;  // none stored
    std::string why;
    std::optional<std::string> text = ReadTextFile(*path, &why, kMaxFileBytes);
    if (!text) Log::Error(path->string() + ": cannot be read (" + why + "); the game goes on without it");
    return text;
}

// The four ad-tuning variables, in the policy's order.
std::vector<DudadurVariable> AdVariables(const DudadurSettings& s) {
    return {s.DelayFirstInterstitial, s.DelayBetweenInterstitial, s.MaxGamesBetweenInterstitial,
            s.DelayBetweenRewardedAndInterstitial};
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, which puts the leap day at the end of the year. For 1970-01-01 the
    // year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 gives 0.
    y -= m <= 2;
    // Rounds down for negative years too: January of year 0 becomes year -1, and (-1 - 399) / 400
    // gives era -1, which keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 is the number of days before the n-th month after March: April has n = 1
    // and gives 31. For March the unsigned sum m - 3 wraps round to exactly 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads exactly `count` decimal digits; a sign or space fails. The bounds test lets ParseTimestamp
// pass positions beyond the end of the text. On failure `out` may hold a partial number, so
// callers must not use it.
bool Digits(std::string_view text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Where one of the two names of a value lives: a class and its field.
enum class Applied { Set, NotFound, NotStatic };

// Writes one value, or says in `why` what stopped it. NotFound also covers a value the field's
// type cannot take, because conversion is tried before the static test; a bad value for a
// per-object field is therefore NotFound, not NotStatic. The field is written only at set(), after
// these checks.
Applied Apply(std::string_view className, std::string_view fieldName, std::string_view value, std::string* why) {
    const TunableFields::Field* field =
        TunableFields::HasClass(className) ? TunableFields::Find(className, fieldName) : nullptr;
    if (!field) {
        *why = "\"" + std::string(className) + ":" + std::string(fieldName) + "\" is not a tunable field";
        return Applied::NotFound;
    }
    if (!field->convert(value, why)) return Applied::NotFound;
    if (!field->isStatic() || !field->set(value)) {
        *why = "\"" + std::string(className) + ":" + std::string(fieldName) + "\" is a field of each object, not of the game";
        return Applied::NotStatic;
    }
    return Applied::Set;
}

}  // namespace

// ---- DudadurCohort ----------------------------------------------------------------

long long DudadurCohort::UnixNow() {
    // A held time replaces the clock for both the end-time test and the request header, which
    // makes them repeatable.
    return heldUnixTime ? *heldUnixTime : static_cast<long long>(std::time(nullptr));
}

// Turns a date and time with a UTC offset into Unix seconds, or gives nothing if any part is
// malformed. For example, "1970-01-02T01:00:00+01:00" is day 1, so 86400 + 3600 - 3600 = 86400.
std::optional<long long> DudadurCohort::ParseTimestamp(std::string_view t) {
    int year, month, day, hour, minute, second;
    // The length test stands before the first direct index, t[4]; from there on, positions up to
    // 18 are known to exist.
    if (!Digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !Digits(t, 5, 2, month) || t[7] != '-' ||
        !Digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !Digits(t, 11, 2, hour) ||
        t[13] != ':' || !Digits(t, 14, 2, minute) || t[16] != ':' || !Digits(t, 17, 2, second))
        return std::nullopt;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table allows 29 days in February, so the leap test turns that day away in ordinary
    // years. Second 60 is accepted as a leap second and counts as the first second of the next
    // minute. Digits yields no negative numbers, so hour, minute and second need no lower bound.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) ||
        hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // 19 is the length of the fixed part, from the year to the seconds.
    size_t i = 19;
    if (i < t.size() && t[i] == '.') {  // a fraction of a second: whole seconds count
        ++i;
        const size_t from = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        if (i == from) return std::nullopt;
    }
    long long offset = 0;
    if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
        ++i;
    } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        const int sign = t[i] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!Digits(t, i + 1, 2, oh)) return std::nullopt;
        size_t at = i + 3;
        // The colon is optional: "+05:30" and "+0530" both give 5 * 3600 + 30 * 60 = 19800.
        // Minutes are required, so "+05" alone is refused.
        if (at < t.size() && t[at] == ':') ++at;
        if (!Digits(t, at, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600LL + om * 60LL);
        i = at + 2;
    } else {
        return std::nullopt;  // an offset is required
    }
    // Anything left after the offset, even a space, makes the whole text invalid.
    if (i != t.size()) return std::nullopt;
    // Local time runs ahead of UTC by the offset, so it is subtracted.
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL + hour * 3600LL +
           minute * 60LL + second - offset;
}

// True while the cohort is still running. The end is exclusive: a cohort whose end equals the
// current second is over. An empty end time does not parse and so counts as ended as well.
bool DudadurCohort::ValidationDateCohort(std::string_view endTime) {
    const std::optional<long long> end = ParseTimestamp(endTime);
    if (!end) {
        Log::Warning("cohort end time \"" + std::string(endTime) +
                     "\" is not a date and time with an offset; the cohort counts as ended");
        return false;
    }
    return UnixNow() < *end;
}

std::vector<DudadurVariableCohort> DudadurCohort::CheckLocalCohort(std::vector<DudadurVariableCohort> cohorts) {
    // Walking backwards keeps the indexes still to be visited valid after an erase, and the
    // remaining cohorts keep their order.
    for (size_t i = cohorts.size(); i-- > 0;) {
        if (ValidationDateCohort(cohorts[i].endTs)) continue;
        // Copied first, because the erase destroys or overwrites the element the id belongs to.
        const std::string id = cohorts[i].id;
        cohorts.erase(cohorts.begin() + static_cast<long>(i));
        VuvavevAzi::DesignEvent("cohort:end:" + id, -1);
        cohortDeleted = true;
    }
    return cohorts;
}

// When nothing usable is stored, the in-memory list stays as it was, so a fresh launch returns an
// empty optional, which differs from a list whose cohorts have all ended.
const std::optional<std::vector<DudadurVariableCohort>>& DudadurCohort::Initialize() {
    std::optional<std::vector<DudadurVariableCohort>> stored = DudadurLoadManager::LoadDudadurVariablesCohort();
    if (stored) {
        currentDudadurVariableCohort = CheckLocalCohort(std::move(*stored));
        updateGameVariableCohort(*currentDudadurVariableCohort);
    }
    // The file is rewritten only if a cohort was dropped; otherwise the same cohort would be found
    // ended, and its end event sent, at each later launch.
    if (cohortDeleted && currentDudadurVariableCohort) DudadurSaveManager::SaveCohort(*currentDudadurVariableCohort);
    return currentDudadurVariableCohort;
}

std::string DudadurCohort::EncodeTo64(std::string_view text) { return Base64(text); }

// The fetch is asynchronous: the outcome arrives in the callback, and until then the cohorts
// applied by Initialize stay in force. CohortUrl should have no trailing slash, since one is added
// before the bundle id.
void DudadurCohort::GetAbTest() {
    if (CohortUrl.empty()) {
        DebugLine("no cohort service set; the stored cohorts stay in force");
        return;
    }
    const DudadurUser::UserParams user = DudadurUser::GetUserParams();
    HttpRequest request;
    request.method = "GET";
    request.url = CohortUrl + "/" + user.bundle_id + "?active_only=1";
    // On this request only: the client's default headers go with every
    // request it sends, and these are for the cohort service alone.
    request.headers = {{"Authorization", "Basic " + EncodeTo64("v1:" + std::to_string(UnixNow()))},
                       {"x-device-id", user.bundle_id + ":" + user.session_id}};
    HttpClient& client = client_ ? *client_ : HttpClient::Shared();
    const std::string url = request.url;
    client.Send(std::move(request), [url](const HttpResponse& response) {
        // Counted before the checks, so failed and refused answers are included.
        ++answered_;
        if (!response.ok()) {
            // The headers are not part of the reason and are never logged.
            Log::Warning("cohort fetch failed (" + response.errorText + "); the stored cohorts stay in force");
            return;
        }
        // Cuts parameters off and ignores case: "Application/JSON; charset=utf-8" compares as
        // "application/json". Without a semicolon, find gives npos and the whole text is kept.
        std::string type = response.contentType.substr(0, response.contentType.find(';'));
        for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (type != "application/json") {
            Log::Warning("cohort answer of type \"" + response.contentType +
                         "\" is not JSON; the stored cohorts stay in force");
            return;
        }
        ParseResponse(response.body);
        DebugLine("cohort answer: " + response.body.substr(0, kLoggedBodyBytes) +
                  (response.body.size() > kLoggedBodyBytes ? "..." : ""));
        if (onApplied) onApplied();
    });
}

// Works in two stages: the whole answer is read into `fetched`, and only then merged, so one bad
// element or too long a list leaves memory, file and game values untouched. End times are not
// tested here; the request asks for active cohorts, and Initialize tests the stored ones at the
// next start.
void DudadurCohort::ParseResponse(std::string_view text) {
    std::vector<DudadurVariableCohort> fetched;
    bool isArray = false;
    const bool ok = LoadJsonValueText(text, "cohort answer", [&](JsonReader& r) {
        if (!r.json().is_array()) return;  // not a list: nothing to merge
        isArray = true;
        if (r.json().size() > kMaxCohorts)
            throw DataError("/", "holds " + std::to_string(r.json().size()) + " cohorts; at most " +
                                     std::to_string(kMaxCohorts) + " are taken");
        for (size_t i = 0; i < r.json().size(); ++i) {
            const std::string at = "/" + std::to_string(i);
            if (!r.json()[i].is_object()) throw DataError(at, "expected a cohort object");
            JsonReader element(r.json()[i], at);
            fetched.push_back(ReadCohort(element, false));
        }
    });
    if (!ok) return;  // logged with where and why; nothing changes
    if (!isArray) {
        Log::Warning("cohort answer: /: expected an array of cohorts; nothing changes");
        return;
    }
    // An empty answer with no list in memory creates no file. With a list present, the cohorts
    // missing from the answer are kept, then saved and applied again.
    if (fetched.empty() && !currentDudadurVariableCohort) return;
    for (const DudadurVariableCohort& c : fetched) UpdateCohort(c);
    if (!currentDudadurVariableCohort) currentDudadurVariableCohort.emplace();
    DudadurSaveManager::SaveCohort(*currentDudadurVariableCohort);
    updateGameVariableCohort(*currentDudadurVariableCohort);
}

// Replaces the entry with the same id in its place, or appends a new one. Stored a, b merged with
// fetched b, c gives a, the new b, c. The loop does not stop at a match, so duplicates of the id
// are all replaced, each with its own event.
void DudadurCohort::UpdateCohort(const DudadurVariableCohort& cohort) {
    std::vector<DudadurVariableCohort> list =
        currentDudadurVariableCohort ? *currentDudadurVariableCohort : std::vector<DudadurVariableCohort>{};
    DebugLine("--------------k,lk,lk," + std::to_string(list.size()));
    bool matched = false;
    for (size_t i = list.size(); i-- > 0;) {
        DebugLine("00000 " + cohort.id);
        if (list[i].id != cohort.id) continue;
        list[i] = cohort;
        VuvavevAzi::DesignEvent("cohort:updated:" + cohort.id, -1);
        matched = true;
    }
    if (!matched) list.push_back(cohort);
    currentDudadurVariableCohort = std::move(list);
}

void DudadurCohort::updateGameVariableCohort(const std::vector<DudadurVariableCohort>& cohorts) {
    if (VuvavevAzi::DebugOn()) {
        ordered list = ordered::array();
        for (const DudadurVariableCohort& c : cohorts) list.push_back(CohortObject(c));
        Log::Info("----" + list.dump());
    }
    // Goes from last to first, so when two cohorts name the same parameter, the one earlier in the
    // list is written last and wins: values 1 then 2 leave the field at 1.
    for (size_t i = cohorts.size(); i-- > 0;)
        DudadurUpdateManager::updateGameVariable(cohorts[i].param_name, cohorts[i].param_value);
}

// Clears the state in memory; values already written into tunable fields and the stored file are
// left alone.
void DudadurCohort::ResetForNewRun() {
    currentDudadurVariableCohort.reset();
    cohortDeleted = false;
    CohortUrl.clear();
    onApplied = nullptr;
    answered_ = 0;
    // client_ and heldUnixTime are the test's to set and clear.
}

// ---- DudadurUpdateManager ----------------------------------------------------------

void DudadurUpdateManager::Initialize(std::shared_ptr<const DudadurSettings> settings) {
    // The lists are copies, so later changes to the settings object do not reach them until the
    // next call. Null settings leave both empty, and then only "Class:field" names can be applied.
    dudadurSettings = std::move(settings);
    adVariables = dudadurSettings ? AdVariables(*dudadurSettings) : std::vector<DudadurVariable>{};
    dudadurVariable = dudadurSettings ? dudadurSettings->dudadurVariables : std::vector<DudadurVariable>{};
    dudadurVariable.insert(dudadurVariable.end(), adVariables.begin(), adVariables.end());
}

// Tries two routes in turn: variables in the list with this name, whose varScriptName gives the
// class, and then the name itself as "Class:field". A plain name that matches no variable is
// ignored without a message.
void DudadurUpdateManager::updateGameVariable(std::string_view fieldName, std::string_view fieldValue) {
    for (size_t i = dudadurVariable.size(); i-- > 0;) {
        const DudadurVariable& v = dudadurVariable[i];
        if (v.varName != fieldName) continue;
        DebugLine("STANDART COHORT");
        std::string why;
        // `continue` moves the loop on, while `break` leaves just the switch; either way the
        // search goes on, so every variable sharing the name is tried.
        switch (Apply(v.varScriptName, fieldName, fieldValue, &why)) {
            case Applied::NotFound:
                Log::Warning("CAN NOT access file");
                DebugLine(why);
                continue;
            case Applied::NotStatic:
                Log::Warning("ERROR ENABLE_TO_UPDATE_FIELD -- type uncastable or file not found");
                DebugLine(why);
                continue;
            case Applied::Set: DebugLine("----+++++"); break;
        }
    }
    // Splits at the first colon: "Ads:delay" means field "delay" of class "Ads", and further
    // colons stay in the field name.
    const size_t colon = fieldName.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view className = fieldName.substr(0, colon), field = fieldName.substr(colon + 1);
    DebugLine("DIRECT ORDER " + std::string(className));
    std::string why;
    switch (Apply(className, field, fieldValue, &why)) {
        case Applied::NotFound:
            Log::Warning("DIRECT NAMESPACE  : CAN NOT access file");
            DebugLine(why);
            break;
        case Applied::NotStatic:
            Log::Warning("DIRECT NAMESPACE  : ERROR ENABLE_TO_UPDATE_FIELD -- type uncastable or file not found");
            DebugLine(why);
            break;
        case Applied::Set: break;
    }
}

namespace {
// `updateGameVariables` and `LoadDefaultValues`: each variable's own value.
void SetVariables(const std::vector<DudadurVariable>& variables, const char* successLine) {
    // A failure is logged and the rest still go on. Because of the backward walk, the earliest of
    // several entries for the same field decides its final value.
    for (size_t i = variables.size(); i-- > 0;) {
        const DudadurVariable& v = variables[i];
        std::string why;
        switch (Apply(v.varScriptName, v.varName, v.varValue, &why)) {
            case Applied::NotFound: Log::Warning("CAN NOT access file"); break;
            case Applied::NotStatic:
                Log::Warning("ERROR ENABLE_TO_UPDATE_FIELD -- type uncastable or file not found");
                break;
            case Applied::Set:
                if (successLine) DebugLine(successLine);
                break;
        }
    }
}
}  // namespace

void DudadurUpdateManager::updateGameVariables(const std::vector<DudadurVariable>& variables) {
    SetVariables(variables, "TESTTT");
}

void DudadurUpdateManager::ResetForNewRun() {
    dudadurSettings.reset();
    adVariables.clear();
    dudadurVariable.clear();
}

// ---- DudadurLoadManager ------------------------------------------------------------

std::optional<std::vector<DudadurVariableCohort>> DudadurLoadManager::ReadCohortFile(const std::string& text,
                                                                                     const std::string& file) {
    // An empty list means a valid file without cohorts; an empty optional means the file was
    // refused. Reading is strict, so one unknown member refuses the whole file, and cohorts
    // already collected are dropped with it.
    std::vector<DudadurVariableCohort> cohorts;
    const bool ok = LoadJsonText(text, file, [&](JsonReader& r) {
        r.Objects("data", [&](JsonReader& c, size_t) { cohorts.push_back(ReadCohort(c, true)); }, true, kMaxCohorts);
        r.Finish();
    });
    if (!ok) return std::nullopt;
    return cohorts;
}

std::optional<std::vector<DudadurVariable>> DudadurLoadManager::ReadVariableFile(const std::string& text,
                                                                                const std::string& file) {
    std::vector<DudadurVariable> variables;
    const bool ok = LoadJsonText(text, file, [&](JsonReader& r) {
        r.Objects("data", [&](JsonReader& v, size_t) {
            DudadurVariable variable;
            ReadDudadurVariable(v, variable);
            variables.push_back(std::move(variable));
        });
        r.Finish();
    });
    if (!ok) return std::nullopt;
    return variables;
}

std::optional<std::vector<DudadurVariableCohort>> DudadurLoadManager::LoadDudadurVariablesCohort() {
    fs::path path;
    const std::optional<std::string> text = ReadStoredFile(DudadurPaths::pathDudadurVariablesCohort, &path);
    if (!text) return std::nullopt;
    std::optional<std::vector<DudadurVariableCohort>> cohorts = ReadCohortFile(*text, path.string());
    if (!cohorts) Log::Error(path.string() + ": left as it is; the game goes on without its cohorts");
    return cohorts;
}

// A valid stored file takes precedence over the settings, so a variable changed there has no
// effect on this list while the file exists. With no file, InitDudadurVariablesDump writes one
// from the settings and returns the same list.
std::vector<DudadurVariable> DudadurLoadManager::LoadDudadurVariables(const DudadurSettings& settings) {
    fs::path path;
    if (const std::optional<std::string> text = ReadStoredFile(DudadurPaths::pathDudadurVariables, &path)) {
        if (std::optional<std::vector<DudadurVariable>> variables = ReadVariableFile(*text, path.string()))
            return *variables;
        // The bad file stays for whoever wants to read it; nothing is written over it.
        Log::Error(path.string() + ": left as it is; the settings' variables are used");
        std::vector<DudadurVariable> list = AdVariables(settings);
        list.insert(list.end(), settings.dudadurVariables.begin(), settings.dudadurVariables.end());
        return list;
    }
    return DudadurSaveManager::InitDudadurVariablesDump(settings);
}

void DudadurLoadManager::LoadDefaultValues(const std::vector<DudadurVariable>& variables) {
    SetVariables(variables, nullptr);
}

// ---- DudadurSaveManager ------------------------------------------------------------

fs::path DudadurSaveManager::Folder() { return KeyValueStore::Directory(); }

// The "data" wrapper and the member names must stay in step with ReadCohortFile, whose strict
// reading would otherwise refuse the file at the next launch.
std::string DudadurSaveManager::CohortJson(const std::vector<DudadurVariableCohort>& cohorts) {
    ordered list = ordered::array();
    for (const DudadurVariableCohort& c : cohorts) list.push_back(CohortObject(c));
    return ordered{{"data", std::move(list)}}.dump();
}

std::string DudadurSaveManager::VariablesJson(const std::vector<DudadurVariable>& variables) {
    ordered list = ordered::array();
    for (const DudadurVariable& v : variables) list.push_back(VariableObject(v));
    return ordered{{"data", std::move(list)}}.dump();
}

// The result is not passed on: if the write fails, the list in memory stays in force for this run
// and SaveGameData reports the failure.
void DudadurSaveManager::SaveCohort(const std::vector<DudadurVariableCohort>& cohorts) {
    SaveGameData(CohortJson(cohorts), DudadurPaths::pathDudadurVariablesCohort);
}

// Returns the list whether or not it could be saved. The ad variables come first here, while
// DudadurUpdateManager::Initialize puts them last.
std::vector<DudadurVariable> DudadurSaveManager::InitDudadurVariablesDump(const DudadurSettings& settings) {
    std::vector<DudadurVariable> list = AdVariables(settings);
    list.insert(list.end(), settings.dudadurVariables.begin(), settings.dudadurVariables.end());
    DebugLine(std::to_string(list.size()));
    const std::string json = VariablesJson(list);
    DebugLine(json);
    SaveGameData(json, DudadurPaths::pathDudadurVariables);
    return list;
}

bool DudadurSaveManager::SaveGameData(std::string_view dataAsJson, std::string_view dataPath) {
    const fs::path folder = Folder();
    if (folder.empty()) {
        DebugLine(std::string(dataPath) + " not kept: no data directory is open");
        return false;
    }
    std::string why;
    // The atomic write leaves either the old contents or the complete new ones, so a later load
    // does not meet half a file.
    if (!WriteFileAtomic(folder / dataPath, dataAsJson, &why)) {
        Log::Error((folder / dataPath).string() + ": cannot be written (" + why + "); the old file is kept");
        return false;
    }
    return true;
}

// Deletes only the cohort file; the variables file and the cohorts in memory remain. A missing
// file is no error, and other failures end in `ec`, which is not examined.
void DudadurSaveManager::ResetSaveLocal() {
    const fs::path folder = Folder();
    if (folder.empty()) return;
    std::error_code ec;
    fs::remove(folder / DudadurPaths::pathDudadurVariablesCohort, ec);
}

// ---- DudadurCheckRealtimeVar --------------------------------------------------------

void DudadurCheckRealtimeVar::OnFrame() {
    // Each enabling adds one frame's time, and the check runs once the sum reaches 1.5. With
    // frames of 0.5 that is the third enabling; the sum then restarts from 0.
    SetEnabled(false);  // one frame per enabling
    elapseTime += Time::deltaTime();
    if (elapseTime < 1.5f) return;
    elapseTime = 0;
    std::shared_ptr<DudadurSettings> loaded = DudadurSettings::Load();
    if (!loaded) return;  // logged by the loader
    dudadurSettings = loaded;
    dudadurAdsVariables = AdVariables(*loaded);
    // This pass only tests that each ad variable names a known field and that its value converts;
    // it writes nothing to the game. refRealVariable ends up holding the last variable looked at.
    for (const DudadurVariable& v : dudadurAdsVariables) {
        refRealVariable = v;
        const TunableFields::Field* field =
            TunableFields::HasClass(v.varScriptName) ? TunableFields::Find(v.varScriptName, v.varName) : nullptr;
        if (!field || !field->convert(v.varValue, nullptr)) {
            Log::Error("CAN NOT access file for  " + v.varName + " with the path " + v.varScriptName);
            continue;
        }
        if (!TunableFields::Find(v.varScriptName, v.varName))
            Log::Error("ERROR ENABLE_TO_UPDATE_FIELD -- type uncastable or file not found");
    }
}

// `original` must really be a DudadurCheckRealtimeVar, as the cast is unchecked. Only the elapsed
// time is carried over; OnFrame fills the settings and the variable list again at its next check.
void DudadurCheckRealtimeVar::CopyFrom(const SceneComponent& original) {
    elapseTime = static_cast<const DudadurCheckRealtimeVar&>(original).elapseTime;
}

}  // namespace rf
