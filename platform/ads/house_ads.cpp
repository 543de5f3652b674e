/*
 * Acts as an ad network inside the game: loads succeed or fail by a seeded draw after set waits,
 * and the adverts are built from ordinary UI objects. The interstitial and the rewarded video have
 * a slot each, which goes from empty through loading and ready to showing, and back to empty on a
 * close, an expiry or a failed load. Work for later goes into one queue, `pending_`, and OnFrame
 * runs what is due before UpdateViews refreshes the ad on screen. Taps on an advert are reported
 * straight from its button; the other notifications come out of the queue. A load must have
 * finished before its ad or dialog can be shown, and both full-screen ads time themselves from
 * `shownAt_`.
 */
#include "platform/ads/house_ads.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/ads/ad_creatives.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"

namespace rf {
namespace {

using glm::vec2;
using glm::vec4;

// The consent dialog adds 10 to the full-screen order, so the layers run banner 900, full-screen
// ad 950, dialog 960.
constexpr int kBannerOrder = 900;  // canvases above the game's own (which use 0-100)
constexpr int kFullScreenOrder = 950;
const vec4 kWhite{1, 1, 1, 1};
constexpr const char* kConsentKey = "AdConsentAnswered";         // 1 once the player answered the dialog
constexpr const char* kPersonalisedKey = "AdConsentPersonalised";  // 1: agreed to ads that use the data

float Unit01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// `anchor` and `pivot` are fractions of the parent and of the new object, and `pos` is the offset
// between those two points. Anchor and pivot {1, 1} with {-10, -10} puts the object's top-right
// corner 10 units in from the parent's.
SceneObject* Rect(Transform* parent, const char* name, vec2 anchor, vec2 pivot, vec2 pos, vec2 size) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Place(anchor, pivot, pos, size);
    return o;
}

// Without a sprite this is a plain coloured rectangle. The image's raycastTarget is left as
// created, so callers whose fill is only decoration turn it off themselves, while backdrops and
// buttons keep it to receive presses.
Image* Fill(SceneObject* o, vec4 color, const char* sprite = nullptr) {
    auto* img = o->AddComponent<Image>();
    if (sprite) {
        img->sprite = Sprites::Get(sprite);
        img->type = Image::Type::Sliced;
    }
    img->color = color;
    return img;
}

// The text may shrink to half of `size`, but not below 6: 30 can go down to 15, while the banner's
// marker at 9 stops at 6. It takes no presses, which leaves them to the graphic behind it.
Text* Label(Transform* parent, const char* name, const std::string& text, int size, vec4 color,
            Text::FontStyle style = Text::FontStyle::Bold, TextAnchor align = TextAnchor::MiddleCenter) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Stretch(2, 0, 2, 0);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->bestFit = true;
    t->maxSize = size;
    t->minSize = std::max(6, size / 2);
    t->alignment = align;
    t->fontStyle = style;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

// The picture takes no presses either, so one that lies on a backdrop leaves them to the backdrop.
void Picture(SceneObject* o, std::shared_ptr<const UiTexture> texture) {
    auto* raw = o->AddComponent<RawImage>();
    raw->uiTexture = std::move(texture);
    raw->raycastTarget = false;
}

// The yellow "Ad" marker every advert carries in a corner.
void AdMarker(Transform* parent, vec2 anchor, vec2 pivot, vec2 pos, vec2 size, int fontSize) {
    SceneObject* badge = Rect(parent, "AdMarker", anchor, pivot, pos, size);
    Fill(badge, {1, 0.8f, 0.15f, 1}, "panel")->raycastTarget = false;
    Label(&badge->transform(), "Text", "Ad", fontSize, {0.12f, 0.1f, 0.05f, 1});
}

// Anchored to the middle of the parent's bottom edge with a centred pivot, so `pos.y` is the
// height of the button's centre above that edge.
Button* ActionButton(Transform* parent, const char* text, vec2 pos, vec2 size, vec4 color, int fontSize) {
    SceneObject* o = Rect(parent, "Action", {0.5f, 0}, {0.5f, 0.5f}, pos, size);
    Fill(o, color, "panel");
    auto* button = o->AddComponent<Button>();
    Label(&o->transform(), "Text", text, fontSize, kWhite);
    return button;
}

// The round close control in the top-right corner; its label is "X" or a countdown.
Button* CloseButton(Transform* parent, Weak<Text>* label) {
    // `label` may be null. The interstitial passes one because its countdown is written on this
    // button; the rewarded video counts down in a separate pill and leaves the "X" alone.
    SceneObject* o = Rect(parent, "Close", {1, 1}, {1, 1}, {-10, -10}, {34, 34});
    Fill(o, {0, 0, 0, 0.6f}, "circle")->type = Image::Type::Simple;
    auto* button = o->AddComponent<Button>();
    Text* t = Label(&o->transform(), "Text", "X", 18, kWhite);
    if (label) *label = t;
    return button;
}

}  // namespace

