/*
 * Turns JSON text into typed values through read functions the caller supplies, and reports bad
 * input as one logged line and a false result. LoadDataAsset finds the path through ContentDir,
 * LoadJsonFile fetches the text, and LoadJson parses it under DuplicateKeyCatcher, then hands the
 * root to the caller in a JsonReader. A reader that meets a bad value throws DataError with its
 * JSON path, which LoadJson catches and prefixes with the file name. JsonReader remembers the keys
 * it was asked for, so Finish has to come after the other reads of that object.
 */
#include "platform/assets/data_asset.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "platform/core/file_io.h"
#include "platform/core/log.h"

namespace rf {

namespace {
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}
}  // namespace

// The bracket and the wording both follow the open flags: 0 against limits::kLength gives "0 is
// outside (0, 1000]: must be greater than 0 and at most 1000".
std::string Limits::Problem(double v) const {
    const std::string interval =
        (minOpen ? "(" : "[") + Number(min) + ", " + Number(max) + (maxOpen ? ")" : "]");
    return Number(v) + " is outside " + interval + ": must be " + (minOpen ? "greater than " : "at least ") +
           Number(min) + " and " + (maxOpen ? "less than " : "at most ") + Number(max);
}

bool JsonReader::Has(std::string_view key) const {
    return json_.is_object() && json_.find(key) != json_.end();
}

// Looks the key up and records it as used, which is what Finish later compares against. The
// returned reference points into the parsed document, or to a shared null for a missing optional
// key.
const nlohmann::json& JsonReader::Field(std::string_view key, bool required) {
    if (!json_.is_object()) throw DataError(path_.empty() ? "/" : path_, "expected an object");
    auto it = json_.find(key);
    if (it == json_.end()) {
        if (required) throw DataError(PathOf(key), "missing required field");
        // Static because the caller gets a reference that must outlive this call.
        static const nlohmann::json null;
        return null;
    }
    used_.insert(std::string(key));
    return *it;
}

// A key that is present but null counts as present and fails with "expected an object"; only an
// absent optional key skips the callback.
void JsonReader::Object(std::string_view key, const std::function<void(JsonReader&)>& read, bool required) {
    if (!Has(key)) {
        if (required) throw DataError(PathOf(key), "missing required field");
        used_.insert(std::string(key));
        return;
    }
    const nlohmann::json& v = Field(key, true);
    if (!v.is_object()) throw DataError(PathOf(key), "expected an object");
    // The child keeps its own set of used keys, so the callback must call Finish on the child; the
    // parent's Finish checks one level only.
    JsonReader child(v, PathOf(key));
    read(child);
}

void JsonReader::Objects(std::string_view key, const std::function<void(JsonReader&, size_t)>& read,
                         bool required, size_t maxItems) {
    if (!Has(key)) {
        if (required) throw DataError(PathOf(key), "missing required field");
        used_.insert(std::string(key));
        return;
    }
    const nlohmann::json& v = Field(key, true);
    if (!v.is_array()) throw DataError(PathOf(key), "expected an array");
    // Checked before the first element is read, so an overlong array never reaches the callback.
    if (v.size() > maxItems)
        throw DataError(PathOf(key), "holds " + std::to_string(v.size()) + " elements; at most " +
                                         std::to_string(maxItems) + " are allowed");
    for (size_t i = 0; i < v.size(); ++i) {
        // The index becomes a path step: the third element of "horses" at the root is "/horses/2".
        const std::string p = PathOf(key) + "/" + std::to_string(i);
        if (!v[i].is_object()) throw DataError(p, "expected an object");
        JsonReader child(v[i], p);
        read(child, i);
    }
}

// Throws at the first key in the document that no read asked for. A value that is not an object
// has no keys to check and passes.
void JsonReader::Finish() const {
    if (!json_.is_object()) return;
    for (auto it = json_.begin(); it != json_.end(); ++it)
        if (!used_.contains(it.key())) throw DataError(PathOf(it.key()), "unknown field");
}

