/*
 * Switches the row's contents by walking its transform's direct children.
 */
#include "hud/objective_ui.h"

namespace rf {

void ObjectiveUI::SetActive(bool mode) {
    for (Transform* child : transform().children()) child->object().SetActive(mode);
}

}  // namespace rf