// ---- settings ------------------------------------------------------------------------

void AdNetworkSettings::Read(JsonReader& r, AdNetworkSettings& out) {
    // Waits within the shared bounds of a duration; an advert keeps up to a day.
    constexpr Limits kExpiry{.min = 0, .max = 86400};
    r.Optional("sdkInitSeconds", out.sdkInitSeconds, limits::kSeconds);
    r.Optional("interstitialLoadSeconds", out.interstitialLoadSeconds, limits::kSeconds);
    r.Optional("rewardedLoadSeconds", out.rewardedLoadSeconds, limits::kSeconds);
    r.Optional("bannerLoadSeconds", out.bannerLoadSeconds, limits::kSeconds);
    r.Optional("interstitialFillRate", out.interstitialFillRate, limits::kFraction);
    r.Optional("rewardedFillRate", out.rewardedFillRate, limits::kFraction);
    r.Optional("bannerFillRate", out.bannerFillRate, limits::kFraction);
    r.Optional("interstitialCloseDelaySeconds", out.interstitialCloseDelaySeconds, limits::kSeconds);
    r.Optional("rewardedVideoSeconds", out.rewardedVideoSeconds, limits::kSeconds);
    r.Optional("adExpirySeconds", out.adExpirySeconds, kExpiry);
    r.Optional("consentLoadSeconds", out.consentLoadSeconds, limits::kSeconds);
    r.Optional("consentRegulation", out.consentRegulation);
    r.Optional("consentNeeded", out.consentNeeded);
    r.Optional("fillSeed", out.fillSeed);
    // IsGdprApplicable compares against the same words and treats whatever is left as unknown, so
    // a new value has to be added in both places. The check also covers the value `out` held
    // beforehand, if the key is absent.
    if (out.consentRegulation != "applies" && out.consentRegulation != "does_not_apply" &&
        out.consentRegulation != "unknown")
        r.Fail("consentRegulation", "\"" + out.consentRegulation +
                                        "\" is not one of \"applies\", \"does_not_apply\", \"unknown\"");
    r.Finish();
}

// A missing file is not an error and gives the default settings; null means the file is there but
// could not be read as settings. The `error_code` form of `exists` does not throw and returns
// false when the lookup itself fails, which leads to the defaults too.
std::shared_ptr<AdNetworkSettings> AdNetworkSettings::Load(std::string* error) {
    auto settings = std::make_shared<AdNetworkSettings>();
    std::error_code ec;
    if (!std::filesystem::exists(DataAssetPath(kAssetName), ec)) return settings;
    if (!LoadDataAsset(kAssetName, [&](JsonReader& r) { Read(r, *settings); }, error)) return nullptr;
    return settings;
}

// ---- the service -----------------------------------------------------------------------

HouseAds* HouseAds::Create(const AdNetworkSettings* settings) {
    // Declared outside the `if` because `settings` may point into it until the copy below is made.
    std::shared_ptr<AdNetworkSettings> loaded;
    if (!settings) {
        loaded = AdNetworkSettings::Load();
        if (!loaded) {
            // A bad file costs only its own values: the service still starts, so callers get a
            // working object either way.
            Log::Error("AdNetwork: bad \"AdNetworkSettings\", running with the default settings");
            loaded = std::make_shared<AdNetworkSettings>();
        }
        settings = loaded.get();
    }
    Engine::Current().BeginBuild();
    SceneObject* o = CreateObject("AdNetwork");
    auto* ads = o->AddComponent<HouseAds>();
    // Has to come before EndBuild: OnCreate reads the fill seed from this copy. The caller's
    // object is not needed afterwards.
    ads->settings = *settings;
    Engine::Current().EndBuild();
    o->MakePersistent();
    return ads;
}

void HouseAds::OnCreate() {
    // The base class makes this object the one that `AdMediation::Current()` returns.
    AdMediation::OnCreate();
    // The same seed, settings and order of requests give the same run of fills and failures.
    fill_.seed(static_cast<uint32_t>(settings.fillSeed));
    consentAnswered_ = KeyValueStore::GetInt(kConsentKey, 0) == 1;
}

