// The publisher layer's stored counters and user identifiers, and small typed
// helpers over the KeyValueStore. Counters: "DudaduRdk_GameCount" and
// "DudaduRdk_GameCountCurrentSession" (games started), "VuvavevAzi_AppLaunch"
// (launches counted by RegisterAppLaunch), and the default counters
// "DudaduRdk_" + each of DefaultCounterNames.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rf {

// A string-to-string map that keeps the order in which entries were added.
class StringMap {
public:
    using Entry = std::pair<std::string, std::string>;

    // Adds a new key; a key already present is an error: logged, the map unchanged, false.
    bool Add(std::string key, std::string value);
    // Adds the key or replaces its value.
    void Set(std::string key, std::string value);
    const std::string* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    friend bool operator==(const StringMap&, const StringMap&) = default;

private:
    std::vector<Entry> entries_;
};

class DudadurUser {
public:
    static constexpr std::array<const char*, 8> DefaultCounterNames = {
        "AppLaunch", "GameCount", "GameCountCurrentSession", "LastScore",
        "HighScore", "InterstitialCount", "RewardedCount", "BannerCount"};

    struct UserParams {
        std::string bundle_id;
        std::string session_id;
        std::string ts;
    };

    static UserParams GetUserParams();
    // Adds "bundle_id", "session_id" and "ts" (whole Unix seconds, UTC), in that order.
    static StringMap GetUserInfo(StringMap parameters = {});
    // "?event_name=<name>" (or "?") then "&key=value" for every entry with a key, unescaped.
    static std::string ToString(std::string_view event_name, const StringMap& parameters);

    // Typed helpers; every `type` is "string", "int" or "float".
    static bool CreateStoredValue(std::string_view key, std::string_view type, std::string_view val);
    static std::string GetStoredValue(std::string_view key, std::string_view type);
    static void UpdateStoredValue(std::string_view key, std::string_view type, std::string_view val);
    static void IncrementStoredValue(std::string_view key);
    static bool HasStoredValue(std::string_view key);
    static void ResetStoredValue(std::string_view key);
    // Over the debug overlay's variable records (varName, varType, varOptiVal).
    template <class Variables>
    static void ResetStoredValues(const Variables& variables) {
        for (const auto& v : variables) ResetStoredValue(v.varName);
    }
    template <class Variables>
    static void UpdateStoredValues(const Variables& variables) {
        for (const auto& v : variables)
            if (v.varType == "float" || v.varType == "int" || v.varType == "string")
                UpdateStoredValue(v.varName, v.varType, v.varOptiVal);
    }
    // "float" when the text reads as a float (every number does), else "int", else "string".
    static std::string GetVariableType(std::string_view value);
    static void IsFirstTimeAppLaunched();
};

}  // namespace rf