// An empty key blames this object itself. At the root that path is empty, and LoadJson prints it
// as "/".
void JsonReader::Fail(std::string_view key, const std::string& reason) const {
    throw DataError(key.empty() ? path_ : PathOf(key), reason);
}

// A number written as 3.0 is stored as floating point and is refused here. The comparison is done
// in double, which holds every 32-bit integer exactly; larger 64-bit values may round but stay far
// out of range.
void JsonReader::Read(const nlohmann::json& v, const std::string& path, int& out, const Limits& limits) {
    if (!v.is_number_integer()) throw DataError(path, "expected an integer");
    // Unsigned holds what does not fit a signed 64-bit number; either way out of range.
    const double n = v.is_number_unsigned() ? static_cast<double>(v.get<unsigned long long>())
                                            : static_cast<double>(v.get<long long>());
    if (n < INT32_MIN || n > INT32_MAX || !limits.Contains(n)) throw DataError(path, limits.Problem(n));
    // The cast comes after the range check because converting an out-of-range double to int is
    // undefined.
    out = static_cast<int>(n);
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, double& out, const Limits& limits) {
    if (!v.is_number()) throw DataError(path, "expected a number");
    const double n = v.get<double>();
    if (!std::isfinite(n)) throw DataError(path, "must be a finite number");
    if (!limits.Contains(n)) throw DataError(path, limits.Problem(n));
    out = n;
}

// Reads as double first, so the limits are tested before rounding to float. The FLT_MAX test
// matters only for limits wider than a float's range, and keeps the cast defined.
void JsonReader::Read(const nlohmann::json& v, const std::string& path, float& out, const Limits& limits) {
    double n = 0;
    Read(v, path, n, limits);
    if (std::abs(n) > FLT_MAX) throw DataError(path, Number(n) + " is too large for this field");
    out = static_cast<float>(n);
}

// Only JSON true and false are accepted; the numbers 0 and 1 are refused, unlike in
// field_text::Parse.
void JsonReader::Read(const nlohmann::json& v, const std::string& path, bool& out, const Limits&) {
    if (!v.is_boolean()) throw DataError(path, "expected true or false");
    out = v.get<bool>();
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, std::string& out, const Limits&) {
    if (!v.is_string()) throw DataError(path, "expected a string");
    // Borrowed by reference so that the length is checked before anything is copied.
    const auto& text = v.get_ref<const std::string&>();
    if (text.size() > limits::kMaxTextLength)
        throw DataError(path, "a text of " + std::to_string(text.size()) + " bytes; at most " +
                                  std::to_string(limits::kMaxTextLength) + " are allowed");
    out = text;
}

// Components are stored one by one, so a bad y throws after x has already been written to out.
void JsonReader::Read(const nlohmann::json& v, const std::string& path, glm::vec2& out, const Limits& limits) {
    if (!v.is_array() || v.size() != 2) throw DataError(path, "expected [x, y]");
    for (int i = 0; i < 2; ++i) Read(v[static_cast<size_t>(i)], path + "/" + std::to_string(i), out[i], limits);
}

void JsonReader::Read(const nlohmann::json& v, const std::string& path, glm::vec3& out, const Limits& limits) {
    if (!v.is_array() || v.size() != 3) throw DataError(path, "expected [x, y, z]");
    for (int i = 0; i < 3; ++i) Read(v[static_cast<size_t>(i)], path + "/" + std::to_string(i), out[i], limits);
}