// Queues `run` for the first OnFrame at or after the delay; negative delays count as 0. Even a
// delay of 0 does not run it here, so a caller is not notified from inside its own call. The
// growing order number settles ties between equal due times.
void HouseAds::Post(double delaySeconds, std::function<void()> run) {
    pending_.push_back({Time::realtimeSinceStartup() + std::max(0.0, delaySeconds), nextOrder_++, std::move(run)});
}

// Rates of 1 and 0 are settled without a draw. Between them one number from 0 up to but not
// including 1 is drawn, and at a rate of 0.3 a draw of 0.29 fills while 0.31 does not. All ad
// formats draw from the same generator, so an extra draw for one shifts the later results of the
// others.
bool HouseAds::Filled(float rate) {
    if (rate >= 1) return true;
    if (rate <= 0) return false;
    return std::uniform_real_distribution<float>(0, 1)(fill_) < rate;
}

void HouseAds::OnFrame() {
    // Everything due by now, earliest first (in posting order among equals);
    // what they post waits for a later frame. No allocation on a quiet frame.
    const double now = Time::realtimeSinceStartup();
    // Without this mark, a callback that posts with delay 0 could keep the loop going for good. If
    // the next number is 7 here, entries up to 6 may run now, and one posted during the loop gets
    // 7 or more and waits.
    const uint64_t postedBefore = nextOrder_;
    for (;;) {
        auto next = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->due > now || it->order >= postedBefore) continue;
            if (next == pending_.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
                next = it;
        }
        if (next == pending_.end()) break;
        // Taken out and erased before it runs, because `run` may call Post, and growing `pending_`
        // could leave `next` pointing at nothing valid.
        std::function<void()> run = std::move(next->run);
        pending_.erase(next);
        run();
    }
    // Comes after the callbacks, so an ad that one of them has just shown gets its countdown in
    // this same frame.
    UpdateViews();
}

void HouseAds::InitializeSdk() {
    // Further calls do nothing, whether the first is still waiting or already done, so
    // SdkInitialized goes out once.
    if (initialized_ || initRequested_) return;
    initRequested_ = true;
    Post(settings.sdkInitSeconds, [this] {
        // Set before the notification, so that subscribers already find the service initialised.
        initialized_ = true;
        SdkInitialized.Invoke();
    });
}

// One unit per format is served: the first of the list. Requests for the others are answered with
// "unknown ad unit". An empty list keeps the unit set before, and the slot's state is not touched.
void HouseAds::LoadInterstitialPlugins(const std::vector<std::string>& units) {
    if (!units.empty()) interstitial_.unit = units.front();
}
void HouseAds::LoadRewardedVideoPlugins(const std::vector<std::string>& units) {
    if (!units.empty()) rewarded_.unit = units.front();
}
void HouseAds::LoadBannerPlugins(const std::vector<std::string>& units) {
    if (!units.empty()) banner_.unit = units.front();
}

// Starts a load for either full-screen format. A request while the slot is loading or showing is
// dropped without a notification, since the load or show under way will report for itself. A
// request while an ad is ready gives that ad up and loads anew.
void HouseAds::Load(Slot& slot, float seconds, float fillRate, bool isInterstitial) {
    if (slot.state == AdState::Loading || slot.state == AdState::Showing) return;
    slot.state = AdState::Loading;
    // Marks this load, so that timers left from an earlier one can tell they are out of date. An
    // ad readied as generation 1 and requested again becomes 2, and the expiry timer of 1 then
    // finds a mismatch and does nothing.
    const uint64_t generation = ++slot.generation;
    // Drawn at the request, not when the wait ends, so results follow the order of requests even
    // where load times differ.
    const bool filled = Filled(fillRate);
    // `slot` is held by reference; this is sound because callers pass members of this object,
    // which also owns the queue.
    Post(seconds, [this, &slot, generation, filled, isInterstitial] {
        if (slot.generation != generation || slot.state != AdState::Loading) return;
        if (!filled) {
            // Must be set before the notification: a subscriber that asks again at once would be
            // turned away if the slot still counted as loading.
            slot.state = AdState::Empty;
            if (isInterstitial) InterstitialFailed.Invoke(slot.unit, "no fill");
            else RewardedVideoFailed.Invoke(slot.unit, "no fill");
            return;
        }
        // Set before the notification as well, so a subscriber may show the ad straight from it.
        slot.state = AdState::Ready;
        ScheduleExpiry(slot, isInterstitial);
        if (isInterstitial) InterstitialLoaded.Invoke(slot.unit);
        else RewardedVideoLoaded.Invoke(slot.unit);
    });
}

