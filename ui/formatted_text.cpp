/*
 * Fills numbered placeholders in a format string with ready-made text values and shows the result
 * in a text widget. Format makes one pass from left to right, copying plain characters, and stops
 * at the first error. UpdateText formats into a buffer, logs a failure and changes the widget only
 * when the text differs.
 */
#include "ui/formatted_text.h"

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/ui/widgets.h"

namespace rf {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// On failure `out` keeps whatever was built before the error, so use it only when the result is
// true.
bool FormattedText::Format(std::string_view format, const std::vector<std::string>& values, std::string& out,
                           std::string& error) {
    out.clear();
    const size_t n = format.size();
    size_t i = 0;
    auto malformed = [&](size_t at) {
        error = "malformed format \"" + std::string(format) + "\" at character " + std::to_string(at);
        return false;
    };
    while (i < n) {
        const char c = format[i];
        // A closing brace outside a placeholder must be doubled: "}}" gives "}", a single one is
        // an error.
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            return malformed(i);
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        // A placeholder: {index[,alignment][:format]}
        const size_t open = i++;
        if (i >= n || !IsDigit(format[i])) return malformed(open);
        size_t index = 0;
        while (i < n && IsDigit(format[i])) {
            index = index * 10 + static_cast<size_t>(format[i] - '0');
            // Checking after every digit keeps the next multiplication far from overflow, however
            // long the number is.
            if (index > 1000000) return malformed(open);
            ++i;
        }
        while (i < n && format[i] == ' ') ++i;
        int width = 0;
        if (i < n && format[i] == ',') {
            ++i;
            while (i < n && format[i] == ' ') ++i;
            bool negative = false;
            if (i < n && format[i] == '-') {
                negative = true;
                ++i;
            }
            if (i >= n || !IsDigit(format[i])) return malformed(open);
            while (i < n && IsDigit(format[i])) {
                width = width * 10 + (format[i] - '0');
                if (width > 100000) return malformed(open);
                ++i;
            }
            if (negative) width = -width;
            while (i < n && format[i] == ' ') ++i;
        }
        if (i < n && format[i] == ':') {
            // The value is already text; a number format has nothing to act on.
            while (i < n && format[i] != '}') {
                if (format[i] == '{') return malformed(open);
                ++i;
            }
        }
        if (i >= n || format[i] != '}') return malformed(open);
        ++i;
        // Indexes count from 0, so with one value "{0}" works and "{1}" fails here.
        if (index >= values.size()) {
            error = "format \"" + std::string(format) + "\" uses placeholder {" + std::to_string(index) +
                    "} but there " + (values.size() == 1 ? "is 1 value" : "are " + std::to_string(values.size()) +
                                                                               " values");
            return false;
        }
        const std::string& value = values[index];
        // The sign of the width picks the side: "42" in "{0,5}" gets three spaces before it, in
        // "{0,-5}" three after. A value longer than the width is kept whole. Lengths are in bytes,
        // so a multi-byte UTF-8 character counts more than once.
        const size_t pad = static_cast<size_t>(std::abs(width)) > value.size()
                               ? static_cast<size_t>(std::abs(width)) - value.size()
                               : 0;
        if (width > 0) out.append(pad, ' ');
        out += value;
        if (width < 0) out.append(pad, ' ');
    }
    return true;
}

bool FormattedText::UpdateText() {
    if (!text) text = object().GetComponent<Text>();
    std::string error;
    if (!Format(format, values, buffer_, error)) {
        // Logged once: the text re-renders every frame.
        if (error != lastError_) {
            Log::Error("FormattedText \"" + object().name() + "\": " + error);
            lastError_ = error;
        }
        return false;
    }
    // Forgetting the last error after a success lets the same one be logged again if it returns.
    lastError_.clear();
    Text* widget = text.Get();
    if (!widget) return false;
    if (widget->text != buffer_) widget->text = buffer_;
    return true;
}

}  // namespace rf
