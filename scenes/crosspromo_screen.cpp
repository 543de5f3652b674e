/*
 * Builds the overlay that shows a cross-promotion film and the map button that starts one. The
 * overlay is a single object tree whose root carries the player, the view and the controller, with
 * the view and the controller sharing that one player. The button holds no pointer to the overlay:
 * its press goes through SdkCrosspromo, first Init and then ShowVideo.
 */
#include "scenes/crosspromo_screen.h"

#include "platform/core/engine.h"
#include "platform/ui/widgets.h"
#include "platform/video/video_player.h"
#include "scenes/hud_parts.h"
#include "sdk/crosspromo.h"
#include "sdk/vuvavev_azi.h"

namespace rf {

bool CrosspromoAvailable() {
    // The null test comes first, so absent settings give false, as an empty address does, instead
    // of being dereferenced.
    return VuvavevAzi::dudadurSettings && !VuvavevAzi::dudadurSettings->PublisherServiceUrl.empty();
}

CrosspromoController* BuildCrosspromo(Transform* parent) {
    Engine::Current().BeginBuild();
    SceneObject* root = CreateObject("Crosspromo", parent);
    root->AddComponent<Canvas>()->sortingOrder = 700;  // over the scene's canvases, under the adverts
    root->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    auto* player = root->AddComponent<VideoPlayer>();
    // Half the 1080 x 1920 picture below on each side, so the proportions match and a film at this
    // limit is shown at twice its size.
    player->maxWidth = 540;
    player->maxHeight = 960;

    SceneObject* screen = CreateObject("Screen", &root->transform());
    RectOf(screen).Stretch();
    screen->AddComponent<Image>()->color = {0.03f, 0.03f, 0.06f, 0.96f};  // takes every press while up

    SceneObject* pictureObj = CreateObject("Picture", &screen->transform());
    RectOf(pictureObj).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    auto* picture = pictureObj->AddComponent<RawImage>();
    // Neither the film nor the "Ad" marker takes presses, which leaves them to the cover.
    picture->raycastTarget = false;

    SceneObject* loadingObj = CreateObject("Loading", &screen->transform());
    RectOf(loadingObj).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 160});
    Text* loading = Label(&loadingObj->transform(), "Text", "Loading\u2026", 80, {1, 1, 1, 1});
    Outline(loading);

    SceneObject* ad = Panel(&screen->transform(), "Ad", {0, 1}, {110, -90}, {150, 90}, {1, 0.85f, 0.3f, 1});
    ad->GetComponent<Image>()->raycastTarget = false;
    Label(&ad->transform(), "Text", "Ad", 60, kInk);

    Button* close = MakeButton(&screen->transform(), "Close", "check", "CLOSE", {1, 1}, {-190, -90},
                               {0.85f, 0.25f, 0.2f, 1});
    RectOf(close->object()).SetSize({320, 130});
    // On a 320-wide button the icon's centre is 160 - 105 = 55 from the left edge, so it spans 20
    // to 90.
    if (Transform* icon = close->transform().Find("Icon"))
        RectOf(icon->object()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-105, 0}, {70, 70});
    if (Transform* label = close->transform().Find("Label")) RectOf(label->object()).Stretch(80, 10, 15, 10);

    // The view's and the controller's pointers are all set before EndBuild.
    auto* view = root->AddComponent<CrosspromoScreen>();
    view->player = player;
    view->screen = screen;
    view->picture = picture;
    view->loading = loadingObj;
    view->close = close;
    auto* controller = root->AddComponent<CrosspromoController>();
    controller->videoPlayer = player;
    Engine::Current().EndBuild();
    return controller;
}

Button* BuildMoreGamesButton(Transform* parent, float x, float y) {
    Button* more = MakeButton(parent, "MoreGamesButton", "play", "MORE GAMES", {1, 1}, {x, y}, {0.55f, 0.35f, 0.85f, 1});
    RectOf(more->object()).SetSize({360, 140});
    if (Transform* icon = more->transform().Find("Icon"))
        RectOf(icon->object()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-120, 0}, {80, 80});
    if (Transform* label = more->transform().Find("Label")) RectOf(label->object()).Stretch(90, 10, 20, 10);
    // Each press runs Init again, and the film is asked for only in its callback, once it reports
    // success; on failure the press shows nothing.
    more->onClick.AddListener(more, [] {
        SdkCrosspromo::Init([](bool ok) {
            if (ok) SdkCrosspromo::ShowVideo({});
        });
    });
    return more;
}

}  // namespace rf
