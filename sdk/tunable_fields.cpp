/*
 * Keeps the registry through which outside text reaches named values, and one reset action per
 * store of values. Both are static lists built on first use and searched from the front, entries
 * by class and field name, resets by the store's address. A caller finds an entry, can test a text
 * with its `convert`, and writes through its `set`. ResetValues runs the reset actions and leaves
 * the registrations in place.
 */
#include "sdk/tunable_fields.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "sdk/dudadur_ads.h"

namespace rf {
namespace {

// The ad policy's switch: ads on or off for the rest of the run.
TunableFields::Field AdsSwitch() {
    TunableFields::Field f;
    f.className = "DudadurAds";
    f.fieldName = "adsEnabled";
    f.type = "bool";
    f.convert = [](std::string_view text, std::string* why) {
        bool on = false;
        return field_text::Parse(text, {}, on, why);
    };
    f.set = [](std::string_view text) {
        bool on = false;
        // Parsing goes into a local first, so a text that is no bool leaves the flag as it was.
        if (!field_text::Parse(text, {}, on, nullptr)) return false;
        DudadurAds::adsEnabled = on;
        return true;
    };
    return f;
}

}  // namespace

std::vector<TunableFields::Field>& TunableFields::Entries() {
    static std::vector<Field> entries{AdsSwitch()};
    return entries;
}

void TunableFields::Add(Field field) {
    for (Field& e : Entries())
        if (e.className == field.className && e.fieldName == field.fieldName) {
            e = std::move(field);
            return;
        }
    // Growing the vector can move its entries, so a pointer from Find must not be kept across an
    // Add.
    Entries().push_back(std::move(field));
}

bool TunableFields::HasClass(std::string_view className) {
    for (const Field& e : Entries())
        if (e.className == className) return true;
    return false;
}

const TunableFields::Field* TunableFields::Find(std::string_view className, std::string_view fieldName) {
    for (const Field& e : Entries())
        if (e.className == className && e.fieldName == fieldName) return &e;
    return nullptr;
}

const std::vector<TunableFields::Field>& TunableFields::All() { return Entries(); }

namespace {
std::vector<std::pair<const void*, std::function<void()>>>& Resets() {
    static std::vector<std::pair<const void*, std::function<void()>>> resets;
    return resets;
}
}  // namespace

void TunableFields::OnReset(const void* store, std::function<void()> reset) {
    for (auto& [s, r] : Resets())
        if (s == store) {
            r = std::move(reset);
            return;
        }
    Resets().emplace_back(store, std::move(reset));
}

void TunableFields::ResetValues() {
    for (auto& [store, reset] : Resets()) reset();
}

std::string TunableFields::ClassName(const std::type_info& type) {
    int status = 0;
    // The demangler's buffer comes from malloc, hence std::free as the deleter. If demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string text = status == 0 && name ? name.get() : type.name();
    const size_t colon = text.rfind("::");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace rf
