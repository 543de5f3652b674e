// Bodies and colliders in the world: what each component wants (static
// collider, body shape, trigger riding on a body, or out), the flush that
// brings marked components into Bullet, colliders with a Bullet object of
// their own, a body's rebuild from the colliders it owns (shapes in its
// centre-of-mass frame, one compound shape for several), its mass, inertia,
// freeze flags, drag and gravity, and the refilter after a layer change.
// Shapes are built in physics_shapes.cpp, joints kept in physics_joints.cpp.
#include <algorithm>
#include <cmath>

#include "platform/core/portable_math.h"
#include "platform/core/time.h"
#include "platform/physics/physics_internal.h"

namespace rf::physics_detail {
namespace {

// Component changes are queued by the Mark calls and brought into Bullet together by Flush, which
// resolves colliders, rebuilds bodies, refilters if asked and then builds waiting joints.
// Resolving a collider can mark a body and a rebuild can mark colliders, so Flush works in rounds
// until nothing new is queued. A collider is either a shape inside a body or has a Bullet object
// of its own, as static colliders and triggers do. An id of 0 means unregistered throughout, and
// the state's body, layer and shape must be set before the tag and placement that read them.
constexpr float kMinMass = 1e-4f;  // kilograms

// Keeps the list sorted by id, which the binary search relies on: the list must already be in
// order and the item must have its id. With ids 3 and 7 in the list, an item with id 5 goes
// between them.
template <class T>
void InsertById(std::vector<T*>& list, T* item) {
    const uint32_t id = StateOf(*item).id;
    auto it = std::lower_bound(list.begin(), list.end(), id,
                               [](const T* x, uint32_t v) { return StateOf(*x).id < v; });
    list.insert(it, item);
}

// An item that is not in the list is ignored, so callers need not check first. The rest keep their
// order, which a list sorted by id depends on.
template <class T>
void EraseItem(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// Bullet scales motion along each axis by these factors, so 0 stops an axis and 1 leaves it free:
// FreezePositionY alone gives (1, 0, 1).
btVector3 LinearFactor(uint32_t c) {
    return btVector3((c & FreezePositionX) ? 0.f : 1.f, (c & FreezePositionY) ? 0.f : 1.f,
                     (c & FreezePositionZ) ? 0.f : 1.f);
}
btVector3 AngularFactor(uint32_t c) {
    return btVector3((c & FreezeRotationX) ? 0.f : 1.f, (c & FreezeRotationY) ? 0.f : 1.f,
                     (c & FreezeRotationZ) ? 0.f : 1.f);
}

// Turning about frozen axes must come from nothing, gyroscopic terms included.
void SetGyroscopicTerms(btRigidBody* rb, uint32_t constraints) {
    // One frozen axis is enough to switch the term off, since it could carry spin from a free axis
    // into the frozen one. The body's other flags are kept.
    const bool anyRotationFrozen = (constraints & FreezeRotation) != 0;
    rb->setFlags(anyRotationFrozen ? (rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
                                   : (rb->getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY));
}

// Drag as "1 / (1 + drag * dt) per step" expressed as Bullet's damping.
float DampingFor(float drag, float dt) {
    if (drag <= 0) return 0;
    // Bullet multiplies velocity by (1 - damping)^dt each step, so the wanted factor is raised to
    // -1/dt here to cancel that power. With drag 1 and dt 0.02, damping is 1 - 1.02^-50, about
    // 0.63, and one step scales velocity by 0.37^0.02, about 0.98, which is 1/1.02.
    return std::clamp(1.0f - pmath::Pow(1.0f + dt * drag, -1.0f / dt), 0.0f, 1.0f);
}

}  // namespace

// ---- what belongs where --------------------------------------------------------------

ObjectKind WorldImpl::KindOf(const Rigidbody& b) const {
    return b.isKinematic() ? ObjectKind::Kinematic : ObjectKind::Dynamic;
}

bool WorldImpl::WantsWorld(const Collider& c) const { return c.isActiveAndEnabled(); }

bool WorldImpl::WantsWorld(const Rigidbody& b) const { return b.isActiveAndEnabled() && b.simulated(); }

Rigidbody* WorldImpl::BodyFor(const Collider& c) const { return c.attachedRigidbody(); }

// The pending flag keeps a collider from being queued twice, however often it changes before the
// flush. The queue holds weak handles, so a collider destroyed in the meantime is skipped there.
void WorldImpl::MarkCollider(Collider* c) {
    ++changes;
    ColliderState& st = StateOf(*c);
    dirty = true;
    if (st.pending) return;
    st.pending = true;
    pendingColliders.emplace_back(c);
}

void WorldImpl::MarkBody(Rigidbody* b) {
    ++changes;
    BodyState& bs = StateOf(*b);
    dirty = true;
    if (bs.pending) return;
    bs.pending = true;
    pendingBodies.emplace_back(b);
}

void WorldImpl::MarkJoint(FixedJoint* j) {
    JointState& js = StateOf(*j);
    dirty = true;
    if (js.waiting) return;
    js.waiting = true;
    waitingJoints.emplace_back(j);
}

// Does nothing when no mark was made, or when called from within itself. Each round takes over the
// queues filled so far; for a collider enabled under a body, round one marks the body and round
// two rebuilds it. After 16 rounds any remaining marks stay queued with dirty set, for the next
// call.
void WorldImpl::Flush() {
    if (!dirty || inFlush) return;
    inFlush = true;
    ++changes;
    for (int round = 0; dirty && round < 16; ++round) {
        // Cleared before the work, so that a mark made during this round sets it again and asks
        // for another.
        dirty = false;
        // The loops below walk the back lists while new marks are appended to the front ones.
        // Without the swap, such a mark could reallocate the list being walked.
        pendingCollidersBack.swap(pendingColliders);
        pendingBodiesBack.swap(pendingBodies);
        for (Weak<Collider>& w : pendingCollidersBack) {
            Collider* c = w.Get();
            // The flag can be off although the entry is still queued: a body's rebuild clears it
            // for colliders it has already taken in.
            if (!c || !StateOf(*c).pending) continue;
            StateOf(*c).pending = false;
            ResolveCollider(c);
        }
        pendingCollidersBack.clear();
        for (Weak<Rigidbody>& w : pendingBodiesBack) {
            Rigidbody* b = w.Get();
            if (!b || !StateOf(*b).pending) continue;
            StateOf(*b).pending = false;
            RebuildBody(b);
        }
        pendingBodiesBack.clear();
    }
    if (refilterAll) {
        refilterAll = false;
        RefilterAll();
    }
    // Joints come after the rounds, once the bodies have been rebuilt. One that cannot be built
    // yet stays in the list for a later flush; the index moves on only then, because an erase
    // brings the next joint into the same slot.
    for (size_t i = 0; i < waitingJoints.size();) {
        FixedJoint* j = waitingJoints[i].Get();
        if (!j || !StateOf(*j).waiting || TryBuildFixedJoint(j)) {
            if (j) StateOf(*j).waiting = false;
            waitingJoints.erase(waitingJoints.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    AddReadyJoints();
    inFlush = false;
}

// Compares where the collider is registered with where it belongs now, and changes its
// registration only if the two differ. A collider bound for a body is never placed here: the body
// is marked, and its rebuild takes the collider in.
void WorldImpl::ResolveCollider(Collider* c) {
    ColliderState& st = StateOf(*c);
    enum class Target { Out, Static, Body } target = Target::Out;
    Rigidbody* rb = nullptr;
    if (WantsWorld(*c)) {
        // A collider whose body is disabled or not simulated stays out altogether; it does not
        // turn into a static one.
        rb = BodyFor(*c);
        if (!rb)
            target = Target::Static;
        else if (WantsWorld(*rb))
            target = Target::Body;
    }
    if (st.id != 0) {
        if (st.body) {
            if (target == Target::Body && rb == st.body) {
                MarkBody(rb);  // the body's rebuild takes the change
                return;
            }
            UnregisterCollider(c, false);
        } else {
            // Staying static with the same trigger setting refreshes the object in place and keeps
            // the collider's id. A changed trigger setting goes through a full removal and gets a
            // new id.
            if (target == Target::Static && st.registeredTrigger == c->isTrigger()) {
                RefreshOwnObject(c);
                return;
            }
            UnregisterCollider(c, false);
        }
    }
    if (target == Target::Static)
        RegisterOwnObject(c, nullptr);
    else if (target == Target::Body)
        MarkBody(rb);
}


// ---- colliders with their own object ---------------------------------------------------

void WorldImpl::RecomputeTag(Collider* c) {
    // Works from the layer and body stored in the state, not from the scene, so both must be up to
    // date before the call.
    ColliderState& st = StateOf(*c);
    ObjectTag& t = st.tag;
    t.layerBits = LayerBit(st.layer);
    t.collideMask = layerRows[static_cast<size_t>(st.layer)];
    t.group = st.body ? st.body->collisionGroup() : 0;
    t.kind = st.body ? KindOf(*st.body) : ObjectKind::Static;
    t.hasBody = st.body != nullptr;
    t.trigger = c->isTrigger();
    t.compound = false;
    t.single = c;
    t.body = st.body;
}

// A body's shapes may lie on different layers, so its bits and mask are the union over all of
// them: with shapes on layers 3 and 5, both bits are set and the mask accepts what either layer
// accepts.
void WorldImpl::RecomputeTag(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    ObjectTag& t = bs.tag;
    t.layerBits = 0;
    t.collideMask = 0;
    for (Collider* c : bs.shapes) {
        const int layer = StateOf(*c).layer;
        t.layerBits |= LayerBit(layer);
        t.collideMask |= layerRows[static_cast<size_t>(layer)];
    }
    t.group = b->collisionGroup();
    t.kind = KindOf(*b);
    t.hasBody = true;
    t.trigger = false;
    // Compound and single are independent: a lone shape that is turned sits in a compound, yet
    // single still names its collider. With no shapes or several, single is null.
    t.compound = bs.compound != nullptr && bs.body->getCollisionShape() == bs.compound.get();
    t.single = bs.shapes.size() == 1 ? bs.shapes.front() : nullptr;
    t.body = b;
}

// A trigger on a body is placed from the body's centre-of-mass transform and its stored pose in
// that frame, so the body must have been placed first. A static collider is placed from its own
// scene pose, which is remembered in lastPose.
void WorldImpl::PlaceOwnObject(Collider* c) {
    ColliderState& st = StateOf(*c);
    if (st.body) {
        st.object->setWorldTransform(BulletBody(*st.body)->getWorldTransform() * st.inBody);
    } else {
        poses.Reset();
        st.lastPose = poses.WorldPose(c->transform());
        st.poseRead = false;
        st.object->setWorldTransform(ToBt(st.lastPose.position, st.lastPose.rotation) * st.centerOffset);
    }
    st.object->setInterpolationWorldTransform(st.object->getWorldTransform());
}

void WorldImpl::AddOwnObjectToBullet(Collider* c) {
    ColliderState& st = StateOf(*c);
    btCollisionObject* o = st.object.get();
    // The object may have served in another role before, so the old role's flags are cleared
    // before the new ones are set.
    int flags = o->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= st.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o->setCollisionFlags(flags);
    // Bullet skips a pair when both objects are inactive. Keeping a riding trigger awake lets it
    // meet sleeping and static objects, while static ones stay asleep and cause no work among
    // themselves. The state is forced because the plain setter will not leave
    // DISABLE_DEACTIVATION.
    o->forceActivationState(st.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    MakeBroadphaseRoom();
    // Each object is added with the same group and mask, so these bits cannot tell layers apart;
    // that information is carried by the object's tag.
    world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // The broadphase records an object's box only from its first update;
    // queries read it from there.
    world.updateSingleAabb(o);
}

// Gives a collider its own Bullet object, static when body is null and riding on the body
// otherwise. The stored fields come first because the tag, the placement and the flags are derived
// from them. An id is given only if there is none, and the lists are extended only then, so no
// collider is listed twice.
void WorldImpl::RegisterOwnObject(Collider* c, Rigidbody* body) {
    ColliderState& st = StateOf(*c);
    st.body = body;
    st.layer = c->object().layer();
    st.parent = c->transform().parent();
    st.registeredTrigger = c->isTrigger();
    if (ShapeStale(c, body != nullptr && !body->isKinematic())) BuildShape(c, body != nullptr && !body->isKinematic());
    if (!st.object) st.object = std::make_unique<btCollisionObject>();
    st.object->setCollisionShape(st.shape.get());
    // Bullet keeps a bare pointer into the collider's state, so the object must not outlive that
    // state.
    st.object->setUserPointer(&st.tag);
    RecomputeTag(c);
    PlaceOwnObject(c);
    AddOwnObjectToBullet(c);
    if (st.id == 0) {
        st.id = nextColliderId++;
        colliders.push_back(c);
        ownObjects.push_back(c);
    }
}

// Updates a registered collider without changing its id or its place in the lists; its object must
// exist. It leaves Bullet first, because shape, flags and pose may all change, and adding it again
// makes a new broadphase entry from the new values.
void WorldImpl::RefreshOwnObject(Collider* c) {
    ColliderState& st = StateOf(*c);
    world.removeCollisionObject(st.object.get());
    st.layer = c->object().layer();
    st.parent = c->transform().parent();
    const bool needConvex = st.body != nullptr && !st.body->isKinematic();
    if (ShapeStale(c, needConvex)) {
        BuildShape(c, needConvex);
        st.object->setCollisionShape(st.shape.get());
    }
    RecomputeTag(c);
    PlaceOwnObject(c);
    AddOwnObjectToBullet(c);
}

// Undoes either kind of registration: it removes the collider's own object, or takes its shape out
// of the body. With markPending the collider is queued again, so that a flush finds its new place;
// callers that place it themselves, or want it gone, pass false.
void WorldImpl::UnregisterCollider(Collider* c, bool markPending) {
    ++changes;
    ColliderState& st = StateOf(*c);
    if (st.id == 0) {
        if (markPending) MarkCollider(c);
        return;
    }
    if (st.object) {
        world.removeCollisionObject(st.object.get());
        st.object.reset();
        EraseItem(ownObjects, c);
    }
    if (Rigidbody* b = st.body) {
        BodyState& bs = StateOf(*b);
        EraseItem(bs.triggers, c);
        auto it = std::find(bs.shapes.begin(), bs.shapes.end(), c);
        if (it != bs.shapes.end()) {
            bs.shapes.erase(it);
            // The body's shape held this collider's shape: out until rebuilt.
            RemoveBodyFromBullet(b);
            // The empty shape goes in before the compound is freed, so the body never points at a
            // deleted shape. Its remaining colliders act again once the marked rebuild has run.
            bs.body->setCollisionShape(&bs.emptyShape);
            bs.compound.reset();
            RecomputeTag(b);
            MarkBody(b);
        }
        st.body = nullptr;
    }
    EraseItem(colliders, c);
    // The number is given up for good: a collider that comes back is registered under a new one.
    st.id = 0;
    if (markPending) MarkCollider(c);
}

// Goes depth first, an object's own colliders before those of its children, and this order becomes
// the order of the body's shapes. An inactive object cuts off its whole branch. The root is exempt
// from the body test because it carries the body being rebuilt.
void WorldImpl::CollectAttached(SceneObject& o, bool root, std::vector<Collider*>& out) {
    if (!o.activeInHierarchy()) return;
    if (!root && o.GetComponent<Rigidbody>()) return;  // a body of its own owns this branch
    for (const auto& comp : o.components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->enabled()) out.push_back(c);
    for (Transform* child : o.transform().children()) CollectAttached(child->object(), false, out);
}

// ---- bodies ------------------------------------------------------------------------------

// Each child's own inertia, turned into the body frame, plus its offset from
// the centre of mass; the body's mass shared among the children by volume.
btVector3 WorldImpl::CompoundInertia(const BodyState& bs, float mass) const {
    btVector3 inertia(0, 0, 0);
    float total = 0;
    for (Collider* c : bs.shapes) total += ShapeVolume(StateOf(*c).shape.get());
    for (Collider* c : bs.shapes) {
        const ColliderState& st = StateOf(*c);
        // The floor avoids dividing by zero when no shape has volume; each share of the mass is
        // then 0.
        const float m = mass * ShapeVolume(st.shape.get()) / std::max(total, 1e-12f);
        btVector3 local;
        st.shape->calculateLocalInertia(m, local);
        const btMatrix3x3& r = st.inBody.getBasis();
        const btVector3 d = st.inBody.getOrigin();
        for (int i = 0; i < 3; ++i) {
            float v = 0;
            // Only the diagonal of the turned tensor is worked out, since Bullet takes one value
            // per axis. The next line adds the offset's part: two children of mass 1 at x = -1 and
            // x = 1, each with own inertia 1/6, give 1/3 about x and 2 * (1/6 + 1), about 2.33,
            // about y and z.
            for (int k = 0; k < 3; ++k) v += r[i][k] * r[i][k] * local[k];
            inertia[i] += v + m * (d.length2() - d[i] * d[i]);
        }
    }
    return inertia;
}

// Needs the body's final shape in place, since inertia is computed from it. Best called with the
// body out of the Bullet world, as both callers do, because the flags decide how Bullet files it
// when it is added.
void WorldImpl::ApplyMassAndFlags(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    btRigidBody* rb = bs.body.get();
    if (b->isKinematic()) {
        // Zero mass makes Bullet set the static flag itself, so that flag has to be cleared after
        // this call, not before.
        rb->setMassProps(0, btVector3(0, 0, 0));
        rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        const float mass = std::max(b->mass(), kMinMass);
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* shape = rb->getCollisionShape();
        // Without shapes there is nothing to compute from, and Bullet reads zero inertia as unable
        // to turn. A tenth of the mass on each axis keeps the body turnable: 2 kg gives 0.2.
        if (bs.shapes.empty())
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        else if (!bs.compound || shape != bs.compound.get())
            shape->calculateLocalInertia(mass, inertia);
        else
            inertia = CompoundInertia(bs, mass);
        rb->setMassProps(mass, inertia);
        rb->setCollisionFlags(rb->getCollisionFlags() &
                              ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
    }
    rb->updateInertiaTensor();
    rb->setLinearFactor(LinearFactor(b->constraints()));
    rb->setAngularFactor(AngularFactor(b->constraints()));
    SetGyroscopicTerms(rb, b->constraints());
    // -1 matches neither gravity setting, 0 or 1, so SyncFields applies gravity again for the new
    // mass.
    bs.appliedGravity = -1;
    bs.appliedDrag = -1;
    bs.appliedAngularDrag = -1;
    SyncFields(b);
}

// Gravity use and drag are plain fields that announce no change, so they are compared with the
// values applied last and passed to Bullet only when they differ.
void WorldImpl::SyncFields(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    btRigidBody* rb = bs.body.get();
    const int wantGravity = b->useGravity ? 1 : 0;
    if (wantGravity != bs.appliedGravity) {
        bs.appliedGravity = wantGravity;
        if (wantGravity) {
            rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity(Bt(gravity));
        } else {
            // Zero gravity alone would not last: Bullet gives a dynamic body the world's gravity
            // when it is added, unless this flag is set.
            rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity(btVector3(0, 0, 0));
        }
    }
    if (b->drag != bs.appliedDrag || b->angularDrag != bs.appliedAngularDrag) {
        bs.appliedDrag = b->drag;
        bs.appliedAngularDrag = b->angularDrag;
        // Without a usable step length, 0.02 seconds stands in, since DampingFor divides by it.
        const float dt = Time::fixedDeltaTime() > 0 ? Time::fixedDeltaTime() : 0.02f;
        rb->setDamping(DampingFor(b->drag, dt), DampingFor(b->angularDrag, dt));
    }
}

// A body's rebuild: the colliders it owns now (its object's and those of
// children without a body of their own) become its shapes and triggers, in
// its centre-of-mass frame; a body that no longer wants the world leaves it.
void WorldImpl::RebuildBody(Rigidbody* b) {
    const bool want = WantsWorld(*b);
    std::vector<Collider*> found;
    if (want) CollectAttached(b->object(), true, found);
    // The found list is empty when the body is not wanted, so every collider it had is released.
    // The body leaves Bullet before its shapes and flags are changed.
    DropLeavingColliders(b, found);
    RemoveBodyFromBullet(b);
    if (!want) {
        TakeBodyOut(b);
        return;
    }
    TakeJoiningColliders(b, found);

    poses.Reset();
    const Pose bp = poses.WorldPose(b->transform());
    std::vector<Collider*> triggers;
    // From here each step uses the one before: the centre of mass fixes the shapes' frame, the
    // frame the shape, the shape the inertia. Triggers come last because they are placed from the
    // body's new world transform.
    const btVector3 com = PlaceCollidersInBody(b, bp, found, triggers);
    MoveToCentreOfMass(b, com, found);
    ChooseBodyShape(b);
    PlaceBody(b, bp, com);
    NumberBodyAndShapes(b);
    RecomputeTag(b);
    AddBodyToBullet(b);
    AttachTriggers(b, triggers);
}

// Colliders that left the body (or changed between shape and trigger).
void WorldImpl::DropLeavingColliders(Rigidbody* b, const std::vector<Collider*>& found) {
    BodyState& bs = StateOf(*b);
    // Copies, because UnregisterCollider erases from the body's own lists. Colliders let go here
    // are queued to be placed again, but one that only switched between shape and trigger is still
    // in found, and TakeJoiningColliders cancels its mark.
    const std::vector<Collider*> oldShapes = bs.shapes, oldTriggers = bs.triggers;
    for (Collider* c : oldShapes)
        if (std::find(found.begin(), found.end(), c) == found.end() || c->isTrigger()) UnregisterCollider(c, true);
    for (Collider* c : oldTriggers)
        if (std::find(found.begin(), found.end(), c) == found.end() || !c->isTrigger()) UnregisterCollider(c, true);
}

// A body out of the Bullet world that no longer wants it: its colliders wait
// to be placed again and it loses its registration.
void WorldImpl::TakeBodyOut(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    for (Collider* c : std::vector<Collider*>(bs.shapes)) UnregisterCollider(c, true);
    for (Collider* c : std::vector<Collider*>(bs.triggers)) UnregisterCollider(c, true);
    if (bs.id != 0) {
        EraseItem(bodies, b);
        bs.id = 0;
    }
}

// Colliders joining: out of wherever they were.
void WorldImpl::TakeJoiningColliders(Rigidbody* b, const std::vector<Collider*>& found) {
    for (Collider* c : found) {
        ColliderState& st = StateOf(*c);
        // This rebuild covers whatever was waiting for the collider, so its queued entry can be
        // skipped.
        st.pending = false;
        if (st.id != 0 && st.body != b) UnregisterCollider(c, false);
    }
}

// Builds stale shapes and places every found collider in the body's
// transform frame; solid ones become the body's shapes, triggers go to
// `triggers`. Returns the solid shapes' centre of volume in that frame.
btVector3 WorldImpl::PlaceCollidersInBody(Rigidbody* b, const Pose& bp, const std::vector<Collider*>& found,
                                          std::vector<Collider*>& triggers) {
    BodyState& bs = StateOf(*b);
    // Poses are taken relative to the body: for an unturned body at x = 10 and a collider centred
    // at x = 12, the origin is at x = 2.
    const btTransform invBody = ToBt(bp.position, bp.rotation).inverse();
    const bool needConvex = !b->isKinematic();
    bs.shapes.clear();
    btVector3 com(0, 0, 0);
    float volume = 0;
    for (Collider* c : found) {
        ColliderState& st = StateOf(*c);
        if (ShapeStale(c, needConvex && !c->isTrigger())) BuildShape(c, needConvex && !c->isTrigger());
        const Pose cp = poses.WorldPose(c->transform());
        st.inBody = invBody * ToBt(cp.position, cp.rotation) * st.centerOffset;  // body transform frame for now
        st.layer = c->object().layer();
        st.parent = c->transform().parent();
        if (c->isTrigger()) {
            triggers.push_back(c);
        } else {
            bs.shapes.push_back(c);
            const float v = ShapeVolume(st.shape.get());
            // Weighted by volume, so triggers do not count: volumes 1 at x = 0 and 3 at x = 4 give
            // 12 / 4 = 3. With no volume the centre stays at the body's origin.
            com += st.inBody.getOrigin() * v;
            volume += v;
        }
    }
    if (volume > 0) com /= volume;
    return com;
}

// From the body's transform frame to its centre-of-mass frame.
void WorldImpl::MoveToCentreOfMass(Rigidbody* b, const btVector3& com, const std::vector<Collider*>& found) {
    StateOf(*b).comLocal = Glm(com);
    StateOf(*b).kinematicPushed = false;  // the pose pushed last was made with the old centre
    // Only a shift, so the axes stay those of the body. With the centre at x = 3, shapes at x = 0
    // and x = 4 move to -3 and 1.
    const btTransform toCom = btTransform(btQuaternion::getIdentity(), com).inverse();
    for (Collider* c : found) StateOf(*c).inBody = toCom * StateOf(*c).inBody;
}

// One unrotated shape is used as it is; several (or a turned one) go into a
// compound; none gives the empty shape.
void WorldImpl::ChooseBodyShape(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    btCollisionShape* shape = &bs.emptyShape;
    bs.compound.reset();
    // w is the cosine of half the turn, and its sign does not matter, so a turn of up to about
    // 0.16 degrees counts as none. Position needs no test: a lone shape with volume has its own
    // centre as the centre of mass.
    if (bs.shapes.size() == 1 && std::abs(StateOf(*bs.shapes[0]).inBody.getRotation().w()) > 1.0f - 1e-6f) {
        shape = StateOf(*bs.shapes[0]).shape.get();
    } else if (!bs.shapes.empty()) {
        bs.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(bs.shapes.size()));
        for (Collider* c : bs.shapes) bs.compound->addChildShape(StateOf(*c).inBody, StateOf(*c).shape.get());
        shape = bs.compound.get();
    }
    bs.body->setCollisionShape(shape);
}

// Mass and flags for the new shape, and the body at its transform's pose.
void WorldImpl::PlaceBody(Rigidbody* b, const Pose& bp, const btVector3& com) {
    BodyState& bs = StateOf(*b);
    ApplyMassAndFlags(b);
    const btTransform comWorld = ToBt(bp.position, bp.rotation) * btTransform(btQuaternion::getIdentity(), com);
    bs.body->setCenterOfMassTransform(comWorld);
    bs.body->setInterpolationWorldTransform(comWorld);
    // This is the pose of the transform, not of the centre of mass that Bullet holds.
    bs.lastWritten = bp;
}

// Registration numbers for a body new to the world and for its new shapes.
void WorldImpl::NumberBodyAndShapes(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    // A rebuild keeps the numbers already given; only newcomers get new ones.
    if (bs.id == 0) {
        bs.id = nextBodyId++;
        bodies.push_back(b);
    }
    for (Collider* c : bs.shapes) {
        ColliderState& st = StateOf(*c);
        st.body = b;
        st.registeredTrigger = false;
        if (st.id == 0) {
            st.id = nextColliderId++;
            InsertById(colliders, c);
        }
    }
}

// Triggers ride on the body as objects of their own, placed by their pose in
// the body's centre-of-mass frame.
void WorldImpl::AttachTriggers(Rigidbody* b, const std::vector<Collider*>& triggers) {
    BodyState& bs = StateOf(*b);
    bs.triggers.clear();
    for (Collider* c : triggers) {
        ColliderState& st = StateOf(*c);
        bs.triggers.push_back(c);
        // A trigger that already has an object keeps it, along with its id, and is only refreshed
        // for the rebuilt body.
        if (st.id != 0 && st.object) {
            st.body = b;
            RefreshOwnObject(c);
        } else {
            // The pose found by this rebuild is kept across the registration, and the object is
            // then placed from it.
            const btTransform inBody = st.inBody;
            RegisterOwnObject(c, b);
            st.inBody = inBody;
            PlaceOwnObject(c);
        }
    }
}

void WorldImpl::AddBodyToBullet(Rigidbody* b) {
    ++changes;
    BodyState& bs = StateOf(*b);
    if (bs.inBulletWorld) return;
    MakeBroadphaseRoom();
    world.addRigidBody(bs.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (b->isKinematic()) {
        bs.body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // A rebuilt body starts awake with its sleep timer at zero, so it reacts to its new shapes
        // instead of sleeping through the change.
        bs.body->forceActivationState(ACTIVE_TAG);
        bs.body->setDeactivationTime(0);
    }
    bs.inBulletWorld = true;
}

void WorldImpl::RemoveBodyFromBullet(Rigidbody* b) {
    ++changes;
    BodyState& bs = StateOf(*b);
    if (!bs.inBulletWorld) return;
    // Joints go first, since a Bullet constraint refers to its bodies and must not be stepped
    // after one has left.
    RemoveJointsOf(b, false);
    world.removeRigidBody(bs.body.get());
    bs.inBulletWorld = false;
}

void WorldImpl::ColliderLeaving(Collider* c) { UnregisterCollider(c, false); }

void WorldImpl::BodyLeaving(Rigidbody* b) {
    ++changes;
    BodyState& bs = StateOf(*b);
    if (bs.id == 0) return;
    RemoveBodyFromBullet(b);
    // Copies again, as each call shortens the list. The colliders are queued, so the next flush
    // decides where they belong without this body.
    for (Collider* c : std::vector<Collider*>(bs.triggers)) UnregisterCollider(c, true);
    for (Collider* c : std::vector<Collider*>(bs.shapes)) UnregisterCollider(c, true);
    bs.shapes.clear();
    bs.triggers.clear();
    bs.body->setCollisionShape(&bs.emptyShape);
    bs.compound.reset();
    EraseItem(bodies, b);
    bs.id = 0;
}

void WorldImpl::BodyDestroyed(Rigidbody* b) {
    BodyLeaving(b);
    // Runs even if the body was never registered, when BodyLeaving returns early.
    RemoveJointsOf(b, true);
}

// Takes effect at once instead of waiting for a flush. The body is out of Bullet while mass, flags
// and pose change, because Bullet sorts bodies by those flags on adding. An unregistered body
// needs nothing, as its first rebuild reads the setting.
void WorldImpl::KinematicChanged(Rigidbody* b) {
    ++changes;
    BodyState& bs = StateOf(*b);
    if (bs.id == 0) return;
    for (Collider* c : bs.shapes)
        if (c->kind() == Collider::Kind::Mesh) {
            MarkBody(b);  // the mesh's shape depends on it: rebuild before the next step
            break;
        }
    RemoveBodyFromBullet(b);
    // A body that starts moving starts at rest.
    bs.body->setLinearVelocity(btVector3(0, 0, 0));
    bs.body->setAngularVelocity(btVector3(0, 0, 0));
    ApplyMassAndFlags(b);
    poses.Reset();
    const Pose tp = poses.WorldPose(b->transform());
    const btTransform comWorld = ToBt(tp.position, tp.rotation) * btTransform(btQuaternion::getIdentity(), Bt(bs.comLocal));
    bs.body->setCenterOfMassTransform(comWorld);
    bs.body->setInterpolationWorldTransform(comWorld);
    bs.lastWritten = tp;
    RecomputeTag(b);
    AddBodyToBullet(b);
    // A trigger's tag holds its body's kind, and its shape may depend on it, so each one is
    // refreshed too.
    for (Collider* c : bs.triggers) RefreshOwnObject(c);
    AddReadyJoints();
}

void WorldImpl::ConstraintsChanged(Rigidbody* b) {
    btRigidBody* rb = StateOf(*b).body.get();
    const uint32_t flags = b->constraints();
    rb->setLinearFactor(LinearFactor(flags));
    rb->setAngularFactor(AngularFactor(flags));
    // Motion already under way along a newly frozen axis is removed, the rest is kept: (3, 4, 5)
    // with Y frozen becomes (3, 0, 5).
    rb->setLinearVelocity(rb->getLinearVelocity() * LinearFactor(flags));
    rb->setAngularVelocity(rb->getAngularVelocity() * AngularFactor(flags));
    SetGyroscopicTerms(rb, flags);
    // A sleeping body would not respond to a freed axis until something else woke it.
    if (StateOf(*b).inBulletWorld) rb->activate(true);
}

void WorldImpl::GroupChanged(Rigidbody* b) {
    if (StateOf(*b).id != 0) MarkBody(b);
}

// Everything leaves before anything returns, so Bullet drops its cached pairs and forms each one
// anew under the updated tags. Constraints go before their bodies and come back after them, and
// their records are kept throughout.
void WorldImpl::RefilterAll() {
    ++changes;
    for (JointRecord& j : joints)
        if (j.inWorld) {
            world.removeConstraint(j.constraint);
            j.inWorld = false;
        }
    for (Rigidbody* b : bodies) {
        BodyState& bs = StateOf(*b);
        if (bs.inBulletWorld) {
            world.removeRigidBody(bs.body.get());
            bs.inBulletWorld = false;
        }
    }
    for (Collider* c : ownObjects) world.removeCollisionObject(StateOf(*c).object.get());
    for (Collider* c : colliders)
        if (StateOf(*c).object) RecomputeTag(c);
    for (Rigidbody* b : bodies) {
        RecomputeTag(b);
        AddBodyToBullet(b);
    }
    for (Collider* c : ownObjects) AddOwnObjectToBullet(c);
    AddReadyJoints();
}

}  // namespace rf::physics_detail