// The time runs from the moment the ad became ready, not from the request. When the timer fires,
// it acts only if the same ad is still waiting to be shown.
void HouseAds::ScheduleExpiry(Slot& slot, bool isInterstitial) {
    const uint64_t generation = slot.generation;
    Post(settings.adExpirySeconds, [this, &slot, generation, isInterstitial] {
        if (slot.generation != generation || slot.state != AdState::Ready) return;
        slot.state = AdState::Empty;
        if (isInterstitial) InterstitialExpired.Invoke(slot.unit);
        else RewardedVideoExpired.Invoke(slot.unit);
    });
}

void HouseAds::RequestInterstitialAd(const std::string& unit, const std::string&, const std::string&) {
    if (unit != interstitial_.unit) {
        // `unit` is captured by value, since the caller's string may be gone by the time this
        // runs.
        Post(0, [this, unit] { InterstitialFailed.Invoke(unit, "unknown ad unit"); });
        return;
    }
    Load(interstitial_, settings.interstitialLoadSeconds, settings.interstitialFillRate, true);
}

void HouseAds::RequestRewardedVideo(const std::string& unit) {
    if (unit != rewarded_.unit) {
        Post(0, [this, unit] { RewardedVideoFailed.Invoke(unit, "unknown ad unit"); });
        return;
    }
    Load(rewarded_, settings.rewardedLoadSeconds, settings.rewardedFillRate, false);
}

bool HouseAds::IsInterstitialReady(const std::string& unit) const {
    return unit == interstitial_.unit && interstitial_.state == AdState::Ready;
}
bool HouseAds::IsRewardedVideoReady(const std::string& unit) const {
    return unit == rewarded_.unit && rewarded_.state == AdState::Ready;
}

// Needs a ready ad; otherwise the failure goes through the queue and the slot stays as it is. On
// success the view is up when this returns, while the "shown" notification follows from OnFrame.
void HouseAds::ShowInterstitialAd(const std::string& unit) {
    if (!IsInterstitialReady(unit)) {
        Post(0, [this, unit] { InterstitialFailed.Invoke(unit, "no interstitial is ready"); });
        return;
    }
    interstitial_.state = AdState::Showing;
    ++interstitial_.generation;  // the pending expiry no longer applies
    shownAt_ = Time::realtimeSinceStartup();
    BuildInterstitial();
    Post(0, [this, unit] { InterstitialShown.Invoke(unit); });
}

void HouseAds::ShowRewardedVideo(const std::string& unit) {
    if (!IsRewardedVideoReady(unit)) {
        Post(0, [this, unit] { RewardedVideoFailedToPlay.Invoke(unit, "no rewarded video is ready"); });
        return;
    }
    // State, start time and `videoEnded_` must all be set before BuildRewarded, which ends by
    // calling UpdateViews, and that reads all three. A leftover `videoEnded_` would announce the
    // reward at once.
    rewarded_.state = AdState::Showing;
    ++rewarded_.generation;
    shownAt_ = Time::realtimeSinceStartup();
    videoEnded_ = false;
    BuildRewarded();
    Post(0, [this, unit] { RewardedVideoShown.Invoke(unit); });
}

void HouseAds::CloseInterstitial() {
    // Makes a second press harmless: the first close has already emptied the slot, so only one
    // dismissal is reported.
    if (interstitial_.state != AdState::Showing) return;
    // Enforces the delay here too, for calls that arrive before UpdateViews has disabled the
    // button. Such a call is ignored and the ad stays up.
    if (Time::realtimeSinceStartup() - shownAt_ < settings.interstitialCloseDelaySeconds) return;
    interstitial_.state = AdState::Empty;
    if (SceneObject* view = interstitialView_.Get()) Destroy(view);
    interstitialView_.Reset();
    // UpdateViews uses this label to tell whether an interstitial needs its countdown refreshed,
    // so it is dropped along with the view.
    closeLabel_.Reset();
    // Copied now, because loading the plug-ins again could change the slot's unit before the
    // notification goes out.
    const std::string unit = interstitial_.unit;
    Post(0, [this, unit] { InterstitialDismissed.Invoke(unit); });
}

// There is no delay here: the video may be closed at any time. Closing before UpdateViews has seen
// it reach the end reports `false`, and whoever grants the reward must go by that flag.
void HouseAds::CloseRewarded() {
    if (rewarded_.state != AdState::Showing) return;
    const bool watched = videoEnded_;
    rewarded_.state = AdState::Empty;
    if (SceneObject* view = rewardedView_.Get()) Destroy(view);
    rewardedView_.Reset();
    countdownLabel_.Reset();
    progressFill_.Reset();
    kart_.Reset();
    const std::string unit = rewarded_.unit;
    Post(0, [this, unit, watched] { RewardedVideoClosed.Invoke(unit, watched); });
}

