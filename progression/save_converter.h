// SaveConverter: carries a save of an older version of the game over to the
// keys the game reads today. It runs on every start, on its first frame, and
// changes nothing once done: the coins of the old soft currency become the
// coin balance when there is none yet, and the old character unlock flags
// open the same characters in the shop. Old keys are left in place.
#pragma once

#include <array>
#include <string_view>

#include "platform/core/object.h"

namespace rf {

class SaveConverter : public SceneComponent {
public:
    struct Row {
        std::string_view oldKey, newKey;
    };
    // In the order they are converted. The new keys are the shop's unlock
    // flags of its character items, spelled as the shop spells them.
    static constexpr std::array<Row, 9> kUnlockRows{{
        {"morvel_01", "Merch0IsItemOpenedCharacter_Morvel_01"},
        {"morvel_02", "Merch0IsItemOpenedCharacter_Morvel_02"},
        {"cowgirl_01", "Merch0IsItemOpenedCharacter_Cowgirl_01"},
        {"cowgirl_02", "Merch0IsItemOpenedCharacter_Cowgirl_02"},
        {"female_wench", "Merch0IsItemOpenedCharacter_Female_Wench"},
        {"govenor", "Merch0IsItemOpenedCharacter_Govenor_02"},
        {"pirate_seaman", "Merch0IsItemOpenedCharacter_Pirate_Seamn_01"},
        {"skeleton_01", "Merch0IsItemOpenedCharacter_Skeleton_01"},
        {"skeleton_03", "Merch0IsItemOpenedCharacter_Skeleton_03"},
    }};

    // Converts the store as it stands (the first-frame hook calls it).
    static void Convert();

    void OnFirstFrame() override { Convert(); }
};

}  // namespace rf
