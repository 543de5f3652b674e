// Game-wide tuning that the publisher's cohorts may change: the rider's, the
// pad registry's and the scenery strip's values, read from the same field tables as the level
// files. A remote value replaces the level file's value of that field in
// every level built afterwards (a level already being played keeps its
// own), and it meets the field's limits as a level file's value does.
//
// Register() puts these fields in the allow-list of tunable fields as static
// fields of "PlayerController", "LevelGenerator" and "ObjectRepeater", and
// the per-piece tuning of ramps, catapults, the horse and the camera as
// instance fields: known, never set from outside.
//
// The level tools never register anything, so their levels are the files' own.
#pragma once

#include "game/level_data.h"

namespace rf {

class RemoteTuning {
public:
    static void Register();
    // The record with every remote value in force put over it.
    static LevelData::Rider Over(const LevelData::Rider& level);
    static LevelData::Generator Over(const LevelData::Generator& level);
    static LevelData::Scenery Over(const LevelData::Scenery& level);
    // No remote values (a fresh launch).
    static void Clear();
};

}  // namespace rf
