/*
 * Builds, solves, checks, draws and plays levels from the command line. AddLevelToolCommands binds
 * the parser's options to one record per sub-command and returns a function that, once parsing is
 * done, passes the chosen record to its Run function. The Run functions translate the record for
 * the level tools, print the findings on standard output and send failures and progress to stderr.
 * They return 0 for success and 1 for a failure or a finding that counts as one; make-level also
 * returns 2 for a malformed point.
 */
#include "app/level_commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/option_checks.h"
#include "platform/core/log.h"
#include "game/level_data.h"
#include "tools/level/bot_report.h"
#include "tools/level/level_checks.h"
#include "tools/level/level_files.h"
#include "tools/level/level_layout.h"
#include "tools/level/level_picture.h"

namespace rf::app {
namespace {

// Reads "X,Y" and accepts it only when both numbers use up their whole part. On failure `out` may
// already hold one or both values, so the caller must not use it.
bool ParsePoint(const std::string& text, glm::vec2& out) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    try {
        // stof stops quietly at the first character that is not part of a number and reports how
        // many it used. For "3,4x" the second part is 2 characters long but b is 1, so the point
        // is refused; "1,2,3" fails in the same way. An empty part or a number too large for a
        // float throws and ends in the handler below.
        size_t a = 0, b = 0;
        out.x = std::stof(text.substr(0, comma), &a);
        out.y = std::stof(text.substr(comma + 1), &b);
        // Within the range a level file allows for a position.
        const auto sane = [](float v) { return std::isfinite(v) && std::abs(v) <= limits::kCoordinate.max; };
        // stof also accepts words such as "nan" and "inf", which is why the values are tested as
        // well as the lengths.
        return a == comma && b == text.size() - comma - 1 && sane(out.x) && sane(out.y);
    } catch (const std::exception&) {
        return false;
    }
}

// Writes the windows as START:END with three decimals and a space between them: 0.5 to 1.25 and 2
// to 2.4 become "0.500:1.250 2.000:2.400". An empty list becomes "(none)", so the printed line is
// never left blank.
std::string Holds(const std::vector<HoldWindow>& holds) {
    std::string out;
    char part[48];
    for (const HoldWindow& h : holds) {
        std::snprintf(part, sizeof part, "%s%.3f:%.3f", out.empty() ? "" : " ", h.start, h.end);
        out += part;
    }
    return out.empty() ? "(none)" : out;
}

// The progress bar on stderr: redrawn in place on a terminal, one line per
// level otherwise (CI logs).
class ProgressBar {
public:
    // Whether stderr is a terminal is asked once, here, and settles the style of output for the
    // bar's whole life.
    explicit ProgressBar(bool quiet) : quiet_(quiet), tty_(isatty(STDERR_FILENO) != 0) {}

    void Start(int total) {
        if (quiet_) return;
        total_ = total;
        Draw(0, "");
    }
    // Takes the total again with every level, because Start may have been called before the number
    // of levels was known. Text longer than the buffer is cut short by snprintf.
    void Step(int done, int total, const LevelVerdict& v) {
        if (quiet_) return;
        total_ = total;
        char what[160];
        std::snprintf(what, sizeof what, "%s %s, %d flips, %.1f s", v.level.c_str(), v.ok() ? "ok" : "FAILED",
                      v.bot.best.flips, v.seconds);
        Draw(done, what);
    }
    void Finish() {
        // On a terminal the cursor is still at the end of the bar, so a line break is needed
        // before anything else is printed. In the other style each line has ended itself.
        if (!quiet_ && tty_) std::fprintf(stderr, "\n");
    }

private:
    void Draw(int done, const std::string& what) {
        constexpr int kWidth = 30;
        // Whole-number division rounds down: 7 of 40 levels gives 210 / 40, so 5 of the 30 places
        // are filled. A total of 0 is caught first to avoid dividing by it. `done` has to stay
        // between 0 and the total, since a negative count would turn into a huge string length in
        // the casts below.
        const int filled = total_ > 0 ? done * kWidth / total_ : 0;
        const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kWidth - filled), '.');
        // On a terminal the carriage return and the erase-line sequence clear the old text, so a
        // shorter line leaves no remains of a longer one. Elsewhere the bar for 0 levels is
        // skipped, which keeps Start from adding an empty line to a log.
        if (tty_)
            std::fprintf(stderr, "\r\033[2K[%s] %d/%d %s", bar.c_str(), done, total_, what.c_str());
        else if (done > 0)
            std::fprintf(stderr, "[%s] %d/%d %s\n", bar.c_str(), done, total_, what.c_str());
        std::fflush(stderr);
    }

    bool quiet_, tty_;
    int total_ = 0;
};

}  // namespace

