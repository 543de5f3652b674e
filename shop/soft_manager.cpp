/*
 * Keeps the soft currency balance in one static number and writes it to the key-value store after
 * every change, so Init has to run before the first change or the stored balance would be
 * overwritten.
 */
#include "shop/soft_manager.h"

#include "game/coin_sum.h"
#include "platform/store/key_value_store.h"

namespace rf {

int SoftManager::Init() {
    if (KeyValueStore::HasKey(kKey))
        currentSoft = KeyValueStore::GetInt(kKey, 0);
    else
        SaveSoftValue();
    return currentSoft;
}

void SoftManager::AddSoftValue(int g) {
    currentSoft = AddCoinsSaturating(currentSoft, g);
    SaveSoftValue();
}

void SoftManager::loseSoftValue(int l) {
    currentSoft = SubtractCoinsSaturating(currentSoft, l);
    SaveSoftValue();
}

void SoftManager::SetSoftValue(int v) {
    currentSoft = v;
    SaveSoftValue();
}

void SoftManager::SaveSoftValue() { KeyValueStore::SetInt(kKey, currentSoft); }

}  // namespace rf
