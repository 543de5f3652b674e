#include "platform/analytics/signature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace rf {

std::string SignBody(std::string_view secretKey, std::string_view body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
    return Base64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace rf
