// SoftManager: the balance of the skin shop's soft currency, kept under
// "SoftCurrencie". Every change is stored at once. The scene loader
// initialises it at launch; the skin shop reads and spends it.
#pragma once

namespace rf {

class SoftManager {
public:
    static constexpr const char* kKey = "SoftCurrencie";

    static inline int currentSoft = 0;  // the balance

    // Takes the stored balance, or stores the current one (0 on a fresh
    // launch) when none is stored yet. Returns the balance.
    static int Init();
    static int GetSoftValue() { return currentSoft; }
    static void AddSoftValue(int g);
    static void loseSoftValue(int l);
    static void SetSoftValue(int v);
    static void SaveSoftValue();
};

}  // namespace rf
