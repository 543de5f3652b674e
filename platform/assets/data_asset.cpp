#include "platform/assets/data_asset.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "platform/core/log.h"

namespace rf {

bool JsonReader::Has(std::string_view key) const {
    return json_.is_object() && json_.find(key) != json_.end();
}

const nlohmann::json& JsonReader::Field(std::string_view key, bool required) {
    if (!json_.is_object()) throw DataError(path_.empty() ? "/" : path_, "expected an object");
    auto it = json_.find(key);
    if (it == json_.end()) {
        if (required) throw DataError(PathOf(key), "missing required field");
        static const nlohmann::json null;
        return null;
    }
    used_.insert(std::string(key));
    return *it;
}

void JsonReader::Object(std::string_view key, const std::function<void(JsonReader&)>& read, bool required) {
    if (!Has(key)) {
        if (required) throw DataError(PathOf(key), "missing required field");
        used_.insert(std::string(key));
        return;
    }
    const nlohmann::json& v = Field(key, true);
    if (!v.is_object()) throw DataError(PathOf(key), "expected an object");
    JsonReader child(v, PathOf(key));
    read(child);
}

void JsonReader::Objects(std::string_view key, const std::function<void(JsonReader&, size_t)>& read,
                         bool required) {
    if (!Has(key)) {
        if (required) throw DataError(PathOf(key), "missing required field");
        used_.insert(std::string(key));
        return;
    }
    const nlohmann::json& v = Field(key, true);
    if (!v.is_array()) throw DataError(PathOf(key), "expected an array");
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string p = PathOf(key) + "/" + std::to_string(i);
        if (!v[i].is_object()) throw DataError(p, "expected an object");
        JsonReader child(v[i], p);
        read(child, i);
    }
}

void JsonReader::Finish() const {
    if (!json_.is_object()) return;
    for (auto it = json_.begin(); it != json_.end(); ++it)
        if (!used_.contains(it.key())) throw DataError(PathOf(it.key()), "unknown field");
}

void JsonReader::Fail(std::string_view key, const std::string& reason) const {
    throw DataError(key.empty() ? path_ : PathOf(key), reason);
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, int& out) {
    if (!v.is_number_integer()) throw DataError(path, "expected an integer");
    const auto n = v.get<long long>();
    if (n < INT32_MIN || n > INT32_MAX) throw DataError(path, "integer out of range");
    out = static_cast<int>(n);
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, float& out) {
    if (!v.is_number()) throw DataError(path, "expected a number");
    out = v.get<float>();
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, double& out) {
    if (!v.is_number()) throw DataError(path, "expected a number");
    out = v.get<double>();
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, bool& out) {
    if (!v.is_boolean()) throw DataError(path, "expected true or false");
    out = v.get<bool>();
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, std::string& out) {
    if (!v.is_string()) throw DataError(path, "expected a string");
    out = v.get<std::string>();
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, glm::vec2& out) {
    if (!v.is_array() || v.size() != 2) throw DataError(path, "expected [x, y]");
    for (int i = 0; i < 2; ++i) Read(v[static_cast<size_t>(i)], path + "/" + std::to_string(i), out[i]);
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, glm::vec3& out) {
    if (!v.is_array() || v.size() != 3) throw DataError(path, "expected [x, y, z]");
    for (int i = 0; i < 3; ++i) Read(v[static_cast<size_t>(i)], path + "/" + std::to_string(i), out[i]);
}

namespace {
std::filesystem::path& ContentOverride() {
    static std::filesystem::path dir;
    return dir;
}
}  // namespace

std::filesystem::path ContentDir() {
    if (const char* env = std::getenv("RODEOFLIP_CONTENT_DIR"); env && *env) return env;
    if (!ContentOverride().empty()) return ContentOverride();
    return RF_CONTENT_DIR;
}

void SetContentDir(std::filesystem::path dir) { ContentOverride() = std::move(dir); }

std::filesystem::path DataAssetPath(std::string_view name) {
    return ContentDir() / (std::string(name) + ".json");
}

namespace {
// Watches a parse for a key given twice in one object (the parser itself
// keeps the last and says nothing) and notes the first one's JSON path.
class DuplicateKeyCatcher {
public:
    explicit DuplicateKeyCatcher(std::string& found) : found_(&found) {}
    bool operator()(int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                CountElement();
                open_->push_back({event == Event::array_start, -1, {}, {}});
                break;
            case Event::object_end:
            case Event::array_end:
                if (!open_->empty()) open_->pop_back();
                break;
            case Event::key: {
                if (open_->empty()) break;
                Container& c = open_->back();
                c.key = parsed.get<std::string>();
                if (!c.keys.insert(c.key).second && found_->empty()) *found_ = Path();
                break;
            }
            case Event::value:
                CountElement();
                break;
        }
        return true;
    }

private:
    struct Container {
        bool array;
        int index;
        std::string key;
        std::set<std::string> keys;
    };
    void CountElement() {
        if (!open_->empty() && open_->back().array) ++open_->back().index;
    }
    std::string Path() const {
        std::string p;
        for (const Container& c : *open_) p += "/" + (c.array ? std::to_string(c.index) : c.key);
        return p;
    }
    std::string* found_;
    // Shared by the copies the parser makes of its callback.
    std::shared_ptr<std::vector<Container>> open_ = std::make_shared<std::vector<Container>>();
};
}  // namespace

bool LoadJsonFile(const std::filesystem::path& file, const std::function<void(JsonReader&)>& read,
                  std::string* error) {
    auto fail = [&](const std::string& text) {
        Log::Error(text);
        if (error) *error = text;
        return false;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(file.string() + ": cannot open the file");
    std::stringstream buffer;
    buffer << in.rdbuf();
    nlohmann::json json;
    std::string duplicate;
    try {
        json = nlohmann::json::parse(buffer.str(), DuplicateKeyCatcher(duplicate));
    } catch (const nlohmann::json::parse_error& e) {
        return fail(file.string() + ": /: not valid JSON (" + e.what() + ")");
    }
    if (!duplicate.empty())
        return fail(file.string() + ": " + duplicate + ": the key appears twice in its object; which one is meant?");
    try {
        JsonReader reader(json, "");
        read(reader);
    } catch (const DataError& e) {
        return fail(file.string() + ": " + (e.path().empty() ? "/" : e.path()) + ": " + e.reason());
    }
    return true;
}

bool LoadDataAsset(std::string_view name, const std::function<void(JsonReader&)>& read, std::string* error) {
    return LoadJsonFile(DataAssetPath(name), read, error);
}

}  // namespace rf
