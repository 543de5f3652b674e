/*
 * Finds faults in levels that load correctly and returns them as lines of text, so one run can
 * report many. The catalogue check loads each listed scene once and hands it to the level check,
 * which tests every arc by itself, then walks the launches in playing order from the start pad.
 * The walk gives paths relative to the level; the level check puts the file name in front. An
 * empty list means nothing was found.
 */
#include "tools/level/level_checks.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "tools/level/level_geometry.h"

namespace rf {
namespace {

using level_geometry::Fixed;
using level_geometry::Rotate;

// Turns the point into the box's own frame, where the test is a plain comparison with half the
// size; the edge counts as inside. A 2 by 1 box turned 90 degrees contains a point 0.9 above its
// centre: turned back, the point lies at x = 0.9, within the half width of 1.
bool InsideBox(glm::vec2 p, const LevelData::Box& b) {
    const glm::vec2 l = Rotate(p - b.position, -b.rotation);
    return std::abs(l.x) <= b.size.x * 0.5f && std::abs(l.y) <= b.size.y * 0.5f;
}

std::string FileOf(const LevelData& level) {
    return level.file.empty() ? LevelDataPath(level.name).string() : level.file.string();
}

}  // namespace

// Follows the targets from launch to launch, starting at time 0 on the start pad. The visit
// counters pick a pad's next bounce, and the label built from them finds the arc. A launch that
// cannot happen ends the walk at once; a pad that is still resting is noted and the walk goes on.
Route TraceRoute(const LevelData& level, const ArcSettings& settings) {
    Route route;
    const std::vector<LevelArc> arcs = ArcsOf(level);
    auto arcOf = [&](const std::string& label) -> const LevelArc* {
        for (const LevelArc& a : arcs)
            if (a.label == label) return &a;
        return nullptr;
    };
    std::vector<int> padVisits(level.pads.size(), 0);
    // -1 marks a pad not kicked yet; 0 would not do, as the start pad's first kick is at time 0.
    std::vector<float> padLastKick(level.pads.size(), -1);
    std::vector<int> catapultVisits(level.catapults.size(), 0);
    std::set<std::string> used;

    ArcTarget at{ArcTarget::Kind::Pad, level.startPad};
    float time = 0;
    // A bound for routes that loop without running out of bounces, such as ramps aimed at each
    // other. With 3 arcs the walk may take 16 steps. The horse is tested before the limit, so
    // arriving on the last step still counts.
    const size_t maxSteps = 4 * (arcs.size() + 1);
    for (size_t n = 0; n <= maxSteps; ++n) {
        if (at.kind == ArcTarget::Kind::Horse) {
            route.reachesHorse = true;
            break;
        }
        if (n == maxSteps) {
            route.problems.push_back("/pads: the route goes round in circles and never reaches the horse");
            break;
        }
        const size_t i = static_cast<size_t>(at.index);
        std::string label;
        switch (at.kind) {
            case ArcTarget::Kind::Pad: {
                const int visit = padVisits[i]++;
                // visit counts from 0: a pad with 2 bounces serves visits 0 and 1, and the third
                // arrival stops the route with "3 times" in the message.
                if (visit >= static_cast<int>(level.pads[i].bounces.size())) {
                    route.problems.push_back("/pads/" + std::to_string(i) + "/bounces: the rider comes to this pad " +
                                             std::to_string(visit + 1) + " times but it has " +
                                             std::to_string(level.pads[i].bounces.size()) +
                                             " bounces: the route stops here");
                    return route;
                }
                // Kicked at 1.0 s and reached again at 1.6 s, a pad that rests 1.0 s is reported,
                // since 0.6 is less than 1.0.
                if (padLastKick[i] >= 0 && time - padLastKick[i] < level.generator.bouncerInactiveTime)
                    route.problems.push_back("/pads/" + std::to_string(i) + "/bounces/" + std::to_string(visit) +
                                             ": the rider is back " + Fixed(time - padLastKick[i], 2) +
                                             " s after the last kick, while the pad rests " +
                                             Fixed(level.generator.bouncerInactiveTime, 2) + " s");
                padLastKick[i] = time;
                label = "pads/" + std::to_string(i) + "/bounces/" + std::to_string(visit);
                break;
            }
            case ArcTarget::Kind::Ramp: label = "ramps/" + std::to_string(i); break;
            case ArcTarget::Kind::Catapult:
                // The old count is tested, so the first arrival passes and the second ends the
                // route.
                if (catapultVisits[i]++ > 0) {
                    route.problems.push_back("/catapults/" + std::to_string(i) +
                                             ": the route comes back to this catapult, which throws once per attempt");
                    return route;
                }
                label = "catapults/" + std::to_string(i);
                break;
            case ArcTarget::Kind::Horse: break;
        }
        const LevelArc* arc = arcOf(label);
        if (!arc) {
            route.problems.push_back("/" + label + ": no such launch");
            return route;
        }
        used.insert(label);
        const ArcCheck check = CheckArc(level, *arc, settings);
        route.steps.push_back({label, at, arc->target, time, check.time});
        // Flight times add up to the next launch time, which the pad rest test above depends on.
        time += check.time;
        at = arc->target;
    }
    // Reached when the walk ended at the horse or at the step limit. The early returns skip it, so
    // a broken route does not also list every launch behind the break as unused.
    for (const LevelArc& a : arcs)
        if (!used.count(a.label))
            route.problems.push_back("/" + a.label + ": never used on the way from the start pad to the horse");
    return route;
}

// Arcs come first, then the route, then the rider's timer. An arc that misses gets its own line
// and no box test, because the flight replayed below is that of an arc that lands.
std::vector<std::string> CheckLevel(const LevelData& level) {
    std::vector<std::string> problems;
    const std::string file = FileOf(level);
    const ArcSettings settings;
    for (const ArcCheck& c : CheckArcs(level, settings)) {
        if (!c.landed) {
            // The check's own text starts with the launch's label; the path says it already.
            std::string why = c.problem;
            if (why.rfind(c.arc.label + " ", 0) == 0) why.erase(0, c.arc.label.size() + 1);
            problems.push_back(file + ": /" + c.arc.label + ": " + why);
            continue;
        }
        // Touchable boxes are safe to brush against, but one in the way of an
        // arc knocks the rider off it.
        glm::vec2 pos = c.arc.start, vel = c.arc.velocity;
        // Rounded, not cut off: a time that is a whole number of steps can divide to just below it
        // in floating point, and truncation would drop the last step.
        const int steps = static_cast<int>(std::lround(c.time / settings.step));
        bool blocked = false;
        for (int n = 1; n <= steps && !blocked; ++n) {
            // Velocity changes before position. The straight-up formula in SolveLevelSpeeds relies
            // on the same order, so changing it here alone would make the two disagree.
            vel.y -= settings.gravity * settings.step;
            pos += vel * settings.step;
            for (size_t k = 0; k < level.touchableBoxes.size() && !blocked; ++k) {
                if (!InsideBox(pos, level.touchableBoxes[k])) continue;
                problems.push_back(file + ": /" + c.arc.label + ": aimed at " + c.arc.target.ToString() +
                                   ": runs into touchable box " + std::to_string(k) + " at x = " + Fixed(pos.x));
                // Ends both loops, so an arc gives at most one box line, for the first box
                // entered.
                blocked = true;
            }
        }
    }
    const Route route = TraceRoute(level, settings);
    for (const std::string& p : route.problems) problems.push_back(file + ": " + p);
    if (level.rider.immortalTimerAfterBounce <= 0)
        problems.push_back(file + ": /rider/immortalTimerAfterBounce: must be above 0, or the rider dies on every pad");
    return problems;
}

std::vector<std::string> CheckCatalogue() {
    std::vector<std::string> problems;
    std::string error;
    const std::shared_ptr<LevelsInfo> info = LevelsInfo::Load(&error);
    if (!info) {
        problems.push_back(error);
        return problems;
    }
    std::map<std::string, std::string> seen;  // scene name -> where first listed
    for (const WorldScriptable& world : info->worlds) {
        const std::string file = DataAssetPath("worlds/" + world.id).string();
        for (size_t i = 0; i < world.scenes.size(); ++i) {
            const WorldScriptable::Scene& scene = world.scenes[i];
            const std::string at = file + ": /scenes/" + std::to_string(i);
            if (scene.IsNull()) continue;
            // emplace leaves an existing entry alone, so it->second is still the first place the
            // name was listed. The repeat is skipped below, which keeps its level from being
            // checked twice.
            if (auto [it, fresh] = seen.emplace(scene.sceneName, at); !fresh) {
                problems.push_back(at + "/sceneName: \"" + scene.sceneName + "\" is already listed at " + it->second +
                                   "; lookups by name only ever find the first");
                continue;
            }
            const auto medals = scene.levelConditions.WinConditions();
            static const char* kNames[] = {"flipCountBronze", "flipCountSerebro", "flipCountGold"};
            if (medals[0].flipCount <= 0)
                problems.push_back(at + "/levelConditions/flipCountBronze/flipCount: the bronze medal must be offered");
            // A flip count of 0 means the medal is not offered and is passed over. With bronze at
            // 2, silver at 2 is reported and silver at 3 is accepted.
            for (int m = 1; m < 3; ++m)
                if (medals[static_cast<size_t>(m)].flipCount > 0 &&
                    medals[static_cast<size_t>(m)].flipCount <= medals[static_cast<size_t>(m - 1)].flipCount)
                    problems.push_back(at + "/levelConditions/" + kNames[m] + "/flipCount: " +
                                       std::to_string(medals[static_cast<size_t>(m)].flipCount) +
                                       " flips must be more than the medal below asks (" +
                                       std::to_string(medals[static_cast<size_t>(m - 1)].flipCount) + ")");
            if (!medals[0].needForWin)
                problems.push_back(at + "/levelConditions: no medal has needForWin, so the level can never be passed");
            std::string levelError;
            const std::optional<LevelData> level = LoadLevelData(scene.sceneName, &levelError);
            if (!level) {
                problems.push_back(levelError);
                continue;
            }
            for (std::string& p : CheckLevel(*level)) problems.push_back(std::move(p));
        }
    }
    return problems;
}

}  // namespace rf