namespace {
// A static inside a function is built on first use, so the setting works even when touched during
// another file's static initialisation.
std::filesystem::path& ContentOverride() {
    static std::filesystem::path dir;
    return dir;
}

// Installed beside bin/: <prefix>/share/rodeoflip/content (cmake --install).
constexpr const char* kInstalledContentDir = "share/rodeoflip/content";

// The folder of the running executable, or empty when it cannot be told.
std::filesystem::path ExecutableDir() {
    // The error_code overload keeps a missing /proc from throwing; the empty result makes
    // ContentDir skip the folders near the executable.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}
}  // namespace

// The override and the environment variable are looked at on each call, so a later SetContentDir
// takes effect at once. Only the search below them is remembered.
std::filesystem::path ContentDir() {
    if (!ContentOverride().empty()) return ContentOverride();
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv(kContentDirEnvVar); env && *env) return env;
    static const std::filesystem::path found = [] {
        const std::filesystem::path exe = ExecutableDir();
        std::error_code ec;
        // Here exe is a folder: for /opt/game/bin the candidates are /opt/game/bin/content and
        // then /opt/game/share/rodeoflip/content. A failed check lands in ec and counts as not
        // found.
        if (!exe.empty())
            for (const std::filesystem::path& dir : {exe / "content", exe.parent_path() / kInstalledContentDir})
                if (std::filesystem::is_regular_file(dir / "LevelsInfo.json", ec)) return dir;
        // The last resort is returned without looking for LevelsInfo.json, so a missing folder
        // shows up only when a file in it is opened.
        return std::filesystem::path(RF_CONTENT_DIR);
    }();
    return found;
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
    // Keeps a pointer to found, so that string must outlive the parse.
    explicit DuplicateKeyCatcher(std::string& found) : found_(&found) {}
    bool operator()(int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                // Counted in the parent before the new container is pushed, so that Path already
                // names the container being opened.
                CountElement();
                // Tested before the push: with kMaxDepth at 32, the 32nd open container is
                // accepted and the 33rd throws. The exception leaves through the parser and is
                // caught in LoadJson.
                if (open_->size() >= static_cast<size_t>(limits::kMaxDepth))
                    throw DataError(Path(), "nested deeper than " + std::to_string(limits::kMaxDepth) + " levels");
                // The index starts at -1 so that the first counted element becomes 0.
                open_->push_back({event == Event::array_start, -1, {}, {}});
                break;
            case Event::object_end:
            case Event::array_end:
                if (!open_->empty()) open_->pop_back();
                break;
            case Event::key: {
                if (open_->empty()) break;
                Container& c = open_->back();
                // Set before the duplicate test so that Path ends in the repeated key. The key set
                // belongs to one container, so sibling objects may use the same names.
                c.key = parsed.get<std::string>();
                if (!c.keys.insert(c.key).second && found_->empty()) *found_ = Path();
                break;
            }
            case Event::value:
                CountElement();
                break;
        }
        // True tells the parser to keep the value; false would drop it from the result.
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
public:
    // Where the parser stood when it stopped: the key just read, or the
    // array element after the last one read.
    std::string PathAtFailure() const {
        std::string p;
        for (size_t i = 0; i < open_->size(); ++i) {
            const Container& c = (*open_)[i];
            // Only the innermost array needs the extra step, since an outer one counted its open
            // child on entry. For {"a":[1,2,x the inner index is 1, giving "/a/2".
            const bool innermost = i + 1 == open_->size();
            p += "/" + (c.array ? std::to_string(c.index + (innermost ? 1 : 0)) : c.key);
        }
        return p.empty() ? "/" : p;
    }

private:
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

namespace {
// The error stays one line of plain text whatever a file's keys and strings
// hold: control characters (a newline inside a key) are written as \n, \t or \u00XX.
std::string OneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes above 0x7f would be negative and get escaped; as
        // unsigned they pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            out += code;
        }
    }
    return out;
}
}  // namespace

