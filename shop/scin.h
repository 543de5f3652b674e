// Character skins. A Scin is a switch over the alternative models of one
// dressable part (the rider, the horse, the hat); each model is a
// ScinElement tied to one shop item. The shop shows a model in its own looks
// when its item is opened, or as a black silhouette while it is only being
// previewed.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_screens.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"
#include "shop/shop_item.h"

namespace rf {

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

    // Records every renderer under the model, hidden ones included; only the first time.
    void Init();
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

}  // namespace rf
