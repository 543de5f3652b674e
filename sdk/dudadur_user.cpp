/*
 * Keeps small typed values and counters in the KeyValueStore and builds the query text that
 * identifies the install. Values travel as text: UpdateStoredValue parses the text into the named
 * type, GetStoredValue turns the stored value back into text, and the create and increment helpers
 * are built on these. The query side runs from GetUserParams through GetUserInfo, which adds the
 * identifiers to a StringMap, to ToString, which writes the map out in its order.
 */
#include "sdk/dudadur_user.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <sstream>

#include "platform/analytics/install_identity.h"
#include "platform/core/log.h"
#include "platform/store/key_value_store.h"

namespace rf {
namespace {

// Whole-text parses, as the platform's number parsers read them (surrounding
// spaces allowed).
std::string_view Trim(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

// The plus sign is removed by hand because from_chars does not accept one. The whole text must be
// used up, so " +12 " reads as 12, while "12px", an empty text and a number too large for an int
// return false.
bool ParseInt(std::string_view text, int& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// from_chars ignores the locale, so the decimal separator is a point on every device.
bool ParseFloat(std::string_view text, float& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A stream writes six significant digits by default: 0.5 becomes "0.5" and 1234.567 becomes
// "1234.57".
std::string FloatText(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

bool StringMap::Add(std::string key, std::string value) {
    if (Contains(key)) {
        Log::Error("An entry with the key \"" + key + "\" is already in the map");
        return false;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
}

void StringMap::Set(std::string key, std::string value) {
    // Replacing a value leaves the entry at its place, so the order of the written query does not
    // change.
    for (Entry& e : entries_) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

// The pointer leads into the entry list and may dangle once an entry is added.
const std::string* StringMap::Find(std::string_view key) const {
    for (const Entry& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

DudadurUser::UserParams DudadurUser::GetUserParams() {
    // The session_id field carries the install's user id.
    return {InstallIdentity::BundleId(), InstallIdentity::UserId(),
            std::to_string(static_cast<long long>(std::time(nullptr)))};
}

StringMap DudadurUser::GetUserInfo(StringMap parameters) {
    UserParams p = GetUserParams();
    // Add does not replace: if the caller already supplied one of these keys, the caller's value
    // stays and an error is logged. The map was passed by value, so the caller's own copy is
    // unchanged.
    parameters.Add("bundle_id", std::move(p.bundle_id));
    parameters.Add("session_id", std::move(p.session_id));
    parameters.Add("ts", std::move(p.ts));
    return parameters;
}

std::string DudadurUser::ToString(std::string_view event_name, const StringMap& parameters) {
    // The event "start" with the entry level = 3 gives "?event_name=start&level=3".
    std::string out = event_name.empty() ? "?" : "?event_name=" + std::string(event_name);
    for (const auto& [key, value] : parameters.entries()) {
        if (key.empty()) continue;
        out += "&" + key + "=" + value;
    }
    return out;
}

bool DudadurUser::CreateStoredValue(std::string_view key, std::string_view type, std::string_view val) {
    // A value already stored wins over the initial one, which lets IsFirstTimeAppLaunched run
    // again without resetting counters.
    if (KeyValueStore::HasKey(key)) return false;
    if (type != "string" && type != "int" && type != "float") return false;
    UpdateStoredValue(key, type, val);
    return true;
}

std::string DudadurUser::GetStoredValue(std::string_view key, std::string_view type) {
    if (type == "string") return KeyValueStore::GetString(key);
    if (type == "int") return std::to_string(KeyValueStore::GetInt(key));
    if (type == "float") return FloatText(KeyValueStore::GetFloat(key));
    // An unknown type gives an empty text; UpdateStoredValue likewise stores nothing for one.
    return {};
}

void DudadurUser::UpdateStoredValue(std::string_view key, std::string_view type, std::string_view val) {
    // A text that does not read as the type stores 0, and says so.
    if (type == "string") {
        KeyValueStore::SetString(key, val);
    } else if (type == "int") {
        int v = 0;
        if (!ParseInt(val, v)) Log::Warning("\"" + std::string(val) + "\" is not an int; " + std::string(key) + " = 0");
        KeyValueStore::SetInt(key, v);
    } else if (type == "float") {
        float v = 0;
        if (!ParseFloat(val, v)) Log::Warning("\"" + std::string(val) + "\" is not a float; " + std::string(key) + " = 0");
        KeyValueStore::SetFloat(key, v);
    }
}

void DudadurUser::IncrementStoredValue(std::string_view key) {
    int v = 0;
    // The count passes through text: a stored 4 is read as "4", parsed, and written back as "5".
    ParseInt(GetStoredValue(key, "int"), v);
    UpdateStoredValue(key, "int", std::to_string(v + 1));
}

bool DudadurUser::HasStoredValue(std::string_view key) { return KeyValueStore::HasKey(key); }

void DudadurUser::ResetStoredValue(std::string_view key) {
    if (KeyValueStore::HasKey(key)) KeyValueStore::DeleteKey(key);
}

std::string DudadurUser::GetVariableType(std::string_view value) {
    float f = 0;
    if (ParseFloat(value, f)) return "float";
    int i = 0;
    if (ParseInt(value, i)) return "int";
    return "string";
}

void DudadurUser::IsFirstTimeAppLaunched() {
    // Returns no answer despite the name; it creates the default counters that are missing, each
    // at 0.
    for (const char* name : DefaultCounterNames) CreateStoredValue(std::string("DudaduRdk_") + name, "int", "0");
}

}  // namespace rf