bool LoadJsonFile(const std::filesystem::path& file, const std::function<void(JsonReader&)>& read,
                  std::string* error) {
    auto fail = [&](const std::string& raw) {
        const std::string text = OneLine(raw);
        Log::Error(text);
        if (error) *error = text;
        return false;
    };
    std::string why;
    const std::optional<std::string> text = ReadTextFile(file, &why, limits::kMaxFileBytes);
    // If the marker is not found, the reason is kept whole.
    if (!text) {
        // The reason without the file's name again: 'Cannot open "<file>": <reason>'.
        if (const size_t at = why.find("\": "); at != std::string::npos) why.erase(0, at + 3);
        return fail(file.string() + ": cannot open the file: " + why);
    }
    // LoadJsonText logs its own failures, so the result is passed on without calling fail again.
    return LoadJsonText(*text, file, read, error);
}

namespace {
bool LoadJson(std::string_view text, const std::filesystem::path& file, const std::function<void(JsonReader&)>& read,
              std::string* error, bool objectRoot) {
    auto fail = [&](const std::string& raw) {
        const std::string line = OneLine(raw);
        Log::Error(line);
        if (error) *error = line;
        return false;
    };
    // Repeated here because text handed over in memory has not been through LoadJsonFile's limit.
    if (text.size() > limits::kMaxFileBytes)
        return fail(file.string() + ": /: " + std::to_string(text.size()) + " bytes, more than the " +
                    std::to_string(limits::kMaxFileBytes) + " a content file may hold");
    nlohmann::json json;
    std::string duplicate;
    // The parser takes its callback by value; the copies share the open containers, so this object
    // can still tell where parsing stopped.
    const DuplicateKeyCatcher catcher(duplicate);
    try {
        json = nlohmann::json::parse(text, catcher);
    } catch (const DataError& e) {
        return fail(file.string() + ": " + (e.path().empty() ? "/" : e.path()) + ": " + e.reason());
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors, and numbers too large for a double ("1e400").
        std::string what = e.what();
        // Cuts the library's tag: "[json.exception.parse_error.101] parse error at ..." becomes
        // "parse error at ...".
        if (const size_t end = what.find("] "); what.rfind("[json.exception.", 0) == 0 && end != std::string::npos)
            what.erase(0, end + 2);
        return fail(file.string() + ": " + catcher.PathAtFailure() + ": not valid JSON (" + what + ")");
    }
    // Every content and settings file is one object of fields.
    if (objectRoot && !json.is_object()) return fail(file.string() + ": /: expected an object");
    // The catcher only notes a duplicate, so it is reported after a complete parse; a syntax error
    // anywhere in the text takes precedence.
    if (!duplicate.empty())
        return fail(file.string() + ": " + duplicate + ": the key appears twice in its object; which one is meant?");
    try {
        // The reader refers to the local json, so neither it nor references taken from it may be
        // kept after read returns. Values that read stored before throwing stay stored; a caller
        // that must keep its old state should read into a temporary and copy it on true.
        JsonReader reader(json, "");
        read(reader);
    } catch (const DataError& e) {
        return fail(file.string() + ": " + (e.path().empty() ? "/" : e.path()) + ": " + e.reason());
    } catch (const nlohmann::json::exception& e) {
        // A reader's own look into the JSON went wrong; still the file's fault.
        return fail(file.string() + ": /: cannot be read (" + e.what() + ")");
    }
    return true;
}
}  // namespace

bool LoadJsonText(std::string_view text, const std::filesystem::path& file,
                  const std::function<void(JsonReader&)>& read, std::string* error) {
    return LoadJson(text, file, read, error, true);
}

// With a root that is not an object, Has is false for any key and Finish checks nothing, so the
// callback has to test the type of json() itself.
bool LoadJsonValueText(std::string_view text, const std::filesystem::path& file,
                       const std::function<void(JsonReader&)>& read, std::string* error) {
    return LoadJson(text, file, read, error, false);
}

bool LoadDataAsset(std::string_view name, const std::function<void(JsonReader&)>& read, std::string* error) {
    return LoadJsonFile(DataAssetPath(name), read, error);
}

}  // namespace rf
