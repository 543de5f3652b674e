// The browser build plays no films: it carries no video decoder (the page
// stays small), so a film asked for ends at once as one that cannot be
// played, with its error line; whoever waits for it goes on.
#include "platform/video/video_player.h"

#include "platform/core/log.h"
#include "platform/ui/ui_types.h"

namespace rf {

struct VideoPlayer::Decoding {};

HttpClientOptions VideoPlayer::DefaultFetchOptions() { return {}; }

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::OnCreate() {
    texture_ = std::make_shared<UiTexture>();
    texture_->id = NewUiTextureId();
}
void VideoPlayer::OnFrame() {}
void VideoPlayer::OnDestroyed() {}

void VideoPlayer::Play() {
    ++generation_;
    state_ = State::Playing;
    Fail("films are not played in the browser build (" + url + ")");
}
void VideoPlayer::Pause() {
    if (state_ == State::Playing) state_ = State::Paused;
}
void VideoPlayer::Stop() {
    state_ = State::Stopped;
    clock_ = 0;
    shown_ = 0;
}
bool VideoPlayer::WaitForPicture(std::chrono::milliseconds) { return true; }
void VideoPlayer::WaitForPictures(std::chrono::milliseconds) {}

void VideoPlayer::Fail(const std::string& why) {
    lastError_ = why;
    Log::Error("VideoPlayer: " + why);
    state_ = State::Paused;
    errorReceived.Invoke();
}
void VideoPlayer::StartDecoding(std::string) {}
void VideoPlayer::EndDecoding() {}

}  // namespace rf
