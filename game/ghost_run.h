// The ghost of a level's best run: the winning attempt with the most flips
// is kept (the rider's shape at take-off and the path of its base body), and
// every later attempt of that level shows it as a translucent rider flying
// that path beside the player's own, until the player switches it off in
// the options ("isGhostOn").
//
// Stored under "GhostRun_" + the level's scene name as one JSON text:
//   {"version":1, "flips":N, "step":S,
//    "parts":[{"kind":"box"|"sphere"|"capsule", "center":[x,y,z], "size":[x,y,z],
//              "radius":r, "height":h, "direction":d, "position":[x,y,z], "rotation":[w,x,y,z]}],
//    "path":[[x,y,z,w,qx,qy,qz], ...]}
// parts are placed relative to the base body; the path holds the base body's
// world pose every S game seconds from the take-off. A stored text that does
// not read is reported once as a warning and replaced by the next win.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"
#include "platform/core/shape_source.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

namespace rf {

class GameController;

struct GhostRun {
    struct Part {
        ShapeOutline shape;  // the muscle's own shape (box, sphere or capsule)
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};  // in the base body's frame
    };
    struct Pose {
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
    };
    static constexpr float kStep = 1.0f / 30.0f;  // seconds between path samples
    static constexpr size_t kMaxParts = 64;
    static constexpr size_t kMaxPoses = 30 * 600;  // ten minutes of flight

    int flips = 0;
    float step = kStep;
    std::vector<Part> parts;
    std::vector<Pose> path;

    // The pose `seconds` after the take-off, between samples; nullopt past the end.
    std::optional<Pose> PoseAt(float seconds) const;

    std::string ToJson() const;
    // Strict: nullopt, with the reason in `error`, unless every field reads
    // and every number is finite and within its range.
    static std::optional<GhostRun> FromJson(std::string_view text, std::string* error);

    static std::string KeyFor(std::string_view level) { return "GhostRun_" + std::string(level); }
    // The stored best run of a level; a bad stored text is reported as a warning.
    static std::optional<GhostRun> Load(std::string_view level);
    static void Save(std::string_view level, const GhostRun& run);
};

// Records each attempt of the level it is in and keeps the best win.
class GhostRecorder : public SceneComponent {
public:
    Weak<GameController> controller;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void Begin();
    void Finish();

    bool recording_ = false;
    float elapsed_ = 0;
    float nextSample_ = 0;
    GhostRun run_;
};

// Flies the level's best run beside each attempt.
class GhostRider : public SceneComponent {
public:
    static constexpr const char* kSwitchKey = "isGhostOn";  // 1 (the default): shown
    static bool IsOn();
    static void Switch(bool on);

    Weak<GameController> controller;
    glm::vec4 color{0.7f, 0.95f, 1.0f, 0.5f};
    // A tag over the ghost on the HUD's canvas: "BEST" and the run's flips.
    Weak<SceneObject> tag;
    Weak<Text> tagText;
    Weak<Canvas> canvas;
    float tagHeight = 1.3f;  // metres above the ghost's base body

    bool IsFlying() const { return flying_; }

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnAfterFrame() override;

private:
    void Begin();
    void Stop();
    void Build(const GhostRun& run);

    std::optional<GhostRun> run_;
    Weak<SceneObject> figure_;
    bool flying_ = false;
    float elapsed_ = 0;
};

}  // namespace rf
