// The cross-promotion object: the video player, the CrosspromoController next
// to it and its full-screen view, in a canvas above the scene's own:
//   "Crosspromo"          VideoPlayer, CrosspromoController, CrosspromoScreen
//     "Screen"            a dark cover over the whole screen that takes every
//                         press, hidden until a film plays
//       "Picture"         the film, fitted inside the cover
//       "Loading"         "Loading…" until the film's first picture
//       "Ad"              the advert marker, top left
//       "Close"           the close control, top right: a closed film is a
//                         finished one
// The map places it, with its MORE GAMES control, when the publisher's web
// service is set (DudadurSettings' PublisherServiceUrl).
#pragma once

namespace rf {

class Button;
class CrosspromoController;
class Transform;

// Builds the object under `parent` (the scene's root when null).
CrosspromoController* BuildCrosspromo(Transform* parent = nullptr);

// The map's MORE GAMES control under `parent` (the map's canvas) at `pos`
// from its top-right corner: it fetches the list and plays a film of it.
Button* BuildMoreGamesButton(Transform* parent, float x, float y);

// Whether the settings name the publisher's web service.
bool CrosspromoAvailable();

}  // namespace rf
