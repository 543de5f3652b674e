// A level attempt kept as its inputs, so that it can be played again and
// reach the same end bit for bit on the same build.
//
// A replay holds the level's visit from its first frame to the end of the
// attempt, earlier attempts and restarts included (what the level went
// through before the attempt shapes it too): each frame's unscaled seconds
// and the time scale they were scaled by, whether the rider was held, and
// the controls of the level the player tapped (start, retry, restart, the
// shop...) with the frames they clicked in. Frames count on the level's own clock from its first frame, and
// where the fixed-step clock stood then is kept, so the physics steps fall on
// the same frames however the game reached the level (a splash, an advert or
// the privacy dialog before it shift the session's frames, never the
// level's).
//
// The file is plain text, one item a line, numbers of seconds and scales in
// C's hexadecimal floating-point form so they read back exactly:
//
//   rodeoflip-replay 1
//   build 0.1.0                  the game's version that recorded it
//   level level_01               the level scene
//   level-hash 9f2c...           16 hex digits: the level file's content
//   phase 0x1.5p-7               the fixed-step clock's carry at the first frame, in seconds
//   tap 212 StartButton          the control of that name clicked in this frame (from 0)
//   tap 640 RetryButton          (taps in order, at least one)
//   frames 212 0x1.111112p-6 0x1p+0 0
//                                COUNT frames of these SECONDS and SCALE, HELD 0 or 1
//   ...                          (as many frames lines as needed, in order)
//   result win 5 431             how the attempt ended (win, death or fall), its flips, the frames in all
//   pose X Y Z W QX QY QZ        the rider's base body at the end, world position and rotation
//   end
//
// A file that does not read is refused with "FILE:LINE: why".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"

namespace rf {

class GameController;

struct AttemptReplay {
    static constexpr int kFormat = 1;
    static constexpr const char* kMagic = "rodeoflip-replay";
    static constexpr const char* kExtension = ".replay";
    // An hour at 60 frames a second: a visit longer than that is not kept (a
    // window gives every frame its own seconds, 16 bytes a frame).
    static constexpr uint64_t kMaxFrames = 60ull * 3600;

    struct Frames {
        uint32_t count = 0;
        float seconds = 0;  // unscaled seconds of each frame
        float scale = 1;    // the time scale of each frame
        bool held = false;  // the rider was held (a press on a control is no hold)
        bool operator==(const Frames&) const = default;
    };
    struct Tap {
        uint64_t frame = 0;
        std::string control;  // the object name of the control
        bool operator==(const Tap&) const = default;
    };
    struct End {
        std::string outcome;  // "win", "death" or "fall"
        int flips = 0;
        uint64_t frames = 0;  // frames of the visit, the first to the attempt's last
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
        bool operator==(const End&) const = default;
    };

    std::string build;
    std::string level;
    std::string levelHash;
    double phase = 0;
    std::vector<Tap> taps;
    std::vector<Frames> frames;
    End end;

    uint64_t FrameCount() const;
    std::string ToText() const;
    // Strict: nothing unless every line reads, with "FILE:LINE: why" in `error`.
    static std::optional<AttemptReplay> FromText(std::string_view text, const std::string& file, std::string* error);
    static std::optional<AttemptReplay> Load(const std::filesystem::path& file, std::string* error);
};

// The version of the game this build is.
const char* GameBuildVersion();

// The content hash of a level's file (16 hex digits), the same however the
// file is laid out or its keys ordered; "" when it cannot be read.
std::string LevelContentHash(std::string_view level);

// Where the game keeps attempts, beside the open store (the data directory):
// replays/<level>.last.replay for each level's last attempt and
// replays/<level>.best.replay for its best win (the most flips; the ghost
// flies its path). Empty while the store has no file.
std::filesystem::path KeptReplayFile(std::string_view level, bool best);

// Records the level's visit, as its inputs. Each attempt that ends (on the
// horse, dead or fallen) is kept, with the visit up to its end, in the data
// directory when the store is on disk (never on the level tools' throwaway
// store), and written to the file of RecordTo when one is given.
class AttemptRecorder : public SceneComponent {
public:
    Weak<GameController> controller;

    // Every attempt that ends from now on is also written here: the first
    // to `file`, the n-th to its name with "-n" before the extension. Empty:
    // none.
    static void RecordTo(std::filesystem::path file);
    // The files RecordTo's attempts went to, in order.
    static const std::vector<std::filesystem::path>& Recorded();
    // The last attempt that ended in any level, as recorded.
    static const std::optional<AttemptReplay>& LastEnded() { return lastEnded_; }
    static void ForgetLastEnded() { lastEnded_.reset(); }

    void OnFirstFrame() override;
    void OnAfterFrame() override;

private:
    void Finish();
    void Add(float seconds, float scale, bool held);

    bool recording_ = false;
    bool flying_ = false;  // an attempt was tapped off and has not ended
    AttemptReplay replay_;
    static inline std::optional<AttemptReplay> lastEnded_;
};

}  // namespace rf
