// The few UI pieces level play talks to: canvases, buttons and texts. The
// full toolkit (layout, images, scroll views, ray casts) grows here.
#pragma once

#include <string>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class Camera;

class Canvas : public SceneComponent {
public:
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Weak<Camera> worldCamera;
    float planeDistance = 100;  // world units in front of the camera
};

class Button : public SceneComponent {
public:
    EventList<> onClick;
    bool interactable = true;
    // What a tap on the control does.
    void Click() {
        if (interactable && isActiveAndEnabled()) onClick.Invoke();
    }
};

class Text : public SceneComponent {
public:
    std::string text;
};

}  // namespace rf
