// Playing on while the network works: frames run until a condition holds, at
// most a frame cap. Between two frames, while the client has requests under
// way, the test waits on the client's completion signal (never a fixed
// sleep), so no result is waited for by the clock.
#pragma once

#include <chrono>
#include <functional>

#include "platform/headless/headless.h"
#include "platform/http/http_client.h"

namespace rf::test {

inline bool PumpUntil(HeadlessRunner& runner, HttpClient& client, const std::function<bool()>& done,
                      int maxFrames = 5000) {
    for (int i = 0; i < maxFrames; ++i) {
        if (client.pending() > 0) client.WaitForCompletion(std::chrono::milliseconds(20));
        runner.RunFrame();
        if (done()) return true;
    }
    return false;
}

}  // namespace rf::test
