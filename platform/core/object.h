// Scene objects, their transforms and their components.
//
// A scene owns its objects. An object has a name, an active flag, a layer
// (0-31), a transform and components. Every behaviour derives from
// SceneComponent and overrides the lifecycle hooks it needs; the frame loop
// (engine.cpp) calls a hook only on components that override it, in tree
// order: parent before child, siblings in order, components in the order
// they were added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/handle.h"
#include "platform/core/same_bits.h"
#include "platform/core/task.h"

namespace rf {

class SceneObject;
class SceneComponent;
class Scene;
class Prefab;
class Collider;
struct Collision;

// Rotation helpers in degrees. Euler angles turn about Z, then X, then Y.
glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);  // each angle in [0, 360)
// glm::angleAxis on the portable sine and cosine (portable_math.h): the turn
// by `radians` about the unit `axis`.
glm::quat AngleAxis(float radians, const glm::vec3& axis);

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    ~Transform() { NoteEdit(kWatchPlace); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& object() const { return owner_; }

    // Local pose, relative to the parent.
    glm::vec3 localPosition() const { return localPosition_; }
    glm::quat localRotation() const { return localRotation_; }
    glm::vec3 localScale() const { return localScale_; }
    glm::vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
    // A setter that leaves the pose as it was, bit for bit, moves nothing:
    // what was worked out from the pose still holds.
    void SetLocalPosition(const glm::vec3& p) {
        if (SameBits(localPosition_, p)) return;
        if (watch_ && p != localPosition_) NoteEdit(kWatchPlace);
        localPosition_ = p;
        LocalPoseChanged();
    }
    void SetLocalRotation(const glm::quat& q) {
        const glm::quat n = glm::normalize(q);
        if (SameBits(localRotation_, n)) return;
        if ((watch_ & kWatchTurn) && n != localRotation_) NoteEdit(kWatchTurn);
        localRotation_ = n;
        LocalPoseChanged();
    }
    void SetLocalScale(const glm::vec3& s) {
        if (SameBits(localScale_, s)) return;
        if ((watch_ & kWatchTurn) && s != localScale_) NoteEdit(kWatchTurn);
        localScale_ = s;
        LocalPoseChanged();
    }
    void SetLocalEulerAngles(const glm::vec3& deg) { SetLocalRotation(EulerToQuat(deg)); }

    // World pose.
    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    void SetEulerAngles(const glm::vec3& deg) { SetRotation(EulerToQuat(deg)); }
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
        SetPosition(p);
        SetRotation(q);
    }
    void Translate(const glm::vec3& worldDelta) { SetPosition(position() + worldDelta); }
    // Turns by Euler degrees about the object's own axes (local) or the world's.
    void Rotate(const glm::vec3& degrees, bool worldSpace = false);

    // The local pose as a matrix (translation, rotation, scale): the world
    // matrix is the parent's world matrix times this.
    glm::mat4 localMatrix() const;
    glm::mat4 localToWorldMatrix() const;
    // Changes whenever the world pose may have changed: this transform or one
    // above it moved, or it was parented anew, after its world matrix was last
    // worked out. Asking for the matrix (drawing it, say) never changes it, so
    // a reader that keeps this beside the pose it read knows that pose still
    // holds while the two match, whoever else read the matrix in between.
    uint64_t worldPoseVersion() const { return worldPoseVersion_; }
    // Kept, like the world matrix, until the world pose changes: placing
    // several children in world space inverts their parent's matrix once.
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // Keeps the world pose by default; with false the local pose is kept.
    void SetParent(Transform* parent, bool keepWorldPose = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return children_.at(static_cast<size_t>(i)); }
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    Transform* Find(std::string_view childName) const;  // direct children only
    Transform* root();
    bool IsChildOf(const Transform& other) const;

    // Watching, for a reader that keeps what it worked out from a tree of
    // transforms (the UI's layout): from when a transform is watched, every
    // edit of it that changes something counts. kWatchPlace: its position,
    // its children (one added, removed or moved among them), its object shown,
    // hidden, destroyed, given or losing a component, or one of those enabled
    // or disabled. kWatchTurn: its rotation and scale.
    static constexpr uint8_t kWatchPlace = 1, kWatchTurn = 2;
    void SetWatch(uint8_t bits) { watch_ = bits; }
    uint8_t watch() const { return watch_; }
    // Counts an edit of that kind when this transform is watched for it.
    void NoteEdit(uint8_t kind) const {
        if (watch_ & kind) ++(kind == kWatchTurn ? turnEdits_ : placeEdits_);
    }
    // The edits of each kind counted so far, over all watched transforms.
    static uint64_t watchedPlaceEdits() { return placeEdits_; }
    static uint64_t watchedTurnEdits() { return turnEdits_; }

    // Counting, for one reader that keeps what it last gave a few transforms
    // (an animator, its bones): every change of this transform's local pose,
    // bit for bit, adds one to `counter` (null: none). The counter is shared,
    // so it outlives whichever of the transform and its reader goes first.
    void SetEditCounter(std::shared_ptr<uint64_t> counter) { editCounter_ = std::move(counter); }
    const std::shared_ptr<uint64_t>& editCounter() const { return editCounter_; }

