/*
 * Implements scene objects, their components and the transform tree that links them. World poses
 * are worked out on demand from the parent's and cached, so a change of place has to drop those
 * caches for the subtree below. World-space setters convert into the parent's space and store only
 * local values. Reparenting, activation and persistence walk the subtree: it stays within one
 * scene, and activity flows from parent to child. The engine is told of enabling, attaching and
 * destruction requests, and several paths also work without one.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/portable_math.h"
#include "platform/core/scene.h"

namespace rf {

// ---- rotations ------------------------------------------------------------

glm::quat AngleAxis(float radians, const glm::vec3& axis) {
    // A quaternion holds half the turn: 180 degrees about Y gives w = 0 and (0, 1, 0). The axis
    // must have unit length.
    float s, c;
    pmath::SinCos(radians * 0.5f, &s, &c);
    return glm::quat(c, axis * s);
}

glm::quat EulerToQuat(const glm::vec3& d) {
    const glm::vec3 r = glm::radians(d);
    const glm::quat qx = AngleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = AngleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = AngleAxis(r.z, glm::vec3(0, 0, 1));
    // Applied to a vector, this turns about Z first, then X, then Y, the order QuatToEuler takes
    // apart.
    return glm::normalize(qy * qx * qz);
}

glm::vec3 QuatToEuler(const glm::quat& q) {
    // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1], m02 = m[2][0], m22 = m[2][2], m10 = m[0][1], m11 = m[1][1];
    // m12 is -sin(x). Rounding can push it slightly past 1, where the arcsine has no value, so it
    // is clamped.
    float x = pmath::Asin(std::clamp(-m12, -1.0f, 1.0f));
    float y, z;
    // The other two angles come from terms that all carry cos(x), which nears 0 within about 0.26
    // degrees of straight up or down.
    if (std::abs(m12) < 0.99999f) {
        y = pmath::Atan2(m02, m22);
        z = pmath::Atan2(m10, m11);
    } else {  // gimbal lock: put the whole turn on Y
        // With z set to 0, these entries are -sin(y) and cos(y).
        y = pmath::Atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    auto wrap = [](float rad) {
        float deg = glm::degrees(rad);
        deg = std::fmod(deg, 360.0f);
        // fmod keeps the sign, so -90 becomes 270; the next line folds values a hair below 360 to
        // 0.
        if (deg < 0) deg += 360.0f;
        if (deg >= 360.0f - 1e-4f) deg = 0;
        return deg;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

// ---- transform -------------------------------------------------------------

glm::mat4 Transform::localMatrix() const {
    return glm::translate(glm::mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
           glm::scale(glm::mat4(1), localScale_);
}

glm::mat4 Transform::localToWorldMatrix() const {
    if (!worldMatrixKnown_) {
        const glm::mat4 local = localMatrix();
        worldMatrix_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        worldMatrixKnown_ = true;
    }
    return worldMatrix_;
}

glm::mat4 Transform::worldToLocalMatrix() const {
    if (!worldInverseKnown_) {
        worldInverse_ = glm::inverse(localToWorldMatrix());
        worldInverseKnown_ = true;
    }
    return worldInverse_;
}

glm::vec3 Transform::position() const {
    return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition_, 1)) : localPosition_;
}

glm::quat Transform::rotation() const {
    if (!worldRotationKnown_) {
        // Normalised at each level so that rounding does not build up down a deep tree.
        worldRotation_ = parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
        worldRotationKnown_ = true;
    }
    return worldRotation_;
}

void Transform::ForgetWorldPose() {
    // The matrix, its inverse and the rotation all include the parent's pose, so they go stale
    // together and the children must be told as well.
    ++worldPoseVersion_;
    worldMatrixKnown_ = false;
    worldInverseKnown_ = false;
    worldRotationKnown_ = false;
    for (Transform* c : children_) c->Moved();
}

// A product per axis that ignores rotations: parent (2, 2, 2) with local (1, 3, 1) gives (2, 6,
// 2).
glm::vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::SetPosition(const glm::vec3& p) {
    SetLocalPosition(parent_ ? glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(p, 1)) : p);
}

void Transform::SetRotation(const glm::quat& q) {
    // Takes the parent's turn out: a parent at 90 degrees about Y and a wanted 120 leave 30
    // locally.
    const glm::quat local = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
    if (SameBits(localRotation_, local)) return;
    if ((watch_ & kWatchTurn) && local != localRotation_) NoteEdit(kWatchTurn);
    localRotation_ = local;
    LocalPoseChanged();
}

void Transform::Rotate(const glm::vec3& degrees, bool worldSpace) {
    const glm::quat r = EulerToQuat(degrees);
    // On the left the turn is about the world's axes, on the right about the object's own.
    if (worldSpace)
        SetRotation(r * rotation());
    else
        SetLocalRotation(localRotation_ * r);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1));
}

bool Transform::IsChildOf(const Transform& other) const {
    // Starts at this transform, so one counts as a child of itself; SetParent relies on that to
    // refuse itself as parent.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    // A loop in the parent links would keep root() and the pose lookups from ending.
    if (parent && parent->IsChildOf(*this)) {
        Log::Error("cannot parent \"" + owner_.name() + "\" under its own descendant \"" +
                   parent->object().name() + "\"");
        return;
    }
    // Taken before any link changes; afterwards they would be worked out from the new parent.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    if (watch_ || (parent_ && parent_->watch_) || (parent && parent->watch_)) ++placeEdits_;
    Scene& oldScene = owner_.scene();
    if (parent_) {
        std::erase(parent_->children_, this);
    } else {
        oldScene.RemoveRoot(&owner_);
    }
    parent_ = parent;
    // The cached world pose was worked out under the old parent and has to go before it is read
    // again.
    Moved();
    if (parent_) {
        Scene& newScene = parent_->object().scene();
        if (&newScene != &oldScene) {
            // The subtree moves to the parent's scene.
            std::vector<SceneObject*> subtree;
            std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
                subtree.push_back(&o);
                for (Transform* c : o.transform().children_) collect(c->object());
            };
            collect(owner_);
            for (SceneObject* o : subtree) newScene.Adopt(oldScene.Take(o));
        }
        parent_->children_.push_back(this);
        newScene.MarkOrderDirty();
    } else {
        oldScene.AddRoot(&owner_);
    }
    oldScene.MarkOrderDirty();
    if (keepWorldPose) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1);
        // The scale is stored as a ratio per axis: world 6 under a parent of 2 becomes 3.
        SetLocalScale(worldScale / ps);
    }
    owner_.UpdateActiveInHierarchy();
}

int Transform::GetSiblingIndex() const {
    auto indexIn = [](const auto& list, const auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    };
    return parent_ ? indexIn(parent_->children_, this) : indexIn(owner_.scene().roots(), &owner_);
}

void Transform::SetSiblingIndex(int index) {
    auto move = [index](auto& list, auto* item) {
        std::erase(list, item);
        // The index counts after the removal: moving A to 2 in A, B, C, D gives B, C, A, D.
        // Negative numbers go to the front and large ones to the end; max comes before the cast,
        // which would turn -1 into a huge size.
        const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
    };
    if (watch_ || (parent_ && parent_->watch_)) ++placeEdits_;
    if (parent_)
        move(parent_->children_, this);
    else
        move(owner_.scene().roots_, &owner_);
    owner_.scene().MarkOrderDirty();
}

Transform* Transform::Find(std::string_view childName) const {
    for (Transform* c : children_)
        if (c->object().name() == childName) return c;
    return nullptr;
}

// ---- component ---------------------------------------------------------------

Transform& SceneComponent::transform() const { return object_->transform(); }
const std::string& SceneComponent::name() const { return object_->name(); }

bool SceneComponent::isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

bool SceneComponent::IsDestroyRequested() const { return object_->IsDestroyRequested(); }

SceneComponent::~SceneComponent() {
    // The object's destructor empties its component list in its body, so its transform is still
    // there to be told.
    if (object_) object_->transform().NoteEdit(Transform::kWatchPlace);
}

void SceneComponent::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    // Stored before the engine is called, so isActiveAndEnabled already gives the new answer to
    // anything that call runs.
    enabled_ = enabled;
    if (object_) object_->transform().NoteEdit(Transform::kWatchPlace);
    if (!Engine::Exists()) return;
    if (enabled)
        Engine::Current().ActivateComponent(this);
    else
        Engine::Current().DeactivateComponent(this);
}

void SceneComponent::StartTask(FrameTask task) {
    if (!object_->activeInHierarchy()) {
        Log::Warning("a task cannot start on \"" + object_->name() + "\": the object is inactive");
        return;
    }
    // Tasks are filed under the component's handle, which StopAllTasks passes to find them again.
    Engine::Current().tasks().Start(handle(), std::move(task));
}

void SceneComponent::StopAllTasks() {
    if (Engine::Exists()) Engine::Current().tasks().StopAll(handle());
}

// ---- object ------------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, std::string name)
    : name_(std::move(name)), transform_(*this), scene_(&scene) {}

SceneObject::~SceneObject() {
    // Components go first (newest first), while the object is still whole.
    while (!components_.empty()) components_.pop_back();
}

bool SceneObject::IsPersistent() const {
    return Engine::Exists() && scene_ == &Engine::Current().scenes().persistentScene();
}

void SceneObject::MakePersistent() {
    Scene& target = Engine::Current().scenes().persistentScene();
    if (scene_ == &target) return;
    // Makes the object a root of its present scene first, so that RemoveRoot below has a root to
    // take out.
    if (transform_.parent()) transform_.SetParent(nullptr, true);
    std::vector<SceneObject*> subtree;
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
        subtree.push_back(&o);
        for (Transform* c : o.transform().children()) collect(c->object());
    };
    collect(*this);
    Scene& from = *scene_;
    from.RemoveRoot(this);
    for (SceneObject* o : subtree) target.Adopt(from.Take(o));
    target.AddRoot(this);
    from.MarkOrderDirty();
    target.MarkOrderDirty();
}

SceneObject* SceneObject::FindDescendant(std::string_view name) {
    // Depth first, this object included: a match deep in the first child's branch wins over a
    // later direct child.
    if (name_ == name) return this;
    for (Transform* child : transform_.children())
        if (SceneObject* found = child->object().FindDescendant(name)) return found;
    return nullptr;
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("layer " + std::to_string(layer) + " of \"" + name_ + "\" is outside 0-31");
        return;
    }
    layer_ = layer;
}

void SceneObject::SetLayerRecursively(int layer) {
    SetLayer(layer);
    for (Transform* c : transform_.children()) c->object().SetLayerRecursively(layer);
}

void SceneObject::Attach(std::unique_ptr<SceneComponent> c) {
    SceneComponent* raw = c.get();
    raw->object_ = this;
    components_.push_back(std::move(c));
    transform_.NoteEdit(Transform::kWatchPlace);
    scene_->MarkOrderDirty();
    if (Engine::Exists()) Engine::Current().ComponentAttached(raw);
}

void SceneObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    activeSelf_ = active;
    transform_.NoteEdit(Transform::kWatchPlace);
    UpdateActiveInHierarchy();
}

void SceneObject::UpdateActiveInHierarchy() {
    // Reads the parent's stored flag, so parents must be updated before their children, as the
    // recursion below does.
    const bool parentActive = !transform_.parent() || transform_.parent()->object().activeInHierarchy_;
    const bool now = parentActive && activeSelf_;
    if (now != activeInHierarchy_) {
        // Set before the components are told, so that they see the new state.
        activeInHierarchy_ = now;
        if (Engine::Exists()) {
            Engine& engine = Engine::Current();
            // Index loop: an enable hook may add components.
            for (size_t i = 0; i < components_.size(); ++i) {
                SceneComponent* c = components_[i].get();
                if (now)
                    engine.ActivateComponent(c);
                else {
                    engine.DeactivateComponent(c);
                    c->StopAllTasks();
                }
            }
        }
    }
    // Children are visited even when this flag did not change. One whose own switch is off stays
    // off when its parent comes back: an active parent and a false activeSelf_ still give false.
    for (size_t i = 0; i < transform_.children().size(); ++i)
        transform_.children()[i]->object().UpdateActiveInHierarchy();
}

void Destroy(SceneObject* object) {
    if (!object) return;
    if (!object->IsDestroyRequested()) object->transform().NoteEdit(Transform::kWatchPlace);
    Engine::Current().RequestDestroy(object);
}

void Destroy(SceneComponent* component) {
    // No edit is noted here; the component's destructor does it.
    if (component) Engine::Current().RequestDestroy(component);
}

}  // namespace rf
