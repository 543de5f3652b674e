// Shared by the fuzz targets: the input as text, the log kept quiet, and the
// checks every reader's answer must pass. A broken expectation aborts, which
// libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/log.h"

namespace rf::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The game's log lines are dropped (an error line for every refused input
// would be most of the work); call once from LLVMFuzzerInitialize.
inline void QuietLog() {
    Log::SetSink([](LogLevel, std::string_view) {});
}

[[noreturn]] inline void Broken(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "expectation broken: %.*s\n  %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// A refused content file is reported as "<file>: <JSON path>: <reason>" on one line.
inline void ExpectFileError(std::string_view file, const std::string& error) {
    const std::string prefix = std::string(file) + ": /";
    if (error.rfind(prefix, 0) != 0) Broken("the error does not start with the file and a JSON path", error);
    const size_t reason = error.find(": ", prefix.size() - 1);
    if (reason == std::string::npos || reason + 2 >= error.size()) Broken("the error gives no reason", error);
    if (error.find('\n') != std::string::npos) Broken("the error is more than one line", error);
}

}  // namespace rf::fuzz