private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;
    // The local pose or the parent changed: this transform and everything
    // under it work out their world pose again when next asked.
    void Moved() {
        if (worldMatrixKnown_ || worldRotationKnown_) ForgetWorldPose();
    }
    void ForgetWorldPose();
    void LocalPoseChanged() {
        if (editCounter_) ++*editCounter_;
        Moved();
    }

    SceneObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0, 0, 0};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1, 1, 1};
    // The world matrix and rotation as last worked out. A transform knows
    // one only while its parent knows it too, so forgetting stops at a
    // transform that knows neither.
    mutable glm::mat4 worldMatrix_{1};
    mutable glm::mat4 worldInverse_{1};  // known only while worldMatrix_ is
    mutable glm::quat worldRotation_{1, 0, 0, 0};
    mutable bool worldMatrixKnown_ = false;
    mutable bool worldInverseKnown_ = false;
    mutable bool worldRotationKnown_ = false;
    uint64_t worldPoseVersion_ = 0;  // counts the world poses forgotten
    uint8_t watch_ = 0;
    std::shared_ptr<uint64_t> editCounter_;
    static inline uint64_t placeEdits_ = 0;
    static inline uint64_t turnEdits_ = 0;
};

// The hooks a component may override; the frame loop skips the others.
enum Hook : uint32_t {
    kHookFirstFrame = 1u << 0,
    kHookFrame = 1u << 1,
    kHookAfterFrame = 1u << 2,
    kHookPhysicsStep = 1u << 3,
    kHookTriggerEnter = 1u << 4,
    kHookTriggerStay = 1u << 5,
    kHookTriggerExit = 1u << 6,
    kHookCollisionEnter = 1u << 7,
    kHookCollisionStay = 1u << 8,
    kHookCollisionExit = 1u << 9,
    kHookFocus = 1u << 10,
    kHookQuit = 1u << 11,
    kHookAll = 0xfffu,
};
inline constexpr int kHookCount = 12;

class SceneComponent : public Entity {
public:
    SceneComponent() = default;
    ~SceneComponent() override;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool IsDestroyRequested() const;

    // Lifecycle hooks, called by the engine.
    virtual void OnCreate() {}   // at once when built (or when first activated)
    virtual void OnEnable() {}   // after OnCreate and on every enable
    virtual void OnDisable() {}  // on every disable and before destruction
    virtual void OnFirstFrame() { ForgetHook(kHookFirstFrame); }  // before its first frame
    virtual void OnFrame() { ForgetHook(kHookFrame); }            // every frame
    virtual void OnAfterFrame() { ForgetHook(kHookAfterFrame); }  // after every frame
    virtual void OnPhysicsStep() { ForgetHook(kHookPhysicsStep); }  // every fixed step
    virtual void OnTriggerEnter(Collider&) { ForgetHook(kHookTriggerEnter); }
    virtual void OnTriggerStay(Collider&) { ForgetHook(kHookTriggerStay); }
    virtual void OnTriggerExit(Collider&) { ForgetHook(kHookTriggerExit); }
    virtual void OnCollisionEnter(const Collision&) { ForgetHook(kHookCollisionEnter); }
    virtual void OnCollisionStay(const Collision&) { ForgetHook(kHookCollisionStay); }
    virtual void OnCollisionExit(const Collision&) { ForgetHook(kHookCollisionExit); }
    virtual void OnFocusChanged(bool /*hasFocus*/) { ForgetHook(kHookFocus); }
    virtual void OnQuit() { ForgetHook(kHookQuit); }
    virtual void OnDestroyed() {}
    // Clone: copies the fields a copy keeps from the original's component of
    // the same type (before the copy's OnCreate runs).
    virtual void CopyFrom(const SceneComponent& /*original*/) {}

