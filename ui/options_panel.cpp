/*
 * Animates a panel between two widths while fading its contents. Switch calls Open or Close, which
 * choose the target width and pass it to StartChangeSize, and that replaces any running task with
 * a new OpenCloseCoroutine. isOpened changes when the movement is started, not when it ends, so
 * ApplyInput, which Switch calls afterwards, already sees the new state.
 */
#include "ui/options_panel.h"

#include "platform/core/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_rect.h"
#include "ui/transparency_panel.h"

namespace rf {

void OptionsPanel::OnFirstFrame() {
    SetAlphaZero();
    ApplyInput();
}

void OptionsPanel::ApplyInput() {
    if (CanvasGroup* g = canvasGroup.Get()) {
        g->interactable = isOpened;
        g->blocksRaycasts = isOpened;
    }
}

void OptionsPanel::Switch() {
    if (isOpened)
        Close();
    else
        Open();
    ApplyInput();
}

void OptionsPanel::Open() {
    if (isOpened) return;
    UiRect* elements = elementsContainer.Get();
    StartChangeSize(elements ? elements->size().x : 0, openTime, true);
    isOpened = true;
}

void OptionsPanel::Close() {
    if (!isOpened) return;
    UiRect* bg = background.Get();
    UiRect* parent = bg ? bg->parentRect() : nullptr;
    StartChangeSize(parent ? parent->size().x : 0, closeTime, false);
    isOpened = false;
}

void OptionsPanel::StartChangeSize(float newSizeWidth, float timeToChange, bool alphaAppear) {
    // This component runs no other task.
    if (openCloseCoroutine) StopAllTasks();
    // A stopped task never reaches its own last line, so the flag is cleared here for it.
    openCloseCoroutine = false;
    StartTask(OpenCloseCoroutine(newSizeWidth, timeToChange, alphaAppear));
}

FrameTask OptionsPanel::OpenCloseCoroutine(float newSizeWidth, float timeToChange, bool alphaAppear) {
    openCloseCoroutine = true;
    UiRect* bg = background.Get();
    // Starting from the current width lets a reversal continue without a jump. With no background,
    // start and target are equal.
    const float from = bg ? bg->size().x : newSizeWidth;
    float timer = 0;
    while (timer < timeToChange) {
        timer += Time::deltaTime();
        // The last step can pass 1: at 0.2 s frames and a time of 0.3 s, t is about 0.67, then
        // 1.33. The exact target width is therefore set after the loop.
        const float t = timer / timeToChange;
        if (UiRect* b = background.Get()) {
            const float k = changeSizeCurve.Evaluate(t);
            b->SetSizeWithCurrentAnchors(Axis::Horizontal, from + (newSizeWidth - from) * k);
        }
        const float a = changeAlphaCurve.Evaluate(t);
        // Closing mirrors the same curve: a value of 0.25 gives an opacity of 0.75.
        SetAlpha(alphaAppear ? a : 1 - a);
        co_await NextFrame{};
    }
    if (UiRect* b = background.Get()) b->SetSizeWithCurrentAnchors(Axis::Horizontal, newSizeWidth);
    openCloseCoroutine = false;
}

void OptionsPanel::SetAlpha(float a) {
    for (const Weak<Image>& w : changeAlphaList)
        if (Image* image = w.Get()) image->color.a = a;
    for (const Weak<TransparencyPanel>& w : changeAlphaPanels)
        if (TransparencyPanel* p = w.Get()) p->SetAlpha(a);
}

}  // namespace rf
