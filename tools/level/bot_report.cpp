/*
 * Lets the bot play the levels of the catalogue and formats the outcome as a table.
 * ValidateCatalogue lists the chosen levels, gives each its lines from CheckCatalogue, then runs
 * the bot on each in a forked child. A child's memory is its own, so its BotReport comes back as
 * JSON text through ToJson and ReportFrom. Judge turns that report and the level's medal
 * conditions into a verdict, and FormatCatalogueReport only reads finished verdicts.
 */
#include "tools/level/bot_report.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/assets/data_asset.h"
#include "game/level_data.h"
#include "tools/level/level_checks.h"
#include "tools/level/process_pool.h"

namespace rf {
namespace {

using Json = nlohmann::json;

// ---- the bot's report across a process boundary ----------------------------------------

Json ToJson(const BotRun& r) {
    Json holds = Json::array();
    for (const HoldWindow& h : r.holds) holds.push_back({h.start, h.end});
    return {{"outcome", static_cast<int>(r.outcome)}, {"flips", r.flips}, {"frames", r.frames}, {"holds", holds}};
}
// A missing outcome is read as Error, so an incomplete report cannot pass for a finished run.
BotRun RunFrom(const Json& j) {
    BotRun r;
    if (!j.is_object()) return r;
    r.outcome = static_cast<AttemptOutcome>(j.value("outcome", static_cast<int>(AttemptOutcome::Error)));
    r.flips = j.value("flips", 0);
    r.frames = j.value("frames", uint64_t{0});
    if (j.contains("holds"))
        for (const Json& h : j["holds"]) r.holds.push_back({h.at(0).get<double>(), h.at(1).get<double>()});
    return r;
}
// The keys must match those in ReportFrom: a field added on one side only is silently read back as
// its default.
Json ToJson(const BotReport& b) {
    return {{"level", b.level},       {"error", b.error},          {"plain", ToJson(b.plain)},
            {"best", ToJson(b.best)}, {"searchFlips", b.searchFlips}, {"replayMatches", b.replayMatches},
            {"arcs", b.arcs},         {"tries", b.tries}};
}
BotReport ReportFrom(const Json& j) {
    BotReport b;
    if (!j.is_object()) return b;
    b.level = j.value("level", std::string());
    b.error = j.value("error", std::string());
    if (j.contains("plain")) b.plain = RunFrom(j["plain"]);
    if (j.contains("best")) b.best = RunFrom(j["best"]);
    b.searchFlips = j.value("searchFlips", 0);
    b.replayMatches = j.value("replayMatches", false);
    b.arcs = j.value("arcs", 0);
    b.tries = j.value("tries", 0);
    return b;
}

// Works on the bot's best run. With medals at 1, 2 and 4 flips, the first one required, a finish
// with 2 flips is won with two medals, but gold is missed and becomes a problem. A medal with a
// flip count of 0 or less is not offered, so it neither blocks the win nor counts. Problems are
// appended to those already there, so call this once per verdict.
void Judge(LevelVerdict& v) {
    const BotRun& best = v.bot.best;
    const auto medals = v.conditions.WinConditions();
    const bool finished = best.outcome == AttemptOutcome::Finish;
    v.won = finished;
    for (const auto& m : medals)
        if (m.needForWin && m.flipCount > 0 && best.flips < m.flipCount) v.won = false;
    v.medals = 0;
    for (const auto& m : medals)
        if (finished && m.flipCount > 0 && best.flips >= m.flipCount) ++v.medals;
    v.goldEarned = medals[2].flipCount <= 0 || (finished && best.flips >= medals[2].flipCount);
    // RunBot can report a failed search beside a plain run that finished; that error must not fail
    // a level the bot did finish.
    if (!v.bot.error.empty() && !finished) v.problems.push_back(v.bot.error);
    if (!finished)
        v.problems.push_back(std::string("the bot could not finish the level (without holds: ") +
                             AttemptOutcomeName(v.bot.plain.outcome) + ")");
    else if (!v.won)
        v.problems.push_back("the bot's best run has " + std::to_string(best.flips) +
                             " flips, short of the medal needed to pass");
    else if (!v.goldEarned)
        v.problems.push_back("the bot's best run has " + std::to_string(best.flips) + " flips; gold asks " +
                             std::to_string(medals[2].flipCount));
    if (finished && !v.bot.replayMatches && v.bot.searchFlips > 0)
        v.notes.push_back("the replay gave " + std::to_string(best.flips) + " flips, the search expected " +
                             std::to_string(v.bot.searchFlips));
}

std::string Seconds(double s) {
    std::ostringstream o;
    o.precision(1);
    o << std::fixed << s << " s";
    return o.str();
}

}  // namespace

// all_of is true for an empty list, so a report without levels has to be turned down separately.
bool CatalogueReport::ok() const {
    if (!problems.empty() || levels.empty()) return false;
    return std::all_of(levels.begin(), levels.end(), [](const LevelVerdict& v) { return v.ok(); });
}

CatalogueReport ValidateCatalogue(const ValidateOptions& options) {
    const auto began = std::chrono::steady_clock::now();
    CatalogueReport report;
    std::string error;
    const std::shared_ptr<LevelsInfo> info = LevelsInfo::Load(&error);
    if (!info) {
        report.problems.push_back(error);
        return report;
    }

    // Every level of the catalogue, with where its lines would point.
    struct Entry {
        LevelVerdict verdict;
        std::string worldEntry;  // "<world file>: /scenes/<i>"
        std::string levelFile;
    };
    std::vector<Entry> entries;
    for (size_t w = 0; w < info->worlds.size(); ++w) {
        const WorldScriptable& world = info->worlds[w];
        for (size_t i = 0; i < world.scenes.size(); ++i) {
            const WorldScriptable::Scene& s = world.scenes[i];
            // Skipped scenes still advance `i`, so the paths built below keep the position in the
            // world file: in [a, null, b], b is /scenes/2.
            if (s.IsNull()) continue;
            if (!options.levels.empty() &&
                std::find(options.levels.begin(), options.levels.end(), s.sceneName) == options.levels.end())
                continue;
            Entry e;
            e.verdict.level = s.sceneName;
            e.verdict.world = static_cast<int>(w);
            e.verdict.worldName = world.name;
            e.verdict.conditions = s.levelConditions;
            e.worldEntry = DataAssetPath("worlds/" + world.id).string() + ": /scenes/" + std::to_string(i);
            e.levelFile = LevelDataPath(s.sceneName).string() + ":";
            entries.push_back(std::move(e));
        }
    }
    // Looks in the catalogue itself, so a mistyped name becomes a problem instead of just matching
    // nothing in the loop above.
    for (const std::string& name : options.levels)
        if (!info->GetScene(name)) report.problems.push_back("no level named \"" + name + "\" in the catalogue");

    for (std::string& line : CheckCatalogue()) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            // rfind at position 0 is a starts-with test. The "/" or ":" after the entry path keeps
            // /scenes/1 from also claiming the lines of /scenes/10.
            return line.rfind(e.levelFile, 0) == 0 || line.rfind(e.worldEntry + "/", 0) == 0 ||
                   line.rfind(e.worldEntry + ":", 0) == 0;
        });
        if (it != entries.end())
            it->verdict.problems.push_back(std::move(line));
        else if (options.levels.empty())
            report.problems.push_back(std::move(line));
    }

    // The biggest levels (the most pieces, the longest files) take the bot
    // longest: they start first, so that the last ones left are short. The
    // table keeps the catalogue's order.
    std::vector<size_t> order(entries.size());
    std::vector<std::uintmax_t> size(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        order[i] = i;
        std::error_code ec;
        size[i] = std::filesystem::file_size(LevelDataPath(entries[i].verdict.level), ec);
        // On failure file_size returns the largest possible value, which would put an unreadable
        // level first; 0 puts it last.
        if (ec) size[i] = 0;
    }
    // Sizes 10, 30, 20 give the order 1, 2, 0, so task 0 plays entry 1. The stable sort leaves
    // equal sizes in catalogue order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return size[a] > size[b]; });
    std::vector<std::function<std::string()>> tasks;
    for (size_t i : order)
        tasks.push_back([name = entries[i].verdict.level, bot = options.bot] {
            // Timed inside the child, so the wait for a free job is not counted; the figure
            // travels back as an extra key beside the report.
            const auto t0 = std::chrono::steady_clock::now();
            Json j = ToJson(RunBot(name, bot));
            j["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return j.dump();
        });
    int done = 0;
    // The callback runs in this process, in whatever order the children end, so `order` is needed
    // to lead from the task number back to its entry.
    RunForked(tasks, options.jobs, [&](size_t task, std::string text, const std::string& why) {
        LevelVerdict& v = entries[order[task]].verdict;
        // The false argument makes bad text yield a discarded value instead of an exception; the
        // is_object check below then treats it like a failed process.
        const Json j = Json::parse(text, nullptr, false);
        if (!why.empty() || !j.is_object()) {
            v.bot.level = v.level;
            v.bot.error = "the bot's process failed: " + (why.empty() ? std::string("unreadable report") : why);
        } else {
            v.bot = ReportFrom(j);
            v.seconds = j.value("seconds", 0.0);
        }
        Judge(v);
        report.tries += v.bot.tries;
        ++done;
        if (options.onLevelDone) options.onLevelDone(done, static_cast<int>(entries.size()), v);
    });
    // The verdicts are moved out only now, because the callbacks above write into `entries`.
    // Walking the entries, not `order`, restores the catalogue's order.
    for (Entry& e : entries) report.levels.push_back(std::move(e.verdict));
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return report;
}

