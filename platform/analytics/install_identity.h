// Who is playing, as the analytics services name it: the app's bundle
// identifier and the install's anonymous user identifier, a random UUID made
// on first use and kept in the store, the same across sessions. Event ids are
// random UUIDs too, from a generator of their own (the game's Random is left
// alone, so play stays reproducible).
#pragma once

#include <string>

namespace rf {

class InstallIdentity {
public:
    static constexpr const char* kBundleId = "app.rodeoflip.game";
    static constexpr const char* kUserIdKey = "InstallAnalyticsUserId";

    static std::string BundleId() { return kBundleId; }
    static std::string UserId();
    static std::string NewUuid();
};

}  // namespace rf
