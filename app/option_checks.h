// Checks of numeric command-line options shared by the sub-commands: a value
// must be a finite number inside its range ("nan", "inf" and 1e300 are
// refused with the option's name, before anything runs).
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace rf::app {

inline CLI::Validator FiniteRange(double min, double max) {
    char range[80];
    std::snprintf(range, sizeof range, "[%g, %g]", min, max);
    return CLI::Validator(
        [min, max, text = std::string(range)](std::string& input) -> std::string {
            double v = 0;
            if (!CLI::detail::lexical_cast(input, v)) return "\"" + input + "\" is not a number";
            if (!std::isfinite(v) || v < min || v > max) return input + " is not a finite number in " + text;
            return {};
        },
        "FINITE in " + std::string(range));
}

// Game seconds an option may ask for at most (an hour of play).
inline constexpr double kMaxOptionSeconds = 3600;

}  // namespace rf::app
