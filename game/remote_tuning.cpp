/*
 * Holds the remotely set values for the rider, the generator and the scenery, and lays them over a
 * level's own records. Register gives TunableFields the address of each value record and of its
 * list of written names; the Over methods later read the same two objects. Both sides go through
 * the accessor functions, so they share one static instance per record type.
 */
#include "game/remote_tuning.h"

#include <string>
#include <vector>

#include "sdk/tunable_fields.h"

namespace rf {
namespace {

// The values a cohort wrote, and which fields they are.
template <class Record>
struct Remote {
    Record values{};
    std::vector<std::string> written;

    // Copies the level's record, then overwrites just the fields named in `written`. The list is
    // needed because `values` also holds defaults for fields nobody set, which must not replace
    // the level's. A name the table doesn't know is skipped.
    Record Over(const FieldTable<Record>& table, const Record& level) const {
        Record out = level;
        for (const std::string& name : written)
            if (const auto* f = table.Find(name)) f->assign(values, out);
        return out;
    }
};

Remote<LevelData::Rider>& RiderValues() {
    static Remote<LevelData::Rider> r;
    return r;
}
Remote<LevelData::Generator>& GeneratorValues() {
    static Remote<LevelData::Generator> r;
    return r;
}
Remote<LevelData::Scenery>& SceneryValues() {
    static Remote<LevelData::Scenery> r;
    return r;
}

}  // namespace

void RemoteTuning::Register() {
    TunableFields::AddTable(LevelData::Rider::Fields(), &RiderValues().values, &RiderValues().written);
    TunableFields::AddTable(LevelData::Generator::Fields(), &GeneratorValues().values, &GeneratorValues().written);
    TunableFields::AddTable(LevelData::Ramp::Fields());
    TunableFields::AddTable(LevelData::Catapult::Fields());
    TunableFields::AddTable(LevelData::Horse::Fields());
    TunableFields::AddTable(LevelData::Scenery::Fields(), &SceneryValues().values, &SceneryValues().written);
    TunableFields::AddTable(LevelData::Camera::Fields());
}

LevelData::Rider RemoteTuning::Over(const LevelData::Rider& level) {
    return RiderValues().Over(LevelData::Rider::Fields(), level);
}

LevelData::Generator RemoteTuning::Over(const LevelData::Generator& level) {
    return GeneratorValues().Over(LevelData::Generator::Fields(), level);
}

LevelData::Scenery RemoteTuning::Over(const LevelData::Scenery& level) {
    return SceneryValues().Over(LevelData::Scenery::Fields(), level);
}

void RemoteTuning::Clear() { TunableFields::ResetValues(); }

}  // namespace rf
