// The level file: everything a level scene's builder needs to assemble one
// level (ground, pads and their bounces, ramps, catapults, obstacles, the
// horse, scenery, camera, the pad registry's settings and the rider's tuning).
//
// Files live in content/levels/<sceneName>.json and are read with
// JsonReader: every unknown field is an error, optional fields take the
// defaults below, and a bad file is reported once with its file, the JSON path
// and the reason. The format, with units, is described in content/README.md.
//
// Each record lists its fields once, in Fields(): the name in the file, the
// member, how it is written, and the component member it tunes where one
// does. The reader, the level writer, the scene builder (which puts the
// values on the components) and a clone's copy of its template all use that
// list; the defaults are the records' own.
//
// Motion lies in the X-Y plane, so positions of level pieces are [x, y] with
// z = 0; angles are degrees, lengths world units, times seconds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/assets/field_table.h"

namespace rf {

// What an arc is aimed at: the piece it should come down on. The game itself
// only uses launch speeds and angles; the target lets tools and tests check
// that each arc reaches where the level designer meant it to.
// Written in a level file as "pad:2", "ramp:0", "catapult:0" or "horse".
struct ArcTarget {
    enum class Kind { Pad, Ramp, Catapult, Horse };
    Kind kind = Kind::Horse;
    int index = 0;  // into the level's pads, ramps or catapults

    static std::optional<ArcTarget> Parse(std::string_view text);
    std::string ToString() const;
    bool operator==(const ArcTarget&) const = default;
};

struct LevelData {
    // A solid box on the ground layer (0): touching it kills.
    struct Ground {
        static const FieldTable<Ground>& Fields();

        float y = 0;             // height of the top surface, units
        glm::vec2 extent{0, 0};  // [from x, to x], units; default: the whole level plus room to run out
        float thickness = 1;     // units, below y
        float depth = 20;        // Z size, units
    };

    struct Bounce {
        static const FieldTable<Bounce>& Fields();

        float givenSpeed = 10;  // launch speed, units per second
        float angle = 45;       // degrees from +X toward +Y
        ArcTarget target;       // default: the next pad in the list, the horse after the last pad
    };

    // A bounce pad: a trigger box on layer 10, centred at `position`.
    struct Pad {
        static const FieldTable<Pad>& Fields();

        glm::vec2 position{0, 0};  // centre of the trigger box, units
        float rotation = 0;        // about Z, degrees
        glm::vec2 size{3, 0.6f};   // width and height, units
        float depth = 2;           // Z size, units
        std::vector<Bounce> bounces;

        // Centre of the pad's top face, where arcs come down and start.
        glm::vec2 TopCentre() const;
    };

    // A ramp: its top face runs from startPoint to endPoint; it drives bodies
    // on it toward the end at `velocity` and launches the rider off the end
    // along the start-to-end direction. Sits on the "Touchable" layer (11).
    struct Ramp {
        static const FieldTable<Ramp>& Fields();

        glm::vec2 startPoint{0, 0};  // units
        glm::vec2 endPoint{0, 0};    // units; must lie further along +X than startPoint
        float velocity = 10;         // drive and launch speed, units per second
        float thickness = 0.5f;      // units, below the top face
        float depth = 2;             // Z size, units
        ArcTarget target;            // where the launch off the end comes down (required)
    };

    // A plain box: touchable (layer 11, safe) or deadly (layer 0).
    struct Box {
        static const FieldTable<Box>& Fields();

        glm::vec2 position{0, 0};  // centre, units
        glm::vec2 size{1, 1};      // width and height, units
        float rotation = 0;        // about Z, degrees
        float depth = 2;           // Z size, units
    };

    // A catapult: an arm of `armLength` turning about `pivot`, with the seat
    // at its far end. At arm angle a (degrees) the seat is at
    // pivot + armLength * (-cos a, sin a); the throw leaves the seat at
    // targetRotation along (sin t, cos t), i.e. at 90 - targetRotation degrees.
    struct Catapult {
        static const FieldTable<Catapult>& Fields();

        glm::vec2 pivot{0, 0};      // units
        float armLength = 2;        // pivot to seat, units
        float armThickness = 0.3f;  // units
        float startRotation = 0;    // resting arm angle, degrees
        float targetRotation = 90;  // throw angle of the arm, degrees, in [startRotation, 180]
        float rotationTime = 0.2f;  // duration of the swing, seconds
        float givenSpeed = 10;      // throw speed, units per second
        float kickDelay = 0.5f;     // wait before loading the rider, seconds
        // Swing progress (0..1) to rest-to-throw blend (0..1), as [time, value]
        // keys joined by straight lines.
        std::vector<glm::vec2> rotationCurve{{0, 0}, {1, 1}};
        // Entering this trigger calls the catapult's Kick. Default: a 2 x 2
        // box centred on the resting seat.
        Box trigger;
        ArcTarget target;  // where the throw comes down (required)

