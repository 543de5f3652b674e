/*
 * Fetches a list of promo video addresses over HTTP, plays one picked at random and shows it over
 * the stopped game. The static calls reach the live controller through its shared instance
 * pointer, so a controller must have been created first; the list has to be loaded before a play
 * can succeed. Loading and waiting for the end both run as frame tasks that poll once a frame and
 * then call back. The screen isn't told of a play: it watches the video player itself, and pausing
 * that player is what ends a film for both sides.
 */
#include "sdk/crosspromo.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <chrono>
#include <optional>

#include "platform/analytics/install_identity.h"
#include "platform/core/base64.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/http/http_client.h"
#include "platform/ui/widgets.h"
#include "platform/video/video_player.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {

constexpr std::string_view kVideoUrlMember = "\"video_url\":\"";  // 13 characters

void DebugLine(const std::string& text) {
    if (VuvavevAzi::DebugOn()) Log::Info(text);
}

// Falls back from the shared settings to freshly loaded ones and then to a default object, so the
// result is never null and OnCreate may dereference it unchecked.
std::shared_ptr<const DudadurSettings> Settings() {
    if (VuvavevAzi::dudadurSettings) return VuvavevAzi::dudadurSettings;
    std::shared_ptr<const DudadurSettings> loaded = DudadurSettings::Load();
    return loaded ? loaded : std::make_shared<const DudadurSettings>();
}

}  // namespace

// ---- the controller ------------------------------------------------------------

void CrosspromoController::OnCreate() {
    instance = this;
    if (!videoPlayer) videoPlayer = object().GetComponent<VideoPlayer>();
    if (url.empty()) url = DefaultUrl(*Settings());
    if (VideoPlayer* player = videoPlayer.Get()) player->Stop();
}

void CrosspromoController::OnDestroyed() {
    // Cleared only while it still points here: a controller created later has already put itself
    // in instance and must stay reachable.
    if (instance.Get() == this) instance.Reset();
}

// Trailing slashes are dropped so that the joined path has exactly one: a base of "host//" gives
// "host/v1/crosspromo/" and then the two ids. With no service URL the result is empty.
std::string CrosspromoController::DefaultUrl(const DudadurSettings& settings) {
    if (settings.PublisherServiceUrl.empty()) return {};
    std::string base = settings.PublisherServiceUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/v1/crosspromo/" + InstallIdentity::BundleId() + "/" + settings.AppleStoreId;
}

void CrosspromoController::LoadVideo(std::function<void(bool)> complete) {
    if (waitForRequest) return;  // the pending fetch answers; this call never does
    StartTask(GetVideoURLs(url, std::move(complete)));
}

// The address and the callback are taken by value because the task outlives the call that started
// it.
FrameTask CrosspromoController::GetVideoURLs(std::string requestUrl, std::function<void(bool)> onComplete) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    HttpRequest request;
    request.url = std::move(requestUrl);
    // The text encoded is "v1:" and the Unix time in whole seconds, for example "v1:1000", which
    // fits the user:password form of the Basic scheme.
    request.headers = {{"Authorization", "Basic " + Base64Encode("v1:" + std::to_string(now))}};
    waitForRequest = true;
    // Shared with the HTTP callback, so a late response still has somewhere to be written if this
    // task is gone by then.
    auto answer = std::make_shared<std::optional<HttpResponse>>();
    HttpClient& http = client ? *client : HttpClient::Shared();
    http.Send(std::move(request), [answer](const HttpResponse& r) { *answer = r; });
    while (!answer->has_value()) co_await NextFrame{};

    const HttpResponse& response = **answer;
    bool result = false;
    if (!response.ok()) {
        Log::Error(response.errorText);
    } else {
        std::vector<std::string> listed = ReadVideoList(response.body);
        // New addresses are added to those of earlier loads, not put in their place.
        videoURLs.insert(videoURLs.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
        for (const std::string& u : videoURLs) DebugLine("CrosspromoController: video " + u);
        // True means the request succeeded, even if no usable address was in it; PlayVideo then
        // logs that there is nothing to play.
        result = true;
    }
    // The list is filled by now, so the callback may call PlayVideo directly. The flag drops only
    // afterwards, so a LoadVideo made inside the callback is ignored.
    if (onComplete) onComplete(result);
    waitForRequest = false;
}

// On either early return below, complete is not called.
void CrosspromoController::PlayVideo(std::function<void()> complete) {
    VideoPlayer* player = videoPlayer.Get();
    if (!player) {
        Log::Error("videoPlayer == null");
        return;
    }
    if (videoURLs.empty()) {
        Log::Error("Nothing to play");
        return;
    }
    // Both bounds are inclusive, hence the minus one; the empty check above keeps it from wrapping
    // round.
    std::uniform_int_distribution<size_t> pick(0, videoURLs.size() - 1);
    player->url = videoURLs[pick(random_)];
    player->Play();
    // The earlier play's watcher quits without calling its complete; otherwise it would see the
    // new film playing and report that film's end as its own.
    if (videoPlayingCoroutine) videoPlayingCoroutine->stopped = true;
    videoPlayingCoroutine = std::make_shared<FinishCheck>();
    StartTask(CheckVideoFinish(std::move(complete), videoPlayingCoroutine));
}

FrameTask CrosspromoController::CheckVideoFinish(std::function<void()> complete, std::shared_ptr<FinishCheck> check) {
    // A paused player has finished; so has one that is gone or was stopped,
    // which would otherwise be waited on for ever.
    for (;;) {
        if (check->stopped) co_return;
        VideoPlayer* player = videoPlayer.Get();
        if (!player || !player->isPlaying()) break;
        co_await NextFrame{};
    }
    // Forgotten only if it is still the current check, so a newer play's record is left alone.
    if (videoPlayingCoroutine == check) videoPlayingCoroutine.reset();
    if (complete) complete();
}

