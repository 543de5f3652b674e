/*
 * Makes random version 4 UUIDs, and a user id that is one such UUID, stored at the first request
 * and read back from then on.
 */
#include "platform/analytics/install_identity.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "platform/store/key_value_store.h"

namespace rf {

std::string InstallIdentity::NewUuid() {
    // Seeded again in a forked process, so parent and child never share ids.
    static std::mt19937_64 generator;
    // Matches no real process id, so the first call seeds.
    static pid_t seededFor = 0;
    if (seededFor != getpid()) {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        generator.seed(seed);
        seededFor = getpid();
    }
    const uint64_t a = generator(), b = generator();
    // Version 4, variant 1.
    const uint64_t hi = (a & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
    // Sets the top two bits to 10, so the fourth group starts with 8, 9, a or b.
    const uint64_t lo = (b & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
    // Room for 32 hex digits, 4 dashes and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xffff), static_cast<unsigned>(hi & 0xffff),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xffffffffffffULL));
    return text;
}

std::string InstallIdentity::UserId() {
    std::string id = KeyValueStore::GetString(kUserIdKey);
    if (id.empty()) {
        id = NewUuid();
        KeyValueStore::SetString(kUserIdKey, id);
    }
    return id;
}

}  // namespace rf