        glm::vec2 SeatAt(float armAngleDegrees) const;
        glm::vec2 ThrowVelocity() const;
    };

    struct Horse {
        static const FieldTable<Horse>& Fields();

        glm::vec2 position{0, 0};  // the saddle: where the rider lands, units
        float runTime = 5;         // seconds of the victory run before the level restarts
        float moveSpeed = 6;       // gallop speed along +X, units per second
    };

    // The repeating background strip.
    struct Scenery {
        static const FieldTable<Scenery>& Fields();

        float blockLength = 50;             // block length along X, units (distanceToRepeat)
        int repeatersCount = 4;             // blocks in the strip
        int nextPosDelay = 5;               // seconds before a left block moves ahead
        glm::vec3 position{0, 0, -15};      // the first block, units
        glm::vec3 offset{0, 0, 0};          // trigger cube centre relative to the block, units
        std::vector<int> usingLayers{9};    // rider layers whose leaving moves a block
        std::vector<glm::vec3> colors;      // RGB tints in [0, 1]; empty: the world's colours
    };

    struct Camera {
        static const FieldTable<Camera>& Fields();

        glm::vec3 offset{2.2f, 1.5f, 15}; // camera position minus target position, units
        glm::vec3 rotation{0, 0, 0};     // world rotation, Euler degrees; (0, 0, 0) looks along -Z
        float horizontalFOV = 26.99147f; // degrees
        bool lerpOn = false;
        float lerpSpeed = 10;            // smoothing rate, per second
    };

    // The pad registry's settings.
    struct Generator {
        static const FieldTable<Generator>& Fields();

        float defaultDistance = 10;     // units between consecutive pads when placing
        float defaultHeight = 0;        // default pad height when placing, units
        bool removeEmpty = false;
        bool autoPos = false;
        float bouncerInactiveTime = 2;  // seconds a pad stays inactive after a kick
        bool CustomSoftValue = false;   // keep the authored medal rewards (no automatic rewards on load)
        bool setPlayerToStart = true;
        float debugTime = 10;           // seconds of flight previewed per arc
        float debugPeriod = 0.2f;       // seconds between previewed points
    };

    // The rider's tuning in this level. The defaults make a hold of about
    // half a second turn one flip (see content/README.md).
    struct Rider {
        static const FieldTable<Rider>& Fields();

        float torquePower = 720;             // target spin rate while holding, degrees per second
        float acceliration = 8;              // approach rate toward torquePower, per second
        float torqueInertion = 5;            // decay rate of a spin the player made, per second
        float torqueInertionAfterKick = 5;   // decay rate of a spin a kick gave, per second
        float angleToFlip = 200;             // degrees of a hold that count the first flip
        float immortalTimerAfterBounce = 1;  // seconds of immunity after every kick
        float height = 1.8f;                 // rider height, units
        // Radius of the "Touchable" test around the base body, units: within it
        // of a touchable piece a hold does not speed the spin up. A level's
        // pieces stand closer together than the component's default of 10
        // allows for: at 10 the horse alone slows the last arc of every level.
        float overlapSphereSize = 5;
    };

    std::string name;            // the scene name (file stem)
    std::filesystem::path file;  // where it was read from

    Ground ground;
    int startPad = 0;  // index into pads
    std::vector<Pad> pads;
    std::vector<Ramp> ramps;
    std::vector<Catapult> catapults;
    std::vector<Box> touchableBoxes;
    std::vector<Box> deadlyBoxes;
    Horse horse;
    Scenery scenery;
    Camera camera;
    Generator generator;
    Rider rider;
    float startKickForce = 0.1f;  // scales the first kick's contact offset (its spin), fraction of rider height
};

// content/levels/<sceneName>.json
std::filesystem::path LevelDataPath(std::string_view sceneName);
// Reads a level by scene name. On a bad or missing file logs one error line
// "<file>: <json path>: <reason>", puts it in `error` and returns nothing.
std::optional<LevelData> LoadLevelData(std::string_view sceneName, std::string* error = nullptr);
// The same for any file (a level given on the command line, a test's file).
std::optional<LevelData> LoadLevelDataFile(const std::filesystem::path& file, std::string* error = nullptr);
// The same for a level file's text in memory, as if read from `file` (the
// level tools read what they are about to write back with the game's rules).
std::optional<LevelData> ReadLevelDataText(std::string_view text, const std::filesystem::path& file,
                                           std::string* error = nullptr);

}  // namespace rf