std::string FormatCatalogueReport(const CatalogueReport& report) {
    std::ostringstream out;
    char line[256];
    std::snprintf(line, sizeof line, "%-10s %-8s %-4s %5s %5s  %-26s %5s %6s %7s\n", "level", "world", "won", "plain",
                  "best", "medals (bronze/silver/gold)", "holds", "tries", "time");
    out << line;
    static const char* kMedal[] = {"none", "bronze", "silver", "gold"};
    for (const LevelVerdict& v : report.levels) {
        const auto m = v.conditions.WinConditions();
        char needs[64];
        auto offered = [](int f) { return f > 0 ? std::to_string(f) : std::string("-"); };
        // The number of medals reached serves as the index: 2 prints "silver". A medal not offered
        // shows as "-", as in "bronze (1/-/4)".
        std::snprintf(needs, sizeof needs, "%-6s (%s/%s/%s)", kMedal[std::clamp(v.medals, 0, 3)],
                      offered(m[0].flipCount).c_str(), offered(m[1].flipCount).c_str(), offered(m[2].flipCount).c_str());
        // Shows flips if the run without holds finished, otherwise its outcome cut to the column's
        // five characters: "timeout" becomes "timeo".
        const std::string plain = v.bot.plain.outcome == AttemptOutcome::Finish
                                      ? std::to_string(v.bot.plain.flips)
                                      : std::string(AttemptOutcomeName(v.bot.plain.outcome)).substr(0, 5);
        // "gold not earned" is shown for any level won without gold, even one that has check
        // problems as well; those appear in the list below the table.
        std::snprintf(line, sizeof line, "%-10s %-8s %-4s %5s %5d  %-26s %5zu %6d %7s%s\n", v.level.c_str(),
                      v.worldName.substr(0, 8).c_str(), v.won ? "yes" : "NO", plain.c_str(), v.bot.best.flips, needs,
                      v.bot.best.holds.size(), v.bot.tries, Seconds(v.seconds).c_str(),
                      v.ok() ? "" : (v.won && !v.goldEarned ? "  gold not earned" : "  FAILED"));
        out << line;
    }
    // Looked for beforehand so that the heading is printed only when a line will follow it.
    bool anyProblem = !report.problems.empty();
    for (const LevelVerdict& v : report.levels) anyProblem = anyProblem || !v.problems.empty();
    if (anyProblem) {
        out << "\nproblems:\n";
        for (const std::string& p : report.problems) out << "  " << p << "\n";
        for (const LevelVerdict& v : report.levels)
            for (const std::string& p : v.problems) out << "  " << v.level << ": " << p << "\n";
    }
    bool anyNote = false;
    for (const LevelVerdict& v : report.levels) anyNote = anyNote || !v.notes.empty();
    if (anyNote) {
        out << "\nnotes:\n";
        for (const LevelVerdict& v : report.levels)
            for (const std::string& n : v.notes) out << "  " << v.level << ": " << n << "\n";
    }
    // The count and the closing words can differ: with a problem in the catalogue as a whole, 12
    // of 12 levels may pass and the catalogue still FAILS.
    int passed = 0;
    for (const LevelVerdict& v : report.levels) passed += v.ok() ? 1 : 0;
    out << "\n" << passed << " of " << report.levels.size() << " levels won with gold by the bot; " << report.tries
        << " one-arc tries in " << Seconds(report.seconds) << (report.ok() ? "" : "; the catalogue FAILS") << "\n";
    return out.str();
}

}  // namespace rf
