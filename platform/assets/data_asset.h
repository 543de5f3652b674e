// Data assets: JSON files under content/, loaded by name ("LevelsInfo",
// "DudadurSettings", a level, a world). A bad file fails at load with its
// file, the JSON path and the reason, in one error line; the caller gets a
// clear "no" and keeps whatever it had.
//
// Readers walk the JSON through JsonReader, which tracks the path and, when
// Finish() is called, rejects fields it was never asked for.
//
// Every file is read within limits: at most kMaxFileBytes, nested at most
// kMaxDepth deep, every number finite and inside its field's Limits (by
// default a magnitude no sane content reaches), every array and string of
// bounded length. A reader names a field's Limits where it reads it (or in its
// field table), so the loader and the tools that check a file share them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

namespace rf {

// The range of a numeric field (each component of a vector, each element of
// a list) and the longest list it may hold. Values outside are refused at
// load with the field's JSON path.
struct Limits {
    double min = -1e6;
    double max = 1e6;
    bool minOpen = false;      // the value must be greater than min, not equal to it
    bool maxOpen = false;      // the value must be less than max
    size_t maxItems = 10000;   // a list field: elements at most

    constexpr bool Contains(double v) const {
        return v == v && (minOpen ? v > min : v >= min) && (maxOpen ? v < max : v <= max);
    }
    // "1e+30 is outside [0, 600]: must be at least 0 and at most 600"
    std::string Problem(double v) const;
};

// Bounds shared by the game's readers, each far past what a sane level,
// catalogue, settings or shop file uses.
namespace limits {
inline constexpr size_t kMaxFileBytes = 4 << 20;  // a content file, bytes
inline constexpr int kMaxDepth = 32;               // nesting of objects and arrays
inline constexpr size_t kMaxTextLength = 4096;     // a string field, bytes
inline constexpr Limits kAny{};                                      // any finite number of modest size
inline constexpr Limits kCoordinate{.min = -10000, .max = 10000};    // a position or offset, units
inline constexpr Limits kLength{.min = 0, .max = 1000, .minOpen = true};  // a size or distance > 0, units
inline constexpr Limits kSpeed{.min = 0, .max = 1000, .minOpen = true};   // > 0, units per second
inline constexpr Limits kAngle{.min = -720, .max = 720};             // degrees
inline constexpr Limits kSeconds{.min = 0, .max = 600};              // a duration, seconds
inline constexpr Limits kRate{.min = 0, .max = 1000};                // a rate, per second
inline constexpr Limits kFraction{.min = 0, .max = 1};               // a share or colour component
inline constexpr Limits kCount{.min = 0, .max = 100000};             // a count or amount (coins, flips)
}  // namespace limits

// Thrown inside readers only; LoadDataAsset turns it into an error line.
class DataError : public std::runtime_error {
public:
    DataError(std::string path, std::string reason)
        : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_, reason_;
};

class JsonReader {
public:
    JsonReader(const nlohmann::json& json, std::string path) : json_(json), path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    const nlohmann::json& json() const { return json_; }
    bool Has(std::string_view key) const;

    template <class T>
    void Required(std::string_view key, T& out, const Limits& limits = {}) {
        const nlohmann::json& v = Field(key, true);
        Read(v, PathOf(key), out, limits);
    }
    // Leaves `out` as it is when the key is missing; true when it was present.
    template <class T>
    bool Optional(std::string_view key, T& out, const Limits& limits = {}) {
        if (!Has(key)) {
            used_.insert(std::string(key));
            return false;
        }
        Read(Field(key, true), PathOf(key), out, limits);
        return true;
    }
    // A nested object.
    void Object(std::string_view key, const std::function<void(JsonReader&)>& read, bool required = true);
    // An array of at most `maxItems` objects; `read` gets each element's reader and index.
    void Objects(std::string_view key, const std::function<void(JsonReader&, size_t)>& read, bool required = true,
                 size_t maxItems = Limits{}.maxItems);
    // Rejects any field that was never read.
    void Finish() const;
    [[noreturn]] void Fail(std::string_view key, const std::string& reason) const;

    // Each number within `limits` (a vector's every component, a list's every
    // element); a list of at most limits.maxItems, a string of at most
    // limits::kMaxTextLength bytes.
    static void Read(const nlohmann::json& v, const std::string& path, int& out, const Limits& limits = {});
    static void Read(const nlohmann::json& v, const std::string& path, float& out, const Limits& limits = {});
    static void Read(const nlohmann::json& v, const std::string& path, double& out, const Limits& limits = {});
    static void Read(const nlohmann::json& v, const std::string& path, bool& out, const Limits& limits = {});
    static void Read(const nlohmann::json& v, const std::string& path, std::string& out, const Limits& limits = {});
    static void Read(const nlohmann::json& v, const std::string& path, glm::vec2& out, const Limits& limits = {});
    static void Read(const nlohmann::json& v, const std::string& path, glm::vec3& out, const Limits& limits = {});
    template <class T>
    static void Read(const nlohmann::json& v, const std::string& path, std::vector<T>& out,
                     const Limits& limits = {}) {
        if (!v.is_array()) throw DataError(path, "expected an array");
        if (v.size() > limits.maxItems)
            throw DataError(path, "holds " + std::to_string(v.size()) + " elements; at most " +
                                      std::to_string(limits.maxItems) + " are allowed");
        out.clear();
        for (size_t i = 0; i < v.size(); ++i) {
            T item{};
            Read(v[i], path + "/" + std::to_string(i), item, limits);
            out.push_back(std::move(item));
        }
    }

private:
    const nlohmann::json& Field(std::string_view key, bool required);
    std::string PathOf(std::string_view key) const { return path_ + "/" + std::string(key); }

    const nlohmann::json& json_;
    std::string path_;
    std::set<std::string, std::less<>> used_;
};

// The content folder, the first of: the one set here (the executable's
// --content-dir), RODEOFLIP_CONTENT_DIR, content/ beside the executable,
// ../share/rodeoflip/content from the executable's folder (where
// `cmake --install` puts it), and the source tree's content/ of the build.
// The last three are recognised by their LevelsInfo.json.
inline constexpr const char* kContentDirEnvVar = "RODEOFLIP_CONTENT_DIR";
std::filesystem::path ContentDir();
// An empty path clears the setting.
void SetContentDir(std::filesystem::path dir);
std::filesystem::path DataAssetPath(std::string_view name);

// Reads content/<name>.json with `read`. On a bad file logs one error line
// "<file>: <json path>: <reason>" and returns false; `error` gets the same text.
bool LoadDataAsset(std::string_view name, const std::function<void(JsonReader&)>& read,
                   std::string* error = nullptr);
// The same for any file (a level file given on the command line, a test's own file).
bool LoadJsonFile(const std::filesystem::path& file, const std::function<void(JsonReader&)>& read,
                  std::string* error = nullptr);
// The same for text in memory, reported as coming from `file` (a file about to
// be written is read back first by the reader that will load it).
bool LoadJsonText(std::string_view text, const std::filesystem::path& file,
                  const std::function<void(JsonReader&)>& read, std::string* error = nullptr);
// The same for text whose top level may be any JSON value (an array of
// records a web service answers with); the reader sees it as it is.
bool LoadJsonValueText(std::string_view text, const std::filesystem::path& file,
                       const std::function<void(JsonReader&)>& read, std::string* error = nullptr);

}  // namespace rf