std::string CrosspromoController::Base64Encode(std::string_view plainText) { return Base64(plainText); }

// Splits the body at commas without parsing it as JSON, and looks only at pieces that mention
// video_url. The last piece has no comma after it and is handled before the loop ends.
std::vector<std::string> CrosspromoController::ReadVideoList(std::string_view body) {
    std::vector<std::string> urls;
    size_t start = 0;
    for (;;) {
        const size_t comma = body.find(',', start);
        const std::string piece(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (piece.find("video_url") != std::string::npos) {
            std::string cut = CutHTTP(piece);
            if (IsPlayableUrl(cut)) {
                urls.push_back(std::move(cut));
            } else {
                Log::Error("CrosspromoController: skipped a video URL that is not a plain http or https URL: \"" +
                           cut + "\"");
            }
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return urls;
}

// Turns "video_url":"abc" into abc: the member name goes with its opening quote, leaving abc", and
// then the last character, whatever it is, is dropped as the closing quote.
std::string CrosspromoController::CutHTTP(std::string str) {
    for (size_t at = str.find(kVideoUrlMember); at != std::string::npos; at = str.find(kVideoUrlMember, at))
        str.erase(at, kVideoUrlMember.size());
    if (!str.empty()) str.pop_back();
    return str;
}

bool CrosspromoController::IsPlayableUrl(std::string_view u) {
    auto lower = [&](size_t n) {
        std::string s(u.substr(0, n));
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // The sizes demand at least one character after the scheme, which may be in either case.
    const bool web = (u.size() > 7 && lower(7) == "http://") || (u.size() > 8 && lower(8) == "https://");
    if (!web) return false;
    return std::all_of(u.begin(), u.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Only printable ASCII without the space passes, 0x21 to 0x7e, less the listed
        // punctuation; a quote or brace left over from the cutting therefore rejects the piece.
        return b > 0x20 && b < 0x7f && c != '"' && c != '\'' && c != '<' && c != '>' && c != '\\' && c != '{' &&
               c != '}' && c != '|' && c != '^' && c != '`';
    });
}

// ---- the static entry point ---------------------------------------------------------

void SdkCrosspromo::Init(std::function<void(bool)> complete) {
    CrosspromoController* c = CrosspromoController::instance.Get();
    if (!c) {
        Log::Error("CrosspromoController.instance == null");
        return;
    }
    c->LoadVideo(std::move(complete));
}

void SdkCrosspromo::ShowVideo(std::function<void()> complete) {
    CrosspromoController* c = CrosspromoController::instance.Get();
    if (!c) {
        Log::Error("CrosspromoController.instance == null");
        return;
    }
    c->PlayVideo(std::move(complete));
}

// ---- the view ------------------------------------------------------------------

void CrosspromoScreen::OnCreate() {
    if (!player) player = object().GetComponent<VideoPlayer>();
    if (Button* b = close.Get())
        b->onClick.AddListener(this, [this] {
            // Pausing is enough to close: CheckVideoFinish takes it as the end and calls complete,
            // and OnFrame hides the screen.
            if (VideoPlayer* p = player.Get()) p->Pause();
        });
    if (SceneObject* s = screen.Get()) s->SetActive(false);
}

void CrosspromoScreen::SetShown(bool shown) {
    // Acts only on a change, so the time scale isn't overwritten every frame while no film is on.
    if (shown == shown_) return;
    shown_ = shown;
    if (SceneObject* s = screen.Get()) s->SetActive(shown);
    // The game waits under the film, as under an advert.
    Time::SetTimeScale(shown ? 0.0f : VuvavevAzi::timeScale);
}

void CrosspromoScreen::OnFrame() {
    VideoPlayer* p = player.Get();
    SetShown(p && p->isPlaying());
    // Past this point p is not null, since shown_ was just set from it.
    if (!shown_) return;
    if (SceneObject* l = loading.Get()) l->SetActive(!p->isPrepared());
    RawImage* image = picture.Get();
    if (!image) return;
    image->object().SetActive(p->isPrepared());
    const std::shared_ptr<UiTexture>& texture = p->texture();
    if (image->uiTexture != texture) image->uiTexture = texture;
    // Fitted inside the screen, its shape kept.
    if (texture->width > 0 && texture->height > 0) {
        if (SceneObject* s = screen.Get()) {
            const glm::vec2 box = RectOf(*s).rect().size;
            // The smaller ratio wins: a 1920 x 1080 film in a 1080 x 1920 box gives min(0.5625,
            // 1.78), so it is drawn 1080 x 607.5.
            const float scale = std::min(box.x / static_cast<float>(texture->width), box.y / static_cast<float>(texture->height));
            RectOf(image->object()).SetSize({texture->width * scale, texture->height * scale});
        }
    }
}

void CrosspromoScreen::OnDestroyed() {
    // No further OnFrame will come to end the pause, so a screen destroyed during a film gives the
    // time scale back here.
    if (shown_) Time::SetTimeScale(VuvavevAzi::timeScale);
}

// ---- the test component ---------------------------------------------------------

void TestCrosspromoScript::OnFirstFrame() {
    // The film is asked for inside the load callback because the list is empty until then.
    SdkCrosspromo::Init([](bool ok) {
        if (ok)
            SdkCrosspromo::ShowVideo([] { Log::Error("Finish"); });
    });
}

}  // namespace rf
