/*
 * Records the rider's winning flight and plays the best one back as a ghost. GhostRecorder samples
 * the base body's pose at a fixed step from the kick to the win, and keeps the run when it has
 * more flips than the stored one. GhostRun turns a run into JSON text under a key per level and
 * reads it back with strict checks. GhostRider loads that run at the next kick, builds a rigid
 * figure from the recorded parts and moves it along the path. Both components follow the
 * controller's onGameBegin and onGameStart events.
 */
#include "game/ghost_run.h"

#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/render/effects.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "ui/canvas_helper.h"

namespace rf {
namespace {

using nlohmann::json;

constexpr float kMaxCoordinate = 1e5f;  // metres; no level reaches this far
constexpr float kMaxSize = 100;          // metres, a part's largest extent

// A part of the ghost: draws as the shape it was given.
class GhostShape : public SceneComponent, public ShapeSource {
public:
    ShapeOutline shape;
    ShapeOutline Outline() const override { return shape; }
};

// These names are what FromJson compares against, except "mesh", which it refuses; the recorder
// skips mesh parts, so its runs do not contain that kind.
const char* KindName(ShapeOutline::Kind k) {
    switch (k) {
        case ShapeOutline::Kind::Box: return "box";
        case ShapeOutline::Kind::Sphere: return "sphere";
        case ShapeOutline::Kind::Capsule: return "capsule";
        case ShapeOutline::Kind::Mesh: return "mesh";
    }
    return "box";
}

// Keeps four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
float Round(float v) { return std::round(v * 10000.0f) / 10000.0f; }

// Strict readers: each throws a message naming the field.
struct Reader {
    // Names the field in the message, as in "parts[3]: not a number".
    std::string where;
    [[noreturn]] void Fail(const std::string& why) const { throw std::runtime_error(where + ": " + why); }
    float Number(const json& j, float limit) const {
        if (!j.is_number()) Fail("not a number");
        const double v = j.get<double>();
        // Checked as a double, before the cast, so a number too big for a float is refused and not
        // cast. The limit applies to both signs and is itself allowed.
        if (!std::isfinite(v) || std::abs(v) > limit) Fail("out of range");
        return static_cast<float>(v);
    }
    glm::vec3 Vec3(const json& j, float limit) const {
        if (!j.is_array() || j.size() != 3) Fail("not three numbers");
        return {Number(j[0], limit), Number(j[1], limit), Number(j[2], limit)};
    }
    // Takes w first, then x, y, z, the order in which GhostWriter::Quat and Row write them.
    glm::quat Rotation(const json& j) const {
        if (!j.is_array() || j.size() != 4) Fail("not four numbers");
        glm::quat q{Number(j[0], 2), Number(j[1], 2), Number(j[2], 2), Number(j[3], 2)};
        const float len = glm::length(q);
        // Also keeps the division below away from zero, for instance for four zeros.
        if (len < 0.5f) Fail("not a rotation");
        // Rounding to four decimals leaves a quaternion slightly off unit length: (0.7071, 0,
        // 0.7071, 0) measures about 0.99999. Dividing by the length restores it.
        return q / len;
    }
    // Returns a reference into the caller's document, which must outlive it. The presence test
    // matters because operator[] on a const json object is undefined for a missing key.
    const json& Field(const json& object, const char* name) const {
        if (!object.is_object() || !object.contains(name)) Fail(std::string("missing \"") + name + "\"");
        return object[name];
    }
};

}  // namespace

// Blends the two samples around the given time. With a step of 0.5 and three poses, 0.6 s gives at
// = 1.2, so pose 1 is mixed with pose 2 at t = 0.2. The last pose is only approached: at 1.0 s
// there is no pair left, and the empty result tells the caller that the flight is over.
std::optional<GhostRun::Pose> GhostRun::PoseAt(float seconds) const {
    if (path.empty() || seconds < 0) return std::nullopt;
    const float at = seconds / step;
    const size_t i = static_cast<size_t>(at);
    if (i + 1 >= path.size()) return std::nullopt;
    const float t = at - static_cast<float>(i);
    return Pose{glm::mix(path[i].position, path[i + 1].position, t),
                glm::slerp(path[i].rotation, path[i + 1].rotation, t)};
}

namespace {
// Writes the stored text straight into one string, in the form the JSON
// library gives the same document (keys in sorted order, numbers as it
// prints a double, no spaces), without a document tree of one node per
// number: a ten-second flight is a few thousand numbers.
struct GhostWriter {
    std::string& out;
    void Raw(std::string_view s) { out.append(s); }
    void Int(long long v) {
        // Large enough for the longest long long, 19 digits and a sign.
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        out.append(buffer, r.ptr);
    }
    void Number(double v) {
        if (!std::isfinite(v)) {
            // JSON has no way to write infinity or NaN; the library prints null for them too.
            // FromJson then refuses the run as "not a number".
            out.append("null");
            return;
        }
        std::array<char, 64> buffer{};
        // This function lives in the library's internal namespace, so an upgrade of the library
        // may move or change it.
        char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
        out.append(buffer.data(), end);
    }
    void Rounded(float v) { Number(Round(v)); }
    void Vec(glm::vec3 v) {
        out.push_back('[');
        Rounded(v.x);
        out.push_back(',');
        Rounded(v.y);
        out.push_back(',');
        Rounded(v.z);
        out.push_back(']');
    }
    void Quat(glm::quat q) {
        out.push_back('[');
        Rounded(q.w);
        out.push_back(',');
        Rounded(q.x);
        out.push_back(',');
        Rounded(q.y);
        out.push_back(',');
        Rounded(q.z);
        out.push_back(']');
    }
    // A path row: position and rotation as seven numbers.
    void Row(const GhostRun::Pose& p) {
        // Position first, then the rotation with w leading; FromJson splits the row at the same
        // place, three and four.
        const float numbers[7] = {p.position.x, p.position.y, p.position.z, p.rotation.w,
                                  p.rotation.x, p.rotation.y, p.rotation.z};
        out.push_back('[');
        for (int i = 0; i < 7; ++i) {
            if (i > 0) out.push_back(',');
            Rounded(numbers[i]);
        }
        out.push_back(']');
    }
};
}  // namespace

// The keys are sorted by hand, here and inside each part, so a new key belongs in its alphabetical
// place. What is written here and what FromJson demands must change together.
std::string GhostRun::ToJson() const {
    std::string text;
    // About 90 characters a pose and 250 a part.
    text.reserve(64 + parts.size() * 256 + path.size() * 96);
    GhostWriter w{text};
    w.Raw("{\"flips\":");
    w.Int(flips);
    w.Raw(",\"parts\":[");
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        if (i > 0) w.Raw(",");
        w.Raw("{\"center\":");
        w.Vec(p.shape.center);
        w.Raw(",\"direction\":");
        w.Int(p.shape.direction);
        w.Raw(",\"height\":");
        w.Rounded(p.shape.height);
        w.Raw(",\"kind\":\"");
        w.Raw(KindName(p.shape.kind));
        w.Raw("\",\"position\":");
        w.Vec(p.position);
        w.Raw(",\"radius\":");
        w.Rounded(p.shape.radius);
        w.Raw(",\"rotation\":");
        w.Quat(p.rotation);
        w.Raw(",\"size\":");
        w.Vec(p.shape.size);
        w.Raw("}");
    }
    w.Raw("],\"path\":[");
    for (size_t i = 0; i < path.size(); ++i) {
        const Pose& p = path[i];
        if (i > 0) w.Raw(",");
        w.Row(p);
    }
    w.Raw("],\"step\":");
    // Written without rounding, unlike the poses, because an error in the step would grow with
    // each sample along the path.
    w.Number(step);
    w.Raw(",\"version\":1}");
    return text;
}

