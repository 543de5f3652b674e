#include "scenes/options_hud.h"

#include <string>

#include "game/game_controller.h"
#include "game/ghost_run.h"
#include "hud/collected_coins_panel.h"
#include "platform/core/engine.h"
#include "platform/ui/widgets.h"
#include "scenes/art/option_icons.h"
#include "scenes/art/sounds.h"
#include "scenes/hud_parts.h"
#include "ui/audio_manager.h"
#include "ui/extended_button.h"
#include "ui/get_free_space_in_panel.h"
#include "ui/grid_scalar.h"
#include "ui/options_panel.h"
#include "ui/sprite_rotation.h"
#include "ui/toggle_sprite_swap.h"
#include "ui/transparency_panel.h"

namespace rf {
namespace {

// Canvas units (the HUD canvas scales a 1080 x 1920 portrait reference).
constexpr float kSlot = 140;     // the gear's square, and the closed panel's width
constexpr float kOpenWidth = 900;
const glm::vec4 kGearColor{0.35f, 0.3f, 0.45f, 1};
const glm::vec4 kSwitchColor{0.3f, 0.6f, 0.95f, 1};

struct SwitchLook {
    ExtendedButton* button = nullptr;
    ToggleSpriteSwap* icon = nullptr;
    // The switch's on or off look.
    void Show(bool on) const {
        if (on)
            button->SetNormalColor();
        else
            button->SetTurnedOffColor();
        icon->Swap(on);
    }
};

SwitchLook MakeSwitch(Transform* grid, const char* name, const char* onIcon, const char* offIcon,
                      OptionsPanel& panel) {
    SceneObject* o = CreateObject(name, grid);
    RectOf(o);
    auto* bg = o->AddComponent<Image>();
    bg->sprite = Sprites::Get("panel");
    bg->type = Image::Type::Sliced;
    bg->color = kSwitchColor;
    auto* button = o->AddComponent<ExtendedButton>();
    button->colors.disabledColor = {0.55f, 0.55f, 0.6f, 0.75f};
    SceneObject* iconObj = CreateObject("Icon", &o->transform());
    RectOf(iconObj).Stretch(14, 14, 14, 14);
    auto* icon = iconObj->AddComponent<Image>();
    icon->sprite = OptionIcon(onIcon);
    icon->preserveAspect = true;
    icon->raycastTarget = false;
    auto* swap = iconObj->AddComponent<ToggleSpriteSwap>();
    swap->im = icon;
    swap->spOn = OptionIcon(onIcon);
    swap->spOff = OptionIcon(offIcon);
    swap->btn = button;
    button->OverrideGraphic();  // the icon, built after the button
    panel.changeAlphaList.emplace_back(bg);
    panel.changeAlphaList.emplace_back(icon);
    return {button, swap};
}

// Binds the switches to the audio manager that is current on the first
// frame (the scene's own manager replaces the one of the scene before only
// once the scene is built), and shows its switches' states.
class OptionsSwitches : public SceneComponent {
public:
    SwitchLook sound, music, vibration, ghost;

    void OnFirstFrame() override {
        ghost.Show(GhostRider::IsOn());
        AudioManager* audio = AudioManager::instance.Get();
        if (!audio) return;
        const SwitchLook s = sound, m = music, v = vibration;
        audio->onSoundOn.AddListener(this, [s] { s.Show(true); });
        audio->onSoundOff.AddListener(this, [s] { s.Show(false); });
        audio->onVibrationOn.AddListener(this, [v] { v.Show(true); });
        audio->onVibrationOff.AddListener(this, [v] { v.Show(false); });
        // Music is announced only when switched; its look at load is taken here.
        audio->switchSoundEvent.AddListener(this, [m, audio] { m.Show(audio->isMusicOn); });
        sound.Show(audio->isSoundsOn);
        music.Show(audio->isMusicOn);
        vibration.Show(audio->isVibrationOn);
    }
};

}  // namespace

void BuildOptionsPanel(Transform* root) {

    // The slot: the closed panel's size, under the level label.
    SceneObject* slot = CreateObject("Options", root);
    RectOf(slot).Place({0, 1}, {0, 0.5f}, {40, -270}, {kSlot, kSlot});
    auto* panel = slot->AddComponent<OptionsPanel>();
    panel->openTime = 0.35f;
    panel->closeTime = 0.3f;
    panel->changeSizeCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);

    // The background widens from the slot's width to the elements' width,
    // revealing the switches it clips.
    SceneObject* bgObj = CreateObject("Background", &slot->transform());
    UiRect& bgRect = RectOf(bgObj);
    bgRect.anchorMin = {0, 0};
    bgRect.anchorMax = {0, 1};
    bgRect.pivot = {0, 0.5f};
    bgRect.sizeDelta = {kSlot, 0};
    bgRect.SetAnchoredPosition({0, 0});
    auto* bg = bgObj->AddComponent<Image>();
    bg->sprite = Sprites::Get("panel_bordered");
    bg->type = Image::Type::Sliced;
    bg->color = kPanelColor;
    bgObj->AddComponent<RectMask>();
    panel->background = &bgRect;

