// Cross-promotion: a short film advertising another of the publisher's games.
//
// CrosspromoController sits next to a video player. Asked to (through
// SdkCrosspromo), it fetches the list of film URLs from the publisher's web
// service, with an "Authorization" of "Basic " and the Base64 of "v1:" plus
// the Unix time, plays a random one, and reports when the film has finished;
// a paused player counts as a finished film (the player pauses at the end,
// when closed, and when the film cannot be played). The list is read from
// the body's pieces between commas, each cut with CutHTTP; only http and
// https URLs go on the list, anything else is logged and skipped. The
// Authorization value is never logged.
//
// CrosspromoScreen draws the film full screen over everything but the
// publisher's adverts, with a close control, while the player plays; the game
// is paused under it. TestCrosspromoScript loads and plays a film as soon as
// its scene starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/task.h"

namespace rf {

class Button;
class HttpClient;
class RawImage;
class VideoPlayer;
struct DudadurSettings;

class CrosspromoController : public SceneComponent {
public:
    // The running finish check: stopping it ends it without a call back.
    struct FinishCheck {
        bool stopped = false;
    };

    std::string url;  // the list's full URL (DefaultUrl when the builder sets none)
    Weak<VideoPlayer> videoPlayer;  // unset: the player on this object
    static inline Weak<CrosspromoController> instance;  // the last one created
    std::vector<std::string> videoURLs;
    bool waitForRequest = false;
    std::shared_ptr<FinishCheck> videoPlayingCoroutine;
    // The client the list is fetched with; null: the process's shared client.
    static inline HttpClient* client = nullptr;

    bool WaitForRequest() const { return waitForRequest; }
    // Fetches the list unless a fetch is under way (then the call is ignored
    // and `complete` never runs).
    void LoadVideo(std::function<void(bool)> complete);
    FrameTask GetVideoURLs(std::string url, std::function<void(bool)> onComplete);
    // Plays a random film of the list; writes an error line and never calls
    // back without a player or with an empty list.
    void PlayVideo(std::function<void()> complete);
    FrameTask CheckVideoFinish(std::function<void()> complete, std::shared_ptr<FinishCheck> check);

    static std::string Base64Encode(std::string_view plainText);
    // The playable film URLs of the list's body: each piece between commas
    // that names "video_url", cut with CutHTTP; a cut piece that is not a
    // playable URL is logged and skipped.
    static std::vector<std::string> ReadVideoList(std::string_view body);
    // Removes every "\"video_url\":\"" and then drops the last character.
    static std::string CutHTTP(std::string str);
    // Whether a cut piece is a URL the player is given: http or https, and
    // only the characters a URL is written with (no quote, brace or space).
    static bool IsPlayableUrl(std::string_view candidate);
    // The service's base URL, "/v1/crosspromo/", the bundle id, "/", the
    // store id; empty when the settings name no service.
    static std::string DefaultUrl(const DudadurSettings& settings);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    std::minstd_rand random_{20260611};  // the pick of a film; the game's own draws are untouched
};

class SdkCrosspromo {
public:
    static void Init(std::function<void(bool)> complete);
    static void ShowVideo(std::function<void()> complete);
};

// The full-screen view of the film: `screen` (a dimmed cover that takes every
// press) is up while the player plays, with `picture` fitted inside it, a
// "Loading" label until the first picture, and `close`, which pauses the
// player (a closed film is a finished one).
class CrosspromoScreen : public SceneComponent {
public:
    Weak<VideoPlayer> player;
    Weak<SceneObject> screen;
    Weak<RawImage> picture;
    Weak<SceneObject> loading;
    Weak<Button> close;

    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;
    bool shown() const { return shown_; }

private:
    void SetShown(bool shown);
    bool shown_ = false;
};

class TestCrosspromoScript : public SceneComponent {
public:
    void OnFirstFrame() override;
};

}  // namespace rf
