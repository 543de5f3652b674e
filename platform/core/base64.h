// Base64 text of bytes (the standard alphabet, padded with "="): the form
// the web services' "Authorization" headers and the batch signatures take.
#pragma once

#include <string>
#include <string_view>

namespace rf {

std::string Base64(std::string_view bytes);

}  // namespace rf
