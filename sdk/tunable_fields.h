// The allow-list of what a remote cohort may write: one registry of
// (class, field, type, setter) entries. Nothing else in the game can be
// reached by name from outside; a name that is not registered is unknown,
// whatever the game happens to hold under it.
//
// An entry is either a static field (a game-wide value: it has a setter) or
// an instance field (a member each object of the class holds for itself: it
// is known, so a cohort naming it is told so, and it is never set from here).
// Values arrive as text and are converted to the field's type by the entry's
// own rules (a whole text of that type, within the field's limits) before
// anything is written.
//
// The game registers its tunable fields from the field tables of its level
// records; the ad policy's switch "DudadurAds" / "adsEnabled" is registered
// here. Registering a class and field again replaces the entry.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/field_table.h"

namespace rf {

class TunableFields {
public:
    struct Field {
        std::string className;
        std::string fieldName;
        std::string type;  // "float", "int", "bool" or "string"
        // The text as a value of the field's type, checked only; false with
        // the reason.
        std::function<bool(std::string_view text, std::string* why)> convert;
        // Converts and writes the value; null for an instance field.
        std::function<bool(std::string_view text)> set;
        bool isStatic() const { return static_cast<bool>(set); }
    };

    static void Add(Field field);
    static bool HasClass(std::string_view className);
    static const Field* Find(std::string_view className, std::string_view fieldName);
    static const std::vector<Field>& All();

    // Every scalar field of `table` that tunes a component, under that
    // component's class name. With `values` given they are static fields
    // whose values are kept in `values` (and `set` lists the fields written
    // so far); without, instance fields.
    template <class Record>
    static void AddTable(const FieldTable<Record>& table, Record* values = nullptr,
                         std::vector<std::string>* set = nullptr) {
        for (const auto& f : table.fields()) {
            if (!f.component || !f.parse) continue;
            Field entry;
            entry.className = ClassName(*f.component);
            entry.fieldName = f.name;
            entry.type = f.type;
            entry.convert = [parse = f.parse](std::string_view text, std::string* why) {
                Record scratch{};
                return parse(text, scratch, why);
            };
            if (values)
                entry.set = [parse = f.parse, values, set, name = f.name](std::string_view text) {
                    if (!parse(text, *values, nullptr)) return false;
                    if (set && std::find(set->begin(), set->end(), name) == set->end()) set->push_back(name);
                    return true;
                };
            Add(std::move(entry));
        }
        if (values)
            OnReset(values, [values, set] {
                *values = Record{};
                if (set) set->clear();
            });
    }

    // Every static value written so far back to none (a fresh launch).
    static void ResetValues();

    // "PlayerController" for rf::PlayerController.
    static std::string ClassName(const std::type_info& type);

private:
    static std::vector<Field>& Entries();
    // One reset a store of values (registering the same store again replaces it).
    static void OnReset(const void* store, std::function<void()> reset);
};

}  // namespace rf