    // False once the base version of that hook ran: it is not overridden.
    bool WantsHook(uint32_t hook) const { return (hooks_ & hook) != 0; }
    // Goes up whenever some component turns out not to override a hook.
    static uint64_t hooksForgotten() { return hooksForgotten_; }
    // Goes up whenever components have had their first frame (which happens
    // only at the start of a frame, never while a hook list is walked).
    static uint64_t starts() { return starts_; }

    // Tasks owned by this component.
    void StartTask(FrameTask task);
    void StopAllTasks();

private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;
    SceneObject* object_ = nullptr;
    void ForgetHook(uint32_t hook) {
        if (!(hooks_ & hook)) return;  // already forgotten: the frame loop's lists stand
        hooks_ &= ~hook;
        ++hooksForgotten_;
    }
    static inline uint64_t hooksForgotten_ = 0;
    static inline uint64_t starts_ = 0;
    uint32_t hooks_ = kHookAll;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and no OnDisable since
};

namespace component_detail {
// Whether a component is a T, and where its T part sits. Whether a class
// derives from T never changes, nor where a T lies inside an object of
// that class, so the answer dynamic_cast gave for a component's class is
// kept (in a small table indexed by the class's type_info) as a yes or no
// and the distance from the component part to the T part: lookups made
// every frame then neither climb the class chain nor compare type names.
// Scene objects live on the main thread only, so one table serves; a table
// per thread would be copied into every thread the GL driver and the sound
// start (a kilobyte per looked-up class, for each of some thirty threads).
template <class T>
T* As(SceneComponent* c) {
    struct Known {
        const std::type_info* type = nullptr;
        bool is = false;
        std::ptrdiff_t offset = 0;  // bytes from the SceneComponent part to the T part
    };
    // Two places a class may sit (the pair its type_info's address picks):
    // the dozen classes met under one lookup rarely push each other out.
    static std::array<Known, 128> known;
    if (!c) return nullptr;
    const std::type_info* type = &typeid(*c);
    const size_t at = static_cast<size_t>((reinterpret_cast<uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 57) & ~size_t{1};
    for (size_t i = at; i < at + 2; ++i)
        if (const Known& k = known[i]; k.type == type)
            return k.is ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + k.offset) : nullptr;
    T* t = dynamic_cast<T*>(c);
    Known& slot = known[known[at].type == nullptr || known[at + 1].type != nullptr ? at : at + 1];
    slot = {type, t != nullptr,
            t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : std::ptrdiff_t{0}};
    return t;
}
}  // namespace component_detail

class SceneObject : public Entity {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    int layer() const { return layer_; }
    void SetLayer(int layer);
    void SetLayerRecursively(int layer);
    std::string tag;

    bool IsDestroyRequested() const { return destroyRequested_; }
    bool IsPersistent() const;
    // Keeps the object (a root; a child is moved to the root first) across scene changes.
    void MakePersistent();
    const std::shared_ptr<const Prefab>& prefab() const { return prefab_; }

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        static_assert(std::is_base_of_v<SceneComponent, T>);
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = component_detail::As<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = component_detail::As<T>(c.get())) out.push_back(t);
        return out;
    }
    // Calls `fn` on each component of type T in order, collecting nothing
    // (for the walks made every frame).
    template <class T, class F>
    void ForEachComponent(F&& fn) const {
        for (const auto& c : components_)
            if (auto* t = component_detail::As<T>(c.get())) fn(t);
    }
    // Searches this object and its descendants, depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (auto* t = child->object().template GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() {
        for (Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->object().template GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<SceneComponent>>& components() const { return components_; }
    // This object or the first descendant (depth first) with that name.
    SceneObject* FindDescendant(std::string_view name);

private:
    friend class Transform;
    friend class Scene;
    friend class Engine;
    friend class Prefab;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (!includeInactive && !activeInHierarchy_) return;
        for (const auto& c : components_)
            if (auto* t = component_detail::As<T>(c.get())) out.push_back(t);
        for (Transform* child : transform_.children())
            child->object().template CollectInChildren<T>(out, includeInactive);
    }
    void Attach(std::unique_ptr<SceneComponent> c);
    void UpdateActiveInHierarchy();

    std::string name_;
    Transform transform_;
    Scene* scene_;
    std::vector<std::unique_ptr<SceneComponent>> components_;
    std::shared_ptr<const Prefab> prefab_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;
};

// Destroys at the end of the frame (object with its children, or one component).
void Destroy(SceneObject* object);
void Destroy(SceneComponent* component);

}  // namespace rf
