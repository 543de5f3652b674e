/*
 * Copies values between store keys by presence alone; the check on the new coin key keeps later
 * runs from overwriting the balance.
 */
#include "progression/save_converter.h"


#include "platform/store/key_value_store.h"

namespace rf {

void SaveConverter::Convert() {
    if (KeyValueStore::HasKey("SoftCurrencie") && !KeyValueStore::HasKey("CollectedCoins"))
        KeyValueStore::SetInt("CollectedCoins", KeyValueStore::GetInt("SoftCurrencie", 0));
    for (const Row& row : kUnlockRows)
        if (KeyValueStore::HasKey(row.oldKey)) KeyValueStore::SetInt(row.newKey, 1);
}

}  // namespace rf