void HouseAds::CreateBanner(const std::string& unit, BannerPosition, int width, int height) {
    // The count goes up even when the draw gives no fill, so a banner that fails is not tried
    // again. Neither a refusal here nor a failed fill sends a notification.
    if (unit != banner_.unit || bannersCreated_ > 0) return;  // one banner per run
    ++bannersCreated_;
    const bool filled = Filled(settings.bannerFillRate);
    Post(settings.bannerLoadSeconds, [this, filled, width, height] {
        if (filled && !bannerView_) BuildBanner(glm::vec2(width, height));
    });
}

bool HouseAds::bannerShown() const { return static_cast<bool>(bannerView_); }

// Unanswered and declined both read as 0, so without a clear yes the answer is no.
bool HouseAds::HasUserConsent() const { return KeyValueStore::GetInt(kPersonalisedKey, 0) == 1; }

AdMediation::ConsentRegulation HouseAds::IsGdprApplicable() const {
    if (settings.consentRegulation == "applies") return ConsentRegulation::Applies;
    if (settings.consentRegulation == "does_not_apply") return ConsentRegulation::DoesNotApply;
    return ConsentRegulation::Unknown;
}

void HouseAds::LoadConsentDialog() {
    Post(settings.consentLoadSeconds, [this] {
        consentLoaded_ = true;
        ConsentDialogLoaded.Invoke();
    });
}

void HouseAds::ShowConsentDialog() {
    // Requires a finished load and no dialog on screen. AnswerConsent clears `consentLoaded_`, so
    // showing the dialog a second time takes another LoadConsentDialog first.
    if (!consentLoaded_ || consentView_) {
        Post(0, [this] { ConsentDialogFailed.Invoke(consentLoaded_ ? "the dialog is already up" : "not loaded"); });
        return;
    }
    BuildConsent();
    Post(0, [this] { ConsentDialogShown.Invoke(); });
}

// Stores two separate facts: that the player answered, which OnCreate reads back on the next
// start, and what the answer was, which HasUserConsent reads on every call. Declining therefore
// still counts as answered.
void HouseAds::AnswerConsent(bool personalised) {
    if (SceneObject* view = consentView_.Get()) Destroy(view);
    consentView_.Reset();
    consentAnswered_ = true;
    consentLoaded_ = false;
    KeyValueStore::SetInt(kConsentKey, 1);
    KeyValueStore::SetInt(kPersonalisedKey, personalised ? 1 : 0);
    Post(0, [this] { ConsentDialogDismissed.Invoke(); });
}

// ---- what the player sees --------------------------------------------------------------

SceneObject* HouseAds::AdCanvas(const char* name, int sortingOrder) {
    // Parented to the service's own object, so the ads belong to it and not to the game's
    // canvases.
    SceneObject* o = CreateObject(name, &transform());
    auto* canvas = o->AddComponent<Canvas>();
    canvas->sortingOrder = sortingOrder;
    auto* scaler = o->AddComponent<CanvasScaler>();
    // The sizes in the Build methods are in these units: the 360-wide pictures span the full
    // reference width.
    scaler->referenceResolution = {360, 640};
    scaler->matchWidthOrHeight = 0;
    EventSystem::Ensure();
    return o;
}

