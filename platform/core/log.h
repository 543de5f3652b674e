// Logging: single text lines in three levels (information, warning, error).
// Every line goes to the current sink; the default sink writes to stderr.
// Tests install a capturing sink to read what the game logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    // Newlines inside the text are folded into spaces so a line stays a line.
    static void Write(LogLevel level, std::string_view text);

    // Replaces the sink; returns the previous one. An empty sink restores stderr.
    static Sink SetSink(Sink sink);
    // Lines below this level are dropped (the default keeps everything).
    static void SetMinimumLevel(LogLevel level);
    // Whether a line at `level` would be written: a caller that builds its
    // line from parts asks first, and builds nothing when it would be dropped.
    static bool Enabled(LogLevel level);
};

// Records every line written while it lives (and still forwards nothing to
// stderr), restoring the previous sink when it goes out of scope.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;
    bool Contains(LogLevel level, std::string_view fragment) const;
    size_t Count(LogLevel level) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<LogLine> lines_;
    Log::Sink previous_;
};

}  // namespace rf
