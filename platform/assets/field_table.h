// FieldTable: a record's fields declared once, each with its name in the
// data file, its member and how it is written, so that reading a file,
// writing it back and copying the values onto the components that use them
// all walk the same list. A field's default is the record's own (the value
// in a default-made record); nothing re-types it.
//
//   static const FieldTable<Horse> table = FieldTable<Horse>()
//       .Add("position", &Horse::position, {.required = true})
//       .Add("runTime", &Horse::runTime, &HorseScript::runTime);  // seconds
//
// A field may name the member of a component it tunes: Apply puts the
// record's values on such a component, and Copy copies them from one
// component to another (a clone keeping its template's tuning).
//
// A scalar field (a float, an int or a bool) also reads from text: Parse
// takes the whole text as one value of the field's type within the field's
// limits, or refuses it, so a value that arrives as text (a remote tuning
// value) meets the same rules as the data file.
#pragma once

#include <cfloat>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "platform/assets/data_asset.h"

namespace rf {

// How a field is read and written.
struct FieldRule {
    bool required = false;  // reading: the file must have it
    bool always = false;    // writing: written even when it holds the default
    int digits = 3;         // writing: decimals kept of every float in it
    Limits limits{};        // reading: the range of every number in it, the length of a list

    // The same rule with these limits: `kRequired.Within(limits::kLength)`.
    constexpr FieldRule Within(Limits l) const {
        FieldRule r = *this;
        r.limits = l;
        return r;
    }
};

namespace field_json {
inline double Round(float v, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(static_cast<double>(v) * scale) / scale;
}
inline nlohmann::ordered_json Value(float v, int digits) { return Round(v, digits); }
inline nlohmann::ordered_json Value(int v, int) { return v; }
inline nlohmann::ordered_json Value(bool v, int) { return v; }
inline nlohmann::ordered_json Value(glm::vec2 v, int digits) {
    return nlohmann::ordered_json::array({Round(v.x, digits), Round(v.y, digits)});
}
inline nlohmann::ordered_json Value(glm::vec3 v, int digits) {
    return nlohmann::ordered_json::array({Round(v.x, digits), Round(v.y, digits), Round(v.z, digits)});
}
template <class T>
nlohmann::ordered_json Value(const std::vector<T>& list, int digits) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const T& item : list) out.push_back(Value(item, digits));
    return out;
}
}  // namespace field_json

namespace field_text {
// The field's type as text: "float", "int", "bool", or "" for one that does
// not read from text (vectors, lists).
template <class T>
constexpr const char* TypeName() {
    if constexpr (std::is_same_v<T, float>) return "float";
    else if constexpr (std::is_same_v<T, int>) return "int";
    else if constexpr (std::is_same_v<T, bool>) return "bool";
    else return "";
}
// The whole text as one value within `limits`; false with the reason.
inline bool Parse(std::string_view text, const Limits& limits, float& out, std::string* why) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || std::abs(v) > FLT_MAX) {
        if (why) *why = "\"" + std::string(text) + "\" is not a number";
        return false;
    }
    if (!limits.Contains(v)) {
        if (why) *why = limits.Problem(v);
        return false;
    }
    out = static_cast<float>(v);
    return true;
}
inline bool Parse(std::string_view text, const Limits& limits, int& out, std::string* why) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end) {
        if (why) *why = "\"" + std::string(text) + "\" is not a whole number";
        return false;
    }
    if (!limits.Contains(v)) {
        if (why) *why = limits.Problem(v);
        return false;
    }
    out = v;
    return true;
}
inline bool Parse(std::string_view text, const Limits&, bool& out, std::string* why) {
    if (text == "true" || text == "1") out = true;
    else if (text == "false" || text == "0") out = false;
    else {
        if (why) *why = "\"" + std::string(text) + "\" is not true, false, 1 or 0";
        return false;
    }
    return true;
}
}  // namespace field_text

template <class Record>
class FieldTable {
public:
    struct Field {
        std::string name;
        FieldRule rule;
        std::function<void(JsonReader&, Record&)> read;
        std::function<nlohmann::ordered_json(const Record&)> json;
        std::function<bool(const Record&, const Record&)> same;
        const std::type_info* component = nullptr;  // the component it tunes, if any
        std::function<void(const Record&, void*)> apply;
        std::function<void(const void*, void*)> copy;
        const char* type = "";  // "float", "int", "bool"; "" when it does not read from text
        // The text as this field's value into the record (a scalar field only).
        std::function<bool(std::string_view, Record&, std::string*)> parse;
        // This field's value from one record into another.
        std::function<void(const Record&, Record&)> assign;
    };

    template <class T>
    FieldTable& Add(std::string name, T Record::*member, FieldRule rule = {}) {
        Field f;
        f.name = std::move(name);
        f.rule = rule;
        f.read = [key = f.name, member, required = rule.required, limits = rule.limits](JsonReader& r, Record& out) {
            if (required)
                r.Required(key, out.*member, limits);
            else
                r.Optional(key, out.*member, limits);
        };
        f.json = [member, digits = rule.digits](const Record& in) { return field_json::Value(in.*member, digits); };
        f.same = [member](const Record& a, const Record& b) { return a.*member == b.*member; };
        f.type = field_text::TypeName<T>();
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, bool>)
            f.parse = [member, limits = rule.limits](std::string_view text, Record& out, std::string* why) {
                T value{};
                if (!field_text::Parse(text, limits, value, why)) return false;
                out.*member = value;
                return true;
            };
        f.assign = [member](const Record& from, Record& to) { to.*member = from.*member; };
        fields_.push_back(std::move(f));
        return *this;
    }

    // A field that tunes the member `target` of the component C.
    template <class T, class C>
    FieldTable& Add(std::string name, T Record::*member, T C::*target, FieldRule rule = {}) {
        Add(std::move(name), member, rule);
        Field& f = fields_.back();
        f.component = &typeid(C);
        f.apply = [member, target](const Record& in, void* c) { static_cast<C*>(c)->*target = in.*member; };
        f.copy = [target](const void* from, void* to) { static_cast<C*>(to)->*target = static_cast<const C*>(from)->*target; };
        return *this;
    }

    const std::vector<Field>& fields() const { return fields_; }

    // Every field from the reader's object (a missing optional one keeps
    // the value `out` holds), each number within its field's limits. Checks
    // across fields and Finish are the caller's.
    void Read(JsonReader& r, Record& out) const {
        for (const Field& f : fields_) f.read(r, out);
    }

    // Into `out`, in the table's order: the fields written always, and the
    // others where they differ from a default-made record.
    void Write(const Record& in, nlohmann::ordered_json& out) const {
        static const Record defaults{};
        for (const Field& f : fields_)
            if (f.rule.always || !f.same(in, defaults)) out[f.name] = f.json(in);
    }

    // The record's values onto every member of `component` that a field tunes.
    template <class C>
    void Apply(const Record& in, C& component) const {
        for (const Field& f : fields_)
            if (f.component && *f.component == typeid(C)) f.apply(in, &component);
    }

    // The tuned members of one component onto another of the same class.
    template <class C>
    void Copy(const C& from, C& to) const {
        for (const Field& f : fields_)
            if (f.component && *f.component == typeid(C)) f.copy(&from, &to);
    }

    const Field* Find(std::string_view name) const {
        for (const Field& f : fields_)
            if (f.name == name) return &f;
        return nullptr;
    }

private:
    std::vector<Field> fields_;
};

}  // namespace rf