void HouseAds::BuildInterstitial() {
    Engine::Current().BeginBuild();
    SceneObject* root = AdCanvas("InterstitialAd", kFullScreenOrder);
    Transform* t = &root->transform();
    SceneObject* backdrop = CreateObject("Backdrop", t);
    RectOf(backdrop).Stretch();
    Fill(backdrop, {0.07f, 0.09f, 0.17f, 1});  // catches every press: nothing reaches the game
    SceneObject* picture = Rect(t, "Picture", {0.5f, 1}, {0.5f, 1}, {0, 0}, {360, 360});
    Picture(picture, AdCreatives::TowerPicture());
    AdMarker(t, {0, 1}, {0, 1}, {10, -10}, {34, 20}, 13);
    Weak<Text> closeLabel;
    interstitialClose_ = CloseButton(t, &closeLabel);
    closeLabel_ = closeLabel;
    interstitialClose_.Get()->onClick.AddListener(this, [this] { CloseInterstitial(); });

    // The picture above is 360 tall, so -372 leaves a gap of 12 below it.
    SceneObject* info = Rect(t, "Info", {0.5f, 1}, {0.5f, 1}, {0, -372}, {330, 110});
    Transform* it = &info->transform();
    SceneObject* title = Rect(it, "Title", {0.5f, 1}, {0.5f, 1}, {0, 0}, {330, 40});
    Label(&title->transform(), "Text", "Tiny Tower Stack", 30, kWhite);
    SceneObject* tag = Rect(it, "Tagline", {0.5f, 1}, {0.5f, 1}, {0, -42}, {330, 26});
    Label(&tag->transform(), "Text", "Stack it sky high. Don't let it wobble!", 16, {0.8f, 0.85f, 1, 1},
          Text::FontStyle::Normal);
    SceneObject* stars = Rect(it, "Rating", {0.5f, 1}, {0.5f, 1}, {0, -72}, {330, 26});
    Label(&stars->transform(), "Text", "\u2605\u2605\u2605\u2605\u2605  4.8  \u00b7  Free", 17,
          {1, 0.82f, 0.25f, 1});

    // Pressing it only reports the click; the ad stays up until it is closed.
    interstitialAction_ = ActionButton(t, "PLAY FREE", {0, 92}, {250, 58}, {0.2f, 0.75f, 0.35f, 1}, 26);
    interstitialAction_.Get()->onClick.AddListener(
        this, [this] { InterstitialClicked.Invoke(interstitial_.unit); });
    SceneObject* note = Rect(t, "Sponsored", {0.5f, 0}, {0.5f, 0.5f}, {0, 38}, {300, 20});
    Label(&note->transform(), "Text", "Sponsored \u00b7 Tiny Tower Stack", 12, {0.6f, 0.65f, 0.75f, 1},
          Text::FontStyle::Normal);
    interstitialView_ = root;
    Engine::Current().EndBuild();
}

void HouseAds::BuildRewarded() {
    Engine::Current().BeginBuild();
    SceneObject* root = AdCanvas("RewardedAd", kFullScreenOrder);
    Transform* t = &root->transform();
    SceneObject* backdrop = CreateObject("Backdrop", t);
    RectOf(backdrop).Stretch();
    Fill(backdrop, {0.02f, 0.02f, 0.05f, 1});
    SceneObject* video = Rect(t, "Video", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 60}, {360, 360});
    Picture(video, AdCreatives::MoonPicture());
    // Starts at the same x of 40 from which UpdateViews moves it.
    SceneObject* kart = Rect(&video->transform(), "Kart", {0, 0}, {0.5f, 0}, {40, 112}, {72, 48});
    Picture(kart, AdCreatives::Kart());
    kart_ = kart;
    // Its top edge sits on the picture's bottom edge, so the bar hangs just below the video and
    // covers none of it.
    SceneObject* bar = Rect(&video->transform(), "Progress", {0.5f, 0}, {0.5f, 1}, {0, 0}, {360, 6});
    Fill(bar, {1, 1, 1, 0.25f})->raycastTarget = false;
    SceneObject* fill = CreateObject("Fill", &bar->transform());
    RectOf(fill).Stretch();
    Image* fillImage = Fill(fill, {1, 0.8f, 0.15f, 1});
    fillImage->type = Image::Type::Filled;
    fillImage->fillMethod = Image::FillMethod::Horizontal;
    fillImage->SetFillAmount(0);
    fillImage->raycastTarget = false;
    progressFill_ = fillImage;

    AdMarker(t, {0, 1}, {0, 1}, {10, -10}, {34, 20}, 13);
    SceneObject* pill = Rect(t, "Countdown", {0.5f, 1}, {0.5f, 1}, {0, -10}, {190, 34});
    Fill(pill, {0, 0, 0, 0.6f}, "panel")->raycastTarget = false;
    countdownLabel_ = Label(&pill->transform(), "Text", "", 17, kWhite);
    rewardedClose_ = CloseButton(t, nullptr);
    rewardedClose_.Get()->onClick.AddListener(this, [this] { CloseRewarded(); });

    SceneObject* title = Rect(t, "Title", {0.5f, 0}, {0.5f, 0.5f}, {0, 178}, {330, 36});
    Label(&title->transform(), "Text", "Moon Kart Mayhem", 28, kWhite);
    SceneObject* tag = Rect(t, "Tagline", {0.5f, 0}, {0.5f, 0.5f}, {0, 146}, {330, 24});
    Label(&tag->transform(), "Text", "Drift across the craters with friends", 15, {0.85f, 0.8f, 1, 1},
          Text::FontStyle::Normal);
    rewardedAction_ = ActionButton(t, "INSTALL", {0, 84}, {230, 54}, {0.95f, 0.35f, 0.7f, 1}, 24);
    rewardedAction_.Get()->onClick.AddListener(this, [this] { RewardedVideoClicked.Invoke(rewarded_.unit); });
    rewardedView_ = root;
    Engine::Current().EndBuild();
    // Fills in the countdown, which was created empty, without waiting for the next OnFrame.
    UpdateViews();
}

