// Data assets: JSON files under content/, loaded by name ("LevelsInfo",
// "DudadurSettings", a level, a world). A bad file fails at load with its
// file, the JSON path and the reason, in one error line; the caller gets a
// clear "no" and keeps whatever it had.
//
// Readers walk the JSON through JsonReader, which tracks the path and, when
// Finish() is called, rejects fields it was never asked for.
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
    void Required(std::string_view key, T& out) {
        const nlohmann::json& v = Field(key, true);
        Read(v, PathOf(key), out);
    }
    // Leaves `out` as it is when the key is missing; true when it was present.
    template <class T>
    bool Optional(std::string_view key, T& out) {
        if (!Has(key)) {
            used_.insert(std::string(key));
            return false;
        }
        Read(Field(key, true), PathOf(key), out);
        return true;
    }
    // A nested object.
    void Object(std::string_view key, const std::function<void(JsonReader&)>& read, bool required = true);
    // An array of objects; `read` gets each element's reader and index.
    void Objects(std::string_view key, const std::function<void(JsonReader&, size_t)>& read, bool required = true);
    // Rejects any field that was never read.
    void Finish() const;
    [[noreturn]] void Fail(std::string_view key, const std::string& reason) const;

    static void Read(const nlohmann::json& v, const std::string& path, int& out);
    static void Read(const nlohmann::json& v, const std::string& path, float& out);
    static void Read(const nlohmann::json& v, const std::string& path, double& out);
    static void Read(const nlohmann::json& v, const std::string& path, bool& out);
    static void Read(const nlohmann::json& v, const std::string& path, std::string& out);
    static void Read(const nlohmann::json& v, const std::string& path, glm::vec2& out);
    static void Read(const nlohmann::json& v, const std::string& path, glm::vec3& out);
    template <class T>
    static void Read(const nlohmann::json& v, const std::string& path, std::vector<T>& out) {
        if (!v.is_array()) throw DataError(path, "expected an array");
        out.clear();
        for (size_t i = 0; i < v.size(); ++i) {
            T item{};
            Read(v[i], path + "/" + std::to_string(i), item);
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

// The content folder: RODEOFLIP_CONTENT_DIR, else the one set here, else the
// source tree's content/.
std::filesystem::path ContentDir();
void SetContentDir(std::filesystem::path dir);
std::filesystem::path DataAssetPath(std::string_view name);

// Reads content/<name>.json with `read`. On a bad file logs one error line
// "<file>: <json path>: <reason>" and returns false; `error` gets the same text.
bool LoadDataAsset(std::string_view name, const std::function<void(JsonReader&)>& read,
                   std::string* error = nullptr);
// The same for any file (a level file given on the command line, a test's own file).
bool LoadJsonFile(const std::filesystem::path& file, const std::function<void(JsonReader&)>& read,
                  std::string* error = nullptr);

}  // namespace rf
