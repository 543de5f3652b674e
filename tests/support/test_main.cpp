#include <gtest/gtest.h>

#include "platform/core/log.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Tests read what they need through a LogCapture; warnings and errors
    // still reach stderr to explain a failure.
    rf::Log::SetMinimumLevel(rf::LogLevel::Warning);
    return RUN_ALL_TESTS();
}