// `size` comes from CreateBanner, while the contents have fixed sizes. The text ends at 52 + 190 =
// 242 and the button takes 62 + 8 at the right, so a banner narrower than 312 has its text boxes
// running under the button.
void HouseAds::BuildBanner(glm::vec2 size) {
    Engine::Current().BeginBuild();
    SceneObject* root = AdCanvas("BannerAd", kBannerOrder);
    SceneObject* panel = Rect(&root->transform(), "Banner", {0.5f, 0}, {0.5f, 0}, {0, 0}, size);
    Fill(panel, {1, 1, 1, 0.98f}, "panel_bordered");
    Transform* t = &panel->transform();
    SceneObject* icon = Rect(t, "Icon", {0, 0.5f}, {0, 0.5f}, {6, 0}, {40, 40});
    Picture(icon, AdCreatives::GemIcon());
    // The title's pivot puts it on the banner's middle line and the tagline's hangs it below,
    // which makes the two lines meet there.
    SceneObject* title = Rect(t, "Title", {0, 0.5f}, {0, 0}, {52, 0}, {190, 22});
    Label(&title->transform(), "Text", "Gem Garden", 16, {0.12f, 0.15f, 0.25f, 1}, Text::FontStyle::Bold,
          TextAnchor::MiddleLeft);
    SceneObject* tag = Rect(t, "Tagline", {0, 0.5f}, {0, 1}, {52, 0}, {190, 18});
    Label(&tag->transform(), "Text", "Match gems, grow a garden", 12, {0.4f, 0.42f, 0.5f, 1},
          Text::FontStyle::Normal, TextAnchor::MiddleLeft);
    AdMarker(t, {0, 1}, {0, 1}, {2, -2}, {18, 12}, 9);
    SceneObject* get = Rect(t, "Action", {1, 0.5f}, {1, 0.5f}, {-8, 0}, {62, 32});
    Fill(get, {0.2f, 0.55f, 1, 1}, "panel");
    bannerAction_ = get->AddComponent<Button>();
    Label(&get->transform(), "Text", "GET", 16, kWhite);
    // One tap sends both notifications, the click first and then the expansion.
    bannerAction_.Get()->onClick.AddListener(this, [this] {
        AdClicked.Invoke(banner_.unit);
        AdExpanded.Invoke(banner_.unit);
    });
    bannerView_ = root;
    Engine::Current().EndBuild();
}

void HouseAds::BuildConsent() {
    Engine::Current().BeginBuild();
    SceneObject* root = AdCanvas("ConsentDialog", kFullScreenOrder + 10);
    Transform* t = &root->transform();
    SceneObject* dim = CreateObject("Backdrop", t);
    RectOf(dim).Stretch();
    Fill(dim, {0, 0, 0, 0.65f});
    SceneObject* card = Rect(t, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {310, 250});
    Fill(card, {1, 1, 1, 1}, "panel_bordered");
    Transform* c = &card->transform();
    SceneObject* title = Rect(c, "Title", {0.5f, 1}, {0.5f, 1}, {0, -16}, {280, 34});
    Label(&title->transform(), "Text", "Your privacy", 24, {0.12f, 0.15f, 0.25f, 1});
    SceneObject* body = Rect(c, "Body", {0.5f, 1}, {0.5f, 1}, {0, -58}, {270, 80});
    Text* text = Label(&body->transform(), "Text",
                       "We and our ad partners use data from this device to show ads that fit you "
                       "and to measure how they do.",
                       15, {0.3f, 0.32f, 0.4f, 1}, Text::FontStyle::Normal, TextAnchor::UpperCenter);
    // Keeps the body text at 15; with the fit left on, it could shrink to as little as 7.
    text->bestFit = false;
    SceneObject* accept = Rect(c, "Accept", {0.5f, 0}, {0.5f, 0.5f}, {0, 72}, {250, 44});
    Fill(accept, {0.2f, 0.55f, 1, 1}, "panel");
    consentAccept_ = accept->AddComponent<Button>();
    Label(&accept->transform(), "Text", "Agree and continue", 18, kWhite);
    consentAccept_.Get()->onClick.AddListener(this, [this] { AnswerConsent(true); });
    SceneObject* decline = Rect(c, "Decline", {0.5f, 0}, {0.5f, 0.5f}, {0, 26}, {250, 32});
    consentDecline_ = decline->AddComponent<Button>();
    consentDecline_.Get()->onClick.AddListener(this, [this] { AnswerConsent(false); });
    // Almost invisible, so the choice looks like a text link, yet it gives the button a graphic to
    // press: the label itself takes no presses.
    Fill(decline, {1, 1, 1, 0.01f});
    Label(&decline->transform(), "Text", "Show me ads that don't use my data", 13, {0.2f, 0.45f, 0.9f, 1},
          Text::FontStyle::Normal);
    consentView_ = root;
    Engine::Current().EndBuild();
}