int RunMakeLevel(const MakeLevelOptions& options) {
    PadLayout layout;
    layout.padCount = options.pads;
    layout.defaultDistance = options.distance;
    layout.defaultHeight = options.height;
    layout.rises = options.rises;
    layout.angles = options.angles;
    layout.horseDistance = options.horseDistance;
    layout.horseHeight = options.horseHeight;
    // Points arrive as plain text because the parser does not check them. The first bad one ends
    // the command with 2 before any file is written.
    for (const std::string& p : options.points) {
        glm::vec2 point;
        if (!ParsePoint(p, point)) {
            std::fprintf(stderr, "rodeoflip make-level: --point \"%s\": expected X,Y in units, each within +-%g\n",
                         p.c_str(), limits::kCoordinate.max);
            return 2;
        }
        layout.points.push_back(point);
    }
    std::string error;
    const std::optional<LevelData> level = MakePadLevel(layout, &error);
    if (!level) {
        std::fprintf(stderr, "rodeoflip make-level: %s\n", error.c_str());
        return 1;
    }
    if (!WriteLevelFile(*level, options.out, &error)) {
        std::fprintf(stderr, "rodeoflip make-level: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu pads, horse at (%.2f, %.2f)\n", options.out.c_str(), level->pads.size(),
                static_cast<double>(level->horse.position.x), static_cast<double>(level->horse.position.y));
    // The file has been written by now, so these findings are advice: they do not change the exit
    // code of 0.
    for (const std::string& p : CheckLevel(*level)) std::printf("  check: %s\n", p.c_str());
    return 0;
}

int RunSolveLevel(const SolveLevelOptions& options) {
    std::string error;
    std::optional<LevelData> level = LoadNamedLevel(options.level, &error);
    if (!level) {
        std::fprintf(stderr, "rodeoflip solve-level: %s\n", error.c_str());
        return 1;
    }
    // Counts the launches that came back with a problem. They do not hold back --write: the file
    // is still written, and the command then returns 1 to show that some launches remain unsolved.
    int unsolved = 0;
    std::printf("%-20s %-12s %9s %9s %7s\n", "launch", "target", "old", "new", "flight");
    for (const SolvedLaunch& s : SolveLevelSpeeds(*level)) {
        std::printf("%-20s %-12s %9.3f %9.3f %6.2fs%s%s\n", s.label.c_str(), s.target.ToString().c_str(),
                    static_cast<double>(s.oldSpeed), static_cast<double>(s.newSpeed), static_cast<double>(s.flightTime),
                    s.problem.empty() ? "" : "  ", s.problem.c_str());
        unsolved += s.problem.empty() ? 0 : 1;
    }
    // The checks come after the solve and before the write, so the findings are printed even when
    // writing the file fails.
    for (const std::string& p : CheckLevel(*level)) std::printf("check: %s\n", p.c_str());
    if (options.write) {
        if (!WriteSpeedsIntoFile(*level, level->file, &error)) {
            std::fprintf(stderr, "rodeoflip solve-level: %s\n", error.c_str());
            return 1;
        }
        std::printf("wrote %s\n", level->file.string().c_str());
    }
    return unsolved == 0 ? 0 : 1;
}

// Gathers all problems before printing, so that one run covers every level named. The exit code is
// 0 only when the list stays empty.
int RunCheckLevel(const CheckLevelOptions& options) {
    std::vector<std::string> problems;
    if (options.levels.empty()) {
        problems = CheckCatalogue();
    } else {
        for (const std::string& name : options.levels) {
            std::string error;
            const std::optional<LevelData> level = LoadNamedLevel(name, &error);
            if (!level) {
                // A level that cannot be loaded counts as a problem like any other, and the loop
                // goes on: with one unreadable name among three, the other two are still checked.
                problems.push_back(error);
                continue;
            }
            for (std::string& p : CheckLevel(*level)) problems.push_back(std::move(p));
        }
    }
    for (const std::string& p : problems) std::printf("%s\n", p.c_str());
    std::printf("%zu problem%s\n", problems.size(), problems.size() == 1 ? "" : "s");
    return problems.empty() ? 0 : 1;
}

int RunRenderLevel(const RenderLevelOptions& options) {
    std::string error;
    const std::optional<LevelData> level = LoadNamedLevel(options.level, &error);
    if (!level) {
        std::fprintf(stderr, "rodeoflip render-level: %s\n", error.c_str());
        return 1;
    }
    RenderOptions render;
    render.pixelsPerUnit = options.scale;
    render.period = options.period;
    const std::optional<LevelPicture> picture = RenderLevel(*level, render, &error);
    // The order of the test matters: WritePng is reached only when there is a picture to
    // dereference. Both steps are given the same error string, so one message serves for either
    // failure.
    if (!picture || !WritePng(*picture, options.out, &error)) {
        std::fprintf(stderr, "rodeoflip render-level: %s\n", error.c_str());
        return 1;
    }
    // The arcs hold separate lists of points; their sum shows how finely the chosen period sampled
    // the flights.
    size_t points = 0;
    for (const auto& a : picture->arcs) points += a.points.size();
    std::printf("wrote %s: %d x %d pixels, %zu arcs (%zu points)\n", options.out.c_str(), picture->width,
                picture->height, picture->arcs.size(), points);
    return 0;
}

int RunBotCommand(const BotCommandOptions& options) {
    BotOptions bot;
    bot.jobs = options.jobs;
    bot.trace = options.trace;
    const BotReport r = RunBot(options.level, bot);
    if (options.json) {
        // Shapes the run without holds and the best run alike, so both have the same keys in the
        // output. Each hold becomes a pair, [start, end], in seconds.
        auto run = [](const BotRun& b) {
            nlohmann::json holds = nlohmann::json::array();
            for (const HoldWindow& h : b.holds) holds.push_back({h.start, h.end});
            return nlohmann::json{{"outcome", AttemptOutcomeName(b.outcome)}, {"flips", b.flips},
                                  {"frames", b.frames}, {"holds", holds}};
        };
        nlohmann::json j{{"level", r.level},   {"error", r.error},           {"plain", run(r.plain)},
                         {"best", run(r.best)}, {"replayMatches", r.replayMatches}, {"tries", r.tries}};
        std::cout << j.dump(2) << "\n";
    } else {
        std::printf("level %s\n", r.level.c_str());
        // An error does not end the report: the runs are printed after it with whatever values
        // they hold.
        if (!r.error.empty()) std::printf("  error: %s\n", r.error.c_str());
        std::printf("  no holds: %s, %d flips\n", AttemptOutcomeName(r.plain.outcome), r.plain.flips);
        std::printf("  best:     %s, %d flips over %d arcs (%d tries%s)\n", AttemptOutcomeName(r.best.outcome),
                    r.best.flips, r.arcs, r.tries, r.replayMatches ? "" : "; the replay differs from the search");
        std::printf("  holds:    %s\n", Holds(r.best.holds).c_str());
        // Prints a sim command that can be pasted to play the best schedule again: a hold from 0.5
        // to 1.25 adds " --hold 0.500:1.250". Without holds the line is left out.
        if (!r.best.holds.empty()) {
            std::printf("  replay:   rodeoflip sim --level %s", r.level.c_str());
            char part[48];
            for (const HoldWindow& h : r.best.holds) {
                std::snprintf(part, sizeof part, " --hold %.3f:%.3f", h.start, h.end);
                std::printf("%s", part);
            }
            std::printf("\n");
        }
    }
    // Only the best run's outcome decides the exit code. The error text and replayMatches are
    // reported but not weighed here.
    return r.best.outcome == AttemptOutcome::Finish ? 0 : 1;
}

int RunValidate(const ValidateCommandOptions& options) {
    ValidateOptions validate;
    validate.jobs = options.jobs;
    // A level's tries run as many at once too, so that the last levels
    // left do not keep the other cores idle.
    validate.bot.jobs = options.jobs;
    validate.levels = options.levels;
    ProgressBar bar(options.quiet);
    // The number of levels is not known yet, so a terminal shows an empty bar at 0/0 until the
    // first level is done and Step brings the real total.
    bar.Start(0);
    // The callback refers to the bar on this stack frame, so the bar has to outlive the
    // ValidateCatalogue call. Finish comes after that call and before the report, so the report
    // starts on a fresh line.
    validate.onLevelDone = [&](int done, int total, const LevelVerdict& v) { bar.Step(done, total, v); };
    const CatalogueReport report = ValidateCatalogue(validate);
    bar.Finish();
    // The report goes through "%s" because a percent sign in it would otherwise be read as a
    // format.
    std::printf("%s", FormatCatalogueReport(report).c_str());
    return report.ok() ? 0 : 1;
}

// The parser keeps references to the fields of the option records, and once this function has
// returned only the returned function owns those records. The caller must therefore keep it from
// before parsing until it is called. It also holds plain pointers to the sub-commands, which
// belong to `app`, so `app` has to live as long.
std::function<int()> AddLevelToolCommands(CLI::App& app) {
    auto make = std::make_shared<MakeLevelOptions>();
    CLI::App* makeCmd = app.add_subcommand("make-level", "Place pads and solve every bounce: a new pads-only level file");
    makeCmd->add_option("--out", make->out, "Level file to write")->required();
    makeCmd->add_option("--pads", make->pads, "Number of pads, the start pad included")->check(CLI::Range(1, 500));
    makeCmd->add_option("--distance", make->distance, "Units between consecutive pads (defaultDistance)")
        ->check(FiniteRange(0.01, 1000));
    makeCmd->add_option("--height", make->height, "Height of the first pad's centre, units (defaultHeight)")
        ->check(FiniteRange(-1000, 1000));
    // The delimiter lets one argument carry several values: --rise 1,-0.5 puts 1 and -0.5 into the
    // list, and the range applies to each number.
    makeCmd->add_option("--rise", make->rises, "Rise of each pad over the one before, units; used in turn")
        ->delimiter(',')
        ->check(FiniteRange(-1000, 1000));
    // There is no check here; ParsePoint judges the text when the command runs, so a bad point
    // gives make-level's own message and exit code.
    makeCmd->add_option("--point", make->points, "A pad centre X,Y (repeatable; replaces --pads/--distance/--height)");
    makeCmd->add_option("--angle", make->angles, "Launch angle of each bounce, degrees; used in turn")
        ->delimiter(',')
        ->check(FiniteRange(-720, 720));
    makeCmd->add_option("--horse-distance", make->horseDistance, "Units from the last pad to the saddle")
        ->check(FiniteRange(0.01, 1000));
    makeCmd->add_option("--horse-height", make->horseHeight, "Saddle height, units")->check(FiniteRange(-1000, 1000));

    auto solve = std::make_shared<SolveLevelOptions>();
    CLI::App* solveCmd = app.add_subcommand("solve-level", "Re-solve every launch speed of a level so its arcs land");
    solveCmd->add_option("level", solve->level, "Catalogue level name or level file")->required();
    solveCmd->add_flag("--write", solve->write, "Write the solved speeds into the level file");

    auto check = std::make_shared<CheckLevelOptions>();
    CLI::App* checkCmd =
        app.add_subcommand("check-level", "Check arcs, route and medals (the whole catalogue when no level is named)");
    checkCmd->add_option("levels", check->levels, "Catalogue level names or level files");

    auto render = std::make_shared<RenderLevelOptions>();
    CLI::App* renderCmd = app.add_subcommand("render-level", "Draw a level side on with every arc to a PNG");
    renderCmd->add_option("level", render->level, "Catalogue level name or level file")->required();
    renderCmd->add_option("--out", render->out, "PNG file to write")->required();
    renderCmd->add_option("--scale", render->scale, "Pixels a unit")->check(FiniteRange(1.0, 200.0));
    renderCmd->add_option("--period", render->period,
                          "Seconds between arc points (0: the level's own preview setting)")
        ->check(FiniteRange(0.0, 1.0));

    auto bot = std::make_shared<BotCommandOptions>();
    CLI::App* botCmd = app.add_subcommand("bot", "Search hold schedules that win a level with the most flips");
    botCmd->add_option("level", bot->level, "Catalogue level name")->required();
    botCmd->add_option("--jobs", bot->jobs, "Tries played at once (processes; default: one per core)")->check(CLI::Range(1, 64));
    botCmd->add_flag("--json", bot->json, "Print the result as JSON");
    botCmd->add_flag("--trace", bot->trace, "Print every arc's tries to stderr");

    auto validate = std::make_shared<ValidateCommandOptions>();
    CLI::App* validateCmd = app.add_subcommand(
        "validate", "Play every catalogue level with the bot; fails when a level cannot be won or its gold earned");
    validateCmd->add_option("--jobs", validate->jobs, "Levels checked at once (processes; default: one per core)")->check(CLI::Range(1, 64));
    validateCmd->add_option("--level", validate->levels, "Only this level (repeatable)");
    validateCmd->add_flag("--quiet", validate->quiet, "No progress bar");

    // Copying the captures is what keeps the records alive: each copied shared pointer holds a
    // share in its record after the local ones are gone.
    return [=]() -> int {
        // The tools print their own findings; the game's warnings would bury them.
        auto quietGame = [] { Log::SetMinimumLevel(LogLevel::Error); };
        // The tests run in this order and the first sub-command given wins, so at most one runs
        // per call. The comma in the last three raises the log level first and then returns the
        // Run function's value; the first three leave the log level alone.
        if (makeCmd->parsed()) return RunMakeLevel(*make);
        if (solveCmd->parsed()) return RunSolveLevel(*solve);
        if (checkCmd->parsed()) return RunCheckLevel(*check);
        if (renderCmd->parsed()) return quietGame(), RunRenderLevel(*render);
        if (botCmd->parsed()) return quietGame(), RunBotCommand(*bot);
        if (validateCmd->parsed()) return quietGame(), RunValidate(*validate);
        return -1;
    };
}

}  // namespace rf::app
