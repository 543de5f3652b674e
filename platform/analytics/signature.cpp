// HMAC-SHA-256 from OpenSSL's libcrypto, opened the first time a batch is
// signed: the game does not link it, as most runs send no analytics.
#include "platform/analytics/signature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>


#include "platform/core/log.h"
#include "platform/core/shared_library.h"

namespace rf {
namespace {

#define RF_TEXT(x) #x
#define RF_VERSION_TEXT(x) RF_TEXT(x)

struct Crypto {
    decltype(&::HMAC) hmac = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
};

// Null when libcrypto cannot be opened (logged once).
const Crypto* LoadCrypto() {
    static const Crypto* crypto = []() -> const Crypto* {
        static Crypto c;
        SharedLibrary library;
        std::string why;
        if (library.Open("libcrypto.so." RF_VERSION_TEXT(OPENSSL_SHLIB_VERSION), &why) &&
            library.Find(c.hmac, "HMAC", &why) && library.Find(c.sha256, "EVP_sha256", &why))
            return &c;
        Log::Error("SignBody: the game cannot sign its analytics batches: " + why);
        return nullptr;
    }();
    return crypto;
}

}  // namespace

std::string SignBody(std::string_view secretKey, std::string_view body) {
    const Crypto* crypto = LoadCrypto();
    if (!crypto) return {};  // an unsigned batch: the collector refuses it and it stays in the outbox
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    crypto->hmac(crypto->sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
                 reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
    return Base64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace rf
