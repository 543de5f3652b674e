// OptionsPanel: the fold-out panel that holds the sound, music and vibration
// switches. It opens by widening its background to the width of its
// elements and fading its images in, and closes the reverse way, back to
// the width of the background's parent. A switch while it moves starts the
// other way from the width it has reached. It runs on scaled time, so it
// stands still while the game is paused.
#pragma once

#include <vector>

#include "platform/core/curve.h"
#include "platform/core/object.h"

namespace rf {

class CanvasGroup;
class Image;
class TransparencyPanel;
class UiRect;

class OptionsPanel : public SceneComponent {
public:
    Weak<CanvasGroup> canvasGroup;    // takes input only while the panel is open
    Weak<UiRect> background;          // its width is animated
    Weak<UiRect> elementsContainer;   // holds the switches; its width is the open width
    float openTime = 1;               // seconds
    float closeTime = 1;              // seconds
    bool isOpened = false;
    AnimationCurve changeSizeCurve = AnimationCurve::Linear(0, 0, 1, 1);   // width over normalised time
    AnimationCurve changeAlphaCurve = AnimationCurve::Linear(0, 0, 1, 1);  // opacity over normalised time
    std::vector<Weak<Image>> changeAlphaList;  // the images that fade
    // Panels faded with the images, for what the list cannot hold (the
    // switches' captions): each one's transparency follows the images.
    std::vector<Weak<TransparencyPanel>> changeAlphaPanels;
    // The running open or close animation (running while true).
    bool openCloseCoroutine = false;

    void Switch();
    void Open();
    void Close();
    void StartChangeSize(float newSizeWidth, float timeToChange, bool alphaAppear);
    void SetAlpha(float a);
    void SetAlphaZero() { SetAlpha(0); }
    void SetAlphaOne() { SetAlpha(1); }

    void OnFirstFrame() override;

private:
    FrameTask OpenCloseCoroutine(float newSizeWidth, float timeToChange, bool alphaAppear);
    void ApplyInput();
};

}  // namespace rf