    // The elements: room for the gear, the switches, and a caption taking what is left.
    SceneObject* elements = CreateObject("Elements", &bgObj->transform());
    UiRect& elementsRect = RectOf(elements);
    elementsRect.Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {kOpenWidth, kSlot});
    auto* row = elements->AddComponent<HorizontalLayoutGroup>();
    row->childAlignment = TextAnchor::MiddleLeft;
    auto* input = elements->AddComponent<CanvasGroup>();
    panel->canvasGroup = input;
    panel->elementsContainer = &elementsRect;

    RectOf(CreateObject("GearRoom", &elements->transform())).SetSize({kSlot, kSlot});

    SceneObject* gridObj = CreateObject("Switches", &elements->transform());
    RectOf(gridObj).SetSize({4 * kSlot, kSlot});
    auto* grid = gridObj->AddComponent<GridScalar>();
    grid->constraint = GridLayoutGroup::Constraint::FixedRowCount;
    grid->constraintCount = 1;
    grid->RowCount = 1;  // the cells' height is the row's
    grid->padding = {8, 8, 14, 14};
    grid->spacing = {14, 14};
    grid->childAlignment = TextAnchor::MiddleLeft;
    const SwitchLook sound = MakeSwitch(&gridObj->transform(), "SoundSwitch", "sound_on", "sound_off", *panel);
    const SwitchLook music = MakeSwitch(&gridObj->transform(), "MusicSwitch", "music_on", "music_off", *panel);
    const SwitchLook vibration =
        MakeSwitch(&gridObj->transform(), "VibrationSwitch", "vibration_on", "vibration_off", *panel);
    // The ghost of the level's best run, flown beside each attempt.
    const SwitchLook ghost = MakeSwitch(&gridObj->transform(), "GhostSwitch", "ghost_on", "ghost_off", *panel);
    ghost.button->onClick.AddListener(ghost.button, [ghost] {
        GhostRider::Switch(!GhostRider::IsOn());
        ghost.Show(GhostRider::IsOn());
    });

    SceneObject* captionObj = CreateObject("Caption", &elements->transform());
    RectOf(captionObj).SetSize({100, kSlot});
    auto* caption = captionObj->AddComponent<Text>();
    caption->text = "OPTIONS";
    caption->fontStyle = Text::FontStyle::Bold;
    caption->alignment = TextAnchor::MiddleCenter;
    caption->color = kInk;
    caption->bestFit = true;
    caption->maxSize = 48;
    caption->minSize = 16;
    caption->raycastTarget = false;
    auto* freeSpace = captionObj->AddComponent<GetFreeSpaceInPanel>();
    freeSpace->textSize = 48;
    freeSpace->forceGetAllSpace = true;
    auto* captionFade = captionObj->AddComponent<TransparencyPanel>();
    captionFade->AddGraphics();
    captionFade->SetAlpha(0);
    panel->changeAlphaPanels.emplace_back(captionFade);

    // The gear, over the background: it opens and closes the panel, and
    // turns while the panel is open.
    SceneObject* gearObj = CreateObject("GearButton", &slot->transform());
    RectOf(gearObj).Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {kSlot, kSlot});
    auto* gearBack = gearObj->AddComponent<Image>();
    gearBack->sprite = Sprites::Get("circle");
    gearBack->color = kGearColor;
    auto* gear = gearObj->AddComponent<Button>();
    SceneObject* gearIcon = CreateObject("Gear", &gearObj->transform());
    RectOf(gearIcon).Stretch(22, 22, 22, 22);
    auto* gearImage = gearIcon->AddComponent<Image>();
    gearImage->sprite = OptionIcon("gear");
    gearImage->preserveAspect = true;
    gearImage->raycastTarget = false;
    auto* spin = gearIcon->AddComponent<SpriteRotation>();
    spin->speed = -90;
    spin->SetEnabled(false);
    gear->onClick.AddListener(panel, [panel, spin] {
        panel->Switch();
        spin->SetEnabled(panel->isOpened);
    });

    // The switches drive the audio manager that is current when tapped, and
    // show what it announces.
    sound.button->onClick.AddListener(sound.button, [] {
        if (AudioManager* a = AudioManager::instance.Get()) a->SwitchSound();
    });
    music.button->onClick.AddListener(music.button, [] {
        if (AudioManager* a = AudioManager::instance.Get()) a->SwitchMusic();
    });
    vibration.button->onClick.AddListener(vibration.button, [] {
        if (AudioManager* a = AudioManager::instance.Get()) a->SwitchVibration();
    });
    auto* binder = slot->AddComponent<OptionsSwitches>();
    binder->sound = sound;
    binder->music = music;
    binder->vibration = vibration;
    binder->ghost = ghost;
}

void BindHudSounds(GameController& controller) {
    auto* counter = dynamic_cast<CollectedCoinsPanel*>(controller.collectedCoinsPanel.Get());
    if (!counter) return;
    counter->onHit.AddListener(counter, [] { PlayGameSound(LevelSounds().coin); });
}

}  // namespace rf
