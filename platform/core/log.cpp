/*
 * Filters, flattens and delivers log lines. Write drops a line below the minimum level before any
 * sink sees it, then hands a one-line copy to the installed sink, or to stderr when the sink is
 * empty. LogCapture works by swapping itself in as the sink and putting the previous one back, so
 * captures must end in the reverse order of their start.
 */
#include "platform/core/log.h"

#include <cstdio>

namespace rf {
namespace {
Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}
LogLevel& MinimumLevel() {
    static LogLevel level = LogLevel::Info;
    return level;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    if (static_cast<int>(level) < static_cast<int>(MinimumLevel())) return;
    // Copied because the caller's text is a read-only view.
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    if (auto& sink = CurrentSink()) {
        sink(level, line);
    } else {
        std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), line.c_str());
    }
}

Log::Sink Log::SetSink(Sink sink) {
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

void Log::SetMinimumLevel(LogLevel level) { MinimumLevel() = level; }

bool Log::Enabled(LogLevel level) { return static_cast<int>(level) >= static_cast<int>(MinimumLevel()); }

LogCapture::LogCapture() {
    // The sink keeps a pointer to this object. It copies the text because the view ends with
    // Write's own line.
    previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() { Log::SetSink(std::move(previous_)); }

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(LogLevel level) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.level == level;
    return n;
}

}  // namespace rf
