// The signature of an analytics batch: the Base64 text of the HMAC-SHA256 of
// the exact body bytes under the game's secret key. The secret itself never
// leaves the settings; only this signature travels, in the batch's
// "Authorization" header, and the collector checks it with its own copy.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/base64.h"

namespace rf {

std::string SignBody(std::string_view secretKey, std::string_view body);

}  // namespace rf