// Redraws whatever depends on time. It works from the elapsed time and does not add up frames, so
// a slow frame makes it jump but not drift.
void HouseAds::UpdateViews() {
    const double elapsed = Time::realtimeSinceStartup() - shownAt_;
    if (Text* close = closeLabel_.Get()) {
        const double left = settings.interstitialCloseDelaySeconds - elapsed;
        // Rounded up, so the number stays above 0 until the wait is over: with a delay of 5 and
        // 3.2 seconds gone, 1.8 are left and it reads "2".
        close->text = left > 0 ? std::to_string(static_cast<int>(std::ceil(left))) : "X";
        if (Button* b = interstitialClose_.Get()) b->interactable = left <= 0;
    }
    if (rewarded_.state == AdState::Showing) {
        // The lower bound keeps the division below valid when the video length is set to 0; such a
        // video ends almost at once.
        const float length = std::max(0.01f, settings.rewardedVideoSeconds);
        const float progress = Unit01(static_cast<float>(elapsed) / length);
        // Stays set until the next show, and CloseRewarded passes it on as `watchedToEnd`.
        if (progress >= 1) videoEnded_ = true;
        if (Image* fill = progressFill_.Get()) fill->SetFillAmount(progress);
        // x runs from 40 to 320. The kart is 72 wide and centred on x, so it covers 4 to 76 at the
        // start and 284 to 356 at the end, inside the 360-wide picture. The sine moves it up to 8
        // units above and below 112.
        if (SceneObject* kart = kart_.Get())
            RectOf(kart).SetAnchoredPosition({40 + progress * 280, 112 + 8 * std::sin((40 + progress * 280) / 40)});
        if (Text* count = countdownLabel_.Get()) {
            // For a 15-second video with 5.5 seconds gone, 9.5 remain and the pill says 10.
            const int left = static_cast<int>(std::ceil(length * (1 - progress)));
            count->text = videoEnded_ ? "Reward earned!" : "Reward in " + std::to_string(left);
            count->color = videoEnded_ ? vec4(0.45f, 1, 0.5f, 1) : kWhite;
        }
    }
}

// ---- accessors ---------------------------------------------------------------------------

Button* HouseAds::interstitialClose() const { return interstitialView_ ? interstitialClose_.Get() : nullptr; }
// Closing an ad resets the handle of its view but not that of its button. Checking the view first
// makes these accessors return null from the moment of closing, whenever the destroyed objects
// really go.
Button* HouseAds::interstitialAction() const { return interstitialView_ ? interstitialAction_.Get() : nullptr; }
Button* HouseAds::rewardedClose() const { return rewardedView_ ? rewardedClose_.Get() : nullptr; }
Button* HouseAds::rewardedAction() const { return rewardedView_ ? rewardedAction_.Get() : nullptr; }
Button* HouseAds::bannerAction() const { return bannerView_ ? bannerAction_.Get() : nullptr; }
Button* HouseAds::consentAccept() const { return consentView_ ? consentAccept_.Get() : nullptr; }
Button* HouseAds::consentDecline() const { return consentView_ ? consentDecline_.Get() : nullptr; }

// Gives the text as last drawn: a number while the player must wait, "X" once the ad can be
// closed, and an empty string with no interstitial up.
std::string HouseAds::interstitialCountdown() const {
    const Text* t = interstitialView_ ? closeLabel_.Get() : nullptr;
    return t ? t->text : std::string();
}
std::string HouseAds::rewardedCountdown() const {
    const Text* t = rewardedView_ ? countdownLabel_.Get() : nullptr;
    return t ? t->text : std::string();
}

}  // namespace rf
