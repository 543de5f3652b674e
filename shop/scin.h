// Character skins. A Scin is a switch over the alternative models of one
// dressable part (the rider, the horse, the hat); each model is a
// ScinElement tied to one shop item. The shop shows a model in its own looks
// when its item is opened, or as a black silhouette while it is only being
// previewed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_screens.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"
#include "shop/shop_item.h"

namespace rf {

class Button;
class GameController;
class Image;
class MeshRenderer;

class ScinElement : public SkinModel {
public:
    // One renderer of the model with its own look, recorded once.
    struct RecordedLook {
        Weak<MeshRenderer> renderer;
        glm::vec4 color{1, 1, 1, 1};
        bool silhouette = false;
    };

    ShopItemRef item;  // the shop item this model stands for
    std::vector<RecordedLook> renderersDict;
    bool inited = false;
    // Makes the model's pieces; set while they are not made yet. A look is
    // made the first time it is shown, so a level makes only the looks worn.
    std::function<void(SceneObject&)> dress;
    // When set, the layer given to the renderers a later dressing makes (the
    // shop's preview copy draws its models on a layer of its own).
    int dressLayer = -1;

    // Records every renderer under the model, hidden ones included; only the
    // first time, and not before the model is dressed.
    void Init();
    // Makes the model's pieces if they are not made yet, then records them.
    void Dress();
    // Own looks when opened, else the shop's silhouette material on every renderer.
    void Open(bool isOpened);

    void CopyFrom(const SceneComponent& original) override;
};

class Scin : public SkinSwitch {
public:
    std::string scinType;  // a shop page of the same type dresses this switch
    std::vector<Weak<ScinElement>> scins;

    // Shows the model of `scin` and hides the others. A missing item changes nothing.
    void SetScin(const ShopItemScriptable* scin, bool isOpened);
    void SetRandomScin();

    void OnEnable() override;
    void CopyFrom(const SceneComponent& original) override;
};

// A simpler chooser by index: it shows one of its models and remembers the
// choice under "activatedScinIndex" (the key the soft-currency shop keeps its
// equipped skin's index under). The map's rider wears the equipped skin
// through one.
class ScinManager : public SceneComponent {
public:
    struct Skin {
        std::string name = "scinName";
        Weak<SceneObject> renderer;   // the skin's model (an object of pieces), shown only while chosen
        Weak<Button> button;          // scene data; not read here
    };

    static constexpr const char* kActivatedScinIndexKey = "activatedScinIndex";

    std::vector<Skin> scins;
    Weak<Image> scinImage;                // scene data; not read here
    Weak<GameController> gameController;  // scene data; not read here
    int activatedScinIndex = 0;

    // Shows skin `index` only; stores the index when `save`.
    void ChooseSkin(int index, bool save);
    // Wears the stored choice; a stored index past the last skin is reset to 0 and stored.
    void OnFirstFrame() override;
};

}  // namespace rf
