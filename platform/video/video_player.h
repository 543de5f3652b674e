// The video player: a component that plays a film from an http or https URL
// into a texture a raw image shows.
//
// Play() fetches the film over the REST client (its own client, with a cap
// on the film's size and a timeout) and decodes it on a thread of its own,
// a few pictures ahead, so the frame path only takes finished pictures. The
// picture shown is the newest one due on the unscaled clock: a film plays on
// while the game is paused. When the decoder falls behind, the film's clock
// waits for it rather than skipping, so a loaded machine plays the same
// pictures, later.
//
// States: stopped (nothing shown, neither playing nor paused), playing
// (from Play() on, while the film is fetched and while it runs) and paused
// (by Pause(), at the film's end, or when it cannot be played: a URL other
// than http or https, a failed fetch, bytes that are no film). A paused
// player keeps its last picture. Every failure is one error line; nothing
// throws, and a headless run needs no display.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/core/event_list.h"
#include "platform/core/object.h"
#include "platform/http/http_client.h"
#include "platform/render/draw_list.h"

namespace rf {

class VideoPlayer : public SceneComponent {
public:
    std::string url;       // http or https
    int maxWidth = 540;    // texels: pictures are scaled to fit this box, shape kept
    int maxHeight = 960;
    HttpClientOptions fetchOptions = DefaultFetchOptions();

    EventList<> prepareCompleted;  // the first picture is up
    EventList<> loopPointReached;  // the film reached its end (then the player pauses)
    EventList<> errorReceived;     // it could not be played (then the player pauses)

    static HttpClientOptions DefaultFetchOptions();

    void Play();
    void Pause();
    void Stop();

    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isPrepared() const { return shown_ > 0; }
    double time() const { return clock_; }  // seconds into the film
    uint64_t framesShown() const { return shown_; }
    const std::string& lastError() const { return lastError_; }
    // For headless runs that step frames faster than real time: blocks until
    // the film's fetch has answered or the decoder has a picture ready, at
    // most `max`; true when there is something to show or nothing to wait for.
    bool WaitForPicture(std::chrono::milliseconds max);
    // The same for every player of the process that is playing, at most
    // `max` each (a scripted session calls it before each frame).
    static void WaitForPictures(std::chrono::milliseconds max);
    // The picture shown (rows top-down); empty until the first one is up.
    const std::shared_ptr<UiTexture>& texture() const { return texture_; }

    VideoPlayer() = default;
    ~VideoPlayer() override;
    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;

    struct Decoding;  // the decoder thread's shared state

private:
    enum class State { Stopped, Playing, Paused };
    void Fail(const std::string& why);
    void StartDecoding(std::string bytes);
    void EndDecoding();

    State state_ = State::Stopped;
    uint64_t generation_ = 0;  // answers of an older Play() are dropped
    double clock_ = 0;
    double lastSeconds_ = 0;   // the shown picture's time
    double frameStep_ = 1.0 / 30.0;
    uint64_t shown_ = 0;
    std::string lastError_;
    std::shared_ptr<UiTexture> texture_;
    std::unique_ptr<HttpClient> client_;
    std::shared_ptr<Decoding> decoding_;
};

}  // namespace rf