// Reads the text strictly: the first missing, mistyped or out-of-range field throws, and the catch
// below turns it into an empty result. A caller thus gets a complete run or none. `error` may be
// null when the reason is not wanted.
std::optional<GhostRun> GhostRun::FromJson(std::string_view text, std::string* error) {
    try {
        const json j = json::parse(text);
        Reader r{"ghost run"};
        if (r.Field(j, "version") != 1) r.Fail("unknown version");
        GhostRun run;
        const json& flips = r.Field(j, "flips");
        // The number must be written as an integer, so 3.0 is refused although its value is whole.
        if (!flips.is_number_integer() || flips.get<long long>() < 0 || flips.get<long long>() > 100000)
            Reader{"flips"}.Fail("not a count of flips");
        run.flips = flips.get<int>();
        run.step = Reader{"step"}.Number(r.Field(j, "step"), 10);
        // Refuses zero and negative steps as well; PoseAt divides by the step and uses the
        // quotient as an index.
        if (run.step < 1e-3f) Reader{"step"}.Fail("out of range");
        const json& parts = r.Field(j, "parts");
        if (!parts.is_array() || parts.empty() || parts.size() > kMaxParts) Reader{"parts"}.Fail("not a list of parts");
        for (size_t i = 0; i < parts.size(); ++i) {
            const Reader pr{"parts[" + std::to_string(i) + "]"};
            const json& p = parts[i];
            Part part;
            const json& kind = pr.Field(p, "kind");
            if (kind == "box") part.shape.kind = ShapeOutline::Kind::Box;
            else if (kind == "sphere") part.shape.kind = ShapeOutline::Kind::Sphere;
            else if (kind == "capsule") part.shape.kind = ShapeOutline::Kind::Capsule;
            else pr.Fail("kind is not box, sphere or capsule");
            part.shape.center = pr.Vec3(pr.Field(p, "center"), kMaxSize);
            part.shape.size = pr.Vec3(pr.Field(p, "size"), kMaxSize);
            part.shape.radius = pr.Number(pr.Field(p, "radius"), kMaxSize);
            part.shape.height = pr.Number(pr.Field(p, "height"), kMaxSize);
            const json& d = pr.Field(p, "direction");
            if (!d.is_number_integer() || d.get<int>() < 0 || d.get<int>() > 2) pr.Fail("direction is not 0, 1 or 2");
            part.shape.direction = d.get<int>();
            part.position = pr.Vec3(pr.Field(p, "position"), kMaxSize);
            part.rotation = pr.Rotation(pr.Field(p, "rotation"));
            run.parts.push_back(part);
        }
        const json& path = r.Field(j, "path");
        // Two poses are the least PoseAt can blend between.
        if (!path.is_array() || path.size() < 2 || path.size() > kMaxPoses) Reader{"path"}.Fail("not a path");
        for (size_t i = 0; i < path.size(); ++i) {
            const Reader pr{"path[" + std::to_string(i) + "]"};
            const json& row = path[i];
            if (!row.is_array() || row.size() != 7) pr.Fail("not seven numbers");
            run.path.push_back({pr.Vec3(json::array({row[0], row[1], row[2]}), kMaxCoordinate),
                                pr.Rotation(json::array({row[3], row[4], row[5], row[6]}))});
        }
        return run;
    } catch (const std::exception& e) {
        // Both the parser's errors and Reader's own derive from std::exception, so they end up
        // here alike.
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// No stored run is the normal case and stays silent, while an unreadable one is logged. Both
// return nothing, so Finish finds no best to beat and saves the next win over the damaged text.
std::optional<GhostRun> GhostRun::Load(std::string_view level) {
    const std::string key = KeyFor(level);
    if (!KeyValueStore::HasKey(key)) return std::nullopt;
    std::string why;
    std::optional<GhostRun> run = FromJson(KeyValueStore::GetString(key), &why);
    if (!run) Log::Warning("\"" + key + "\": the stored best run cannot be read (" + why + "); the next win replaces it");
    return run;
}

void GhostRun::Save(std::string_view level, const GhostRun& run) { KeyValueStore::SetString(KeyFor(level), run.ToJson()); }

// ---- recording ------------------------------------------------------------------

namespace {
// The scene's name, not the controller's numbered level name, so a level replayed in a later pass
// still meets the same ghost.
std::string LevelName() { return Engine::Current().scenes().activeScene().name(); }

// The base body's world pose, or nothing when the rider has none.
std::optional<GhostRun::Pose> BasePose(GameController& controller) {
    PlayerController* rider = controller.playerController.Get();
    Rigidbody* base = rider ? rider->baseRigidbody.Get() : nullptr;
    if (!base) return std::nullopt;
    return GhostRun::Pose{base->object().transform().position(), base->object().transform().rotation()};
}
}  // namespace

// onGameBegin comes after the kick and starts a recording. onGameStart comes at the top of a
// restart, before the old rider is destroyed, and drops the run in progress.
void GhostRecorder::OnFirstFrame() {
    GameController* gc = controller.Get();
    if (!gc) return;
    gc->onGameBegin.AddListener(this, [this] { Begin(); });
    gc->onGameStart.AddListener(this, [this] { recording_ = false; });
}

// Captures the body's shape once, as the parts stand at the kick; from then on only the base is
// followed, so the ghost flies as one stiff figure. The old run is cleared first, and recording
// stays off when the rider, its puppet, its base or usable parts are lacking.
void GhostRecorder::Begin() {
    GameController* gc = controller.Get();
    PlayerController* rider = gc ? gc->playerController.Get() : nullptr;
    RagdollPuppet* puppet = rider ? rider->puppet.Get() : nullptr;
    const std::optional<GhostRun::Pose> base = gc ? BasePose(*gc) : std::nullopt;
    run_ = GhostRun{};
    recording_ = false;
    if (!puppet || !base) return;
    // Takes world poses into the base's own frame. With the base at (10, 0, 0) turned 90 degrees
    // about Z, a part at (10, 1, 0) has the offset (0, 1, 0), which becomes (1, 0, 0). Build uses
    // these values as local poses under the root, so moving the root to a base pose carries the
    // parts along.
    const glm::quat toBase = glm::inverse(base->rotation);
    for (const RagdollPuppet::Muscle& m : puppet->muscles) {
        Rigidbody* body = m.rigidbody.Get();
        const Collider* collider = body ? body->object().GetComponent<Collider>() : nullptr;
        // Bodies without a collider have no outline to draw. Parts past the cap are left out,
        // because FromJson would refuse a longer list.
        if (!collider || run_.parts.size() >= GhostRun::kMaxParts) continue;
        GhostRun::Part part;
        part.shape = collider->Outline();
        if (part.shape.kind == ShapeOutline::Kind::Mesh) continue;
        const Transform& t = body->object().transform();
        part.position = toBase * (t.position() - base->position);
        part.rotation = toBase * t.rotation();
        run_.parts.push_back(part);
    }
    if (run_.parts.empty()) return;
    run_.path.reserve(static_cast<size_t>(20 / run_.step));  // a long level's flight, without growing
    recording_ = true;
    elapsed_ = 0;
    // Already due at time 0, so the first OnFrame stores the starting pose.
    nextSample_ = 0;
}

void GhostRecorder::OnFrame() {
    if (!recording_) return;
    GameController* gc = controller.Get();
    // The run ends on the horse (kept when the best) or in a defeat (dropped).
    if (gc && gc->state() == AttemptState::Finished) {
        Finish();
        return;
    }
    if (!gc || IsDefeat(gc->state())) {
        recording_ = false;
        return;
    }
    const std::optional<GhostRun::Pose> base = gc ? BasePose(*gc) : std::nullopt;
    if (!base) {
        recording_ = false;
        return;
    }
    // A sample for every step of game time that has passed (the same pose
    // for each when a frame spans more than one).
    while (elapsed_ >= nextSample_ && run_.path.size() < GhostRun::kMaxPoses) {
        run_.path.push_back(*base);
        nextSample_ += run_.step;
    }
    // Advanced after sampling, so the pose of the first frame belongs to time 0.
    elapsed_ += Time::deltaTime();
}

void GhostRecorder::Finish() {
    if (!recording_) return;
    recording_ = false;
    GameController* gc = controller.Get();
    // A path of fewer than two poses could be neither read back nor played.
    if (!gc || run_.path.size() < 2) return;
    // Read at the win, while the count still belongs to this attempt; Init sets it to 0 on a
    // restart.
    run_.flips = gc->flipCount;
    const std::optional<GhostRun> best = GhostRun::Load(LevelName());
    // A tie keeps the older run: against a best of 5 flips, another 5 is dropped and 6 is saved.
    if (best && best->flips >= run_.flips) return;
    GhostRun::Save(LevelName(), run_);
}

// ---- playing --------------------------------------------------------------------

bool GhostRider::IsOn() { return KeyValueStore::GetInt(kSwitchKey, 1) != 0; }
// A switch that was never stored reads as on, because IsOn falls back to 1.
void GhostRider::Switch(bool on) { KeyValueStore::SetInt(kSwitchKey, on ? 1 : 0); }

void GhostRider::OnFirstFrame() {
    GameController* gc = controller.Get();
    if (!gc) return;
    gc->onGameBegin.AddListener(this, [this] { Begin(); });
    gc->onGameStart.AddListener(this, [this] { Stop(); });
}

// Replaces the figure of the previous attempt, since the run may have changed after a win. Parts
// are children of one root, so playback has to move only the root.
void GhostRider::Build(const GhostRun& run) {
    if (SceneObject* old = figure_.Get()) Destroy(old);
    SceneObject* root = CreateObject("Ghost", &object().transform());
    for (const GhostRun::Part& p : run.parts) {
        SceneObject* part = CreateObject("GhostPart", &root->transform());
        part->transform().SetLocalPosition(p.position);
        part->transform().SetLocalRotation(p.rotation);
        part->AddComponent<GhostShape>()->shape = p.shape;
        part->AddComponent<MeshRenderer>()->color = color;
    }
    // Hidden until OnFrame has placed it; otherwise it could show at the wrong spot.
    root->SetActive(false);
    figure_ = root;
}

// Loads the run anew at each kick, so a best set by the last win is the one that flies. When the
// ghost is switched off or nothing readable is stored, Stop has already hidden the old figure and
// tag.
void GhostRider::Begin() {
    Stop();
    if (!IsOn()) return;
    run_ = GhostRun::Load(LevelName());
    if (!run_) return;
    Build(*run_);
    if (Text* text = tagText.Get()) text->text = "BEST " + std::to_string(run_->flips);
    elapsed_ = 0;
    flying_ = true;
    // Places and shows the ghost at its first pose now, without waiting for the next frame.
    OnFrame();
}

void GhostRider::Stop() {
    flying_ = false;
    // Hides the figure but does not destroy it; the next Build does that.
    if (SceneObject* f = figure_.Get()) f->SetActive(false);
    if (SceneObject* t = tag.Get()) t->SetActive(false);
}

void GhostRider::OnFrame() {
    if (!flying_) return;
    SceneObject* f = figure_.Get();
    const std::optional<GhostRun::Pose> pose = run_ && f ? run_->PoseAt(elapsed_) : std::nullopt;
    // Ends the playback when the path has run out, when the figure is gone, or when the switch is
    // turned off in mid-flight.
    if (!pose || !IsOn()) {
        Stop();
        return;
    }
    f->transform().SetPosition(pose->position);
    f->transform().SetRotation(pose->rotation);
    // Shown only after the move, so it does not appear for a moment where it last stood.
    f->SetActive(true);
    elapsed_ += Time::deltaTime();
}

void GhostRider::OnAfterFrame() {
    // The tag rides above the ghost, where the camera (moved by now) sees it.
    SceneObject* t = tag.Get();
    SceneObject* f = figure_.Get();
    // Stop has already hidden the tag when the flight is over, so there is nothing to undo here.
    if (!t || !flying_ || !f || !f->activeSelf() || !run_) return;
    t->transform().SetPosition(
        CanvasHelper::WorldToUISpace(canvas.Get(), f->transform().position() + glm::vec3(0, tagHeight, 0)));
    // Shown after it has been positioned, so the tag does not flash at its previous place.
    t->SetActive(true);
}

}  // namespace rf
